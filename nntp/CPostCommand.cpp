/*
 * Turns the post form's fields into a queued post. OnPost trims the fields, and Check refuses
 * missing, multi-line or unknown newsgroups and asks before posting an empty subject or body.
 * Attachment sizes are then measured against the split size, and a lone oversized attachment is
 * split into part files. Finally the CPostData is appended to the queue and the posting engine is
 * started.
 */
#include "nntp/CPostCommand.h"

#include "core/CAfxFileUtil.h"
#include "core/CEditReg.h"
#include "core/FileOps.h"
#include "core/TextTools.h"
#include "db/CAfxDataAccessNNTP.h"
#include "nntp/CPostComposer.h"
#include "nntp/CPostingEngine.h"
#include "nntp/CUUEncodeUtil.h"

#include <filesystem>
#include <unistd.h>

namespace
{
// The default newsgroup check opens a catalogue access on each call and asks it for the first name
// the host does not carry.
bool CatalogueCheck(const std::string& host, const std::string& newsgroups, std::string& unknown)
{
    CAfxDataAccessNNTP catalogue;
    return catalogue.FindUnknownNewsgroup(host, newsgroups, unknown);
}

// Size of a readable regular file; false when there is none.
bool ReadableSize(const std::string& path, uint64_t& size)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    // file_size reports failure through error, so the size counts only when no error was set;
    // access then also requires read permission.
    size = std::filesystem::file_size(path, error);
    return !error && access(path.c_str(), R_OK) == 0;
}
} // namespace

CPostCommand::CPostCommand(CPostQueue& queue, CPostingEngine* engine, const CEngineContext& context,
                           NewsgroupCheck checkNewsgroups)
    : m_queue(queue), m_context(context), m_engine(engine),
      m_checkNewsgroups(checkNewsgroups ? std::move(checkNewsgroups) : NewsgroupCheck(&CatalogueCheck))
{
}

std::string CPostCommand::PostFolder()
{
    return JoinPath(GetDataRoot(), "post");
}

bool CPostCommand::Check(const CPostFields& fields) const
{
    if (fields.newsgroups.empty())
    {
        m_context.Prompt().Warning("News group(s) required.");
        return false;
    }
    // A line break in a header value would add header lines of its own.
    const std::string problem = CPostComposer::HeaderProblem(fields.subject, fields.newsgroups, "", "");
    if (!problem.empty())
    {
        m_context.Prompt().Warning(problem);
        return false;
    }
    std::string unknown;
    if (!m_checkNewsgroups(fields.host, fields.newsgroups, unknown))
    {
        m_context.Prompt().Warning(unknown + " is not a valid news group.");
        return false;
    }
    // Only a Yes goes on; any other answer cancels the post.
    if ((fields.subject.empty() || fields.body.empty()) &&
        m_context.Prompt().Ask("Subject or body is empty. Do you still want to post it?", "Tarnwick",
                               EButtons::YesNo) != EAnswer::Yes)
        return false;
    return true;
}

bool CPostCommand::OnPost(CPostFields fields)
{
    // fields is a copy, so trimming leaves the caller's values unchanged; surrounding blanks would
    // otherwise reach the catalogue check and the headers.
    fields.newsgroups = std::string(Trim(fields.newsgroups, " \t\r\n"));
    fields.recipients = std::string(Trim(fields.recipients, " \t\r\n"));
    fields.host = std::string(Trim(fields.host, " \t\r\n"));
    if (!Check(fields))
        return false;

    uint64_t total = 0;
    uint64_t size = 0;
    for (const std::string& path : fields.attachments)
    {
        if (!ReadableSize(path, size))
        {
            m_context.Prompt().Warning("Cannot read the attached file " + path + ".");
            return false;
        }
        total += size;
    }
    // SplitSize is kept in thousands of bytes: a setting of 500 gives 500000.
    const uint64_t splitBytes =
        uint64_t{m_context.Settings().ReadNumber(CEditReg::UserKey(), "SplitSize")} * 1000;
    // Two or more files are never split, so their sum must fit. With a limit of 500000, files of
    // 300000 and 250000 are refused, while a single 550000-byte file is split below; a total equal
    // to the limit goes whole.
    if (fields.attachments.size() >= 2 && total > splitBytes)
    {
        m_context.Prompt().Warning(
            "The total size of attached files cannot exceed max. split size.\nYou can attach only one "
            "file at a time if you want to post a huge file.");
        return false;
    }
    const std::string folder = PostFolder();
    CAfxFileUtil().CreateFolderPath(folder);

    auto item = std::make_unique<CPostData>();
    if (fields.attachments.size() == 1 && total > splitBytes)
    {
        // m_parts holds only the latest split's files, and PartFiles keeps showing them after a
        // later unsplit post.
        m_parts.clear();
        CUUEncodeUtil splitter(folder, m_partCounter);
        // Without parts the attachment would silently go missing from the post.
        if (!splitter.SplitIntoParts(fields.attachments.front(), splitBytes, m_parts) || m_parts.empty())
        {
            m_context.Prompt().Warning("Failed to encode the attached file " + fields.attachments.front() +
                                       ".");
            return false;
        }
        item->multiPart = 1;
    }
    item->host = fields.host;
    item->body = fields.body;
    item->subject = fields.subject;
    item->newsgroups = fields.newsgroups;
    item->recipients = fields.recipients;
    item->attachments = fields.attachments;
    // Parts are copied only for a multi-part item; a single post sends its attachments whole.
    if (item->multiPart)
        item->parts = m_parts;
    m_queue.Append(std::move(item));
    // The item is appended before Start, so a newly started thread finds it; if a run is already
    // going, Start does nothing and that run picks the item up.
    if (m_engine)
        m_engine->Start();
    return true;
}
