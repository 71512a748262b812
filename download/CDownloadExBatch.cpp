// The batch download of one newsgroup: expiry, connection, selection, and the
// walk over the group's article numbers that fetches each one not stored yet and
// hands it to the article pipeline at once.
#include "download/CDownloadExBatch.h"

#include "core/CAfxFileUtil.h"
#include "core/CControlFlags.h"
#include "core/CCustomException.h"
#include "core/CEventLog.h"
#include "core/CFunctionHandler.h"
#include "core/FileOps.h"
#include "core/Messages.h"
#include "db/CAfxDataAccessNNTP.h"
#include "download/CArticleRange.h"
#include "download/CDiskSpace.h"
#include "download/CMessageFilter.h"
#include "download/DownloadControl.h"
#include "nntp/CNNTPError.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <set>
#include <unistd.h>

namespace
{
// printf-style formatting into a text of any length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string FormatText(const char* format, ...)
{
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (length < 0)
        text.clear();
    else if (static_cast<size_t>(length) < sizeof small)
        text.assign(small, static_cast<size_t>(length));
    else
    {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

void PostToMainWindow(IMessageSink& sink, CWindowMessage message)
{
    sink.Post(std::move(message));
}

// wParam carries the bytes fetched so far, for a front end that shows a rate.
void PostProgress(IMessageSink& sink, float percent, const std::string& text, uint64_t bytes)
{
    CWindowMessage message = CWindowMessage::WithText(EWindow::MainWindow, Msg::UWM_UPDATE_SCREEN, text);
    message.percent = std::make_unique<float>(percent);
    message.wParam = static_cast<intptr_t>(bytes);
    sink.PostLatest(std::move(message));
}
} // namespace

CDownloadEx::CBatch& CDownloadEx::Batch()
{
    if (!m_batch)
        m_batch = std::make_shared<CBatch>(*this, m_hostSource);
    return *m_batch;
}

void CDownloadEx::Download()
{
    CBatch& batch = Batch();
    const int mode = ReadSyncModeFlag();
    CAfxDataAccessNNTP store(m_host, m_newsgroup, mode);
    // The folders, and the article database copied from the template when missing.
    CAfxFileUtil().CreateFolderPath(store.NewsgroupFolder());
    store.Connection();
    // Expired rows leave a shown list at once.
    store.SetArticleListener(m_listener);

    m_nFailed = 0;
    m_tally = CDownloadTally();
    if (batch.nntp.IsConnected())
        batch.nntp.Quit();

    PostLogMessage(Sink(), "Scanning for expired articles of " + m_newsgroup + "...");
    CMessageFilter filter;
    store.ExpireArticles(store.GetExpiryParameters(filter));

    if (const int opened = batch.nntp.OpenNNTPConnection(m_host, m_newsgroup, 0, m_nFailed); opened != 0)
    {
        batch.NewsgroupFailed(opened);
        return;
    }
    if (IsAborted())
        return;
    PostLogMessage(Sink(), "Selecting news group " + m_newsgroup + "...");
    // The connection was just opened with the group selected: its numbers are fresh.
    if (batch.nntp.SelectedGroup() != m_newsgroup)
        if (const int selected = batch.nntp.NSelectGroup(m_newsgroup); selected != 0)
        {
            PostLogMessage(Sink(), "Selecting news group " + m_newsgroup + " failed");
            batch.NewsgroupFailed(selected);
            return;
        }
    const long long first = batch.nntp.GroupFirst();
    const long long last = batch.nntp.GroupLast();
    if (IsAborted())
        return;
    // An empty group reports its last number below its first: no messages, not 2^32 - 1.
    PostLogMessage(Sink(), FormatText("Message count on server: %u",
                                      static_cast<unsigned>(std::max(0LL, last - first))));
    if (IsAborted())
        return;
    PostToMainWindow(Sink(), CWindowMessage::WithText(EWindow::MainWindow, Msg::UWM_STATUS_TOOLTIP,
                                                      "Download progress of newsgroup: " + m_newsgroup));
    PostLogMessage(Sink(), "Scanning messages of " + m_newsgroup + "...");
    PostLogMessage(Sink(), "Creating article list...");
    RangeDownload(m_host, m_newsgroup, CArticleRange(first, last));
    // A stop ends the newsgroup without further output.
    if (IsAborted())
        return;
    CFunctionHandler("CDownloadEx::Download", m_context.Prompt())
        .Run([&] { batch.ReportWaitingSets(store); });
    PostLogMessage(Sink(), "Download completed");
    PostLogMessage(Sink(), "Completed.");
    CFunctionHandler("CDownloadEx::Download", m_context.Prompt())
        .Run(
            [&]
            {
                batch.nntp.HangUpDialUp();
                PostToMainWindow(Sink(), CWindowMessage::Make(EWindow::MainWindow, Msg::UWM_RESET_RAS));
            });
}

int CDownloadEx::RangeDownload(const std::string& host, const std::string& newsgroup,
                               const CArticleRange& numbers)
{
    CBatch& batch = Batch();
    m_nFailed = 0;
    m_host = host;
    m_newsgroup = newsgroup;
    batch.context = "CDownloadEx::RangeDownload";
    batch.result = 1;
    CEventLog eventLog;
    try
    {
        batch.mode = ReadSyncModeFlag();
        CAfxDataAccessNNTP store(host, newsgroup, batch.mode);
        store.Connection();
        if (IsAborted())
            return 1;
        batch.groupFolder = store.NewsgroupFolder();
        batch.detachFolder = JoinPath(batch.groupFolder, "Detach");
        batch.tempFolder = JoinPath(m_context.DataRoot(), "temp");
        for (const std::string* folder : {&batch.groupFolder, &batch.detachFolder, &batch.tempFolder})
            CAfxFileUtil().CreateFolderPath(*folder);
        PostLogMessage(Sink(), "Scanning articles...");
        batch.WalkRange(store, numbers);
    }
    catch (...)
    {
        const std::string text = CFunctionHandler(batch.context).Describe(std::current_exception());
        m_tally.Failed(text);
        eventLog.Write(text);
    }
    return batch.result;
}

void CDownloadEx::CBatch::WalkRange(CAfxDataAccessNNTP& articles, const CArticleRange& range)
{
    store = &articles;
    numbers = &range;
    // Synchronization mode selects the group before each article: one at a time.
    if (mode == 0)
        window.Configure(owner.m_host, owner.m_newsgroup, owner.m_articleWindow,
                         CArticleWindow::ConnectionsSetting());
    else
        window.Configure(owner.m_host, owner.m_newsgroup, 1, 1);
    const uint64_t total = range.Count();
    for (index = 0; index < total; ++index)
    {
        const long long n = range.At(index);
        context = FormatText("CDownloadEx::RangeDownload Error\nNewsgroup = %s\nArticle ID = %lld",
                             owner.m_newsgroup.c_str(), n);
        if (IsAborted())
            break;
        if (mode == 0 && !IsAborted())
            ReportProgress(index, total);
        // A number the window passed over was stored when it was looked at.
        const bool requested = window.IsFront(n);
        if (!requested && (!window.Empty() || IsStored(articles, n)))
            continue;
        if (IsAborted())
            break;
        // With requests in flight the connection is in use; a broken one shows at the reply.
        if (!requested)
            if (const int opened =
                    nntp.OpenNNTPConnection(owner.m_host, owner.m_newsgroup, 0, owner.m_nFailed);
                opened != 0)
            {
                NewsgroupFailed(opened);
                break;
            }
        if (CDiskSpace::IsLow(CDiskSpace::FreeBytes(owner.m_context.DataRoot())))
        {
            owner.m_context.Prompt().Warning(CDiskSpace::LowSpaceText);
            break;
        }
        currentArticle = std::to_string(n);
        PostLogMessage(Sink(), "Downloading article " + currentArticle + "...");
        if (mode == 1)
            SelectAgain();
        EFetchNext next = FetchWithPolicy();
        if (next == EFetchNext::Stop)
            break;
        if (next == EFetchNext::Skip)
            continue;
        if (IsAborted())
            break;
        std::string text = window.TakeReceivedText();
        owner.ProcessFetched(owner.m_host, owner.m_newsgroup, mode, groupFolder, detachFolder, currentArticle,
                             text, lent.get());
        window.Recycle(std::move(text));
        if (IsAborted())
            break;
    }
    // A stop or an early end discards what is still on its way.
    window.Finish();
    store = nullptr;
    numbers = nullptr;
}

void CDownloadEx::CBatch::NewsgroupFailed(int code)
{
    // A stop is no failure.
    if (IsAborted() || code == NntpCode::Aborted)
        return;
    owner.m_tally.NewsgroupFailed(owner.m_host + " " + owner.m_newsgroup + ": " + nntp.DescribeFailure(code));
}

void CDownloadEx::CBatch::ArticleFailed(int code)
{
    // The reply came on any of the window's connections: the code's text alone.
    owner.m_tally.Failed(FormatText("%s article %s: %s", owner.m_newsgroup.c_str(), currentArticle.c_str(),
                                    CNNTPError::GetErrorString(code).c_str()));
}

void CDownloadEx::CBatch::ReportWaitingSets(CAfxDataAccessNNTP& articles)
{
    constexpr int kShown = 10;
    for (const std::string& key : owner.m_tally.WaitingSets())
    {
        int setId = 0;
        bool complete = false;
        if (!articles.LookupPartSet(key, setId, complete) || complete)
            continue;
        articles.Query("select TotalCount, ZeroBased from Part where ID = ?", {setId});
        const int total = static_cast<int>(articles.Recordset().GetInt("TotalCount"));
        const bool zeroBased = articles.Recordset().GetBoolean("ZeroBased");
        articles.CloseRecordset();
        std::set<long long> present;
        long count = 0;
        for (articles.Query("select FileIndex from PartTree where PartID = ?", {setId}, count);
             !articles.AtEnd(); articles.Recordset().MoveNext())
            present.insert(articles.Recordset().GetInt("FileIndex"));
        articles.CloseRecordset();
        // The total comes from a subject: the walk stops after the parts it names.
        const long long first = zeroBased ? 0 : 1;
        long long within = 0;
        for (const long long part : present)
            within += part >= first && part <= total ? 1 : 0;
        const long long missing = total - first + 1 - within;
        if (missing <= 0)
            continue;
        std::string report;
        int shown = 0;
        for (long long part = first; part <= total && shown < kShown; ++part)
            if (present.count(part) == 0)
            {
                report += FormatText("%s: (%lld/%d): part missing\r\n", key.c_str(), part, total);
                ++shown;
            }
        if (missing > shown)
            report += FormatText("%s: %lld more parts missing\r\n", key.c_str(), missing - shown);
        PostLogLines(Sink(), report);
        CEventLog().Write(owner.m_newsgroup + ": a multi-part set is not complete\r\n" + report);
        owner.m_tally.Failed(owner.m_newsgroup + ": " + report.substr(0, report.size() - 2));
    }
}

void CDownloadEx::CBatch::ReportProgress(uint64_t index, uint64_t total)
{
    float percent = static_cast<float>(index) / static_cast<float>(total) * 100.0f;
    if (percent < 0)
        RaiseError(FormatText("Percent is negative. nCount = %llu, nTotalCount = %llu",
                              static_cast<unsigned long long>(index),
                              static_cast<unsigned long long>(total)));
    int whole = std::min(100, static_cast<int>(percent));
    PostProgress(Sink(), static_cast<float>(whole),
                 FormatText("Downloading %s from %s %3i%% completed", owner.m_newsgroup.c_str(),
                            owner.m_host.c_str(), whole),
                 owner.m_tally.Bytes());
}

bool CDownloadEx::CBatch::IsStored(CAfxDataAccessNNTP& store, long long number)
{
    const std::string text = std::to_string(number);
    if (mode == 1)
    {
        const std::string path = ArticleFile(text);
        return FileExists(path) || FileExists(path + ".mht");
    }
    return store.ArticleExists(text);
}

std::string CDownloadEx::CBatch::ArticleFile(const std::string& number) const
{
    return JoinPath(groupFolder, number);
}

void CDownloadEx::CBatch::SelectAgain()
{
    int selected = nntp.NSelectGroup(owner.m_newsgroup);
    if (selected == 0)
        return;
    if (nntp.LastArticleStatus() != 423)
    {
        if (nntp.OpenNNTPConnection(owner.m_host, owner.m_newsgroup, 1, owner.m_nFailed) == 0)
            return;
        RaiseError("Failed to connect to news server " + owner.m_host + ".");
    }
    RaiseError("Failed to select the news group " + owner.m_newsgroup + ". " +
               FormatText(" Error code: %i Error descirption: %s", selected,
                          CNNTPError::GetErrorString(selected).c_str()));
}

int CDownloadEx::CBatch::FetchCurrent()
{
    const std::string path = ArticleFile(currentArticle);
    int code = NntpCode::Success;
    if (!window.IsFront(numbers->At(index)))
    {
        code = window.Start(numbers->At(index));
        ahead = index + 1;
    }
    if (code == NntpCode::Success)
    {
        // Articles asked for ahead go to their files as they arrive, beside the walk.
        window.Fill([this] { return NextToRequest(); },
                    [this](long long number) { return ArticleFile(std::to_string(number)); });
        code = window.Receive(path);
    }
    if (code != 0)
        ::unlink(path.c_str()); // never leave a partial article behind
    return code;
}

std::optional<long long> CDownloadEx::CBatch::NextToRequest()
{
    while (ahead < numbers->Count() && !IsAborted())
    {
        const long long n = numbers->At(ahead++);
        if (!IsStored(*store, n))
            return n;
    }
    return std::nullopt;
}

// What a fetch's result means for the walk, in one place:
//   success          process the article
//   423 (no article) batch: log it and go on; synchronization: tell the user, result 0, stop
//   98 or a stop     stop; the partial file is gone
//   37               the article may be expired or the server busy: log it and go on
//   150              the body was beyond the size limit (logged as it was dropped): go on
//   anything else    log it, reconnect (failing: result 0, stop) and fetch once more;
//                    a second failure is logged and the article skipped
CDownloadEx::CBatch::EFetchNext CDownloadEx::CBatch::FetchWithPolicy()
{
    const std::string& current = currentArticle;
    int error = FetchCurrent();
    if (error == 0)
        return Fetched();
    // A 423 comes back as an unexpected response whose status line said 423.
    if (error == NntpCode::InvalidResponse && window.LastArticleStatus() == 423)
    {
        if (mode == 1)
        {
            PostToMainWindow(Sink(),
                             CWindowMessage::WithText(EWindow::MainWindow, Msg::UWM_SET_STATUS_TEXT,
                                                      "No such article in group. It may be expired."));
            result = 0;
            return EFetchNext::Stop;
        }
        PostLogMessage(Sink(), "No such article " + current + " in group. It may be expired.");
        owner.m_tally.ArticleSkipped();
        return EFetchNext::Skip;
    }
    if (IsAborted() || error == NntpCode::Aborted)
        return EFetchNext::Stop;
    // Already logged by the session; fetching it again would read it all again.
    if (error == NntpCode::ArticleTooLarge)
    {
        owner.m_tally.ArticleSkipped();
        return EFetchNext::Skip;
    }
    if (error == NntpCode::InvalidResponse)
    {
        PostLogMessage(
            Sink(),
            FormatText(
                "Error: Retrieving article %s from %s failed. The article may be expired or server is busy.",
                current.c_str(), owner.m_newsgroup.c_str()));
        ArticleFailed(error);
        return EFetchNext::Skip;
    }
    PostLogMessage(Sink(),
                   FormatText("Error: Retrieving article %s from %s failed. error code: %i error desc: %s",
                              current.c_str(), owner.m_newsgroup.c_str(), error,
                              CNNTPError::GetErrorString(error).c_str()));
    // The forced reconnect drops what else was asked for; it is asked again after it.
    window.Abandon();
    if (const int opened = nntp.OpenNNTPConnection(owner.m_host, owner.m_newsgroup, 1, owner.m_nFailed);
        opened != 0)
    {
        ArticleFailed(error);
        NewsgroupFailed(opened);
        result = 0;
        return EFetchNext::Stop;
    }
    PostLogMessage(Sink(), "Downloading article " + current + " again...");
    error = FetchCurrent();
    if (error == 0)
        return Fetched();
    if (IsAborted() || error == NntpCode::Aborted)
        return EFetchNext::Stop;
    PostLogMessage(Sink(),
                   "Downloading article " + current + " failed. " + CNNTPError::GetErrorString(error));
    ArticleFailed(error);
    return EFetchNext::Skip;
}

CDownloadEx::CBatch::EFetchNext CDownloadEx::CBatch::Fetched()
{
    const uint64_t held = window.ReceivedTextSize();
    owner.m_tally.ArticleFetched(held > 0 ? held : GetFileSize(ArticleFile(currentArticle)));
    return EFetchNext::Process;
}
