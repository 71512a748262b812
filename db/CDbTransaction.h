#pragma once
#include <string>

class CADODatabase;

// All statements between construction and Commit take effect together or not at
// all (a crash or an error in between leaves nothing behind). Nests: an inner
// transaction is a save point of the outer one.
class CDbTransaction
{
public:
    explicit CDbTransaction(CADODatabase& database);
    ~CDbTransaction();
    CDbTransaction(const CDbTransaction&) = delete;
    CDbTransaction& operator=(const CDbTransaction&) = delete;

    void Commit();

private:
    CADODatabase& m_database;
    bool m_done = false;
};
