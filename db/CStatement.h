#pragma once
#include "db/CADODatabase.h"
#include "db/CArticleRow.h"

#include <string>
#include <string_view>

// One prepared statement, given back to its connection however the caller leaves.
class CStatement
{
public:
    CStatement(CADODatabase& database, std::string text, const CSqlParams& params);
    // A statement run many times: each run binds every parameter (1-based), then
    // Run. Texts are bound without a copy and must stay unchanged until Run returns.
    CStatement(CADODatabase& database, std::string text);
    ~CStatement();
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    // The next row; false at the end. A failure raises the database error.
    bool Next();
    void BindText(int parameter, std::string_view text);
    void BindInteger(int parameter, int64_t value);
    void BindNull(int parameter);
    // Runs the statement to its end and makes it ready for the next values; rows
    // it returns are dropped. A failure raises the database error.
    void Run();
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
