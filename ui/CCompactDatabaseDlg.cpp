/*
 * Runs database compaction on a detached worker thread while a modal dialog shows its progress.
 * The worker reports through an ICompactProgress adapter that turns every call into a queued call
 * on the GUI thread. The adapter holds the dialog by a guarded pointer, so a report that arrives
 * after the dialog is gone is dropped. RunCompaction disables OK, starts the worker and blocks in
 * exec until OK accepts.
 */
#include "ui/CCompactDatabaseDlg.h"

#include "core/CFunctionHandler.h"
#include "core/FileOps.h"
#include "db/CCompactRunner.h"
#include "db/ICompactProgress.h"
#include "ui/CGreenProgressBar.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <thread>

namespace
{
// The worker's view of the dialog: every call is queued for the GUI thread.
class CDialogProgress : public ICompactProgress
{
public:
    explicit CDialogProgress(CCompactDatabaseDlg* dialog) : m_dialog(dialog) {}
    void SetStatus(const std::string& text) override
    {
        Queue([text](CCompactDatabaseDlg& d) { d.SetStatus(QString::fromStdString(text)); });
    }
    void SetRange(int upper) override
    {
        Queue([upper](CCompactDatabaseDlg& d) { d.SetRange(upper); });
    }
    void SetPosition(int position) override
    {
        Queue([position](CCompactDatabaseDlg& d) { d.SetPosition(position); });
    }
    void EnableOk(bool enable) override
    {
        Queue([enable](CCompactDatabaseDlg& d) { d.EnableOk(enable); });
    }

private:
    template <class F> void Queue(F body)
    {
        // Each queued call copies the guarded pointer, so the check at delivery time sees whether
        // the dialog still exists then.
        QPointer<CCompactDatabaseDlg> dialog = m_dialog;
        // Posting to qApp with QueuedConnection makes the body run in the GUI thread's event loop,
        // the only thread where the widgets are touched.
        QMetaObject::invokeMethod(
            qApp,
            [dialog, body]
            {
                if (dialog)
                    body(*dialog);
            },
            Qt::QueuedConnection);
    }
    QPointer<CCompactDatabaseDlg> m_dialog;
};
} // namespace

CCompactDatabaseDlg::CCompactDatabaseDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CCompactDatabaseDlg"));
    setWindowTitle(QStringLiteral("Compact Database"));
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setMinimumWidth(380);
    layout->addWidget(m_status);
    m_progress = new CGreenProgressBar(this);
    layout->addWidget(m_progress);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(m_ok, 0, Qt::AlignCenter);
}

int CCompactDatabaseDlg::RunCompaction()
{
    // Because reject does nothing, OK is the only way out; disabling it first keeps the dialog
    // open until the worker enables it again.
    EnableOk(false);
    // Shared ownership lets the detached thread keep the adapter alive after RunCompaction has
    // returned.
    auto progress = std::make_shared<CDialogProgress>(this);
    const std::string root = GetDataRoot();
    std::thread(
        [progress, root]
        {
            // A failure outside the files still leaves the dialog closable.
            if (!CFunctionHandler("CCompactDatabaseDlg::RunCompaction")
                     .Run([&] { CCompactRunner(root).RunCompaction(*progress); }))
                progress->EnableOk(true);
        })
        .detach();
    // exec runs an event loop, so the worker's queued calls are delivered while it blocks.
    return exec();
}

void CCompactDatabaseDlg::SetStatus(const QString& text)
{
    m_status->setText(text);
}

void CCompactDatabaseDlg::SetRange(int upper)
{
    // The upper bound is clamped to at least 1, so a zero or negative upper gives 0..1 instead of
    // 0..0, which QProgressBar would show as a busy indicator.
    m_progress->setRange(0, std::max(upper, 1));
}

void CCompactDatabaseDlg::SetPosition(int position)
{
    m_progress->setValue(position);
}

void CCompactDatabaseDlg::EnableOk(bool enable)
{
    m_ok->setEnabled(enable);
}

QString CCompactDatabaseDlg::Status() const
{
    return m_status->text();
}
