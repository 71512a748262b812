#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class IPrompt;

// The free file operations and path composition. Paths use the native separator.

// The current working directory, asked afresh each time.
std::string GetDataRoot();
// TEMP, else TMP, else /tmp (created when missing).
std::string GetTempFolder();
// Joins components with one separator, without normalising.
std::string JoinPath(const std::string& a, const std::string& b);
std::string JoinPath(std::initializer_list<std::string> parts);

bool FileExists(const std::string& path);
// Writes every byte, going on after a short write or an interrupted call.
bool WriteAll(int fd, std::string_view data);
// Raises "Failed to open file " + path when nothing is found.
uint32_t GetFileSize(const std::string& path);
// Deletes the non-folder entries of path (no recursion); with removeFolder also
// the folder, showing "failed to remove directory <path>" through warnings unless
// that is null (quiet).
void DeleteFilesInFolder(const std::string& path, bool removeFolder, IPrompt* warnings);
// The text after the last separator without double quotes; the whole path when it has none.
std::string FileNameOf(const std::string& path);
// The text before the last separator.
std::string FolderOf(const std::string& path);
// Cuts at any delimiter character, dropping empty pieces.
std::vector<std::string> SplitList(std::string_view text, std::string_view delimiters);
// The "Warning" box of the window's own code (the prompt the front end installed);
// workers show theirs through their context's prompt.
void ShowWarning(const std::string& text);

// A name that came from a server or an article reduced to one safe path component:
// no separators, NUL or control characters, never "." or "..", no leading dot,
// at most maxLength bytes. An empty result becomes fallback.
std::string MakeSafeComponent(std::string_view name, size_t maxLength = 200,
                              std::string_view fallback = "unnamed");
// True when the name may be used as a folder or file name as it is.
bool IsSafeComponent(std::string_view name, size_t maxLength = 200);
