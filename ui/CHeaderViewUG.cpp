/*
 * Shows a newsgroup's articles as a table over a CHeaderListModel and keeps column widths, the
 * current article and the sort state across model resets. ShowNewsgroup opens in the model the
 * database path that CAfxDataAccessNNTP builds. SetDisplay, SortByColumn and the read marks then
 * act on that model, and each of their failures becomes a warning through the prompt instead of
 * leaving the method. A change of current row marks the article read and emits articleSelected,
 * except while m_quiet or m_bulkMarking is set. Searches run on a CHeaderSearch owned here, and
 * OnSearchEnded takes only the current ticket, switching to the search-result display and telling
 * the dialog.
 */
#include "ui/CHeaderViewUG.h"

#include "core/CCustomException.h"
#include "core/CEditReg.h"
#include "core/CFunctionHandler.h"
#include "core/FileOps.h"
#include "core/IPrompt.h"
#include "db/CAfxDataAccessNNTP.h"
#include "ui/CHeaderSearch.h"
#include "ui/CSearchDlg.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>

namespace
{
// One default width per column, used when no stored width is in range; its length is tied to
// ColumnCount, so each column needs an entry here.
const int DefaultWidths[CArticleTable::ColumnCount] = {24, 70, 200, 440, 280, 36};
constexpr int FlushIntervalMs = 2000;

// One settings name per column, e.g. column 3 gives "ColWidth3".
std::string WidthName(int column)
{
    return "ColWidth" + std::to_string(column);
}
} // namespace

CHeaderViewUG::CHeaderViewUG(QWidget* parent, IPrompt& prompt, std::string dataRoot)
    : QTableView(parent), m_prompt(prompt), m_dataRoot(std::move(dataRoot)),
      m_model(new CHeaderListModel(this)), m_flushTimer(new QTimer(this))
{
    // The same font goes to the view and to the model, and it also sets the fixed row height
    // below.
    const QFont font = ListFont();
    setFont(font);
    m_model->SetFonts(font);
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's line height plus 6 pixels, and rows never resize.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Heading clicks go to SortByColumn, which keeps its own column and direction; the view's own
    // sorting is never switched on.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CHeaderViewUG::SortByColumn);
    // Stored widths are read into m_widths and applied now; later model resets apply m_widths
    // again.
    ReadColumnWidths();
    ApplyColumnWidths();
    KeepCurrentAcrossReset();
    // Model failures reach the user through the same prompt as this view's own warnings.
    connect(m_model, &CHeaderListModel::failed, this,
            [this](const QString& text) { m_prompt.Warning(text.toStdString()); });
    // A read state that found the file busy is written when the writer lets go.
    connect(m_flushTimer, &QTimer::timeout, m_model, &CHeaderListModel::FlushReadState);
    m_flushTimer->start(FlushIntervalMs);
}

CHeaderViewUG::~CHeaderViewUG()
{
    // Widths are written on destruction, so what is saved is the heading's widths at that moment.
    SaveColumnWidths();
}

QFont CHeaderViewUG::ListFont()
{
    // Verdana when installed, otherwise a generic family with a sans-serif style hint; the size is
    // given in pixels, not points.
    QFont font;
    if (QFontDatabase::families().contains("Verdana", Qt::CaseInsensitive))
        font.setFamily("Verdana");
    else
    {
        font.setFamily("Sans Serif");
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    return font;
}

void CHeaderViewUG::ReadColumnWidths()
{
    // Each column is read on its own: a missing value throws CCustomException, which leaves only
    // that column at its default.
    const CEditReg settings;
    for (int column = 0; column < CArticleTable::ColumnCount; ++column)
    {
        int stored = 0;
        try
        {
            stored = static_cast<int>(settings.ReadNumber(CEditReg::WorkSpaceKey(), WidthName(column)));
        }
        catch (const CCustomException&)
        {
            // Not stored yet (first start): the column's own width.
        }
        // Stored values outside 1..4999 are ignored, e.g. a stored 0 or 70000 for column 2 gives
        // its default of 200.
        m_widths[column] = stored > 0 && stored < 5000 ? stored : DefaultWidths[column];
    }
}

void CHeaderViewUG::ApplyColumnWidths()
{
    for (int column = 0; column < CArticleTable::ColumnCount; ++column)
        setColumnWidth(column, m_widths[column]);
}

void CHeaderViewUG::SaveColumnWidths() const
{
    // Negative widths are clamped to 0 before the unsigned cast, and ReadColumnWidths treats a
    // stored 0 as unset.
    const CEditReg settings;
    for (int column = 0; column < CArticleTable::ColumnCount; ++column)
        settings.WriteNumber(CEditReg::WorkSpaceKey(), WidthName(column),
                             static_cast<uint32_t>(std::max(columnWidth(column), 0)));
}

// The article that was current stays current when the list is read again.
void CHeaderViewUG::KeepCurrentAcrossReset()
{
    // The heading forgets its section sizes on a reset; the user's widths stay.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this]
            {
                // Runs while the old rows still exist: it captures the current article's id and
                // the live widths, and zero-width columns keep their earlier value.
                m_keptArticle = CurrentArticle();
                for (int column = 0; column < CArticleTable::ColumnCount; ++column)
                    if (columnWidth(column) > 0)
                        m_widths[column] = columnWidth(column);
            });
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this]
            {
                // After the reset the saved widths return, and the old article is made current
                // again by id through SelectArticle, quietly, because its row may have moved.
                ApplyColumnWidths();
                if (m_keptArticle != 0)
                    SelectArticle(m_keptArticle);
            });
}

void CHeaderViewUG::Warn(const char* context)
{
    // Only valid inside a catch block: std::current_exception yields the exception being handled,
    // and CFunctionHandler turns it and the context into the warning text.
    m_prompt.Warning(CFunctionHandler(context).Describe(std::current_exception()));
}

bool CHeaderViewUG::ShowNewsgroup(const QString& host, const QString& newsgroup, int mode)
{
    // The wait cursor is switched off on both paths, because every exception is caught below.
    emit waitCursor(true);
    bool shown = false;
    try
    {
        // The pages of the previous newsgroup are of no use any more.
        DeleteFilesInFolder(JoinPath(m_dataRoot, "view"), false, nullptr);
        m_mode = mode;
        // Only the database path is taken from the access object, built from host, newsgroup and
        // mode under the data root.
        CAfxDataAccessNNTP access(host.toStdString(), newsgroup.toStdString(), mode);
        access.SetDataRoot(m_dataRoot);
        const std::string path = access.ArticleDatabasePath();
        // The old list's widths are captured before Open replaces the rows.
        for (int column = 0; column < CArticleTable::ColumnCount; ++column)
            m_widths[column] = columnWidth(column);
        m_keptArticle = 0;
        m_model->Open(path);
        // Host, newsgroup and path are stored only after Open returned, so a throwing Open leaves
        // them naming the list still shown.
        m_host = host;
        m_newsgroup = newsgroup;
        m_databasePath = path;
        // A new list starts unsorted: the indicator is hidden and the next heading click sorts
        // ascending.
        m_sortColumn = -1;
        horizontalHeader()->setSortIndicatorShown(false);
        ApplyColumnWidths();
        shown = true;
    }
    catch (...)
    {
        Warn("CHeaderViewUG::Reload");
    }
    emit waitCursor(false);
    return shown;
}

QString CHeaderViewUG::QueryText() const
{
    // Without an open table the text of the "all" query is returned, so callers always get a
    // statement.
    return m_model->Table() ? QString::fromStdString(m_model->Table()->Statement())
                            : QString::fromStdString(CArticleTable::QueryText(CArticleTable::DisplayAll));
}

std::shared_ptr<CADODatabase> CHeaderViewUG::Connection() const
{
    // Null while no newsgroup is open.
    return m_model->Table() ? m_model->Table()->Connection() : nullptr;
}

void CHeaderViewUG::SetDisplay(CArticleTable::EDisplay display)
{
    emit waitCursor(true);
    try
    {
        m_model->SetDisplay(display);
        // A new query drops the sort, so the next click on any column starts ascending.
        m_sortColumn = -1;
        horizontalHeader()->setSortIndicatorShown(false);
    }
    catch (...)
    {
        Warn("CHeaderViewUG::Reload");
    }
    emit waitCursor(false);
}

void CHeaderViewUG::DisplayAll()
{
    SetDisplay(CArticleTable::DisplayAll);
}

void CHeaderViewUG::DisplayRead()
{
    SetDisplay(CArticleTable::DisplayRead);
}

void CHeaderViewUG::DisplayUnread()
{
    SetDisplay(CArticleTable::DisplayUnread);
}

void CHeaderViewUG::DisplaySearchResult()
{
    SetDisplay(CArticleTable::DisplaySearchResult);
}

qint64 CHeaderViewUG::CurrentArticle() const
{
    const QModelIndex current = currentIndex();
    // 0 stands for no article, and ShowMessage treats an id of 0 as invalid.
    return current.isValid() ? m_model->ArticleIdAt(current.row()) : 0;
}

bool CHeaderViewUG::SelectArticle(qint64 articleId)
{
    // A lookup that throws is warned about and then handled like a missing article (row -1).
    int row = -1;
    try
    {
        row = m_model->RowOf(articleId);
    }
    catch (...)
    {
        Warn("CHeaderViewUG::SelectArticle");
    }
    if (row < 0)
        return false;
    // m_quiet makes currentChanged skip ShowMessage, so selecting by id neither marks the article
    // read nor emits articleSelected.
    m_quiet = true;
    // Keeps the current column but never column 0, e.g. a current column of 0, or -1 with no
    // current index, gives column 1.
    const QModelIndex target = m_model->index(row, std::max(currentIndex().column(), 1));
    selectionModel()->setCurrentIndex(target,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_quiet = false;
    scrollTo(target, QAbstractItemView::PositionAtCenter);
    return true;
}

void CHeaderViewUG::SortByColumn(int column)
{
    // Clicks are ignored while no newsgroup is open or when they fall outside the columns.
    if (!m_model->IsOpen() || column < 0 || column >= CArticleTable::ColumnCount)
        return;
    // The same column toggles the direction and another column starts ascending, e.g. column 2
    // twice gives ascending then descending, then column 4 gives ascending.
    m_ascending = column == m_sortColumn ? !m_ascending : true;
    m_sortColumn = column;
    emit waitCursor(true);
    try
    {
        m_model->sort(column, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        // The indicator is updated only after sort returned.
        horizontalHeader()->setSortIndicatorShown(true);
        horizontalHeader()->setSortIndicator(column, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    catch (...)
    {
        Warn("CHeaderViewUG::Sort");
    }
    emit waitCursor(false);
}

void CHeaderViewUG::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The base call keeps the view's own handling; the return skips quiet changes, bulk marking,
    // and moves within one row such as a column change, so an article is shown once.
    QTableView::currentChanged(current, previous);
    if (m_quiet || m_bulkMarking || !current.isValid() ||
        (previous.isValid() && previous.row() == current.row()))
        return;
    ShowMessage(current.row());
}

void CHeaderViewUG::ShowMessage(int row)
{
    emit waitCursor(true);
    try
    {
        const qint64 articleId = m_model->ArticleIdAt(row);
        if (articleId == 0)
            m_prompt.Warning("Invalid message ID");
        else
        {
            // Showing an article marks it read, through the model's row-based SetReadState, before
            // the signal goes out.
            m_model->SetReadState({row}, true);
            emit articleSelected(m_host, m_newsgroup, articleId);
        }
    }
    catch (...)
    {
        Warn("CHeaderViewGrid::ShowMessage");
    }
    emit waitCursor(false);
}

void CHeaderViewUG::NextArticle()
{
    // With no current row this starts at row 0, and past the last row it does nothing;
    // setCurrentIndex goes through currentChanged, so the article is shown and marked read.
    const int row = currentIndex().isValid() ? currentIndex().row() + 1 : 0;
    if (row < m_model->rowCount())
        setCurrentIndex(m_model->index(row, std::max(currentIndex().column(), 1)));
}

void CHeaderViewUG::PreviousArticle()
{
    // An invalid current index has row -1, giving -2, so nothing happens, as at row 0.
    const int row = currentIndex().row() - 1;
    if (row >= 0)
        setCurrentIndex(m_model->index(row, std::max(currentIndex().column(), 1)));
}

void CHeaderViewUG::MarkCurrentArticle(bool read)
{
    if (!currentIndex().isValid())
        return;
    try
    {
        m_model->SetReadState({currentIndex().row()}, read);
    }
    catch (...)
    {
        Warn("CHeaderViewUG::MarkCurrentArticle");
    }
}

void CHeaderViewUG::MarkSelectedArticles(bool read)
{
    emit waitCursor(true);
    // m_bulkMarking stops any current-row change during the model update from showing and marking
    // an article.
    m_bulkMarking = true;
    try
    {
        std::vector<int> rows;
        for (const QModelIndex& index : selectionModel()->selectedRows(0))
            rows.push_back(index.row());
        // Rows are sorted ascending before the model gets them, because selectedRows follows
        // selection order.
        std::sort(rows.begin(), rows.end());
        m_model->SetReadState(rows, read);
    }
    catch (...)
    {
        Warn("CHeaderViewUG::MarkSelectedArticles");
    }
    m_bulkMarking = false;
    emit waitCursor(false);
}

void CHeaderViewUG::SelectAllArticles()
{
    selectAll();
}

void CHeaderViewUG::UnselectAllArticles()
{
    clearSelection();
    // The viewport is repainted at once so the cleared rows lose their highlight.
    viewport()->update();
}

void CHeaderViewUG::contextMenuEvent(QContextMenuEvent* event)
{
    // A right-click outside any row opens no menu.
    if (!indexAt(viewport()->mapFromGlobal(event->globalPos())).isValid())
        return;
    std::unique_ptr<QMenu> menu = CreateContextMenu();
    // exec blocks until the menu closes, and the unique_ptr then deletes it.
    menu->exec(event->globalPos());
}

std::unique_ptr<QMenu> CHeaderViewUG::CreateContextMenu()
{
    // The current row's read state decides which of the two single-article items is enabled.
    const bool read = currentIndex().isValid() && m_model->IsReadAt(currentIndex().row());
    const CArticleTable::EDisplay display = Display();
    auto owned = std::make_unique<QMenu>(this);
    QMenu& menu = *owned;
    menu.addAction("Mark Current Article as Read", this, [this] { MarkCurrentArticle(true); })
        ->setEnabled(!read);
    menu.addAction("Mark Current Article as Unread", this, [this] { MarkCurrentArticle(false); })
        ->setEnabled(read);
    menu.addSeparator();
    menu.addAction("Select All Articles", this, &CHeaderViewUG::SelectAllArticles);
    menu.addAction("Unselect All Articles", this, &CHeaderViewUG::UnselectAllArticles);
    menu.addSeparator();
    menu.addAction("Mark All Selected Articles as Read", this, [this] { MarkSelectedArticles(true); });
    menu.addAction("Mark All Selected Articles as Unread", this, [this] { MarkSelectedArticles(false); });
    menu.addSeparator();
    menu.addAction("Display All Articles", this, &CHeaderViewUG::DisplayAll)
        ->setEnabled(display != CArticleTable::DisplayAll && display != CArticleTable::DisplaySearchResult);
    menu.addAction("Display Read Articles Only", this, &CHeaderViewUG::DisplayRead)
        ->setEnabled(display != CArticleTable::DisplayRead);
    menu.addAction("Display Unread Articles Only", this, &CHeaderViewUG::DisplayUnread)
        ->setEnabled(display != CArticleTable::DisplayUnread);
    menu.addSeparator();
    menu.addAction("Export Selected Articles as NZB...", this,
                   [this]
                   {
                       // Export takes the selected rows' ids, or the current row's alone when
                       // nothing is selected, and emits an empty list when there is neither.
                       std::vector<qint64> ids;
                       for (const QModelIndex& index : selectionModel()->selectedRows(0))
                           ids.push_back(m_model->ArticleIdAt(index.row()));
                       if (ids.empty() && currentIndex().isValid())
                           ids.push_back(m_model->ArticleIdAt(currentIndex().row()));
                       emit exportNzbRequested(m_host, m_newsgroup, m_mode, ids);
                   });
    menu.addSeparator();
    // "Exit" has no slot, so choosing it only closes the menu.
    menu.addAction("Exit");
    return owned;
}

bool CHeaderViewUG::StartSearch(CSearchDlg* dialog)
{
    // Refused without a dialog, an open model or a host, so before any ShowNewsgroup has
    // succeeded.
    if (!dialog || !m_model->IsOpen() || m_host.isEmpty())
        return false;
    // Created on first use and then reused, so a later Start goes to the same object, which waits
    // for a search still ending.
    if (!m_search)
        m_search = std::make_unique<CHeaderSearch>();
    m_searchDialog = dialog;
    const CHeaderSearch::CTarget target{
        m_databasePath, JoinPath({m_dataRoot, m_host.toStdString(), m_newsgroup.toStdString()})};
    // The dialog keeps the ticket so that messages of this search can be matched to it.
    dialog->SetTicket(m_search->Start(dialog->Condition(), target));
    return true;
}

void CHeaderViewUG::StopSearch()
{
    if (m_search && m_search->IsRunning())
    {
        emit waitCursor(true);
        m_search->Stop();
        emit waitCursor(false);
    }
}

bool CHeaderViewUG::IsSearching() const
{
    return m_search && m_search->IsRunning();
}

void CHeaderViewUG::OnSearchEnded(qint64 ticket, bool finished, const QString& failure)
{
    // Ends of stopped or replaced searches are dropped here, because their tickets are no longer
    // current.
    if (!m_search || !m_search->IsCurrent(ticket))
        return;
    // The search is marked ended first; then a failure is shown, a finished search switches to the
    // search-result display, and the dialog is told if the QPointer still holds it.
    m_search->Ended(ticket);
    if (!failure.isEmpty())
        m_prompt.Warning(failure.toStdString());
    if (finished)
        DisplaySearchResult();
    if (m_searchDialog)
        m_searchDialog->OnSearchEnded(finished);
}
