#include "download/CAfxEncode.h"

#include "core/CCustomException.h"
#include "core/CFileDescriptor.h"
#include "core/FileOps.h"
#include "download/CollisionName.h"
#include "download/PipelineFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
// uudeview.h declares real prototypes only when asked to.
#define PROTOTYPES 1
#include <uudeview.h>
// The part records: whether the article itself gave a name.
#include <uuint.h>

namespace
{
// uulib's flag for entries that come from a MIME message/partial: such an entry is
// never plainly complete on its own.
constexpr int kFlagPartial = 2;

std::mutex& EngineMutex()
{
    static std::mutex engine;
    return engine;
}
thread_local bool t_holdsEngine = false;

// The line count below which uulib needs a header (see PreparedInput).
constexpr size_t kShortInputLines = 32;

// Whether the text opens with a header field ("Name: value").
bool StartsWithHeaderField(const std::string& content)
{
    size_t i = 0;
    while (i < content.size() && content[i] > ' ' && content[i] < 127 && content[i] != ':')
        ++i;
    return i > 0 && i < content.size() && content[i] == ':';
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The blanks uulib skips at a subject's end: isspace without the line breaks.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

bool IsSubjectField(std::string_view text, size_t at)
{
    constexpr std::string_view name = "subject:";
    if (text.size() - at < name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != name[i])
            return false;
    return true;
}

// Whether the line at at holds blanks only, up to its break or the end of the text.
bool IsBlankLine(const std::string& text, size_t at)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at >= text.size() || IsLineBreak(text[at]);
}

// The end of the header field at at: its line, and the folded lines after it. One line
// break (CR LF, LF or CR) before blanks is a fold; two are an empty line, which ends the
// header, and the line before it stands alone. So does a line of blanks only, which
// uulib takes for an empty line.
size_t FieldEnd(const std::string& text, size_t at)
{
    size_t end = at;
    for (;;)
    {
        while (end < text.size() && !IsLineBreak(text[end]))
            ++end;
        size_t next = end;
        if (next < text.size())
            next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        if (next >= text.size() || (text[next] != ' ' && text[next] != '\t') || IsBlankLine(text, next))
            return end;
        end = next;
    }
}

// uulib reads past the end of a subject whose last character (blanks aside) is a slash,
// where it looks for the total of a part number ("photo.jpg (1/"). Such a field, folded
// or not, loses its trailing slashes and blanks (form feed and vertical tab count as
// blanks there); uulib ends lines at CR as well as LF.
// uulib also cuts a long subject at 255 characters, which can leave such an ending
// ("... (1/)" cut after the slash), so a longer field is cut first, here, where the
// trim sees the end uulib will see. True when the text changed.
bool TrimSubjectEnds(std::string& text)
{
    constexpr size_t MaxSubjectField = 250;
    std::string out;
    size_t copied = 0;
    for (size_t at = 0; at < text.size(); ++at)
    {
        if ((at > 0 && !IsLineBreak(text[at - 1])) || !IsSubjectField(text, at))
            continue;
        const size_t end = FieldEnd(text, at);
        const size_t cut = std::min(end, at + MaxSubjectField);
        size_t kept = cut;
        // A fold's line break counts as a blank: uulib joins the lines first.
        while (kept > at && (text[kept - 1] == '/' || IsBlank(text[kept - 1]) || IsLineBreak(text[kept - 1])))
            --kept;
        if (cut < end ||
            std::find(text.begin() + static_cast<ptrdiff_t>(kept), text.begin() + static_cast<ptrdiff_t>(cut),
                      '/') != text.begin() + static_cast<ptrdiff_t>(cut))
        {
            out.append(text, copied, kept - copied);
            copied = end;
        }
        at = end - 1;
    }
    if (copied == 0)
        return false;
    out.append(text, copied);
    text = std::move(out);
    return true;
}

// uulib reads lines as C strings: a line with a NUL in it ends there for uulib, which then
// glues the next line on, so a subject can end in a slash that TrimSubjectEnds never saw
// (and uulib reads past it). The rest of such a line, up to its break, is dropped, which
// is all uulib would have seen of it; text encodings never carry a raw NUL.
// True when the line changed.
bool AppendLine(std::string& out, std::string_view line, bool stuffed)
{
    if (stuffed)
        line.remove_prefix(1);
    bool changed = stuffed;
    for (size_t nul; (nul = line.find('\0')) != std::string_view::npos; changed = true)
    {
        out.append(line.substr(0, nul));
        const size_t lineBreak = line.find_first_of("\r\n", nul);
        line.remove_prefix(lineBreak == std::string_view::npos ? line.size() : lineBreak);
    }
    out.append(line);
    return changed;
}

// Article files are kept as the server sent them, where a line that starts with a
// dot carries a second one. uulib does not undo that, and a uuencoded line of 14
// bytes starts with "." (its length character), so such inputs are given to it
// un-stuffed.
// uulib also passes over a file without a header that holds ten lines or fewer (a
// uuencoded file below about 320 bytes), so a short input that does not open with
// a header field is given one. Returns the path uulib should read (the input itself
// when nothing changed) or an empty text when the copy cannot be written.
std::string PreparedInput(const std::string& path, std::vector<std::string>& copies)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return path; // uulib reports what is wrong with it
    const std::string content = ReadWholeFile(path);
    std::string prepared;
    bool changed = false;
    size_t lines = 0;
    prepared.reserve(content.size());
    for (size_t start = 0; start < content.size(); ++lines)
    {
        size_t end = content.find('\n', start);
        end = end == std::string::npos ? content.size() : end + 1;
        bool stuffed = end - start >= 2 && content[start] == '.' && content[start + 1] == '.';
        changed =
            AppendLine(prepared, std::string_view(content).substr(start, end - start), stuffed) || changed;
        start = end;
    }
    changed = TrimSubjectEnds(prepared) || changed;
    if (lines < kShortInputLines && !StartsWithHeaderField(content))
    {
        prepared.insert(0, "X-Block: attachment\r\n\r\n");
        changed = true;
    }
    if (!changed)
        return path;
    std::string copy = GetTempFolder() + "/tarnwick-uuin-XXXXXX";
    CFileDescriptor file(::mkstemp(copy.data()));
    if (!file.IsOpen())
        return {};
    bool ok = WriteAll(file.Get(), prepared);
    ok = file.Close() && ok;
    if (!ok)
    {
        ::unlink(copy.c_str());
        return {};
    }
    copies.push_back(copy);
    return copy;
}

bool PathExists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}
} // namespace

CAfxEncode::CAfxEncode()
{
    if (t_holdsEngine)
        RaiseError("The attachment decoder is already in use on this thread");
    m_engine = std::unique_lock<std::mutex>(EngineMutex());
    t_holdsEngine = true;
    int result = UUInitialize();
    if (result != UURET_OK)
    {
        UUCleanUp();
        t_holdsEngine = false;
        m_engine.unlock();
        RaiseError(std::string("Failed to initialise the attachment decoder: ") + UUstrerror(result));
    }
}

CAfxEncode::~CAfxEncode()
{
    // Frees the list and removes the temporary files still held by entries.
    UUCleanUp();
    t_holdsEngine = false;
    for (const std::string& copy : m_inputCopies)
        ::unlink(copy.c_str());
}

uint32_t CAfxEncode::LoadInput(const std::string& path)
{
    m_listValid = false;
    m_lastMessage.clear();
    std::string name = PreparedInput(path, m_inputCopies); // uulib takes a non-const pointer
    if (name.empty())
        return UURET_IOERR;
    return static_cast<uint32_t>(UULoadFile(name.data(), nullptr, 0));
}

void CAfxEncode::RebuildList()
{
    if (m_listValid)
        return;
    m_entries.clear();
    for (int i = 0; uulist* entry = UUGetFileListItem(i); ++i)
        m_entries.push_back(entry);
    m_listValid = true;
}

uint32_t CAfxEncode::GetFileCount()
{
    RebuildList();
    return static_cast<uint32_t>(m_entries.size());
}

std::string CAfxEncode::RawName(uint32_t index)
{
    // uulib invents "UNKNOWN.001" for an entry whose article named nothing; that is
    // an entry without a name here.
    const uulist* entry = m_entries[index];
    bool named = false;
    for (const uufile* part = entry->thisfile; part && !named; part = part->NEXT)
        named = part->data && part->data->filename && *part->data->filename;
    return named && entry->filename ? entry->filename : "";
}

uint32_t CAfxEncode::GetFileState(uint32_t index)
{
    RebuildList();
    if (index >= m_entries.size())
        return kInvalidIndex;
    uulist* entry = m_entries[index];
    uint32_t state = static_cast<uint16_t>(entry->state);
    // Or-ed, not added: a nameless entry that already carries "no data" must not
    // add up to the value of a complete one.
    if (RawName(index).empty())
        state |= kStateNoData;
    if (entry->flags & kFlagPartial)
        state |= kStateNotPlain;
    return state;
}

std::string CAfxEncode::GetFileName(uint32_t index)
{
    RebuildList();
    if (index >= m_entries.size())
        RaiseError("invalid property array index");
    std::string name = RawName(index);
    if (name.empty() || (m_entries[index]->state & kStateNoData))
        return "(No Data)";
    return MakeSafeComponent(name);
}

bool CAfxEncode::RelocateTemp(uulist* entry, uint32_t index)
{
    std::string wanted = JoinPath(GetTempFolder(), "tarnwick-uu-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(index) + ".tmp");
    if (wanted == entry->binfile)
        return true;
    ::unlink(wanted.c_str()); // a leftover of an earlier process with this id
    if (MoveExclusive(entry->binfile, wanted) != 0)
        return false;
    // uulib frees and removes the entry's file itself, so the name must be its kind of string.
    char* copy = ::strdup(wanted.c_str());
    if (!copy)
        return false;
    std::free(entry->binfile);
    entry->binfile = copy;
    return true;
}

bool CAfxEncode::MoveToTarget(const std::string& from, const std::string& target)
{
    // Never replaces: a file that appeared since the check stays as it is.
    const int result = MoveExclusive(from, target);
    errno = result;
    return result == 0;
}

uint32_t CAfxEncode::DFileTo(uint32_t index, const std::string& target)
{
    RebuildList();
    if (index >= m_entries.size())
        return kInvalidIndex;
    uulist* entry = m_entries[index];
    if (RawName(index).empty() || (entry->state & kStateNoData))
        return UURET_NODATA;

    m_lastMessage.clear();
    uint32_t result = static_cast<uint32_t>(UUDecodeToTemp(entry));
    if (!entry->binfile)
        return result;
    RelocateTemp(entry, index);
    if (PathExists(target))
    {
        if (!m_overwrite)
        {
            m_lastMessage = "Output file exists";
            return UURET_EXISTS;
        }
        if (::unlink(target.c_str()) != 0)
        {
            m_lastMessage = "Could not delete existing output file";
            return UURET_IOERR;
        }
    }
    if (!MoveToTarget(entry->binfile, target))
    {
        if (errno == EEXIST)
        {
            m_lastMessage = "Output file exists";
            return UURET_EXISTS;
        }
        const char* text = errno ? std::strerror(errno) : nullptr;
        m_lastMessage = text && *text ? text : "Unknown Error";
        return UURET_IOERR;
    }
    std::free(entry->binfile);
    entry->binfile = nullptr;
    entry->state = static_cast<short>((entry->state & ~kStateTempFile) | kStateDecoded);
    return result;
}

std::string CAfxEncode::DecodeSingleBlock(const std::string& blockFile, const std::string& folder)
{
    if (LoadInput(blockFile) != 0)
        return {};
    if (GetFileCount() == 0 || GetFileState(0) != kStateOk)
        return {};
    std::string name = GetFileName(0);
    uint32_t result = DFileTo(0, JoinPath(folder, name));
    if (result == 0)
        return name;
    if (result != UURET_EXISTS)
        return {};
    std::string stamped = TimeStampedName(name);
    return DFileTo(0, JoinPath(folder, stamped)) == 0 ? stamped : std::string();
}
