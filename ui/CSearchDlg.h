#pragma once
#include "db/CFilterCondition.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// "Search": finds the articles of the newsgroup shown whose subject, sender or
// message contain the words, flags them, and has the header list show only those.
// The search runs on the header list's search thread; this dialog hands itself to
// the header list through the main window (message 1052), asks it to stop (1055),
// and shows what the thread posts: the status line (1060) and the progress.
class CSearchDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSearchDlg(QWidget* parent = nullptr);
    ~CSearchDlg() override;

    // The choices as they stand, for the search thread.
    CFilterCondition Condition() const;
    // The header list has started the search of this ticket.
    void SetTicket(int64_t ticket) { m_ticket = ticket; }
    int64_t Ticket() const { return m_ticket; }
    // The header list reports the search's end: run to the end (the list shows its
    // result now), or stopped or failed.
    void OnSearchEnded(bool finished);

    QString StatusText() const;
    QProgressBar* Progress() const { return m_progress; }

public slots:
    void OnStart();
    void OnStop();
    void OnCancel();
    // Escape and the close box stop a running search too.
    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    void BuildLayout();
    void SetRunning(bool running);

    QLineEdit* m_findWhat;
    QRadioButton* m_and;
    QRadioButton* m_or;
    QRadioButton* m_subject;
    QRadioButton* m_sender;
    QRadioButton* m_message;
    QCheckBox* m_wholeWord;
    QCheckBox* m_matchCase;
    QPushButton* m_start;
    QPushButton* m_cancel;
    QPushButton* m_stop;
    QPushButton* m_ok;
    QLabel* m_status;
    QProgressBar* m_progress;
    int64_t m_ticket = 0;
};
