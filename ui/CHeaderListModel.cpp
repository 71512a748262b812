/*
 * Serves the header list's rows to Qt views from a CArticleTable. Rows are read in pages of
 * PageRows as they are asked for, and the most recently used KeptPages pages stay in m_pages, with
 * their use order in m_pageOrder. Writers on other threads report article events through
 * CEventQueue, which gathers them and schedules one queued DrainEvents call on the model's thread.
 * DrainEvents turns each event for the open database into row inserts, dataChanged signals or a
 * full Reload. Sorting and display changes also go through Reload, which wraps the change in a
 * model reset and drops every cached page.
 */
#include "ui/CHeaderListModel.h"

#include "core/CFunctionHandler.h"
#include "text/CEncodedWords.h"

#include <QDateTime>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <functional>

namespace
{
// Above this many new rows in one commit outside the list's own order, the list
// is read again instead of placing each row.
constexpr int MaxPlacedRows = 200;

// Indexed by column number, so the order must match CArticleTable's column numbering; headerData
// reads both arrays by section.
const char* const Headings[CArticleTable::ColumnCount] = {"S", "ID", "Date", "Subject", "Author", "T"};
const char* const HeadingTips[CArticleTable::ColumnCount] = {
    "Read/Unread state", "Article ID", "Article Date", "Subject", "Sender", "The number of threads"};

// An envelope: closed and bright for unread, opened and grey for read.
QIcon EnvelopeIcon(bool read)
{
    // The icon is painted at run time on a transparent 16 by 16 pixmap, so no image file is
    // needed.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor outline = read ? QColor(120, 120, 120) : QColor(40, 60, 120);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(read ? QColor(235, 235, 235) : QColor(255, 236, 150));
    if (read)
    {
        // The read envelope has a triangular flap above a shorter body, with a V from the flap's
        // corners, so it looks opened.
        const QPointF flap[] = {{1.5, 7.5}, {8, 2.5}, {14.5, 7.5}};
        painter.drawPolygon(flap, 3);
        painter.drawRect(QRectF(1.5, 7.5, 13, 7));
        painter.drawLine(QPointF(1.5, 7.5), QPointF(8, 11.5));
        painter.drawLine(QPointF(14.5, 7.5), QPointF(8, 11.5));
    }
    else
    {
        // The unread envelope is a taller closed body with its flap drawn as a V inside it.
        painter.drawRect(QRectF(1.5, 3.5, 13, 9));
        painter.drawLine(QPointF(1.5, 3.5), QPointF(8, 8.5));
        painter.drawLine(QPointF(14.5, 3.5), QPointF(8, 8.5));
    }
    return QIcon(pixmap);
}

// "YYYY-MM-DD HH:MM:SS" as the list shows dates, "%m/%d/%Y %I:%M:%S %p".
QString ShownDate(const std::string& sortable)
{
    // When the stored text does not parse in the sortable form, it is shown unchanged rather than
    // as an empty cell.
    const QDateTime moment = QDateTime::fromString(QString::fromStdString(sortable), "yyyy-MM-dd HH:mm:ss");
    return moment.isValid() ? moment.toString("MM/dd/yyyy hh:mm:ss AP") : QString::fromStdString(sortable);
}

// Header fields as stored (encoded words, any charset) as the reader sees them.
QString HeaderText(const std::string& stored)
{
    const std::string shown = CEncodedWords::DecodeHeaderValue(stored);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}
} // namespace

// Hands the writers' events (any thread) to the model's thread: one queued call
// drains whatever gathered meanwhile.
class CHeaderListModel::CEventQueue : public IArticleListener
{
public:
    explicit CEventQueue(CHeaderListModel* owner) : m_owner(owner) {}
    // Called on the writer's thread. Only the first batch since the last Take schedules
    // DrainEvents, so a burst of batches costs one queued call. After Detach, batches are
    // discarded.
    void OnArticleEvents(const CArticleEvents& batch) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_owner)
            return;
        m_events.insert(m_events.end(), batch.begin(), batch.end());
        if (!m_scheduled)
        {
            m_scheduled = true;
            QMetaObject::invokeMethod(m_owner, "DrainEvents", Qt::QueuedConnection);
        }
    }
    // Clearing m_scheduled in the same locked step as taking the events means a batch arriving
    // afterwards schedules a new drain instead of waiting unseen.
    CArticleEvents Take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_scheduled = false;
        return std::exchange(m_events, {});
    }
    // Run by the model's destructor: writers share this queue and may keep it after the model is
    // gone, so it must stop calling the owner.
    void Detach()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_owner = nullptr;
        m_events.clear();
    }

private:
    std::mutex m_lock;
    CHeaderListModel* m_owner;
    CArticleEvents m_events;
    bool m_scheduled = false;
};

CHeaderListModel::CHeaderListModel(QObject* parent)
    : QAbstractTableModel(parent), m_listener(std::make_shared<CEventQueue>(this)),
      m_readIcon(EnvelopeIcon(true)), m_unreadIcon(EnvelopeIcon(false))
{
    SetFonts(QFont());
}

CHeaderListModel::~CHeaderListModel()
{
    m_listener->Detach();
}

std::shared_ptr<IArticleListener> CHeaderListModel::Listener() const
{
    return m_listener;
}

// Both fonts come from one font and differ only in weight: unread rows use bold, read rows normal.
void CHeaderListModel::SetFonts(const QFont& normal)
{
    m_normalFont = normal;
    m_normalFont.setWeight(QFont::Normal);
    m_boldFont = normal;
    m_boldFont.setWeight(QFont::Bold);
}

void CHeaderListModel::Open(const std::string& databasePath)
{
    // The table is opened before the reset begins, so if opening throws, the views keep the
    // previous database and rows.
    auto table = std::make_unique<CArticleTable>(databasePath);
    beginResetModel();
    m_table = std::move(table);
    m_database = databasePath;
    DropPages();
    // rowCount answers from this cached count without querying the database.
    m_count = m_table->Count();
    m_newest = m_table->NewestArticle();
    endResetModel();
}

void CHeaderListModel::Close()
{
    beginResetModel();
    m_table.reset();
    m_database.clear();
    m_count = 0;
    DropPages();
    endResetModel();
}

void CHeaderListModel::Reload(const std::function<void()>& change)
{
    if (!m_table)
        return;
    // Views read their current row before the change.
    beginResetModel();
    // If the change or the recount throws, the count becomes zero and the reset is still ended
    // before the exception propagates, so views are never left inside a reset.
    try
    {
        if (change)
            change();
        // The table's own cached state is dropped after the change, so Count and Page read under
        // the new query.
        m_table->Invalidate();
        DropPages();
        m_count = m_table->Count();
        m_newest = m_table->NewestArticle();
    }
    catch (...)
    {
        m_count = 0;
        endResetModel();
        throw;
    }
    endResetModel();
}

void CHeaderListModel::SetDisplay(CArticleTable::EDisplay display)
{
    if (!m_table)
        return;
    Reload([&] { m_table->SetDisplay(display); });
}

CArticleTable::EDisplay CHeaderListModel::Display() const
{
    return m_table ? m_table->Display() : CArticleTable::DisplayAll;
}

void CHeaderListModel::sort(int column, Qt::SortOrder order)
{
    if (!m_table)
        return;
    // Qt's descending order becomes the table's descending flag; the table does the sorting and
    // the list is read again.
    Reload([&] { m_table->Sort(column, order == Qt::DescendingOrder); });
}

int CHeaderListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_count);
}

int CHeaderListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : CArticleTable::ColumnCount;
}

void CHeaderListModel::DropPages() const
{
    m_pages.clear();
    m_pageOrder.clear();
}

// Example: row 250 is page 2, read as Page(200, 100), and is entry 50 of it. A hit moves its page
// to the front of m_pageOrder. A newly read page goes to the front, and once there are more than
// KeptPages pages the one at the back is evicted.
const CArticleRow* CHeaderListModel::RowAt(int row) const
{
    if (!m_table || row < 0 || row >= m_count)
        return nullptr;
    const int64_t page = row / PageRows;
    auto found = m_pages.find(page);
    if (found == m_pages.end())
    {
        try
        {
            found = m_pages.emplace(page, m_table->Page(page * PageRows, PageRows)).first;
        }
        catch (...)
        {
            // A failed read is not thrown out of a const query that painting may call. The
            // description is emitted as failed on a later event-loop pass, and the row shows
            // empty.
            const QString text = QString::fromStdString(
                CFunctionHandler("CHeaderViewUG::Reload").Describe(std::current_exception()));
            // Reported after the paint or query that asked for the row.
            auto* self = const_cast<CHeaderListModel*>(this);
            QMetaObject::invokeMethod(
                self, [self, text] { emit self->failed(text); }, Qt::QueuedConnection);
            return nullptr;
        }
        m_pageOrder.push_front(page);
        if (m_pageOrder.size() > KeptPages)
        {
            m_pages.erase(m_pageOrder.back());
            m_pageOrder.pop_back();
        }
    }
    else if (m_pageOrder.front() != page)
    {
        m_pageOrder.remove(page);
        m_pageOrder.push_front(page);
    }
    const size_t at = static_cast<size_t>(row % PageRows);
    // A page can hold fewer rows than m_count implies; such rows come back as null.
    return at < found->second.size() ? &found->second[at] : nullptr;
}

QString CHeaderListModel::DisplayText(int column, const CArticleRow& row, bool sortedByIt)
{
    switch (column)
    {
    case CArticleTable::ColArticleID:
        return QString::number(row.articleId);
    case CArticleTable::ColArticleDate:
        return ShownDate(row.articleDate);
    case CArticleTable::ColSubject:
    {
        // The one place where subject and sender become display text (HeaderText decodes).
        const QString subject = HeaderText(row.subject);
        // Leading blanks show only in the sorted column ("  Re: " sorts before letters).
        return sortedByIt ? subject : subject.trimmed();
    }
    case CArticleTable::ColSenderInfo:
        return HeaderText(row.senderInfo).trimmed();
    case CArticleTable::ColThreadCount:
        return QString::number(row.threadCount);
    default:
        return {};
    }
}

// A row that RowAt cannot supply gives an empty value for every role.
QVariant CHeaderListModel::data(const QModelIndex& index, int role) const
{
    const CArticleRow* row = index.isValid() ? RowAt(index.row()) : nullptr;
    if (!row)
        return {};
    const int column = index.column();
    switch (role)
    {
    case Qt::DisplayRole:
        // The read-state column carries only its envelope icon, no text.
        return column == CArticleTable::ColReadTag
                   ? QVariant()
                   : QVariant(DisplayText(column, *row, m_table->SortColumn() == column));
    case Qt::DecorationRole:
        return column == CArticleTable::ColReadTag ? QVariant(row->IsRead() ? m_readIcon : m_unreadIcon)
                                                   : QVariant();
    case Qt::FontRole:
        return row->IsRead() ? m_normalFont : m_boldFont;
    case Qt::TextAlignmentRole:
        return column == CArticleTable::ColArticleID || column == CArticleTable::ColThreadCount
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        // Tooltips give the full trimmed subject and sender, which a narrow column may cut off.
        return column == CArticleTable::ColSubject || column == CArticleTable::ColSenderInfo
                   ? QVariant(DisplayText(column, *row, false))
                   : QVariant();
    case ArticleIdRole:
        return QVariant::fromValue<qint64>(row->articleId);
    default:
        return {};
    }
}

QVariant CHeaderListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections keep Qt's default answer.
    if (orientation != Qt::Horizontal || section < 0 || section >= CArticleTable::ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(Headings[section]);
    if (role == Qt::ToolTipRole)
        return QString::fromLatin1(HeadingTips[section]);
    return {};
}

// Zero stands for no article: the row is out of range or its page could not be read.
int64_t CHeaderListModel::ArticleIdAt(int row) const
{
    const CArticleRow* found = RowAt(row);
    return found ? found->articleId : 0;
}

bool CHeaderListModel::IsReadAt(int row) const
{
    const CArticleRow* found = RowAt(row);
    return found && found->IsRead();
}

// Cached pages are scanned first, which needs no query; the table is asked for the position only
// when the article is not cached.
int CHeaderListModel::RowOf(int64_t articleId) const
{
    if (!m_table)
        return -1;
    for (const auto& [page, rows] : m_pages)
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].articleId == articleId)
                return static_cast<int>(page * PageRows + static_cast<int64_t>(i));
    return static_cast<int>(m_table->PositionOf(articleId));
}

void CHeaderListModel::EmitRowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, CArticleTable::ColumnCount - 1));
}

// Example: rows {12, 3, 7} marked read write their three ids, set "1" in whichever of them are
// cached, and signal rows 3 to 12 as changed. Rows whose id comes back as zero are left out of the
// write.
bool CHeaderListModel::SetReadState(const std::vector<int>& rows, bool read)
{
    if (!m_table || rows.empty())
        return true;
    std::vector<int64_t> ids;
    for (int row : rows)
        if (const int64_t id = ArticleIdAt(row))
            ids.push_back(id);
    const bool written = m_table->SetReadState(ids, read);
    if (m_table->SortColumn() == CArticleTable::ColReadTag)
    {
        // The rows move to their new place in a list sorted by read state.
        Reload();
        return written;
    }
    for (int row : rows)
    {
        // Pages that are not cached need no update; they are read with the new state when next
        // asked for.
        auto found = m_pages.find(row / PageRows);
        if (found != m_pages.end() && static_cast<size_t>(row % PageRows) < found->second.size())
            found->second[static_cast<size_t>(row % PageRows)].readTag.assign(1, read ? '1' : '0');
    }
    const auto [low, high] = std::minmax_element(rows.begin(), rows.end());
    emit dataChanged(index(*low, 0), index(*high, CArticleTable::ColumnCount - 1));
    return written;
}

void CHeaderListModel::FlushReadState()
{
    if (m_table && m_table->HasUnwritten())
        m_table->Flush();
}

void CHeaderListModel::DrainEvents()
{
    CFunctionHandler handler("CHeaderViewUG::OnArticleEvents");
    try
    {
        for (const CArticleEvent& event : m_listener->Take())
        {
            // Events naming another database file, or arriving while no table is open, are
            // skipped.
            if (!m_table || event.database != m_database)
                continue;
            switch (event.kind)
            {
            case CArticleEvent::EKind::Added:
                ApplyAdded(event);
                break;
            case CArticleEvent::EKind::Changed:
                ApplyChanged(event);
                break;
            case CArticleEvent::EKind::Cleared:
            // Clearing and expiry can remove rows anywhere, which inserts and dataChanged cannot
            // express, so the whole list is read again.
            case CArticleEvent::EKind::Expired:
                Reload();
                break;
            }
        }
    }
    catch (...)
    {
        emit failed(QString::fromStdString(handler.Describe(std::current_exception())));
    }
}

// New articles above every listed number go to the top of a list sorted by
// number (newest first), or its bottom; elsewhere each new row is placed where
// the order puts it.
void CHeaderListModel::ApplyAdded(const CArticleEvent& event)
{
    // Once rows have been added, the table's cached count and positions are stale.
    m_table->Invalidate();
    // When every new number is above the highest listed one and the list is sorted by number, the
    // new rows form one block at one end. Example: with 3 new listed articles and 500 rows,
    // descending order inserts at 0, 1, 2 and ascending order at 500, 501, 502.
    if (event.first > m_newest && m_table->SortColumn() == CArticleTable::ColArticleID)
    {
        const auto added =
            static_cast<int64_t>(m_table->ListedBetween(event.first, event.last, INT32_MAX).size());
        // m_newest rises with each batch, so the next batch can take this path too.
        m_newest = std::max(m_newest, m_table->NewestArticle());
        if (added == 0)
            return;
        std::vector<int64_t> positions;
        const int64_t from = m_table->SortDescending() ? 0 : m_count;
        for (int64_t i = 0; i < added; ++i)
            positions.push_back(from + i);
        InsertAt(std::move(positions));
        return;
    }
    // Asking for one id more than MaxPlacedRows shows whether the limit was passed, without
    // listing the whole range.
    const std::vector<int64_t> ids = m_table->ListedBetween(event.first, event.last, MaxPlacedRows + 1);
    if (static_cast<int>(ids.size()) > MaxPlacedRows)
    {
        Reload();
        return;
    }
    std::vector<int64_t> positions;
    for (int64_t id : ids)
        if (const int64_t position = m_table->PositionOf(id); position >= 0)
            positions.push_back(position);
    m_newest = std::max(m_newest, m_table->NewestArticle());
    std::sort(positions.begin(), positions.end());
    InsertAt(std::move(positions));
}

// Positions are where the rows stand now; inserting runs in rising order leaves
// every row where the database has it.
void CHeaderListModel::InsertAt(std::vector<int64_t> positions)
{
    // Cached pages hold rows at their old positions, so they are dropped before any row number
    // shifts.
    DropPages();
    size_t at = 0;
    while (at < positions.size())
    {
        size_t end = at + 1;
        // Groups consecutive positions into one insert, so [3, 4, 5, 9] becomes rows 3 to 5 and
        // then row 9. Because earlier runs go in first, row 9 is counted after rows 3 to 5 already
        // stand in place.
        while (end < positions.size() && positions[end] == positions[end - 1] + 1)
            ++end;
        const int first = static_cast<int>(positions[at]);
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(end - at) - 1);
        // The count grows inside each begin/end pair, so rowCount agrees with what the views have
        // been told.
        m_count += static_cast<int64_t>(end - at);
        endInsertRows();
        at = end;
    }
}

void CHeaderListModel::ApplyChanged(const CArticleEvent& event)
{
    const int sortColumn = m_table->SortColumn();
    if (sortColumn == CArticleTable::ColReadTag || sortColumn == CArticleTable::ColThreadCount)
    {
        // A changed key moves rows in this order.
        Reload();
        return;
    }
    // An event naming no articles may concern any row. The cache is dropped and every row is
    // signalled, so views read again what they show.
    if (event.articles.empty())
    {
        DropPages();
        if (m_count > 0)
            emit dataChanged(index(0, 0),
                             index(static_cast<int>(m_count) - 1, CArticleTable::ColumnCount - 1));
        return;
    }
    // Only cached rows are refreshed in place; when Row returns true, the cached copy has been
    // updated and its row is signalled. Rows that are not cached are read fresh when next shown.
    for (int64_t id : event.articles)
        for (auto& [page, rows] : m_pages)
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].articleId == id && m_table->Row(id, rows[i]))
                    EmitRowChanged(static_cast<int>(page * PageRows + static_cast<int64_t>(i)));
}
