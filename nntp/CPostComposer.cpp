/*
 * Builds one article of a post and streams it out. Compose picks the subject, header lines and
 * body source for a given part, resetting what the previous call left. UnreadableFile lets the
 * caller test the files before anything is sent. Write then sends the headers, an empty line, the
 * body (typed text or part-file lines) and each uuencoded attachment to the writer, so one
 * composer can serve several parts in turn.
 */
#include "nntp/CPostComposer.h"

#include "core/CCustomException.h"
#include "core/FileOps.h"
#include "nntp/CUUEncoder.h"

#include <cstdio>
#include <fstream>
#include <memory>

namespace
{
bool HasLineBreak(const std::string& text)
{
    // The explicit length 3 keeps the NUL byte in the set, so CR, LF and NUL all count.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool CanOpen(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return in.is_open();
}

// Streams a part file (uuencoded lines with CR LF ends) into the writer.
bool WriteFileLines(const std::string& path, CArticleWriter& writer)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    char buffer[64 * 1024];
    std::string pending;
    size_t got;
    // From each read, only whole lines up to the last LF are written, and the tail waits for the
    // next block: reading "ab\r\ncd" writes "ab\r\n" and keeps "cd".
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    {
        pending.append(buffer, got);
        const size_t lastEnd = pending.rfind('\n');
        if (lastEnd == std::string::npos)
            continue;
        writer.Text(std::string_view(pending).substr(0, lastEnd + 1));
        pending.erase(0, lastEnd + 1);
    }
    // A file that does not end in LF still has its last piece written.
    if (!pending.empty())
        writer.Text(pending);
    return !std::ferror(file.get());
}
} // namespace

CPostComposer::CPostComposer(std::string from, std::string replyTo)
    : m_from(std::move(from)), m_replyTo(std::move(replyTo))
{
}

std::string CPostComposer::PartSubject(const std::string& subject, unsigned part, unsigned count)
{
    char suffix[32];
    // "Pics", 3, 12 gives "Pics (03/12)"; numbers above 99 print with three digits.
    std::snprintf(suffix, sizeof suffix, "(%02u/%02u)", part, count);
    return subject + " " + suffix;
}

std::string CPostComposer::JoinNewsgroups(const std::string& newsgroups)
{
    std::string joined;
    for (const std::string& name : SplitList(newsgroups, " ,;\t"))
        joined += (joined.empty() ? "" : ",") + name;
    return joined;
}

std::string CPostComposer::HeaderProblem(const std::string& subject, const std::string& newsgroups,
                                         const std::string& from, const std::string& replyTo)
{
    if (HasLineBreak(subject))
        return "The subject must not contain a line break.";
    if (HasLineBreak(newsgroups))
        return "The news group list must not contain a line break.";
    if (HasLineBreak(from) || HasLineBreak(replyTo))
        return "An e-mail address must not contain a line break.";
    return {};
}

void CPostComposer::Compose(const CPostData& item, bool single, unsigned part, unsigned count)
{
    const std::string subject = single ? item.subject : PartSubject(item.subject, part, count);
    // The part suffix is part of the subject that is checked.
    const std::string problem = HeaderProblem(subject, item.newsgroups, m_from, m_replyTo);
    if (!problem.empty())
        RaiseError(problem);
    // One joined field: a second "Newsgroups:" line is malformed and servers refuse it.
    m_headers = {"Newsgroups: " + JoinNewsgroups(item.newsgroups), "From: " + m_from, "Subject: " + subject};
    if (!m_replyTo.empty())
        m_headers.push_back("Reply-To: " + m_replyTo);
    m_headers.push_back(std::string("X-Newsreader: ") + Newsreader);

    // Clearing all three body sources keeps a part from inheriting the previous part's text, file
    // or attachments.
    m_body.clear();
    m_bodyFile.clear();
    m_attachments.clear();
    if (single)
    {
        m_body = item.body;
        m_attachments = item.attachments;
    }
    else if (part == 0)
        m_body = item.body;
    else if (part <= item.parts.size())
        m_bodyFile = item.parts[part - 1];
}

std::string CPostComposer::UnreadableFile() const
{
    // Only openability is tested here; a file that fails while being read later makes Write return
    // false.
    if (!m_bodyFile.empty() && !CanOpen(m_bodyFile))
        return m_bodyFile;
    for (const std::string& path : m_attachments)
        if (!CanOpen(path))
            return path;
    return {};
}

bool CPostComposer::Write(CArticleWriter& writer) const
{
    for (const std::string& header : m_headers)
        writer.Line(header);
    // The empty line ends the header block.
    writer.Line("");
    if (!m_bodyFile.empty())
    {
        if (!WriteFileLines(m_bodyFile, writer))
            return false;
    }
    else
        writer.Text(m_body);
    for (const std::string& path : m_attachments)
    {
        // An empty line sets each attachment apart from the text before it; a failed encode stops
        // the article at once, and Write returns false.
        writer.Line("");
        if (!CUUEncoder::EncodeFile(path, CUUEncoder::BeginName(path),
                                    [&writer](std::string_view line) { writer.Line(line); }))
            return false;
    }
    return true;
}
