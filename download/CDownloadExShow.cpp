// The on-demand fetch of one article from the header list, and its display.
#include "core/CControlFlags.h"
#include "core/CCustomException.h"
#include "core/CFunctionHandler.h"
#include "core/FileOps.h"
#include "core/Messages.h"
#include "db/CADODatabase.h"
#include "db/CADORecordset.h"
#include "db/CArticleSourceNNTP.h"
#include "download/CArticleRange.h"
#include "download/CDownloadExBatch.h"
#include "download/CTempPages.h"
#include "download/IHeaderList.h"
#include "text/CArticleRenderer.h"

namespace
{
void SendToMainWindow(IMessageSink& sink, uint32_t id)
{
    CWindowMessage message = CWindowMessage::Make(EWindow::MainWindow, id);
    sink.Send(message);
}

void PostToMainWindow(IMessageSink& sink, uint32_t id)
{
    sink.Post(CWindowMessage::Make(EWindow::MainWindow, id));
}

// True when the Article table has a row for the number; std::stoll throws on text with no leading
// digits, and that exception leaves the function.
bool HasRow(const std::shared_ptr<CADODatabase>& connection, const std::string& number)
{
    CADORecordset rows(connection);
    rows.Open("select ArticleID from Article where ArticleID = ?",
              {static_cast<int64_t>(std::stoll(number))});
    return !rows.IsEOF();
}

// The stored line count, or 0 when there is no row; the on-demand fetch sizes its progress with
// it.
int LineCountOf(const std::shared_ptr<CADODatabase>& connection, const std::string& number)
{
    CADORecordset rows(connection);
    rows.Open("select LineCount from Article where ArticleID = ?",
              {static_cast<int64_t>(std::stoll(number))});
    return rows.IsEOF() ? 0 : rows.GetInt("LineCount");
}

// The text of the exception in hand, as the function-level handler words it.
std::string TextOf(std::exception_ptr error)
{
    // Drops the first character of the handler's description.
    return CFunctionHandler("").Describe(error).substr(1);
}

void Display(IMessageSink& sink, const std::string& host, const std::string& newsgroup,
             const std::string& number, const std::shared_ptr<CADODatabase>& connection)
{
    CTempPages::RemoveOld(GetTempFolder());
    // On the header list's connection; on one of its own when the list lends none.
    CArticleSourceNNTP source(host, newsgroup, ReadSyncModeFlag(), connection.get());
    std::string page;
    CArticleRenderer renderer;
    // A page is posted only when BuildArticlePage returns nonzero; on zero nothing is shown and no
    // error is raised.
    if (renderer.BuildArticlePage(number, host, newsgroup, false, page, &source) != 0)
        sink.Post(CWindowMessage::WithText(EWindow::ArticleView, Msg::UWM_SHOW_PAGE, page));
}
} // namespace

void CDownloadEx::ShowArticle(const std::string& host, const std::string& newsgroup,
                              const std::string& number)
{
    CFunctionHandler("DownloadEx::ShowArticle", m_context.Prompt())
        .Run(
            [&]
            {
                // The header list's open database connection (message 1061 of old).
                std::shared_ptr<CADODatabase> connection =
                    m_headerList ? m_headerList->Connection() : nullptr;
                // With the synchronization flag at 0 the article is displayed from what is stored,
                // and nothing is fetched.
                if (ReadSyncModeFlag() == 0)
                {
                    Display(Sink(), host, newsgroup, number, connection);
                    return;
                }
                Sink().Post(CWindowMessage::WithText(EWindow::MainWindow, Msg::UWM_SET_STATUS_TEXT, ""));
                // Synchronization mode needs the header list's connection: the stored-row check
                // and the fetch both use it.
                if (!connection)
                    RaiseError("Failed to get _ConnectionPtr. CAfxDataAccessNNTP::Getconnection");
                const std::string path = JoinPath({m_context.DataRoot(), host, newsgroup, number});
                // An article counts as stored when it has a row in Article and a file at
                // DataRoot/host/newsgroup/number, plain or with .mht; for example, number 1234 is
                // found as .../1234 or .../1234.mht. Any other case is fetched.
                if (HasRow(connection, number) && (FileExists(path) || FileExists(path + ".mht")))
                {
                    Display(Sink(), host, newsgroup, number, connection);
                    return;
                }
                Batch().FetchOnDemand(host, newsgroup, number, connection);
            });
}

void CDownloadEx::CBatch::FetchOnDemand(const std::string& host, const std::string& newsgroup,
                                        const std::string& number,
                                        const std::shared_ptr<CADODatabase>& connection)
{
    try
    {
        SendToMainWindow(Sink(), Msg::UWM_WAIT_CURSOR_ON);
        lent = connection;
        nntp.BeginArticleProgress(LineCountOf(connection, number));
        owner.m_host = host;
        owner.m_newsgroup = newsgroup;
        // OpenNNTPConnection returns 0 on success; any other value raises, and the catch below
        // rewords that error with the ShowArticle prefix.
        if (nntp.OpenNNTPConnection(host, newsgroup, 0, owner.m_nFailed) != 0)
            RaiseError("Failed to open connection");
        SendToMainWindow(Sink(), Msg::UWM_INDICATOR_BUSY);
        // The one-number range goes through the owner's download path; the article is displayed
        // only when RangeDownload returns nonzero.
        if (owner.RangeDownload(host, newsgroup, CArticleRange::Single(std::stoll(number))) != 0)
            Display(Sink(), host, newsgroup, number, connection);
        PostToMainWindow(Sink(), Msg::UWM_INDICATOR_IDLE);
        SendToMainWindow(Sink(), Msg::UWM_WAIT_CURSOR_OFF);
    }
    catch (...)
    {
        // The wait cursor is turned off here as well as on the normal path, so it goes off whether
        // or not the fetch throws.
        SendToMainWindow(Sink(), Msg::UWM_WAIT_CURSOR_OFF);
        // Every failure, including the open error raised above, leaves as one error whose text
        // begins with the ShowArticle prefix.
        RaiseError("CDownloadEx::ShowArticle failed.\n" + TextOf(std::current_exception()));
    }
}
