/*
 * Shows a host's newsgroup list from a CNewsgroupListTable as a one-column model loaded in pages.
 * Restart loads the first PageRows names and the total count. fetchMore appends the next page,
 * keyed by the last loaded name, until a short page marks the end. Open, SetQuery and
 * SetDescending change the table and restart, restoring the table's earlier state if the restart
 * throws.
 */
#include "ui/CNewsGroupListModel.h"

CNewsGroupListModel::CNewsGroupListModel(QObject* parent) : QAbstractTableModel(parent) {}

CNewsGroupListModel::~CNewsGroupListModel() = default;

void CNewsGroupListModel::Open(const std::string& cataloguePath, const std::string& host)
{
    auto table = std::make_unique<CNewsgroupListTable>(cataloguePath);
    table->SetHost(host);
    // The new table goes in before Restart. If Restart throws, the old table is swapped back and
    // the error is rethrown.
    std::swap(m_table, table);
    m_filter.clear();
    m_subscribedOnly = false;
    try
    {
        Restart();
    }
    catch (...)
    {
        std::swap(m_table, table);
        throw;
    }
}

void CNewsGroupListModel::SetQuery(const std::string& filter, bool subscribedOnly)
{
    // Before Open there is no table, and query changes are ignored.
    if (!m_table)
        return;
    m_table->SetFilter(filter);
    m_table->SetSubscribedOnly(subscribedOnly);
    try
    {
        Restart();
    }
    catch (...)
    {
        // The list keeps its rows, so the table keeps the query that gave them.
        m_table->SetFilter(m_filter);
        m_table->SetSubscribedOnly(m_subscribedOnly);
        throw;
    }
    // The remembered query changes only after a successful restart, so the rollback above always
    // has the query of the rows shown.
    m_filter = filter;
    m_subscribedOnly = subscribedOnly;
}

void CNewsGroupListModel::SetDescending(bool descending)
{
    if (!m_table)
        return;
    const bool previous = m_table->Descending();
    m_table->SetDescending(descending);
    try
    {
        Restart();
    }
    catch (...)
    {
        m_table->SetDescending(previous);
        throw;
    }
}

bool CNewsGroupListModel::Descending() const
{
    return m_table && m_table->Descending();
}

void CNewsGroupListModel::Restart()
{
    // Both queries run before beginResetModel, so a throw leaves the model and its views
    // untouched. A first page shorter than PageRows means everything is loaded.
    std::vector<CNewsgroupListTable::CName> first = m_table->Page(std::nullopt, PageRows);
    const qint64 total = m_table->Count();
    beginResetModel();
    m_atEnd = static_cast<int>(first.size()) < PageRows;
    m_names = std::move(first);
    m_total = total;
    endResetModel();
}

QString CNewsGroupListModel::NameAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_names.size()))
        return {};
    return QString::fromStdString(m_names[static_cast<size_t>(row)].name);
}

int CNewsGroupListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_names.size());
}

int CNewsGroupListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant CNewsGroupListModel::data(const QModelIndex& index, int role) const
{
    // Display and tooltip both show the name. Other roles get an empty value.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return NameAt(index.row());
}

QVariant CNewsGroupListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return QStringLiteral("News Group");
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool CNewsGroupListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_table && !m_atEnd;
}

void CNewsGroupListModel::fetchMore(const QModelIndex& parent)
{
    // The next page is keyed by the last loaded name, so an empty list has no key and fetches
    // nothing.
    if (!canFetchMore(parent) || m_names.empty())
        return;
    std::vector<CNewsgroupListTable::CName> page;
    try
    {
        page = m_table->Page(m_names.back(), PageRows);
    }
    catch (const std::exception& error)
    {
        m_atEnd = true; // a view asks again at once; one report is enough
        emit failed(QString::fromStdString(error.what()));
        return;
    }
    // With 3 loaded names and a page of 2, rows 3 to 4 are inserted. Because 2 is less than
    // PageRows, the list is then at its end.
    m_atEnd = static_cast<int>(page.size()) < PageRows;
    if (page.empty())
        return;
    const int first = static_cast<int>(m_names.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(page.size()) - 1);
    m_names.insert(m_names.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    endInsertRows();
}
