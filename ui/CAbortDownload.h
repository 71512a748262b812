#pragma once
#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

class IAbortDialog;
class QLabel;
class QProgressBar;
class CAbortDialogLink;

// The modal "Download" dialog of the server tree's long operations: the caller's
// message, an animation, a status line, a green progress bar and Cancel. The
// worker reports through IAbortDialog (and messages 1049 and 1063) and ends the
// dialog with OK when its work is done.
class CAbortDownload : public QDialog
{
    Q_OBJECT
public:
    static constexpr int CancelWaitMs = 3000;

    CAbortDownload(const QString& message, QWidget* parent);
    ~CAbortDownload() override;

    // Starts body on a worker thread and shows the dialog modally until the worker
    // presses OK or the user cancels. keepAlive owns what the worker and stopFlag
    // live in, for as long as either side needs it.
    int Exec(std::shared_ptr<void> keepAlive, std::atomic<int>& stopFlag,
             std::function<void(IAbortDialog&)> body);

    // What the worker reports through; shared so that it outlives the dialog.
    std::shared_ptr<IAbortDialog> Link() const;

    QString StatusText() const;
    int ProgressValue() const;
    void SetStatusText(const QString& text);
    void SetProgress(int lower, int upper, int position);
    void SetPosition(int position);

public slots:
    void reject() override; // Cancel

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct CWorkerState;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    std::shared_ptr<CAbortDialogLink> m_link;
    std::shared_ptr<CWorkerState> m_worker;
};
