#pragma once
#include <QTabWidget>

class CNTreeView;
class QLabel;

// The top-left pane: the "Server" tab with the server tree and the "Status" tab
// with the selected newsgroup's counts.
class CTopLeftFrameForm : public QTabWidget
{
    Q_OBJECT
public:
    explicit CTopLeftFrameForm(QWidget* parent);
    CNTreeView* Tree() const { return m_tree; }
    // Fills the "Status" tab for a newsgroup of the current mode's database.
    void ShowStatus(const QString& host, const QString& newsgroup, int syncMode);

private:
    QWidget* BuildStatusForm();
    CNTreeView* m_tree = nullptr;
    QLabel* m_host = nullptr;
    QLabel* m_newsgroup = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_read = nullptr;
    QLabel* m_unread = nullptr;
    QLabel* m_queue = nullptr;
};
