/*
 * Turns SQLite failures into CComError values and raised program errors. MakeSqliteError picks the
 * code and message, and RaiseDatabaseError formats and raises the result. ConfigureSqliteOnce
 * turns memory statistics off before SQLite starts.
 */
#include "db/SqliteError.h"

#include "core/CCustomException.h"

#include <mutex>
#include <sqlite3.h>

void ConfigureSqliteOnce()
{
    static std::once_flag configured;
    // Refused (SQLITE_MISUSE) once something else has started SQLite: the
    // statistics then simply stay on.
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

CComError MakeSqliteError(sqlite3* db, int resultCode)
{
    const int code = db ? sqlite3_extended_errcode(db) : resultCode;
    // The connection's code can be stale when the failure came from elsewhere.
    const int used = (code & 0xff) == (resultCode & 0xff) ? code : resultCode;
    const char* description = db ? sqlite3_errmsg(db) : sqlite3_errstr(used);
    return CComError(static_cast<uint32_t>(used), sqlite3_errstr(used), "SQLite",
                     description ? description : "");
}

CComError MakeSqliteError(int resultCode, const std::string& description)
{
    return CComError(static_cast<uint32_t>(resultCode), sqlite3_errstr(resultCode), "SQLite", description);
}

int StepToEnd(sqlite3_stmt* statement)
{
    int rc;
    // Returned rows are discarded; the first code that is not SQLITE_ROW is returned.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
    {
    }
    return rc;
}

void RaiseDatabaseError(const CComError& error, const std::string& prefix)
{
    RaiseError(error.Code(), prefix + FormatComError(error));
}

void RaiseDatabaseError(sqlite3* db, int resultCode, const std::string& prefix)
{
    RaiseDatabaseError(MakeSqliteError(db, resultCode), prefix);
}
