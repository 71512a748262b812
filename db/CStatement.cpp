#include "db/CStatement.h"

#include "db/SqliteError.h"

#include <sqlite3.h>

CStatement::CStatement(CADODatabase& database, std::string text, const CSqlParams& params)
    : m_database(database), m_text(std::move(text)), m_prepared(database.Acquire(m_text, params))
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

std::string CStatement::Text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_prepared, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_prepared, column)))
                : std::string();
}

int64_t CStatement::Integer(int column) const
{
    return sqlite3_column_int64(m_prepared, column);
}

CSqlValue CStatement::Value(int column) const
{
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
