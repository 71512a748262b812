#pragma once
#include "db/IArticleListener.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

// Collects the Article rows a connection inserts, updates and deletes, and tells
// its listener once the transaction has been committed (a rollback forgets them).
// Installed on one connection and used only on that connection's thread.
class CArticleChangeRecorder
{
public:
    CArticleChangeRecorder(sqlite3* db, std::string database, std::shared_ptr<IArticleListener> listener,
                           std::string host, std::string newsgroup);
    ~CArticleChangeRecorder();
    CArticleChangeRecorder(const CArticleChangeRecorder&) = delete;
    CArticleChangeRecorder& operator=(const CArticleChangeRecorder&) = delete;

    // For a change the row hooks cannot see (a delete of every row): sent at once,
    // after what is pending.
    void Notify(CArticleEvent::EKind kind);

    // A commit that changes more rows than this reports one Changed event without
    // rows, which listeners take as "any row may have changed".
    static constexpr size_t MaxChangedRows = 20000;

private:
    static void OnUpdate(void* self, int operation, const char* database, const char* table, long long rowId);
    static void OnRollback(void* self);
    static int OnWalCommit(void* self, sqlite3* db, const char* database, int pages);
    void Record(int operation, int64_t rowId);
    void Deliver();
    CArticleEvent Event(CArticleEvent::EKind kind) const;

    sqlite3* m_db;
    std::string m_database;
    std::shared_ptr<IArticleListener> m_listener;
    std::string m_host;
    std::string m_newsgroup;
    // Inserted numbers as ranges (header synchronization stores them in order).
    std::vector<std::pair<int64_t, int64_t>> m_added;
    std::vector<int64_t> m_changed;
    bool m_tooManyChanged = false;
    int64_t m_deleted = 0;
};
