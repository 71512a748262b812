/*
 * Gives a data object lazy access to its connection. The first call that needs it runs
 * BuildConnectionText, so a subclass can fill in the text, then opens the file and keeps the
 * shared connection. Plain queries reuse one result set, while QueryOn and ExecuteOn can run on a
 * connection a caller lends. For such a lent connection the result set gets a non-owning pointer
 * and is held by a CRows that closes it. Exists and OpenQuery turn the application's own
 * exceptions into a message box.
 */
#include "db/CAfxDataAccess.h"

#include "core/CCustomException.h"
#include "core/CSeams.h"
#include "db/TextRules.h"

#include <exception>

namespace
{
const char* const ApplicationCaption = "Tarnwick";

// A connection lent by its owner: the result set must not keep it alive.
std::shared_ptr<CADODatabase> Borrowed(CADODatabase* lent)
{
    // The empty deleter leaves ownership with the lender, who must keep the connection open until
    // the result set is gone.
    return std::shared_ptr<CADODatabase>(lent, [](CADODatabase*) {});
}
} // namespace

CAfxDataAccess::CAfxDataAccess(std::string connectionText) : m_connectionText(std::move(connectionText)) {}

CAfxDataAccess::~CAfxDataAccess()
{
    // The result set goes first so its statement is released; the connection is closed only when
    // no one else holds it.
    m_recordset.reset();
    if (m_database && m_database.use_count() == 1)
        m_database->Close();
}

void CAfxDataAccess::EnsureConnection()
{
    // Once open, the connection is reused; a failed Open leaves m_database empty, so the next call
    // tries again.
    if (m_database)
        return;
    BuildConnectionText();
    auto database = std::make_shared<CADODatabase>();
    database->Open(m_connectionText);
    m_database = std::move(database);
}

std::shared_ptr<CADODatabase> CAfxDataAccess::Connection()
{
    EnsureConnection();
    return m_database;
}

CADORecordset& CAfxDataAccess::Recordset()
{
    EnsureConnection();
    if (!m_recordset)
        m_recordset = std::make_unique<CADORecordset>(m_database);
    return *m_recordset;
}

void CAfxDataAccess::Execute(const std::string& statement, const CSqlParams& params)
{
    EnsureConnection();
    m_database->Execute(statement, params);
}

void CAfxDataAccess::CloseRecordset()
{
    if (m_recordset)
        m_recordset->Close();
}

bool CAfxDataAccess::Query(const std::string& statement, const CSqlParams& params)
{
    Recordset().Open(statement, params);
    return true;
}

bool CAfxDataAccess::Query(const std::string& statement, const CSqlParams& params, long& count)
{
    CADORecordset& recordset = Recordset();
    recordset.Open(statement, params);
    // Counting walks every row and runs the query again, so its cost grows with the result.
    count = recordset.CountRows();
    return count > 0;
}

bool CAfxDataAccess::Exists(const std::string& statement, const CSqlParams& params)
{
    try
    {
        // Whether the count is 0 shows on the first row; no need to walk them all.
        Query(statement, params);
        // The set is closed at once, so Exists leaves no statement open; only the application's
        // own exceptions are shown, others pass through.
        const bool found = !m_recordset->IsEOF();
        m_recordset->Close();
        return found;
    }
    catch (const CCustomException& error)
    {
        ShowMessage(error.Message() + "\n" + statement);
        return false;
    }
}

void CAfxDataAccess::OpenQuery(const std::string& statement, const CSqlParams& params)
{
    try
    {
        if (m_recordset)
            m_recordset->Close();
        Query(statement, params);
    }
    catch (const CCustomException& error)
    {
        ShowMessage(error.Message());
    }
}

std::string CAfxDataAccess::Quote(std::string_view value, int maxLength)
{
    return ::Quote(value, maxLength);
}

CADODatabase& CAfxDataAccess::Target(CADODatabase* lent)
{
    if (lent)
        return *lent;
    EnsureConnection();
    return *m_database;
}

CAfxDataAccess::CRows::CRows(CADORecordset& rows, std::unique_ptr<CADORecordset> owned)
    : m_rows(&rows), m_owned(std::move(owned))
{
}

CAfxDataAccess::CRows::~CRows()
{
    if (m_rows)
        m_rows->Close();
}

CAfxDataAccess::CRows CAfxDataAccess::QueryOn(CADODatabase* lent, const std::string& statement,
                                              const CSqlParams& params)
{
    if (!lent)
    {
        // Without a lent connection the object's own result set is used, and CRows closes it when
        // it goes.
        Query(statement, params);
        return CRows(*m_recordset, nullptr);
    }
    auto rows = std::make_unique<CADORecordset>(Borrowed(lent));
    rows->Open(statement, params);
    // The reference is taken before the move, since afterwards rows is empty.
    CADORecordset& opened = *rows;
    return CRows(opened, std::move(rows));
}

void CAfxDataAccess::ExecuteOn(CADODatabase* lent, const std::string& statement, const CSqlParams& params)
{
    Target(lent).Execute(statement, params);
}

void CAfxDataAccess::ShowMessage(const std::string& text)
{
    CSeams::Prompt().Ask(text, ApplicationCaption, EButtons::Ok);
}
