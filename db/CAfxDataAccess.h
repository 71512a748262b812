#pragma once
#include "db/CADODatabase.h"
#include "db/CADORecordset.h"
#include "db/CSqlValue.h"

#include <memory>
#include <string>

// The data access object: its own connection, opened on first use, and one result
// set reused by every query of the object. Owned by one thread.
class CAfxDataAccess
{
public:
    explicit CAfxDataAccess(std::string connectionText = "");
    virtual ~CAfxDataAccess();
    CAfxDataAccess(const CAfxDataAccess&) = delete;
    CAfxDataAccess& operator=(const CAfxDataAccess&) = delete;

    void Execute(const std::string& statement, const CSqlParams& params = {});
    // Opens the statement on the object's result set; always true.
    bool Query(const std::string& statement, const CSqlParams& params = {});
    // With the row count: true when there is at least one row; the result set
    // stands on the first row.
    bool Query(const std::string& statement, const CSqlParams& params, long& count);
    // True when the statement returns a row. A failure is shown with the statement
    // and answers false.
    bool Exists(const std::string& statement, const CSqlParams& params = {});
    // Like Query without count; a failure is shown and swallowed.
    void OpenQuery(const std::string& statement, const CSqlParams& params = {});

    CADORecordset& Recordset();
    // True when no query is open or the open one has no current row.
    bool AtEnd() const { return !m_recordset || m_recordset->IsEOF(); }
    void CloseRecordset();
    // The object's connection, opened when needed, for callers that lend it or
    // run a transaction on it.
    std::shared_ptr<CADODatabase> Connection();
    const std::string& ConnectionText() const { return m_connectionText; }

    static std::string Quote(std::string_view value, int maxLength);

protected:
    virtual void BuildConnectionText() {}
    void EnsureConnection();
    // The lent connection when given, else the object's own.
    CADODatabase& Target(CADODatabase* lent);
    // The rows of one query on the chosen connection; closed when this goes, so a
    // failure never leaves a statement open on a connection the caller lent.
    class CRows
    {
    public:
        CRows(CADORecordset& rows, std::unique_ptr<CADORecordset> owned);
        CRows(CRows&&) = default;
        ~CRows();
        CADORecordset* operator->() const { return m_rows; }

    private:
        CADORecordset* m_rows;
        std::unique_ptr<CADORecordset> m_owned;
    };
    CRows QueryOn(CADODatabase* lent, const std::string& statement, const CSqlParams& params);
    void ExecuteOn(CADODatabase* lent, const std::string& statement, const CSqlParams& params);
    // A message box with the application's caption and an OK button.
    static void ShowMessage(const std::string& text);

    std::string m_connectionText;

private:
    std::shared_ptr<CADODatabase> m_database;
    std::unique_ptr<CADORecordset> m_recordset;
};
