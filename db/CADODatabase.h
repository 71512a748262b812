#pragma once
#include "db/CSqlValue.h"
#include "db/IArticleListener.h"

#include <memory>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CArticleChangeRecorder;
struct sqlite3;
struct sqlite3_stmt;

// One connection to a database file. Shared (reference counted) between the data
// access object that opened it and the result sets that run on it; it may be lent
// to one other caller at a time.
class CADODatabase
{
public:
    CADODatabase();
    ~CADODatabase();
    CADODatabase(const CADODatabase&) = delete;
    CADODatabase& operator=(const CADODatabase&) = delete;

    // The connection text names the file. The file must exist: a connection never
    // creates a database.
    void Open(const std::string& connectionText);
    // A statement that returns no rows, every outside value bound.
    void Execute(const std::string& statement, const CSqlParams& params = {});
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    const std::string& Path() const { return m_path; }
    sqlite3* Handle() const { return m_db; }

    // Prepared statements are kept by text and reused: a prepared statement with
    // its parameters bound. Raises the database error text on failure. Texts are
    // bound without a copy when the caller keeps params alive until Release.
    sqlite3_stmt* Acquire(const std::string& statement, const CSqlParams& params, bool copyTexts = true);
    // The same without values: the caller binds every parameter before each run.
    sqlite3_stmt* AcquireUnbound(const std::string& statement);
    void Release(const std::string& statement, sqlite3_stmt* prepared);

    // Makes the committed write-ahead log durable now and lets Close leave it as it
    // is: the next connection's checkpoint moves it into the file. Spares a long
    // job's end the copy of everything it wrote. False (and no change) when the
    // log cannot be synced.
    bool SyncLogAndDeferCheckpoint();

    // After each commit on this connection, tell the listener which Article rows
    // were added, changed or deleted. The connection must be open.
    void WatchArticles(std::shared_ptr<IArticleListener> listener, std::string host, std::string newsgroup);
    // A change the row hooks cannot see; nothing when nobody watches.
    void NotifyArticles(CArticleEvent::EKind kind);

    static constexpr int BusyTimeoutMs = 15000;

private:
    sqlite3_stmt* Prepare(const std::string& statement);
    void Bind(sqlite3_stmt* prepared, const CSqlParams& params, bool copyTexts);
    void FinalizeCache();

    sqlite3* m_db = nullptr;
    std::string m_path;
    std::mutex m_cacheLock;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> m_cache;
    std::unique_ptr<CArticleChangeRecorder> m_recorder;
};
