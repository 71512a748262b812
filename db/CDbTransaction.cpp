#include "db/CDbTransaction.h"

#include "db/CADODatabase.h"

#include <sqlite3.h>

CDbTransaction::CDbTransaction(CADODatabase& database) : m_database(database)
{
    m_database.Execute("SAVEPOINT tw_store");
}

CDbTransaction::~CDbTransaction()
{
    if (m_done || !m_database.IsOpen())
        return;
    // Undo without raising from a destructor; the original error is on its way.
    sqlite3_exec(m_database.Handle(), "ROLLBACK TO tw_store; RELEASE tw_store;", nullptr, nullptr, nullptr);
}

void CDbTransaction::Commit()
{
    m_database.Execute("RELEASE tw_store");
    m_done = true;
}
