/*
 * Reads and rewrites the per-user settings file in .reg text form, held as a vector of lines.
 * Reads go through ReadLines, which keeps the last parsed lines keyed by path and a stat stamp;
 * Find and Set work on those lines by locating the bracketed section and matching quoted value
 * names without case. Update takes the process mutex, then an flock on a sibling ".lock" file,
 * rereads the file, applies the change, renames a temporary file into place and records the new
 * sections in the seen snapshot. WriteSection notifies listeners when its lines changed, and
 * CheckForChanges compares the file against the seen snapshot to report changes made elsewhere.
 */
#include "core/CSettingsFile.h"

#include "core/CFileDescriptor.h"
#include "core/FileOps.h"
#include "core/TextTools.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Set writes this as the first line when it starts a file that has no lines.
const char* const kHeader = "Windows Registry Editor Version 5.00";

// A function-local static is built on first use, whatever the order of static initialisation;
// Update holds it across the whole read-modify-write, so two threads of this process never
// interleave.
std::mutex& WriteLock()
{
    static std::mutex lock;
    return lock;
}

// Lines may come with Windows line ends.
std::string_view TrimLine(std::string_view text)
{
    return Trim(text, " \t\r");
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // Sizes are compared first, so strncasecmp compares exactly that many bytes and the views need
    // no terminating NUL.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "[key]" gives key.
std::optional<std::string_view> SectionOf(std::string_view line)
{
    line = TrimLine(line);
    // Anything after the closing bracket rejects the line, and "[]" yields an empty key.
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return std::nullopt;
    return line.substr(1, line.size() - 2);
}

// Reads a quoted text starting after the opening quote; pos ends after the closing quote.
std::optional<std::string> Unquote(std::string_view line, size_t& pos)
{
    // A backslash takes the next character literally, except that n and r become newline and
    // carriage return. For example, a\"b" read from pos 0 gives a"b with pos 5. The result is
    // nullopt when no closing quote comes or the line ends right after a backslash.
    std::string text;
    while (pos < line.size())
    {
        char c = line[pos++];
        if (c == '"')
            return text;
        if (c != '\\')
        {
            text += c;
            continue;
        }
        if (pos >= line.size())
            return std::nullopt;
        char escaped = line[pos++];
        text += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped;
    }
    return std::nullopt;
}

// This is the inverse of Unquote: quote, backslash, newline and carriage return are escaped, so
// any text written by FormatLine reads back unchanged.
std::string Quote(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            quoted += '\\', quoted += c;
        else if (c == '\n')
            quoted += "\\n";
        else if (c == '\r')
            quoted += "\\r";
        else
            quoted += c;
    }
    return quoted + "\"";
}

// The value name of a line, or nullopt when the line names none.
std::optional<std::string> NameOf(std::string_view line, size_t& pos)
{
    line = TrimLine(line);
    pos = 0;
    // Only a line that starts with a quote names a value; headers and blank lines give nullopt
    // with pos left at 0.
    if (line.empty() || line.front() != '"')
        return std::nullopt;
    pos = 1;
    return Unquote(line, pos);
}

CRegValue ParseData(std::string_view data)
{
    CRegValue value;
    data = TrimLine(data);
    if (data.size() >= 2 && data.front() == '"')
    {
        size_t pos = 1;
        std::optional<std::string> text = Unquote(data, pos);
        // Text after the closing quote leaves the value Broken rather than silently dropping it.
        if (text && TrimLine(data.substr(pos)).empty())
        {
            value.kind = CRegValue::Text;
            value.text = *text;
        }
        return value;
    }
    const std::string_view prefix = "dword:";
    // Exactly eight hex digits are required, so "dword:1e" stays Broken. "dword:0000001e" gives
    // 30, and eight digits always fit in uint32_t.
    if (data.size() == prefix.size() + 8 && EqualNoCase(data.substr(0, prefix.size()), prefix))
    {
        uint32_t number = 0;
        for (char c : data.substr(prefix.size()))
        {
            int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
            if (digit < 0)
                return value;
            number = number * 16 + static_cast<uint32_t>(digit);
        }
        value.kind = CRegValue::Number;
        value.number = number;
    }
    return value;
}

// [begin, end) of a section's value lines; begin == npos when absent.
std::pair<size_t, size_t> SectionRange(const std::vector<std::string>& lines, const std::string& keyPath)
{
    std::string_view key = keyPath;
    while (!key.empty() && key.back() == '\\')
        key.remove_suffix(1);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::optional<std::string_view> section = SectionOf(lines[i]);
        if (!section || !EqualNoCase(*section, key))
            continue;
        size_t end = i + 1;
        // The range runs to the next header or the end of the file and includes blank lines. Only
        // the first header with this key is used.
        while (end < lines.size() && !SectionOf(lines[end]))
            ++end;
        return {i + 1, end};
    }
    return {std::string::npos, std::string::npos};
}

// A missing or unreadable file gives no lines, which Set then treats as a new file. Stripping the
// CR makes the lines compare equal whatever line ends the file had.
std::vector<std::string> ParseLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// What tells one version of the file from another without reading it.
struct SFileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    // A file that stat cannot see keeps these defaults. Two such stamps compare equal, so the
    // empty lines read for a missing file stay cached until the file appears.
    off_t size = -1;
    struct timespec modified
    {
    };

    bool operator==(const SFileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

SFileStamp StampOf(const std::string& path)
{
    SFileStamp stamp;
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) == 0)
        stamp = {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    return stamp;
}

// The lines of the last version read, with its path and stamp.
struct SLineCache
{
    std::mutex lock;
    std::string path;
    SFileStamp stamp;
    // Readers hold a shared pointer to const lines, so they keep their version while another
    // thread replaces the cache.
    std::shared_ptr<const std::vector<std::string>> lines;
};

SLineCache& Cache()
{
    static SLineCache cache;
    return cache;
}

std::shared_ptr<const std::vector<std::string>> ReadLines(const std::string& path)
{
    SLineCache& cache = Cache();
    const SFileStamp stamp = StampOf(path);
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        if (cache.lines && cache.path == path && cache.stamp == stamp)
            return cache.lines;
    }
    // Parsing happens outside the lock, so other readers are not blocked while a changed file is
    // read.
    auto lines = std::make_shared<const std::vector<std::string>>(ParseLines(path));
    // A file replaced while it was read gets a new stamp, so the next read reloads.
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.path = path;
    cache.stamp = stamp;
    cache.lines = lines;
    return lines;
}

struct SListeners
{
    std::mutex lock;
    int nextId = 0;
    // nextId only grows, so an id is never handed out twice.
    std::vector<std::pair<int, CSettingsFile::Listener>> listeners;
};

SListeners& Listeners()
{
    static SListeners listeners;
    return listeners;
}

void Notify(const std::string& keyPath)
{
    // The list is copied under the lock and the listeners are called after it is released, so a
    // listener may Subscribe or Unsubscribe without deadlock. A listener removed after the copy
    // may still get this call.
    std::vector<std::pair<int, CSettingsFile::Listener>> copy;
    {
        std::lock_guard<std::mutex> guard(Listeners().lock);
        copy = Listeners().listeners;
    }
    for (const auto& [id, listener] : copy)
        listener(keyPath);
}

// A section's value lines, keyed by its key path without case, with the key path
// as the file writes it.
struct SSection
{
    std::string keyPath;
    std::vector<std::string> values;
    // Only the trimmed value lines count, in order, so a header that differs only in case is not a
    // change.
    bool operator==(const SSection& other) const { return values == other.values; }
};
using SSections = std::map<std::string, SSection>;

std::string Folded(std::string_view key)
{
    std::string folded(key);
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// Lines before the first header are ignored. Headers that fold to the same key merge their values
// into one entry, which keeps the spelling of the last header.
SSections SectionsOf(const std::vector<std::string>& lines)
{
    SSections sections;
    SSection* current = nullptr;
    for (const std::string& line : lines)
    {
        if (std::optional<std::string_view> key = SectionOf(line))
        {
            current = &sections[Folded(*key)];
            current->keyPath = std::string(*key);
        }
        else if (current && !TrimLine(line).empty())
            current->values.emplace_back(TrimLine(line));
    }
    return sections;
}

// The sections of the settings file as this process last saw them.
struct SSeen
{
    std::mutex lock;
    std::string path;
    // This stays nullopt until Subscribe or CheckForChanges records a snapshot.
    std::optional<SSections> sections;
};

SSeen& Seen()
{
    static SSeen seen;
    return seen;
}

// The key paths of the sections that differ between two versions.
std::vector<std::string> ChangedSections(const SSections& before, const SSections& after)
{
    // For example, before {a:[x]} and after {a:[y], b:[z]} give a and b; a section present only
    // before is reported too.
    std::vector<std::string> changed;
    for (const auto& [key, section] : after)
    {
        auto old = before.find(key);
        if (old == before.end() || !(old->second == section))
            changed.push_back(section.keyPath);
    }
    for (const auto& [key, section] : before)
        if (!after.count(key))
            changed.push_back(section.keyPath);
    return changed;
}

// A write of this process: its sections are seen, so only other processes'
// changes remain for CheckForChanges.
void NoteOwnWrite(const std::string& path, const std::vector<std::string>& before,
                  const std::vector<std::string>& after)
{
    // Without a snapshot of this path, such as when nothing has subscribed, there is nothing to
    // keep current. Only the sections this write changed are replaced, so other processes' changes
    // already in the freshly read lines still differ from the snapshot and show up in
    // CheckForChanges.
    SSeen& seen = Seen();
    std::lock_guard<std::mutex> guard(seen.lock);
    if (!seen.sections || seen.path != path)
        return;
    const SSections now = SectionsOf(after);
    for (const std::string& keyPath : ChangedSections(SectionsOf(before), now))
    {
        const std::string folded = Folded(keyPath);
        auto section = now.find(folded);
        if (section == now.end())
            seen.sections->erase(folded);
        else
            (*seen.sections)[folded] = section->second;
    }
}

bool WriteLinesAtomically(const std::string& path, const std::vector<std::string>& lines)
{
    std::string content;
    for (const std::string& line : lines)
        content += line + "\n";
    // A fresh temporary file of the user's own (mode 0600) beside the target.
    std::string temp = path + ".XXXXXX";
    // mkstemp rewrites the XXXXXX in place, so temp then names the real file. Because it sits in
    // the same directory, the rename stays on one file system and replaces the target in one step.
    CFileDescriptor file(::mkstemp(temp.data()));
    if (!file.IsOpen())
        return false;
    // The data reaches the disk before the rename makes it the settings file.
    bool ok = WriteAll(file.Get(), content) && ::fsync(file.Get()) == 0;
    // Close runs even after a failed write, so the descriptor is closed before the unlink.
    ok = file.Close() && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0)
    {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool FileExistsAt(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

// Serialises writers of other processes; threads of this one use WriteLock().
class CFileLock
{
public:
    // The lock is held from construction until m_file is closed at destruction, which is the end
    // of Update's scope. flock is retried when a signal interrupts it.
    explicit CFileLock(const std::string& path)
        : m_file(::open((path + ".lock").c_str(), O_RDWR | O_CREAT, 0600))
    {
        if (m_file.IsOpen())
            while (::flock(m_file.Get(), LOCK_EX) != 0 && errno == EINTR)
            {
            }
    }

private:
    CFileDescriptor m_file;
};
} // namespace

std::string CSettingsFile::Path()
{
    // Empty variables count as unset. A missing HOME falls back to the current directory.
    if (const char* dir = std::getenv("TARNWICK_CONFIG_DIR"); dir && *dir)
        return std::string(dir) + "/settings.reg";
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/Kelvane/settings.reg";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.config/Kelvane/settings.reg";
}

std::optional<CRegValue> CSettingsFile::Find(const std::vector<std::string>& lines,
                                             const std::string& keyPath, const std::string& name)
{
    // Sections and names match without case, and the first matching line wins.
    auto [begin, end] = SectionRange(lines, keyPath);
    if (begin == std::string::npos)
        return std::nullopt;
    for (size_t i = begin; i < end; ++i)
    {
        size_t pos = 0;
        std::optional<std::string> lineName = NameOf(lines[i], pos);
        if (!lineName || !EqualNoCase(*lineName, name))
            continue;
        std::string_view rest = TrimLine(lines[i]).substr(pos);
        rest = TrimLine(rest);
        // A line that names the value but has no "=" gives a Broken value instead of nullopt, so
        // callers can tell an unreadable value from a missing one.
        if (rest.empty() || rest.front() != '=')
            return CRegValue{};
        return ParseData(rest.substr(1));
    }
    return std::nullopt;
}

std::string CSettingsFile::FormatLine(const std::string& name, const CRegValue& value)
{
    if (value.kind == CRegValue::Number)
    {
        char hex[16];
        // Zero-padded lowercase digits match the exact length ParseData requires; for example, 30
        // becomes dword:0000001e.
        std::snprintf(hex, sizeof hex, "%08x", value.number);
        return Quote(name) + "=dword:" + hex;
    }
    // Every kind other than Number, Broken included, is written as quoted text.
    return Quote(name) + "=" + Quote(value.text);
}

void CSettingsFile::Set(std::vector<std::string>& lines, const std::string& keyPath, const std::string& name,
                        const CRegValue& value)
{
    // An empty file gets the header and a blank line before its first section.
    if (lines.empty())
        lines = {kHeader, ""};
    const std::string line = FormatLine(name, value);
    auto [begin, end] = SectionRange(lines, keyPath);
    if (begin == std::string::npos)
    {
        // A blank line separates the new section from the previous one.
        if (!lines.back().empty())
            lines.emplace_back();
        std::string key = keyPath;
        while (!key.empty() && key.back() == '\\')
            key.pop_back();
        lines.push_back("[" + key + "]");
        lines.push_back(line);
        return;
    }
    // insertAt follows the last non-blank line, so a new value lands after the existing values and
    // before the blank line that separates the next section. For a section of "a", "b", "", it
    // goes between "b" and "". In an empty section it goes right after the header.
    size_t insertAt = begin;
    for (size_t i = begin; i < end; ++i)
    {
        size_t pos = 0;
        std::optional<std::string> lineName = NameOf(lines[i], pos);
        if (lineName && EqualNoCase(*lineName, name))
        {
            // Only the first matching line is replaced, in place, so the file keeps its order.
            lines[i] = line;
            return;
        }
        if (!TrimLine(lines[i]).empty())
            insertAt = i + 1;
    }
    lines.insert(lines.begin() + static_cast<long>(insertAt), line);
}

std::optional<CRegValue> CSettingsFile::Read(const std::string& keyPath, const std::string& name)
{
    // No lock is taken. Because writers rename whole files into place, a read sees either the old
    // file or the new one.
    return Find(*ReadLines(Path()), keyPath, name);
}

bool CSettingsFile::Write(const std::string& keyPath, const std::string& name, const CRegValue& value)
{
    return WriteSection(keyPath, {{name, value}});
}

bool CSettingsFile::WriteSection(const std::string& keyPath,
                                 const std::vector<std::pair<std::string, CRegValue>>& values)
{
    bool changed = false;
    const bool ok = Update(
        [&](std::vector<std::string>& lines)
        {
            const std::vector<std::string> before = lines;
            for (const auto& [name, value] : values)
                Set(lines, keyPath, name, value);
            // Writing values the file already holds leaves changed false, so no listener is
            // called.
            changed = lines != before;
        });
    if (ok && changed)
        Notify(keyPath);
    return ok;
}

int CSettingsFile::Subscribe(Listener listener)
{
    // The listener lock is taken before the seen lock, and a snapshot is recorded only when none
    // exists for the current path.
    std::lock_guard<std::mutex> guard(Listeners().lock);
    const int id = ++Listeners().nextId;
    Listeners().listeners.emplace_back(id, std::move(listener));
    const std::string path = Path();
    SSeen& seen = Seen();
    std::lock_guard<std::mutex> seenGuard(seen.lock);
    if (!seen.sections || seen.path != path)
    {
        seen.path = path;
        seen.sections = SectionsOf(*ReadLines(path));
    }
    return id;
}

std::vector<std::string> CSettingsFile::CheckForChanges()
{
    const std::string path = Path();
    // The file is read before the seen lock is taken, so parsing does not block NoteOwnWrite.
    const SSections now = SectionsOf(*ReadLines(path));
    std::vector<std::string> changed;
    {
        SSeen& seen = Seen();
        std::lock_guard<std::mutex> guard(seen.lock);
        // The first call without a snapshot reports nothing and only records the file.
        if (seen.sections && seen.path == path)
            changed = ChangedSections(*seen.sections, now);
        seen.path = path;
        seen.sections = now;
    }
    for (const std::string& keyPath : changed)
        Notify(keyPath);
    return changed;
}

void CSettingsFile::Unsubscribe(int id)
{
    std::lock_guard<std::mutex> guard(Listeners().lock);
    auto& listeners = Listeners().listeners;
    // An unknown id removes nothing.
    std::erase_if(listeners, [id](const auto& entry) { return entry.first == id; });
}

bool CSettingsFile::Update(const std::function<void(std::vector<std::string>& lines)>& change)
{
    const std::string path = Path();
    std::error_code ec;
    // Creating the folder lets the lock file and the temporary file be made. Its error is ignored,
    // and a failure then shows up as a failed write.
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::lock_guard<std::mutex> guard(WriteLock());
    // The process mutex is taken before the file lock, so threads of this process queue on the
    // mutex rather than on flock.
    CFileLock fileLock(path);
    // Read under the file lock, fresh: another process may have written a moment ago.
    std::vector<std::string> lines = *ReadLines(path);
    const std::vector<std::string> before = lines;
    change(lines);
    // A missing file is written even when nothing changed, so the first Update creates it.
    if (lines == before && FileExistsAt(path))
        return true;
    if (!WriteLinesAtomically(path, lines))
        return false;
    // The snapshot is updated only after the new file is in place.
    NoteOwnWrite(path, before, lines);
    return true;
}
