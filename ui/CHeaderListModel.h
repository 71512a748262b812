#pragma once
#include "db/CArticleTable.h"
#include "db/IArticleListener.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QIcon>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

// The rows of the header list: pages of 100 read through CArticleTable as the view
// asks for them (a few pages kept, so memory stays flat in the newsgroup's size),
// and the row events of the engine's writers turned into beginInsertRows,
// dataChanged and, when rows went away, a reset.
class CHeaderListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int PageRows = 100;
    static constexpr size_t KeptPages = 40;
    // Data role giving a row's article number.
    static constexpr int ArticleIdRole = Qt::UserRole + 1;

    explicit CHeaderListModel(QObject* parent = nullptr);
    ~CHeaderListModel() override;

    // Lists the articles of the database file and follows the events of writers
    // of that file; raises the engine's error when it cannot be opened, and then
    // keeps the rows it had.
    void Open(const std::string& databasePath);
    void Close();
    bool IsOpen() const { return m_table != nullptr; }
    CArticleTable* Table() const { return m_table.get(); }

    void SetDisplay(CArticleTable::EDisplay display);
    CArticleTable::EDisplay Display() const;
    // The listener the engine's writers of this newsgroup are given. It outlives
    // the model safely: events that arrive after the model has gone are dropped.
    std::shared_ptr<IArticleListener> Listener() const;

    // Rows and numbers.
    int64_t ArticleIdAt(int row) const;
    bool IsReadAt(int row) const;
    int RowOf(int64_t articleId) const;
    // Writes "1" or "0" for the rows; false when another writer holds the file
    // (the state is shown and written later).
    bool SetReadState(const std::vector<int>& rows, bool read);

    void SetFonts(const QFont& normal);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The display text of one cell, as the list shows it.
    static QString DisplayText(int column, const CArticleRow& row, bool sortedByIt);

public slots:
    // Applies the events that writers reported since the last call.
    void DrainEvents();
    // Retries a read-state write that found the file busy.
    void FlushReadState();

signals:
    // A failure while reading pages or following events, with the operation's context.
    void failed(const QString& text);

private:
    class CEventQueue;
    const CArticleRow* RowAt(int row) const;
    void DropPages() const;
    // Reads the list again after the change to the query (none: as it stands).
    void Reload(const std::function<void()>& change = {});
    void ApplyAdded(const CArticleEvent& event);
    void ApplyChanged(const CArticleEvent& event);
    void InsertAt(std::vector<int64_t> positions);
    void EmitRowChanged(int row);

    std::unique_ptr<CArticleTable> m_table;
    std::string m_database;
    int64_t m_count = 0;
    int64_t m_newest = 0; // the highest article number listed when last counted
    std::shared_ptr<CEventQueue> m_listener;
    QIcon m_readIcon;
    QIcon m_unreadIcon;
    QFont m_normalFont;
    QFont m_boldFont;
    // Page index -> rows; the least recently used page goes first.
    mutable std::unordered_map<int64_t, std::vector<CArticleRow>> m_pages;
    mutable std::list<int64_t> m_pageOrder;
};
