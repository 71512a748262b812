#include "db/CCompactAccessDB.h"

#include "db/CADODatabase.h"
#include "db/SqliteError.h"

#include <sqlite3.h>

namespace
{
// Opens an existing file; the caller closes the handle.
sqlite3* OpenExisting(const std::string& path, int& rc)
{
    sqlite3* db = nullptr;
    rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
    {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, CADODatabase::BusyTimeoutMs);
    }
    return db;
}
} // namespace

void CCompactAccessDB::Compact(const std::string& source, const std::string& destination)
{
    int rc = SQLITE_OK;
    sqlite3* db = OpenExisting(source, rc);
    sqlite3_stmt* vacuum = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &vacuum, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(vacuum, 1, destination.c_str(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK)
    {
        rc = sqlite3_step(vacuum);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    const CComError error = MakeSqliteError(db, rc);
    sqlite3_finalize(vacuum);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK)
        throw error;
}

void CCompactAccessDB::Checkpoint(const std::string& path)
{
    int rc = SQLITE_OK;
    sqlite3* db = OpenExisting(path, rc);
    if (rc == SQLITE_OK)
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    // The last connection to close removes the log.
    sqlite3_close_v2(db);
}
