#pragma once
#include <QObject>
#include <QString>

#include <atomic>
#include <thread>
#include <vector>

class QWidget;

// The desktop's NZB commands: File -> "Import NZB..." (and a dropped .nzb file)
// runs an import on a worker thread, with progress in the status bar and the
// outcome in the activity log; the header list's export writes the selected
// rows' articles to an NZB file the user names.
class CNzbActions : public QObject
{
public:
    explicit CNzbActions(QWidget* window);
    ~CNzbActions() override;

    void ChooseAndImport();
    void Import(const QString& path);
    void Export(const QString& host, const QString& newsgroup, int mode, const std::vector<qint64>& ids);

    static bool IsNzbFile(const QString& path);

private:
    void RunImport(const std::string& path, const std::string& dataRoot);

    QWidget* m_window;
    std::thread m_worker;
    std::atomic<bool> m_busy{false};
};
