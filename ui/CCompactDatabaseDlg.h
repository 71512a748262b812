#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// "Compact Database": status line, green progress bar and OK, which the worker
// disables at its start and enables at its end. It cannot be cancelled.
class CCompactDatabaseDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CCompactDatabaseDlg(QWidget* parent);

    // Starts the compaction worker on the data root and shows the dialog until
    // the user presses OK.
    int RunCompaction();

    void SetStatus(const QString& text);
    void SetRange(int upper);
    void SetPosition(int position);
    void EnableOk(bool enable);
    QString Status() const;

public slots:
    void reject() override {} // no Cancel and no Escape

private:
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_ok = nullptr;
};
