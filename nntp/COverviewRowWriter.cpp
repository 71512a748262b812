/*
 * Batches overview rows into multi-row inserts on the Article table. Add keeps pointers to rows
 * until RowsPerStatement are queued, then binds them all into one prepared statement and runs it;
 * Flush writes whatever is left one row at a time with the single-row statement. Both statements
 * are prepared once, in the constructor.
 */
#include "nntp/COverviewRowWriter.h"

#include "nntp/COverviewReceiver.h"

#include <string>

namespace
{
// The newest stored article comes again in new-only mode: the repeat is skipped.
std::string InsertStatement(int rows)
{
    // With rows = 3 this yields the column list followed by three groups of eight placeholders,
    // separated by commas; the group size must match ColumnsPerRow and the Bind calls.
    std::string text =
        "insert or ignore into Article (ArticleID, Subject, Re, ArticleDate, Sender, SenderEMail, "
        "Distribution, LineCount) values ";
    for (int row = 0; row < rows; ++row)
        text += row == 0 ? "(?, ?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?, ?)";
    return text;
}

constexpr int ColumnsPerRow = 8;
} // namespace

COverviewRowWriter::COverviewRowWriter(CADODatabase& database)
    : m_one(database, InsertStatement(1)), m_many(database, InsertStatement(RowsPerStatement))
{
    m_queued.reserve(RowsPerStatement);
}

void COverviewRowWriter::Add(const SOverviewRow& row)
{
    m_queued.push_back(&row);
    if (static_cast<int>(m_queued.size()) < RowsPerStatement)
        return;
    // Row at takes parameters at*8+1 to at*8+8, so the sixteenth row (at 15) takes 121 to 128.
    for (int at = 0; at < RowsPerStatement; ++at)
        Bind(m_many, at * ColumnsPerRow, *m_queued[at]);
    m_many.Run();
    m_queued.clear();
}

void COverviewRowWriter::Flush()
{
    // A short queue goes row by row: it comes only at a block's or a batch's end.
    for (const SOverviewRow* row : m_queued)
    {
        Bind(m_one, 0, *row);
        m_one.Run();
    }
    m_queued.clear();
}

void COverviewRowWriter::Bind(CStatement& statement, int first, const SOverviewRow& row)
{
    statement.BindInteger(first + 1, row.number);
    statement.BindText(first + 2, row.subject);
    statement.BindInteger(first + 3, row.reply ? 1 : 0);
    if (row.hasDate)
        statement.BindText(first + 4, row.date);
    else
        statement.BindNull(first + 4);
    statement.BindText(first + 5, row.sender);
    statement.BindText(first + 6, row.email);
    statement.BindText(first + 7, row.messageId);
    if (row.hasLineCount)
        statement.BindInteger(first + 8, row.lineCount);
    else
        statement.BindNull(first + 8);
}
