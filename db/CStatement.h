#pragma once
#include "db/CADODatabase.h"
#include "db/CArticleRow.h"

#include <string>

// One prepared statement, given back to its connection however the caller leaves.
class CStatement
{
public:
    CStatement(CADODatabase& database, std::string text, const CSqlParams& params);
    ~CStatement();
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    // The next row; false at the end. A failure raises the database error.
    bool Next();
    std::string Text(int column) const;
    int64_t Integer(int column) const;
    CSqlValue Value(int column) const;
    // The six columns of the header list's queries.
    CArticleRow Row() const;

private:
    CADODatabase& m_database;
    std::string m_text;
    sqlite3_stmt* m_prepared;
};
