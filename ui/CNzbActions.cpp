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

#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>

CNzbActions::CNzbActions(QWidget* window) : QObject(window), m_window(window) {}

CNzbActions::~CNzbActions()
{
    if (m_worker.joinable())
        m_worker.join();
}

bool CNzbActions::IsNzbFile(const QString& path)
{
    return path.endsWith(QStringLiteral(".nzb"), Qt::CaseInsensitive);
}

void CNzbActions::ChooseAndImport()
{
    const QString path = QFileDialog::getOpenFileName(m_window, QStringLiteral("Import NZB"), QString(),
                                                      QStringLiteral("NZB files (*.nzb);;All files (*)"));
    if (!path.isEmpty())
        Import(path);
}

void CNzbActions::Import(const QString& path)
{
    if (m_busy.exchange(true))
    {
        QMessageBox::information(m_window, QStringLiteral("Import NZB"),
                                 QStringLiteral("An NZB import is running; wait until it ends."));
        return;
    }
    if (m_worker.joinable())
        m_worker.join();
    m_worker = std::thread(&CNzbActions::RunImport, this, path.toStdString(), GetDataRoot());
}

// On the worker: every outcome, an error too, goes to the activity log.
void CNzbActions::RunImport(const std::string& path, const std::string& dataRoot)
{
    const std::string name = CNzbImport::SetName(path);
    try
    {
        CNzbDocument document = CNzbReader::ReadFile(path);
        for (const std::string& line : document.skipped)
            CLogActivity(CSeams::Sink()).Log("NZB " + name + ": " + line);
        CNzbImport::SOptions options;
        options.servers = CAfxDataAccessNNTP().ListServers();
        options.name = name;
        options.folder = JoinPath({dataRoot, "nzb", name});
        options.connections = CArticleWindow::ConnectionsSetting();
        if (options.servers.empty())
            RaiseError("The catalogue has no server to fetch the NZB file's articles from.");
        CCatalogueHosts hosts(dataRoot);
        CNzbImport import(document, options, hosts, CEngineContext::Installed());
        std::vector<CNzbImport::SFileReport> reports = import.Run();
        bool allGood = false;
        for (const std::string& line : import.Summary(reports, allGood))
            CLogActivity(CSeams::Sink()).Log("NZB " + name + ": " + line);
    }
    catch (const CCustomException& error)
    {
        CLogActivity(CSeams::Sink()).Log("NZB " + name + ": " + error.Message());
    }
    catch (const std::exception& error)
    {
        CLogActivity(CSeams::Sink()).Log("NZB " + name + ": " + error.what());
    }
    m_busy = false;
}

void CNzbActions::Export(const QString& host, const QString& newsgroup, int mode,
                         const std::vector<qint64>& ids)
{
    const QString path =
        QFileDialog::getSaveFileName(m_window, QStringLiteral("Export NZB"),
                                     newsgroup + QStringLiteral(".nzb"), QStringLiteral("NZB files (*.nzb)"));
    if (path.isEmpty())
        return;
    try
    {
        CCatalogueHosts hosts;
        CNzbExport exporter(host.toStdString(), newsgroup.toStdString(), mode, hosts,
                            CEngineContext::Installed());
        std::vector<long long> all;
        // A selected part brings its whole series.
        for (qint64 id : ids)
            for (long long member : exporter.SeriesOf(id))
                if (std::find(all.begin(), all.end(), member) == all.end())
                    all.push_back(member);
        std::vector<CNzbWriter::SFile> files = exporter.Collect(all);
        for (const std::string& line : exporter.Skipped())
            CLogActivity(CSeams::Sink()).Log("NZB export: " + line);
        if (files.empty())
            RaiseError("No selected article could be listed; nothing was written.");
        CNzbWriter::WriteFile(path.toStdString(), files);
        CLogActivity(CSeams::Sink()).Log("NZB export: " + std::to_string(files.size()) + " files written to " +
                           path.toStdString());
    }
    catch (const CCustomException& error)
    {
        ShowWarning(error.Message());
    }
}
