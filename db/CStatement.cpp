/*
 * Wraps one prepared statement taken from its connection's Acquire or AcquireUnbound and handed
 * back through Release in the destructor, keyed by the same text. Next steps once per row, Run
 * steps to the end and resets, and the Bind calls set parameters between runs.
 */
#include "db/CStatement.h"

#include "db/SqliteError.h"

#include <sqlite3.h>

CStatement::CStatement(CADODatabase& database, std::string text, const CSqlParams& params)
    : m_database(database), m_text(std::move(text)), m_prepared(database.Acquire(m_text, params))
{
}

CStatement::CStatement(CADODatabase& database, std::string text)
    : m_database(database), m_text(std::move(text)), m_prepared(database.AcquireUnbound(m_text))
{
}

CStatement::~CStatement()
{
    m_database.Release(m_text, m_prepared);
}

bool CStatement::Next()
{
    const int rc = sqlite3_step(m_prepared);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        RaiseDatabaseError(m_database.Handle(), rc);
    return false;
}

void CStatement::BindText(int parameter, std::string_view text)
{
    const int rc =
        sqlite3_bind_text(m_prepared, parameter, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        RaiseDatabaseError(m_database.Handle(), rc);
}

void CStatement::BindInteger(int parameter, int64_t value)
{
    const int rc = sqlite3_bind_int64(m_prepared, parameter, value);
    if (rc != SQLITE_OK)
        RaiseDatabaseError(m_database.Handle(), rc);
}

void CStatement::BindNull(int parameter)
{
    const int rc = sqlite3_bind_null(m_prepared, parameter);
    if (rc != SQLITE_OK)
        RaiseDatabaseError(m_database.Handle(), rc);
}

void CStatement::Run()
{
    const int rc = StepToEnd(m_prepared);
    if (rc == SQLITE_DONE)
    {
        sqlite3_reset(m_prepared);
        return;
    }
    // The error is taken before the reset, so the reset cannot change the message reported; the
    // reset readies the statement either way.
    const CComError error = MakeSqliteError(m_database.Handle(), rc);
    sqlite3_reset(m_prepared);
    RaiseDatabaseError(error);
}

std::string CStatement::Text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_prepared, column));
    // The text is fetched before its byte count, the order SQLite advises; a NULL column gives an
    // empty string.
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_prepared, column)))
                : std::string();
}

int64_t CStatement::Integer(int column) const
{
    return sqlite3_column_int64(m_prepared, column);
}

CSqlValue CStatement::Value(int column) const
{
    // Only integer columns stay integers; every other column, NULL and real included, comes back
    // as text.
    if (sqlite3_column_type(m_prepared, column) == SQLITE_INTEGER)
        return CSqlValue(Integer(column));
    return CSqlValue(Text(column));
}

CArticleRow CStatement::Row() const
{
    CArticleRow row;
    row.readTag = Text(0);
    row.articleId = Integer(1);
    row.articleDate = Text(2);
    row.subject = Text(3);
    row.senderInfo = Text(4);
    row.threadCount = static_cast<int>(Integer(5));
    return row;
}
