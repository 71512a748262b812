#pragma once
#include "db/CSqlValue.h"

#include <memory>
#include <string>

class CADODatabase;
struct sqlite3_stmt;

// A forward-only result set on one connection. Columns are read by name (without
// regard to case) with the conversion rules of the access layer.
class CADORecordset
{
public:
    explicit CADORecordset(std::shared_ptr<CADODatabase> database);
    ~CADORecordset();
    CADORecordset(const CADORecordset&) = delete;
    CADORecordset& operator=(const CADORecordset&) = delete;

    // Closes an open statement first; then stands on the first row.
    void Open(const std::string& statement, const CSqlParams& params = {});
    bool IsOpen() const { return m_prepared != nullptr; }
    bool IsEOF() const { return !m_prepared || m_eof; }
    void MoveNext();
    void Close();
    // The engine cannot count a result in advance.
    long RecordCount() const { return -1; }
    // Walks to the end counting the rows, then stands on the first row again.
    long CountRows();

    // NULL gives 0; other values converted to a 32-bit integer.
    int GetInt(const std::string& column) const;
    // NULL or false gives false; a value that is no boolean raises
    // "CADORecordset::GetBoolean failed. Invalid value".
    bool GetBoolean(const std::string& column) const;
    // NULL or empty gives ""; with a format, its one %s is replaced by the value;
    // trimmed of blanks at both ends.
    std::string GetString(const std::string& column, const std::string& format = "") const;
    CSqlValue GetValue(const std::string& column) const;

    CADODatabase& Database() const { return *m_database; }
    const std::shared_ptr<CADODatabase>& SharedDatabase() const { return m_database; }

private:
    int ColumnIndex(const std::string& column) const;
    void Step();

    std::shared_ptr<CADODatabase> m_database;
    sqlite3_stmt* m_prepared = nullptr;
    std::string m_statement;
    bool m_eof = true;
};
