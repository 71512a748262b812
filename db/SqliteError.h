#pragma once
#include "core/CComError.h"

#include <string>

struct sqlite3;
struct sqlite3_stmt;

// A SQLite failure as the provider error of the access layer: the extended result
// code, the code's text, source "SQLite" and the connection's own message.
CComError MakeSqliteError(sqlite3* db, int resultCode);
CComError MakeSqliteError(int resultCode, const std::string& description);

// Called before a connection opens; only the first call before SQLite starts up
// counts. SQLite then keeps no memory statistics, which take a process-wide lock
// on every allocation it makes.
void ConfigureSqliteOnce();

// Steps a statement past every row it returns: SQLITE_DONE, or the failing code.
int StepToEnd(sqlite3_stmt* statement);

// Raises the program error whose text is prefix + the database error text.
[[noreturn]] void RaiseDatabaseError(const CComError& error, const std::string& prefix = "");
[[noreturn]] void RaiseDatabaseError(sqlite3* db, int resultCode, const std::string& prefix = "");
