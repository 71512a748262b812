#pragma once
#include <QAbstractListModel>
#include <QStringList>
#include <deque>

// The lines of the history control, oldest first, at most a given count. A batch
// of lines is one removal and one insertion, however long it is.
class CHistoryLineModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit CHistoryLineModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void SetMaxLines(int lines);
    void Append(const QStringList& lines);
    void Clear();
    const QString& Line(int row) const { return m_lines[static_cast<size_t>(row)]; }

private:
    void DropOldest(int count);

    std::deque<QString> m_lines;
    int m_maxLines = 300;
};
