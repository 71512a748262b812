#pragma once
#include <QTabWidget>

class CNTreeView;
class CTopLeftPane1;

// The top-left pane: the "Server" tab with the server tree and the "Status" tab
// with the selected newsgroup's counts.
class CTopLeftFrameForm : public QTabWidget
{
    Q_OBJECT
public:
    explicit CTopLeftFrameForm(QWidget* parent);
    CNTreeView* Tree() const { return m_tree; }
    CTopLeftPane1* StatusPane() const { return m_status; }

private:
    CNTreeView* m_tree = nullptr;
    CTopLeftPane1* m_status = nullptr;
};
