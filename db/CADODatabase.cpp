/*
 * Wraps one SQLite connection. Open configures it for write-ahead logging with a busy wait.
 * Execute, like the result sets, borrows prepared statements from a per-text cache through Acquire
 * and gives them back with Release. The cache keeps a stack of idle statements for each text,
 * guarded by a mutex, so two callers running the same text at once get separate statements. Close
 * drops the change recorder and finalizes every cached statement before closing the handle, and a
 * recorder installed by WatchArticles reports Article changes after commits.
 */
#include "db/CADODatabase.h"

#include "core/CCustomException.h"
#include "db/CArticleChangeRecorder.h"
#include "db/SqliteError.h"

#include <sqlite3.h>

namespace
{
// Several threads may hold connections to one file: readers never block the
// writer, and a writer waits for another instead of failing at once.
const char* const ConnectionSettings = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";

// Reads back the journal mode actually in force, since asking for WAL does not guarantee it.
bool InWalMode(sqlite3* db)
{
    sqlite3_stmt* mode = nullptr;
    bool wal = sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK &&
               sqlite3_step(mode) == SQLITE_ROW &&
               sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal") == 0;
    sqlite3_finalize(mode);
    return wal;
}
} // namespace

CADODatabase::CADODatabase() = default;

CADODatabase::~CADODatabase()
{
    Close();
}

void CADODatabase::Open(const std::string& connectionText)
{
    // An earlier connection is closed first, so a reopened object never holds two handles.
    Close();
    ConfigureSqliteOnce();
    sqlite3* db = nullptr;
    // READWRITE without SQLITE_OPEN_CREATE: a missing file fails here instead of being created.
    int rc = sqlite3_open_v2(connectionText.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
    {
        // Extended codes give errors their finer result code; the busy timeout makes a locked file
        // wait up to 15 seconds before failing.
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, BusyTimeoutMs);
        rc = sqlite3_exec(db, ConnectionSettings, nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK)
    {
        // The error is built before closing, because its message lives in the handle.
        const CComError error = MakeSqliteError(db, rc);
        sqlite3_close_v2(db);
        RaiseDatabaseError(error, "CADODatabase::Open");
    }
    // Handle and path are set only after every step has succeeded, so a failed Open leaves the
    // object closed.
    m_db = db;
    m_path = connectionText;
}

void CADODatabase::Execute(const std::string& statement, const CSqlParams& params)
{
    sqlite3_stmt* prepared = nullptr;
    try
    {
        // params outlive the statement's run, and Release clears the bindings.
        prepared = Acquire(statement, params, false);
    }
    catch (const CCustomException&)
    {
        throw;
    }
    catch (...)
    {
        // Any exception that is not the application's own becomes one carrying the statement text.
        RaiseError("critical error in Execute " + statement);
    }
    const int rc = StepToEnd(prepared);
    if (rc != SQLITE_DONE)
    {
        // The error is read from the handle before Release resets the statement, since the reset
        // can change the handle's error state.
        const CComError error = MakeSqliteError(m_db, rc);
        Release(statement, prepared);
        RaiseDatabaseError(error);
    }
    Release(statement, prepared);
}

bool CADODatabase::SyncLogAndDeferCheckpoint()
{
    // Only outside a transaction and in WAL mode; otherwise it answers false and changes nothing.
    if (!m_db || !sqlite3_get_autocommit(m_db) || !InWalMode(m_db))
        return false;
    sqlite3_file* log = nullptr;
    // Syncs the log file directly through its file methods instead of running a checkpoint.
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log ||
        !log->pMethods || log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) != SQLITE_OK)
        return false;
    // Close then leaves the log unmerged; false when the option cannot be set.
    return sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) == SQLITE_OK;
}

void CADODatabase::WatchArticles(std::shared_ptr<IArticleListener> listener, std::string host,
                                 std::string newsgroup)
{
    // An earlier recorder is dropped first, so at most one listener watches; a null listener or a
    // closed connection just stops watching.
    m_recorder.reset();
    if (m_db && listener)
        m_recorder = std::make_unique<CArticleChangeRecorder>(m_db, m_path, std::move(listener),
                                                              std::move(host), std::move(newsgroup));
}

void CADODatabase::NotifyArticles(CArticleEvent::EKind kind)
{
    if (m_recorder)
        m_recorder->Notify(kind);
}

void CADODatabase::Close()
{
    if (!m_db)
        return;
    // The recorder is built on the handle, so it goes before the handle closes.
    m_recorder.reset();
    FinalizeCache();
    // Result sets still holding statements keep the handle alive until they finish.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

sqlite3_stmt* CADODatabase::Acquire(const std::string& statement, const CSqlParams& params, bool copyTexts)
{
    sqlite3_stmt* prepared = AcquireUnbound(statement);
    try
    {
        Bind(prepared, params, copyTexts);
    }
    catch (...)
    {
        // A binding failure hands the statement back to the cache before the error goes on, so it
        // is not lost.
        Release(statement, prepared);
        throw;
    }
    return prepared;
}

sqlite3_stmt* CADODatabase::AcquireUnbound(const std::string& statement)
{
    if (!m_db)
        RaiseDatabaseError(MakeSqliteError(SQLITE_MISUSE, "The connection is not open."));
    {
        std::lock_guard<std::mutex> guard(m_cacheLock);
        auto found = m_cache.find(statement);
        // Takes the most recently released statement; a missing entry or an empty stack falls
        // through to a fresh prepare outside the lock.
        if (found != m_cache.end() && !found->second.empty())
        {
            sqlite3_stmt* prepared = found->second.back();
            found->second.pop_back();
            return prepared;
        }
    }
    // Prepared outside the lock, so two threads may prepare the same text at once; both statements
    // join the cache on release.
    return Prepare(statement);
}

void CADODatabase::Release(const std::string& statement, sqlite3_stmt* prepared)
{
    if (!prepared)
        return;
    // Reset and cleared bindings ready the statement for the next Acquire and end its hold on
    // texts bound without a copy.
    sqlite3_reset(prepared);
    sqlite3_clear_bindings(prepared);
    // After Close the cache is gone, so a statement a result set returns late is finalized
    // instead.
    if (!m_db)
    {
        sqlite3_finalize(prepared);
        return;
    }
    std::lock_guard<std::mutex> guard(m_cacheLock);
    m_cache[statement].push_back(prepared);
}

sqlite3_stmt* CADODatabase::Prepare(const std::string& statement)
{
    sqlite3_stmt* prepared = nullptr;
    // PERSISTENT tells SQLite the statement will be kept and reused from the cache.
    const int rc = sqlite3_prepare_v3(m_db, statement.c_str(), static_cast<int>(statement.size()),
                                      SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
    if (rc != SQLITE_OK)
        RaiseDatabaseError(m_db, rc);
    // Text holding only blanks or comments prepares to no statement at all.
    if (!prepared)
        RaiseDatabaseError(MakeSqliteError(SQLITE_ERROR, "The statement is empty."));
    return prepared;
}

void CADODatabase::Bind(sqlite3_stmt* prepared, const CSqlParams& params, bool copyTexts)
{
    // Every placeholder needs exactly one value: two ? marks with three params fail before
    // anything is bound.
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(prepared))
        RaiseDatabaseError(
            MakeSqliteError(SQLITE_RANGE, "The statement's parameters do not match its values."));
    for (size_t i = 0; i < params.size(); ++i)
    {
        // SQLite numbers parameters from 1.
        const int index = static_cast<int>(i) + 1;
        const CSqlValue& value = params[i];
        int rc = SQLITE_OK;
        switch (value.Kind())
        {
        case CSqlValue::EKind::Null:
            rc = sqlite3_bind_null(prepared, index);
            break;
        case CSqlValue::EKind::Integer:
            rc = sqlite3_bind_int64(prepared, index, value.Integer());
            break;
        case CSqlValue::EKind::Real:
            rc = sqlite3_bind_double(prepared, index, value.Real());
            break;
        case CSqlValue::EKind::Text:
            rc =
                sqlite3_bind_text(prepared, index, value.Text().data(), static_cast<int>(value.Text().size()),
                                  copyTexts ? SQLITE_TRANSIENT : SQLITE_STATIC);
            break;
        }
        if (rc != SQLITE_OK)
            RaiseDatabaseError(m_db, rc);
    }
}

void CADODatabase::FinalizeCache()
{
    // Statements lent out at this moment are not in the cache; they come back through Release,
    // which finalizes them once the handle is gone.
    std::lock_guard<std::mutex> guard(m_cacheLock);
    for (auto& entry : m_cache)
        for (sqlite3_stmt* prepared : entry.second)
            sqlite3_finalize(prepared);
    m_cache.clear();
}
