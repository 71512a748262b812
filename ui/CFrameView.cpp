/*
 * Lays out the main view's three panes (folder tree form, header list and article view) in one of
 * two splitter arrangements chosen by a style number: 0 splits the outer splitter vertically, 1
 * horizontally. Each pane is recorded under a name in m_panes, so SavePaneSizes can write a width
 * and height per name. RestorePaneSizes reads the sizes back after the first show and falls back
 * to fixed fractions of the frame. A CReadingPaneLink joins the header list to the article view.
 */
#include "ui/CFrameView.h"

#include "core/CCustomException.h"
#include "core/CEditReg.h"
#include "ui/CNTreeView.h"
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "ui/CHeaderViewUG.h"
#include "ui/CReadingPaneLink.h"
#include "ui/CViewArticle.h"
#include "ui/CRightPane.h"
#include "ui/CTopLeftFrameForm.h"
#include "ui/CTopPane.h"

#include <QAbstractItemView>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
// A stored size, or the fallback when there is none yet.
int StoredSize(const std::string& pane, bool width, int fallback)
{
    try
    {
        // An exception from this read is taken to mean that no size is stored.
        auto [x, y] = CEditReg().ReadPaneSize(pane);
        const int value = width ? x : y;
        // A zero or negative stored value also counts as missing.
        return value > 0 ? value : fallback;
    }
    catch (const CCustomException&)
    {
        return fallback;
    }
}
} // namespace

QWidget* CFrameView::CreateHeaderList(QWidget* parent)
{
    return new CHeaderViewUG(parent, CSeams::Prompt(), GetDataRoot());
}

QWidget* CFrameView::CreateArticleView(QWidget* parent)
{
    return new CViewArticle(parent, CSeams::Prompt(), GetDataRoot());
}

CFrameView::CFrameView(int style, QWidget* parent) : QWidget(parent), m_style(style)
{
    setObjectName(QStringLiteral("CFrameView"));
    // Any other style leaves the frame empty and m_valid false, so RestorePaneSizes later does
    // nothing.
    if (style != 0 && style != 1)
        return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    if (style == 0)
        BuildDefaultStyle();
    else
        BuildOutlookStyle();
    layout->addWidget(m_outer);
    // The casts give null when the created widgets are not of these types.
    m_link = new CReadingPaneLink(qobject_cast<CHeaderViewUG*>(m_headerList),
                                  qobject_cast<CViewArticle*>(m_articleView), this);
    m_valid = true;
}

void CFrameView::BuildDefaultStyle()
{
    m_outer = new QSplitter(Qt::Vertical, this);
    m_outer->setObjectName(QStringLiteral("frameSplitter"));
    m_outer->setChildrenCollapsible(false);
    m_topLeft = new CTopLeftFrameForm(nullptr);
    m_headerList = CreateHeaderList(nullptr);
    auto* top = new CTopPane(m_topLeft, m_headerList, m_outer);
    m_inner = top;
    m_articleView = CreateArticleView(m_outer);
    m_outer->addWidget(top);
    m_outer->addWidget(m_articleView);
    // Stretch factor 1 on the second widget gives it the extra space when the frame grows.
    m_outer->setStretchFactor(1, 1);
    m_panes = {{"CTopLeftFrameForm", m_topLeft},
               {"CHeaderViewUG", m_headerList},
               {"CViewArticle", m_articleView},
               {"CTopPane", top}};
}

void CFrameView::BuildOutlookStyle()
{
    m_outer = new QSplitter(Qt::Horizontal, this);
    m_outer->setObjectName(QStringLiteral("frameSplitter"));
    m_outer->setChildrenCollapsible(false);
    m_topLeft = new CTopLeftFrameForm(m_outer);
    m_headerList = CreateHeaderList(nullptr);
    m_articleView = CreateArticleView(nullptr);
    auto* right = new CRightPane(m_headerList, m_articleView, m_outer);
    m_inner = right;
    m_outer->addWidget(m_topLeft);
    m_outer->addWidget(right);
    m_outer->setStretchFactor(1, 1);
    m_panes = {{"CTopLeftFrameForm", m_topLeft},
               {"CHeaderViewUG", m_headerList},
               {"CViewArticle", m_articleView},
               {"CRightPane", right}};
}

CNTreeView* CFrameView::Tree() const
{
    return m_topLeft ? m_topLeft->Tree() : nullptr;
}

int CFrameView::HeaderRowCount() const
{
    auto* view = qobject_cast<QAbstractItemView*>(m_headerList);
    // Zero when the header widget is not an item view or has no model yet.
    return view && view->model() ? view->model()->rowCount() : 0;
}

void CFrameView::SavePaneSizes() const
{
    const CEditReg settings;
    const std::string key = CEditReg::WorkSpaceKey();
    for (const auto& [name, pane] : m_panes)
    {
        // Example: the pane "CTopPane" is stored as the numbers "CTopPaneX" and "CTopPaneY" under
        // the workspace key.
        settings.WriteNumber(key, name + "X", static_cast<uint32_t>(pane->width()));
        settings.WriteNumber(key, name + "Y", static_cast<uint32_t>(pane->height()));
    }
}

void CFrameView::RestorePaneSizes()
{
    if (!m_valid)
        return;
    if (m_style == 0)
    {
        // Example: a 500-pixel-high frame with nothing stored is split 200 and 300.
        m_outer->setSizes({StoredSize("CTopPane", false, height() * 2 / 5),
                           StoredSize("CViewArticle", false, height() * 3 / 5)});
        m_inner->setSizes({StoredSize("CTopLeftFrameForm", true, width() / 4),
                           StoredSize("CHeaderViewUG", true, width() * 3 / 4)});
    }
    else
    {
        // Example: an 800-pixel-wide frame with nothing stored is split 200 and 600.
        m_outer->setSizes({StoredSize("CTopLeftFrameForm", true, width() / 4),
                           StoredSize("CRightPane", true, width() * 3 / 4)});
        m_inner->setSizes({StoredSize("CHeaderViewUG", false, height() * 2 / 5),
                           StoredSize("CViewArticle", false, height() * 3 / 5)});
    }
}

void CFrameView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The flag limits the restore to the first show, so sizes the user changed are not reset on
    // each later show.
    if (m_restored)
        return;
    m_restored = true;
    // After the first layout pass, when the view has its real size.
    QTimer::singleShot(0, this, &CFrameView::RestorePaneSizes);
}
