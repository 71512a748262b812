#pragma once
#include <QObject>
#include <QString>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class QWidget;

// The desktop's NZB commands: File -> "Import NZB..." (and a dropped .nzb file)
// runs an import on a worker thread, with progress in the status bar and the
// outcome in the activity log; the header list's export writes the selected
// rows' articles to an NZB file the user names, also on the worker, since the
// articles' sizes come from the server. One of them runs at a time.
class CNzbActions : public QObject
{
    Q_OBJECT
public:
    explicit CNzbActions(QWidget* window);
    ~CNzbActions() override;

    void ChooseAndImport();
    void Import(const QString& path);
    void Export(const QString& host, const QString& newsgroup, int mode, const std::vector<qint64>& ids);

    static bool IsNzbFile(const QString& path);

signals:
    // A line for the status bar: a run started or how it ended.
    void statusChanged(const QString& text);

private:
    // False (with a word to the user) while a run is going on.
    bool StartWorker();
    void RunImport(const std::string& path, const std::string& dataRoot);
    void RunExport(const std::string& host, const std::string& newsgroup, int mode, std::vector<qint64> ids,
                   const std::string& path);
    void Report(const std::string& prefix, const std::string& line);
    void Warn(const std::string& prefix, const std::string& text);

    QWidget* m_window;
    std::thread m_worker;
    std::atomic<bool> m_busy{false};
};
