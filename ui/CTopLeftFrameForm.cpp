/*
 * Holds the server tree and the status pane as two tabs along the bottom edge, in that order, with
 * the tree tab in front.
 */
#include "ui/CTopLeftFrameForm.h"

#include "ui/CNTreeView.h"
#include "ui/CToolbarIcons.h"
#include "ui/CTopLeftPane1.h"

CTopLeftFrameForm::CTopLeftFrameForm(QWidget* parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("CTopLeftFrameForm"));
    setTabPosition(QTabWidget::South);
    setDocumentMode(true);
    m_tree = new CNTreeView(this);
    m_status = new CTopLeftPane1(this);
    m_status->setObjectName(QStringLiteral("statusForm"));
    addTab(m_tree, CToolbarIcons::Icon(CToolbarIcons::TreeServer), QStringLiteral("Server"));
    addTab(m_status, CToolbarIcons::Icon(CToolbarIcons::TreeNewsgroup), QStringLiteral("Status"));
    setCurrentIndex(0);
}
