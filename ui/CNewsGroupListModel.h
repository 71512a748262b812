#pragma once
#include "db/CNewsgroupListTable.h"

#include <QAbstractTableModel>
#include <memory>
#include <string>
#include <vector>

// The picker's one column of newsgroup names, read from the catalogue a page at a
// time as the view scrolls down (canFetchMore / fetchMore), so a list of hundreds
// of thousands of names opens and filters without reading them all.
class CNewsGroupListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int PageRows = 200;

    explicit CNewsGroupListModel(QObject* parent = nullptr);
    ~CNewsGroupListModel() override;

    // The catalogue file and the server; raises the engine's error when it cannot
    // be read. The list starts with every name of the server in name order.
    void Open(const std::string& cataloguePath, const std::string& host);
    // Lists the names that contain filter (empty: all), only subscribed ones when
    // asked. Raises on failure and then keeps the rows it had.
    void SetQuery(const std::string& filter, bool subscribedOnly);
    // Reads the same names again in the other direction.
    void SetDescending(bool descending);
    bool Descending() const;
    // The number of names the query gives, read or not yet.
    qint64 TotalCount() const { return m_total; }
    QString NameAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex& parent = QModelIndex()) override;

signals:
    // A page that could not be read while scrolling (the list stays as it is).
    void failed(const QString& text);

private:
    // Reads the first page and the count of the table as it is set now.
    void Restart();

    std::unique_ptr<CNewsgroupListTable> m_table;
    std::vector<CNewsgroupListTable::CName> m_names;
    std::string m_filter;
    bool m_subscribedOnly = false;
    qint64 m_total = 0;
    bool m_atEnd = true;
};
