/*
 * Edits the per-user settings file in .reg text form. DeleteKeyTree drops each section at or below
 * a key path and copies every other line unchanged; DeleteKeyTreeInFile runs it under an exclusive
 * flock on a sibling ".lock" file after reading the whole regular file and its permission bits,
 * then replaces the file through a synced temporary file renamed over it. Section keys match
 * without regard to case once blanks and trailing backslashes are gone.
 */
#include "CRegFileEditor.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // The carriage return is stripped only at the end, so section lines of a CRLF file still end
    // in "]".
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string_view StripTrailingBackslashes(std::string_view key)
{
    while (!key.empty() && key.back() == '\\')
        key.remove_suffix(1);
    return key;
}

// The key of a "[key]" line, read the way the settings store reads it.
std::optional<std::string_view> SectionKeyOf(std::string_view line)
{
    line = TrimBlanks(line);
    // Example: "  [A\B\]\r" trims to "[A\B\]" and gives the key "A\B".
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return std::nullopt;
    return StripTrailingBackslashes(line.substr(1, line.size() - 2));
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // strncasecmp ignores ASCII case, so "a\b" and "A\B" compare equal.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// keyPath itself, or a key below it ("A\B" covers "A\B\C" but not "A\BC").
bool IsInTree(std::string_view section, std::string_view keyPath)
{
    if (section.size() < keyPath.size() || !EqualNoCase(section.substr(0, keyPath.size()), keyPath))
        return false;
    // Example with keyPath "A\B": "a\b\c" matches since a backslash follows, while "A\BC" does
    // not.
    return section.size() == keyPath.size() || section[keyPath.size()] == '\\';
}

// Serialises with the store's own writers in other processes.
class CStoreLock
{
public:
    explicit CStoreLock(const std::string& path)
        : m_fd(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR)
            {
            }
    }
    ~CStoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CStoreLock(const CStoreLock&) = delete;
    CStoreLock& operator=(const CStoreLock&) = delete;

private:
    int m_fd;
};

bool ReadWhole(const std::string& path, std::string& text, mode_t& mode)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Only the permission bits are kept, so the replacement file gets the same mode; a non-regular
    // file fails the read.
    mode = ok ? (info.st_mode & 07777) : 0600;
    char buffer[65536];
    while (ok)
    {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            // End of file is success; a read error fails the whole read.
            ok = got == 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return ok;
}

bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty())
    {
        ssize_t put = ::write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop cannot spin forever.
        if (put <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

// A crash at any point leaves either the old file or the new one, never a mix.
bool ReplaceAtomically(const std::string& path, const std::string& text, mode_t mode)
{
    // The temporary file sits beside the target, so rename replaces it within one file system.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // fsync runs before rename so the new contents are on disk before the name points at them.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    // close is checked too, and on any failure the temporary file is unlinked and the original
    // kept.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}
} // namespace

std::string CRegFileEditor::SettingsPath()
{
    if (const char* dir = std::getenv("TARNWICK_CONFIG_DIR"); dir && *dir)
        return std::string(dir) + "/settings.reg";
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/Kelvane/settings.reg";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/Kelvane/settings.reg";
    return {};
}

size_t CRegFileEditor::DeleteKeyTree(std::string& text, const std::string& keyPath)
{
    // Example: "A\B\" becomes "A\B"; a path of only backslashes becomes empty and deletes nothing.
    std::string_view key = StripTrailingBackslashes(keyPath);
    if (key.empty())
        return 0;
    std::string kept;
    kept.reserve(text.size());
    size_t dropped = 0;
    bool dropping = false;
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find('\n', start);
        // Each line keeps its newline; a last line without one runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        std::string_view line(text.data() + start, end - start);
        // The newline is cut off before the section test; dropping carries over value lines until
        // the next section line changes it.
        if (std::optional<std::string_view> section = SectionKeyOf(line.substr(0, line.find('\n'))))
        {
            // A section outside the tree turns dropping off again; lines before the first section,
            // such as the header, are kept.
            dropping = IsInTree(*section, key);
            dropped += dropping ? 1 : 0;
        }
        if (!dropping)
            kept.append(line);
        start = end;
    }
    // The text is left unchanged when nothing matched.
    if (dropped)
        text.swap(kept);
    return dropped;
}

bool CRegFileEditor::DeleteKeyTreeInFile(const std::string& path, const std::string& keyPath)
{
    // A missing file returns false before any lock file is created.
    if (path.empty() || ::access(path.c_str(), F_OK) != 0)
        return false;
    CStoreLock lock(path);
    std::string text;
    mode_t mode = 0600;
    // Nothing is written when no section matched.
    if (!ReadWhole(path, text, mode) || DeleteKeyTree(text, keyPath) == 0)
        return false;
    return ReplaceAtomically(path, text, mode);
}
