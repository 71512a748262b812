/*
 * Runs NZB imports and exports on one worker thread that this object owns, one run at a time.
 * Import and Export run on the window's thread: they claim the atomic busy flag through
 * StartWorker, post a starting line, then start RunImport or RunExport on m_worker with copies of
 * their arguments. The worker reports through the activity log and the statusChanged signal, and
 * clears m_busy as its very last step so the next command may start. An export failure also raises
 * a warning dialog, queued back through Warn, while an import failure is only logged and shown in
 * the status bar. The destructor joins a run that is still going.
 */
#include "ui/CNzbActions.h"

#include "core/CCustomException.h"
#include "core/CLogActivity.h"
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "download/CArticleWindow.h"
#include "download/CNzbExport.h"
#include "download/CNzbImport.h"
#include "download/CNzbReader.h"
#include "nntp/CCatalogueHosts.h"
#include "ui/CQtPrompt.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>

#include <algorithm>

namespace
{
// What the status bar says when an import ends.
std::string EndLine(const CNzbImport& import, const std::vector<CNzbImport::SFileReport>& reports,
                    bool allGood)
{
    // A stopped run is reported before any counting, so it never reads as done even when every
    // file it finished was good.
    if (import.Stopped())
        return "stopped; import the file again to resume";
    // Counts the reports whose Good() is false; for example 2 bad reports out of 5 end as "2 of 5
    // files incomplete; see the log".
    const size_t bad = static_cast<size_t>(std::count_if(
        reports.begin(), reports.end(), [](const CNzbImport::SFileReport& r) { return !r.Good(); }));
    // Singular only for exactly one report: 1 gives "1 file", 0 or 3 give "0 files" or "3 files".
    const std::string files = std::to_string(reports.size()) + (reports.size() == 1 ? " file" : " files");
    // allGood comes from CNzbImport::Summary, not from bad being zero, so the end line follows
    // Summary's verdict.
    if (allGood)
        return "done, " + files + " complete";
    return std::to_string(bad) + " of " + files + " incomplete; see the log";
}
} // namespace

// The window is the Qt parent, so this object is deleted with the window; m_window is also the
// owner of the dialogs and prompts shown here.
CNzbActions::CNzbActions(QWidget* window) : QObject(window), m_window(window) {}

CNzbActions::~CNzbActions()
{
    // The worker calls back into this object, so it must end first; destroying a joinable
    // std::thread would also call std::terminate.
    if (m_worker.joinable())
        m_worker.join();
}

bool CNzbActions::IsNzbFile(const QString& path)
{
    return path.endsWith(QStringLiteral(".nzb"), Qt::CaseInsensitive);
}

bool CNzbActions::StartWorker()
{
    // exchange sets the flag and returns its old value in one atomic step, so two quick commands
    // cannot both pass; true means a run still holds it.
    if (m_busy.exchange(true))
    {
        QMessageBox::information(m_window, QStringLiteral("NZB"),
                                 QStringLiteral("An NZB import or export is running; wait until it ends."));
        return false;
    }
    // A finished run has cleared m_busy but its thread object is still joinable, and assigning a
    // new std::thread over a joinable one terminates; since m_busy is cleared last, this join
    // waits only for the thread to return.
    if (m_worker.joinable())
        m_worker.join();
    return true;
}

void CNzbActions::Report(const std::string& prefix, const std::string& line)
{
    // The same text goes to the activity log and to the status bar.
    CLogActivity(CSeams::Sink()).Log(prefix + line);
    emit statusChanged(QString::fromStdString(prefix + line));
}

// Queued, not waited for: the window may be closing and joining this worker.
void CNzbActions::Warn(const std::string& prefix, const std::string& text)
{
    // text is captured by value because the caller's string may be gone by the time the queued
    // lambda runs on this object's thread.
    Report(prefix, text);
    QMetaObject::invokeMethod(
        this, [this, text] { CQtPrompt::ShowWarning(m_window, QString::fromStdString(text)); },
        Qt::QueuedConnection);
}

void CNzbActions::ChooseAndImport()
{
    const QString path = QFileDialog::getOpenFileName(m_window, QStringLiteral("Import NZB"), QString(),
                                                      QStringLiteral("NZB files (*.nzb);;All files (*)"));
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
        Import(path);
}

void CNzbActions::Import(const QString& path)
{
    if (!StartWorker())
        return;
    emit statusChanged(QStringLiteral("NZB %1: importing...")
                           .arg(QString::fromStdString(CNzbImport::SetName(path.toStdString()))));
    // std::thread copies the path and data root, which are read here on the window's thread before
    // the worker starts.
    m_worker = std::thread(&CNzbActions::RunImport, this, path.toStdString(), GetDataRoot());
}

// On the worker: every outcome, an error too, goes to the activity log.
void CNzbActions::RunImport(const std::string& path, const std::string& dataRoot)
{
    // Built outside the try so that both catch handlers can use it.
    const std::string prefix = "NZB " + CNzbImport::SetName(path) + ": ";
    try
    {
        CNzbDocument document = CNzbReader::ReadFile(path);
        // Lines the reader skipped are logged before the import starts, under the same prefix.
        for (const std::string& line : document.skipped)
            CLogActivity(CSeams::Sink()).Log(prefix + line);
        CNzbImport::SOptions options;
        options.servers = CAfxDataAccessNNTP().ListServers();
        options.name = CNzbImport::SetName(path);
        options.folder = JoinPath({dataRoot, "nzb", options.name});
        options.connections = CArticleWindow::ConnectionsSetting();
        // Checked before the hosts and the import are built; the raised error reaches the catch
        // below and is logged like any other failure.
        if (options.servers.empty())
            RaiseError("The catalogue has no server to fetch the NZB file's articles from.");
        CCatalogueHosts hosts(dataRoot);
        CNzbImport import(document, options, hosts, CEngineContext::Installed());
        // Run blocks the worker for the whole import and returns one report per file.
        std::vector<CNzbImport::SFileReport> reports = import.Run();
        bool allGood = false;
        for (const std::string& line : import.Summary(reports, allGood))
            CLogActivity(CSeams::Sink()).Log(prefix + line);
        emit statusChanged(QString::fromStdString(prefix + EndLine(import, reports, allGood)));
    }
    catch (const CCustomException& error)
    {
        // CCustomException is caught first so its Message text is used; any other std::exception
        // gives what().
        Report(prefix, error.Message());
    }
    catch (const std::exception& error)
    {
        Report(prefix, error.what());
    }
    // Cleared after all reporting, so a new command can only start once this run has said
    // everything it will say.
    m_busy = false;
}

void CNzbActions::Export(const QString& host, const QString& newsgroup, int mode,
                         const std::vector<qint64>& ids)
{
    const QString path =
        QFileDialog::getSaveFileName(m_window, QStringLiteral("Export NZB"),
                                     newsgroup + QStringLiteral(".nzb"), QStringLiteral("NZB files (*.nzb)"));
    // The file dialog comes before StartWorker, so a cancelled dialog never claims the busy flag.
    if (path.isEmpty() || !StartWorker())
        return;
    emit statusChanged(QStringLiteral("NZB export: writing %1...").arg(path));
    // ids is copied into the thread, so the caller's vector may go away once Export returns.
    m_worker = std::thread(&CNzbActions::RunExport, this, host.toStdString(), newsgroup.toStdString(), mode,
                           ids, path.toStdString());
}

// On the worker; a failure is also shown to the user, who asked for the file.
void CNzbActions::RunExport(const std::string& host, const std::string& newsgroup, int mode,
                            std::vector<qint64> ids, const std::string& path)
{
    try
    {
        CCatalogueHosts hosts;
        CNzbExport exporter(host, newsgroup, mode, hosts, CEngineContext::Installed());
        // The union of the series of every selected id, each member once and in first-seen order;
        // ids 5 and 7 in the same series {5, 6, 7} give {5, 6, 7}.
        std::vector<long long> all;
        // A selected part brings its whole series.
        for (qint64 id : ids)
            for (long long member : exporter.SeriesOf(id))
                if (std::find(all.begin(), all.end(), member) == all.end())
                    all.push_back(member);
        std::vector<CNzbWriter::SFile> files = exporter.Collect(all);
        for (const std::string& line : exporter.Skipped())
            CLogActivity(CSeams::Sink()).Log("NZB export: " + line);
        // Raising here skips WriteFile, so an NZB file with no entries is never written.
        if (files.empty())
            RaiseError("No selected article could be listed; nothing was written.");
        CNzbWriter::WriteFile(path, files);
        // The count in this line is the number of collected files, not the number of selected
        // rows.
        Report("NZB export: ", std::to_string(files.size()) + (files.size() == 1 ? " file" : " files") +
                                   " written to " + path);
    }
    catch (const CCustomException& error)
    {
        // Warn both logs the text and queues a warning dialog, since the user asked for this file.
        Warn("NZB export: ", error.Message());
    }
    catch (const std::exception& error)
    {
        Warn("NZB export: ", error.what());
    }
    // As in RunImport, the flag is freed only after the outcome has been reported.
    m_busy = false;
}
