#pragma once
#include "db/CStatement.h"

#include <vector>

class CADODatabase;
struct SOverviewRow;

// Adds overview rows to the Article table several to a statement: one statement
// per row opens and seeks the table and each of its indexes again for every row.
// Queued rows are read when they are written: they must stay unchanged until Flush.
class COverviewRowWriter
{
public:
    static constexpr int RowsPerStatement = 16;

    explicit COverviewRowWriter(CADODatabase& database);

    // Queues a row, writing the queue once it is full.
    void Add(const SOverviewRow& row);
    // Writes every queued row, in order.
    void Flush();

private:
    static void Bind(CStatement& statement, int first, const SOverviewRow& row);

    CStatement m_one;
    CStatement m_many;
    std::vector<const SOverviewRow*> m_queued;
};
