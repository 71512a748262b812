/*
 * Turns yEnc input files into decoded files in an output folder and appends a CRLF text report.
 * Decode has CYEncScanner make one record per input, sorts the records by output name and part
 * number, and walks them. A record without a part number goes to DecodeSingle. A run of same-name
 * records that starts with a multi-part one goes to DecodeGroup, which verifies the whole part
 * sequence before it writes anything. Both paths open through OpenOutput, decode through
 * DecodeRecord, check sizes and CRCs, and keep or delete the file in Finish. m_report points at
 * the caller's string only while Decode runs.
 */
#include "download/CUnixYDecode.h"

#include "core/FileOps.h"
#include "download/CChunkReader.h"
#include "download/CYEncScanner.h"
#include "download/CYEncStream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace
{
// As large as the scanner's: the buffers are zeroed when they grow, and a part of
// a few kilobytes should not pay for a megabyte of fresh pages.
constexpr size_t kDecodeBuffer = 256 * 1024;

// Kept per thread between calls: fresh pages would cost more than the decoding.
thread_local std::vector<char> t_input;
thread_local std::vector<uint8_t> t_output;

// 0: nothing remembered; otherwise 1 + the remembered All or None.
std::atomic<int> g_rememberedAnswer{0};

std::string Hex8(uint64_t value)
{
    char text[24];
    // Pads to at least eight hexadecimal digits: 0x1a2b prints "00001a2b", and the 24-byte buffer
    // holds all sixteen digits of a full 64-bit value.
    std::snprintf(text, sizeof text, "%08llx", static_cast<unsigned long long>(value));
    return text;
}

std::string Percent(uint64_t bytes, uint64_t chars)
{
    char text[48];
    // Encoded size against decoded size: 1,000 bytes from 1,020 data characters gives "(98.04%)",
    // and no characters gives "(0.00%)" instead of a division by zero.
    std::snprintf(text, sizeof text, "(%.2f%%)", chars ? 100.0 * static_cast<double>(bytes) / chars : 0.0);
    return text;
}

bool IsFolderPattern(const std::string& pattern)
{
    return pattern.size() >= 4 && (pattern.ends_with("/*.*") || pattern.ends_with("\\*.*"));
}
} // namespace

void CUnixYDecode::ForgetRememberedAnswer()
{
    g_rememberedAnswer = 0;
}

void CUnixYDecode::Line(const CLineContext& at, const std::string& message, const std::string& detail)
{
    // The line reads "name: (part/total): message: detail" and ends in CRLF. Part 0 leaves out the
    // bracket, and total 0 leaves out "/total", as in "(3): ".
    std::string& out = *m_report;
    out += *at.name + ": ";
    if (at.part)
        out += "(" + std::to_string(at.part) + (at.total ? "/" + std::to_string(at.total) : "") + "): ";
    out += message;
    if (!detail.empty())
        out += ": " + detail;
    out += "\r\n";
}

std::vector<std::string> CUnixYDecode::CollectInputs(const std::string& inputSpec)
{
    if (!IsFolderPattern(inputSpec))
        return {inputSpec};
    std::string folder = inputSpec.substr(0, inputSpec.size() - 4);
    std::vector<std::string> inputs;
    std::error_code ec;
    // The error_code forms never throw: the first error stops the walk and keeps the files found
    // so far. The order is the directory's, and Decode sorts the records later.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            inputs.push_back(it->path().string());
    if (ec)
        *m_report += folder + ": " + ec.message() + "\r\n";
    return inputs;
}

CFileDescriptor CUnixYDecode::OpenOutput(const CLineContext& at, std::string& path)
{
    path = JoinPath(m_outputFolder, *at.name);
    struct stat info;
    // lstat looks at a link itself, so a link with this name is refused below as not a regular
    // file.
    if (::lstat(path.c_str(), &info) == 0)
    {
        if (!S_ISREG(info.st_mode))
        {
            Line(at, "file exists and is not a regular file, will not overwrite");
            return {};
        }
        int remembered = g_rememberedAnswer.load();
        // A remembered answer overrides this object's own. Answers are stored as value + 1, so All
        // (2) is kept as 3 and 0 means nothing is kept. Yes and No are never stored; the first All
        // or None that meets an existing file holds for every later object in the process.
        EExisting answer = remembered ? static_cast<EExisting>(remembered - 1) : m_answer;
        if (!remembered && (answer == EExisting::All || answer == EExisting::None))
            g_rememberedAnswer = static_cast<int>(answer) + 1;
        if (answer == EExisting::No || answer == EExisting::None)
        {
            Line(at, "not overwriting file");
            return {};
        }
    }
    // O_NOFOLLOW: a link planted after the check is refused, not followed.
    CFileDescriptor output(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!output.IsOpen())
        *m_report += *at.name + "\r\n";
    return output;
}

CUnixYDecode::CPartResult CUnixYDecode::DecodeRecord(const CYEncRecord& record, int outFd)
{
    CPartResult result;
    // Reading starts at dataOffset, just after the last "=ybegin" or "=ypart" line, and reuses the
    // thread-local input buffer.
    CChunkReader reader(t_input, kDecodeBuffer);
    if (!reader.Open(record.inputName, record.dataOffset))
    {
        result.failure = record.inputName + ": " + std::strerror(errno);
        return result;
    }
    // Room for one chunk's output plus CYEncStream::kOutputSlack. After the first call on a thread
    // the size no longer changes.
    t_output.resize(kDecodeBuffer + CYEncStream::kOutputSlack);
    CYEncStream stream;
    for (std::string_view piece = reader.Next(); !piece.empty(); piece = reader.Next())
    {
        // The stream keeps its escape and line-start state and the CRC runs on, so decoding
        // continues across chunk ends.
        size_t written = stream.DecodeChecked(piece.data(), piece.size(), t_output.data(), result.crc);
        result.bytes += written;
        if (!WriteAll(outFd, std::string_view(reinterpret_cast<const char*>(t_output.data()), written)))
        {
            result.failure = std::string("error writing output file: ") + std::strerror(errno);
            break;
        }
        if (stream.Finished())
            break;
    }
    if (reader.Failed())
        result.failure = record.inputName + ": " + std::strerror(errno);
    // Counts encoded data characters, with an escape counting two; they feed the percentage in
    // Finish.
    result.dataChars = stream.DataChars();
    return result;
}

int CUnixYDecode::CheckSize(const CLineContext& at, const std::optional<uint64_t>& announced, uint64_t actual,
                            const char* source)
{
    // An absent size is not an error. Each check returns the number of errors it adds.
    if (!announced || *announced == actual)
        return 0;
    Line(at, "file size mismatch",
         "(" + std::string(source) + "=" + std::to_string(*announced) + " actual=" + std::to_string(actual) +
             ")");
    return 1;
}

int CUnixYDecode::CheckCrc(const CLineContext& at, const std::optional<uint64_t>& announced, uint32_t actual,
                           const char* absentText)
{
    if (!announced)
    {
        Line(at, absentText);
        return 0;
    }
    // Both values print as eight hex digits, as in "(yend=0000abcd actual=0000abcd)".
    std::string detail = "(yend=" + Hex8(*announced) + " actual=" + Hex8(actual) + ")";
    bool matches = *announced == actual;
    Line(at, matches ? "CRC OK" : "CRC mismatch", detail);
    return matches ? 0 : 1;
}

void CUnixYDecode::Finish(const CLineContext& at, const std::string& path, int errors, uint64_t bytes,
                          uint64_t chars, const std::string& okText)
{
    // Only a file without errors adds to m_filesOk, the count that Decode's result rests on.
    if (!errors)
    {
        Line(at, okText, Percent(bytes, chars));
        ++m_filesOk;
        return;
    }
    // Any error deletes the output already written, so no partial file stays behind.
    if (::unlink(path.c_str()) == 0)
        Line(at, "errors found, output file removed");
    else
        Line(at, "unable to remove output file", std::strerror(errno));
}

void CUnixYDecode::DecodeSingle(const CYEncRecord& record)
{
    CLineContext at{&record.outputName, 1, 1};
    std::string path;
    CFileDescriptor output = OpenOutput(at, path);
    if (!output.IsOpen())
        return;
    CPartResult part = DecodeRecord(record, output.Get());
    output.Close();
    int errors = 0;
    if (!part.failure.empty())
    {
        Line(at, part.failure);
        ++errors;
    }
    errors += CheckSize(at, record.size, part.bytes, "ybegin");
    errors += CheckCrc(at, record.crc32, part.crc, "no CRC for file");
    Finish(at, path, errors, part.bytes, part.dataChars, "file OK");
}

uint64_t CUnixYDecode::LastOfRun(size_t first, size_t last, uint64_t p, uint64_t total) const
{
    // Records are sorted by part, so the first part above p is the next record. Parts 2 and 7 of
    // total 10 with p = 3 give 6; with no such part the result is total.
    for (size_t i = first; i < last; ++i)
        if (uint64_t part = m_records[i].part.value_or(0); part > p && part <= total)
            return std::min(part - 1, total);
    return total;
}

int CUnixYDecode::CheckPartRecord(const CLineContext& at, const CYEncRecord& record, uint64_t& expected)
{
    int errors = 0;
    // A missing "=ypart" counts as an error, but the part size still moves the offset on, so the
    // next part is checked where it should begin.
    if (!record.hasPart)
    {
        Line(at, "missing `=ypart' header");
        ++errors;
    }
    else if (record.begin && *record.begin != expected)
    {
        Line(at, "incorrect beginning offset",
             "(want: " + std::to_string(expected) + " got: " + std::to_string(*record.begin) + ")");
        ++errors;
    }
    // Without a part size the expected offset stays put, and VerifyGroup may then find this record
    // again by offset for the next part.
    if (!record.endSize)
    {
        Line(at, "size of part not specified in `=yend'");
        return errors + 1;
    }
    // Saturates: a wrapped offset could lead back to a record already used.
    expected = *record.endSize > UINT64_MAX - expected ? UINT64_MAX : expected + *record.endSize;
    // Offsets count from 1: begin 1 and size 5000 leave expected at 5001 for the next part.
    return errors;
}

// The work and the report follow the records that exist, not the numbers an article
// claims: parts between two records all look alike, so a run of them gets one line.
bool CUnixYDecode::VerifyGroup(size_t first, size_t last, uint64_t total, bool totalKnown)
{
    const std::string& name = m_records[first].outputName;
    const auto begin = m_records.begin() + static_cast<ptrdiff_t>(first);
    const auto end = m_records.begin() + static_cast<ptrdiff_t>(last);
    int errors = 0;
    uint64_t expected = 1;
    for (uint64_t p = 1; p <= total;)
    {
        CLineContext at{&name, p, totalKnown ? total : 0};
        *m_report += name + ": verifying part " + std::to_string(p) + " of " + std::to_string(total) + "\r\n";
        // A record is matched by its part number first and, failing that, by a begin offset equal
        // to the expected one.
        auto found = std::find_if(begin, end, [&](const CYEncRecord& r) { return r.part == p; });
        std::string runText;
        if (found == end)
        {
            found = std::find_if(begin, end, [&](const CYEncRecord& r) { return r.begin == expected; });
            if (found == end)
            {
                // With neither match the part is missing, and so are the following parts up to the
                // next record, so they become one run.
                Line(at, "part missing");
                runText = "parts missing";
            }
            else
                Line(at, "file designated as part " + std::to_string(found->part.value_or(0)) +
                             " really begins where part " + std::to_string(p) + " should");
            ++errors;
        }
        if (found != end)
        {
            const uint64_t before = expected;
            errors += CheckPartRecord(at, *found, expected);
            // Found by an offset that did not move: every part up to the next record finds it again.
            if (found->part != p && expected == before)
                runText = "file designated as part " + std::to_string(found->part.value_or(0)) +
                          " really begins where each of these parts should";
        }
        // Only a run text collapses parts: either missing parts, or a record found by an offset
        // that did not move.
        const uint64_t runEnd = runText.empty() ? p : LastOfRun(first, last, p, total);
        // A run gets one line only when it covers two or more later parts. p = 3 and runEnd = 6
        // give "(4-6)" and jump to 6; runEnd = 4 leaves part 4 to its own line on the next pass.
        if (runEnd - p >= 2)
        {
            Line({&name}, runText, "(" + std::to_string(p + 1) + "-" + std::to_string(runEnd) + ")");
            ++errors;
            p = runEnd;
        }
        // Leaving before ++p keeps p from wrapping when total is the largest 64-bit value.
        if (p == total)
            break;
        ++p;
    }
    return errors == 0;
}

void CUnixYDecode::DecodeGroup(size_t first, size_t last)
{
    const std::string& name = m_records[first].outputName;
    std::optional<uint64_t> announcedTotal;
    uint64_t highestPart = 0;
    // The first record that names a total decides it. The highest part number is kept for the case
    // where none does.
    for (size_t i = first; i < last; ++i)
    {
        if (!announcedTotal)
            announcedTotal = m_records[i].total;
        highestPart = std::max(highestPart, m_records[i].part.value_or(0));
    }
    const bool totalKnown = announcedTotal.has_value();
    // Parts 1, 2 and 5 without a total give "5 parts total (estimated)".
    const uint64_t total = totalKnown ? *announcedTotal : highestPart;
    *m_report +=
        name + ": " + std::to_string(total) + " parts total" + (totalKnown ? "" : " (estimated)") + "\r\n";

    CLineContext fileAt{&name};
    // Verification runs before the output is opened, so a group that fails it creates no file.
    if (!VerifyGroup(first, last, total, totalKnown))
    {
        Line(fileAt, "errors found, nothing done");
        return;
    }
    std::string path;
    CFileDescriptor output = OpenOutput(fileAt, path);
    if (!output.IsOpen())
        return;
    int errors = 0;
    uint64_t bytes = 0, chars = 0;
    uLong fileCrc = crc32_z(0, nullptr, 0);
    // Records are written in part order, one after another on the same descriptor.
    for (size_t i = first; i < last; ++i)
    {
        const CYEncRecord& record = m_records[i];
        CLineContext at{&name, record.part.value_or(0), totalKnown ? total : 0};
        CPartResult part = DecodeRecord(record, output.Get());
        if (!part.failure.empty())
        {
            Line(at, part.failure);
            ++errors;
        }
        errors += CheckSize(at, record.endSize, part.bytes, "yend");
        errors += CheckCrc(at, record.pcrc32, part.crc, "no CRC for part");
        // crc32_combine64 joins the running CRC with this part's CRC and length, which gives the
        // CRC of the whole file without reading it back.
        fileCrc = crc32_combine64(fileCrc, part.crc, static_cast<z_off64_t>(part.bytes));
        bytes += part.bytes;
        chars += part.dataChars;
    }
    output.Close();
    // The file size comes from the first record's "=ybegin", and the file CRC from the last
    // record's "=yend".
    errors += CheckSize(fileAt, m_records[first].size, bytes, "ybegin");
    errors += CheckCrc(fileAt, m_records[last - 1].crc32, static_cast<uint32_t>(fileCrc), "no CRC for file");
    const size_t count = last - first;
    Finish(fileAt, path, errors, bytes, chars,
           std::to_string(count) + (count == 1 ? " part OK, file OK" : " parts OK, file OK"));
}

bool CUnixYDecode::Decode(std::string& report, const std::string& outputFolder, const std::string& inputSpec,
                          std::string& outputName)
{
    report.clear();
    outputName.clear();
    m_report = &report;
    m_outputFolder = outputFolder;
    m_records.clear();
    m_filesOk = 0;

    CYEncScanner scanner(t_input);
    for (const std::string& input : CollectInputs(inputSpec))
        if (std::optional<CYEncRecord> record = scanner.Scan(input, report))
            m_records.push_back(std::move(*record));

    // Records without a part number sort as part 0, ahead of the parts of the same name. The
    // stable sort keeps input order for equal keys.
    std::stable_sort(m_records.begin(), m_records.end(),
                     [](const CYEncRecord& a, const CYEncRecord& b)
                     {
                         if (a.outputName != b.outputName)
                             return a.outputName < b.outputName;
                         return a.part.value_or(0) < b.part.value_or(0);
                     });
    // The first sorted name is handed back whether or not it decodes.
    if (!m_records.empty())
        outputName = m_records.front().outputName;

    for (size_t i = 0; i < m_records.size();)
    {
        if (!m_records[i].multiPart)
        {
            DecodeSingle(m_records[i++]);
            continue;
        }
        size_t last = i + 1;
        while (last < m_records.size() && m_records[last].outputName == m_records[i].outputName)
            ++last;
        DecodeGroup(i, last);
        i = last;
    }
    m_records.clear();
    m_report = nullptr;
    // Counted, not searched for: a name such as "file OK.bin" appears in the report too.
    return m_filesOk > 0;
}
