#pragma once
#include <string>
#include <string_view>

// File steps of the article pipeline and the multi-part assembly.

// The whole file; raises "Failed to open file " + path when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Moves a file without ever replacing one: a link, else an exclusive copy.
// Returns 0 (the source is gone), EEXIST, or EIO.
int MoveExclusive(const std::string& source, const std::string& target);
// The text before the first empty line (line break included), read from the start
// of the file only; empty when the file has no empty line near its start.
std::string ReadHeaderOf(const std::string& path);
// Reduces an article file to its own header followed by the end line "\r\n.\r\n";
// a file without a header of its own gets header instead. Raises "failed to
// create a file " + folder + "/" + name when it cannot be written.
void ReduceToHeader(const std::string& path, const std::string& header);
// Deletes folder/name, then writes text to it; raises "failed to create a file " +
// folder + "/" + name when it cannot be written.
void WriteWorkFile(const std::string& folder, const std::string& name, std::string_view text);
// Appends text to folder/name, creating it when missing; raises as WriteWorkFile.
void AppendWorkFile(const std::string& folder, const std::string& name, std::string_view text);
// Replaces path by text so that a crash leaves either the old or the new content.
void ReplaceFileContent(const std::string& path, std::string_view text);

// A new folder for one pipeline's fixed-name work files under the system temporary
// folder, private to the user: no other pipeline, in this process (a worker that
// outlived a stop, an on-line fetch during a run) or another, ever shares it.
std::string PipelineWorkFolder();
// Creates folder (one level, private); an existing folder that is a link or
// belongs to another user raises.
void EnsurePrivateFolder(const std::string& folder);
// Deletes the files and sub-folders in folder, and the folder itself when asked.
void ClearFolder(const std::string& folder, bool removeFolder);

// A hard link of source at target, else a copy; false when neither works.
bool LinkOrCopy(const std::string& source, const std::string& target);
// Moves the decoded file source into folder under name or, when that exists, under
// its time-stamped name; never replaces an existing file. Returns the name used,
// or an empty text when the file could not be placed (source is then deleted).
std::string PlaceDecodedFile(const std::string& source, const std::string& folder, const std::string& name);

// Decodes yEnc input (a file, or a folder followed by "/*.*") into the private
// staging folder, then places the file in the Detach folder by the rule above, so
// that nothing but this decode's own output is ever written or removed. Returns
// the name placed, or an empty text with the decoder's report.
std::string DecodeYEncInto(const std::string& inputSpec, const std::string& stagingFolder,
                           const std::string& detachFolder, std::string& report);
