/*
 * Holds the history lines in a deque, oldest first, and trims them from the front down to
 * m_maxLines. SetMaxLines and Append both call DropOldest, which reports one removal range to
 * views, and Append then reports a single insertion range for the lines it keeps.
 */
#include "ui/CHistoryLineModel.h"

int CHistoryLineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant CHistoryLineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return Line(index.row());
    return {};
}

void CHistoryLineModel::SetMaxLines(int lines)
{
    // The limit is at least 1, e.g. setting 0 gives 1 and drops every line but the newest.
    m_maxLines = lines < 1 ? 1 : lines;
    DropOldest(rowCount() - m_maxLines);
}

void CHistoryLineModel::DropOldest(int count)
{
    if (count <= 0)
        return;
    // count is at most rowCount, since callers pass rowCount minus the limit or less.
    beginRemoveRows({}, 0, count - 1);
    m_lines.erase(m_lines.begin(), m_lines.begin() + count);
    endRemoveRows();
}

void CHistoryLineModel::Append(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    // Lines of the batch that the limit would push out at once are never shown.
    const int incoming = static_cast<int>(lines.size());
    // Example: limit 300, 250 lines shown, 400 incoming gives first 100 and kept 300;
    // DropOldest(250) empties the list, then rows 0..299 are inserted.
    const int first = incoming > m_maxLines ? incoming - m_maxLines : 0;
    const int kept = incoming - first;
    DropOldest(rowCount() + kept - m_maxLines);
    beginInsertRows({}, rowCount(), rowCount() + kept - 1);
    for (int i = first; i < incoming; ++i)
        m_lines.push_back(lines[i]);
    endInsertRows();
}

void CHistoryLineModel::Clear()
{
    if (m_lines.empty())
        return;
    // A full reset rather than a removal range, skipped when the list is already empty.
    beginResetModel();
    m_lines.clear();
    endResetModel();
}
