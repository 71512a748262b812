/*
 * Free helpers for paths and files on a POSIX system: composing and splitting paths, finding the
 * data and temporary folders, deleting a folder's files, reducing outside names to one path
 * component, and writing a buffer fully to a descriptor. The filesystem calls use error_code
 * overloads, so failures become return values, a warning or a raised error rather than library
 * exceptions.
 */
#include "core/FileOps.h"

#include "core/CCustomException.h"
#include "core/CSeams.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

std::string GetDataRoot()
{
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    // If the working directory cannot be read, the result is ".".
    return ec ? std::string(".") : cwd.string();
}

std::string GetTempFolder()
{
    // TMPDIR after the two names the program always read: the Unix convention.
    for (const char* name : {"TEMP", "TMP", "TMPDIR"})
    {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    const std::string fallback = "/tmp";
    std::error_code ec;
    // A failure to create the folder is ignored, and the path is returned anyway.
    fs::create_directories(fallback, ec);
    return fallback;
}

std::string JoinPath(const std::string& a, const std::string& b)
{
    return a + "/" + b;
}

std::string JoinPath(std::initializer_list<std::string> parts)
{
    std::string path;
    bool first = true;
    for (const std::string& part : parts)
    {
        if (!first)
            path += '/';
        path += part;
        first = false;
    }
    return path;
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as existing.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

uint32_t GetFileSize(const std::string& path)
{
    std::error_code ec;
    uintmax_t size = fs::file_size(path, ec);
    if (ec)
        RaiseError("Failed to open file " + path);
    return static_cast<uint32_t>(size);
}

void DeleteFilesInFolder(const std::string& path, bool removeFolder, IPrompt* warnings)
{
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code typeError;
        // A link is deleted as a link; its target is never touched.
        if (!it->is_directory(typeError) || it->is_symlink(typeError))
        {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
    if (!removeFolder)
        return;
    // rmdir removes only an empty folder, so subfolders that were left behind make it fail and
    // warn.
    if (::rmdir(path.c_str()) != 0 && warnings)
        warnings->Warning("failed to remove directory " + path);
}

std::string FileNameOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    // Quotes are removed anywhere in the name, not only at its ends.
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string unquoted;
    for (char c : name)
        if (c != '"')
            unquoted += c;
    return unquoted;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<std::string> SplitList(std::string_view text, std::string_view delimiters)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // Running up to and including the size handles a final piece without a delimiter after it; for
    // example, "a,,b," cut at "," gives a and b.
    while (start <= text.size())
    {
        size_t end = text.find_first_of(delimiters, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

void ShowWarning(const std::string& text)
{
    CSeams::Prompt().Warning(text);
}

std::string MakeSafeComponent(std::string_view name, size_t maxLength, std::string_view fallback)
{
    std::string safe;
    safe.reserve(std::min(name.size(), maxLength));
    for (unsigned char c : name)
    {
        // Each replaced byte becomes one underscore, so the length is unchanged.
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f)
            safe += '_';
        else
            safe += static_cast<char>(c);
    }
    // Stripping leading dots and spaces turns "." and ".." into empty names; for example, ../x
    // becomes .._x and then _x.
    size_t lead = safe.find_first_not_of(". ");
    safe.erase(0, lead == std::string::npos ? safe.size() : lead);
    while (!safe.empty() && (safe.back() == ' '))
        safe.pop_back();
    if (safe.size() > maxLength)
    {
        // Keep the extension: it decides which program opens the file.
        size_t dot = safe.find_last_of('.');
        std::string extension =
            dot != std::string::npos && safe.size() - dot <= 16 ? safe.substr(dot) : std::string();
        safe = safe.substr(0, maxLength - extension.size()) + extension;
    }
    if (safe.empty())
        safe = std::string(fallback);
    return safe;
}

bool IsSafeComponent(std::string_view name, size_t maxLength)
{
    // A name equals its safe form only when nothing in it was replaced, stripped or cut.
    return !name.empty() && MakeSafeComponent(name, maxLength, "") == name;
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty())
    {
        const ssize_t done = ::write(fd, data.data(), data.size());
        if (done < 0 && errno == EINTR)
            continue;
        // A write that returns zero counts as failure, so the loop cannot spin forever.
        if (done <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(done));
    }
    return true;
}
