/*
 * A forward-only cursor over one prepared statement borrowed from its connection's cache. Open
 * acquires and binds the statement and steps once, so the object always stands on a row or at the
 * end, and Close hands the statement back. A reader looks a column up by name on the current row,
 * GetValue reads its stored SQLite type, and the typed getters convert from that value. A failed
 * conversion raises a mismatch error naming the column. The shared connection pointer keeps the
 * handle alive while the cursor holds a statement.
 */
#include "db/CADORecordset.h"

#include "core/CCustomException.h"
#include "db/CADODatabase.h"
#include "db/SqliteError.h"
#include "db/TextRules.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sqlite3.h>
#include <strings.h>

namespace
{
[[noreturn]] void RaiseConversion(const std::string& column, const char* target)
{
    RaiseDatabaseError(MakeSqliteError(SQLITE_MISMATCH, std::string("Cannot convert the value of ") + column +
                                                            " to " + target + "."));
}

int ToInt32(double value, const std::string& column)
{
    // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    const double rounded = std::nearbyint(value); // to nearest, ties to even
    // Written negated so NaN, which fails both comparisons, is refused too.
    if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
        RaiseConversion(column, "an integer");
    return static_cast<int>(rounded);
}

// A text that reads as a number, as the provider's conversion accepts it.
bool ParseNumber(const std::string& text, double& value)
{
    // Blanks around the number are allowed: " 42 " reads as 42, while "42x" and "" do not, because
    // strtod must consume the whole trimmed text.
    const std::string trimmed = TrimBlanks(text);
    if (trimmed.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(trimmed.c_str(), &end);
    return end && *end == '\0';
}
} // namespace

CADORecordset::CADORecordset(std::shared_ptr<CADODatabase> database) : m_database(std::move(database)) {}

CADORecordset::~CADORecordset()
{
    Close();
}

void CADORecordset::Open(const std::string& statement, const CSqlParams& params)
{
    Close();
    // Acquire copies bound texts by default here, so params may go away once Open returns.
    m_prepared = m_database->Acquire(statement, params);
    m_statement = statement;
    m_eof = false;
    // One step makes the first row, if any, current right after Open.
    Step();
}

void CADORecordset::Step()
{
    const int rc = sqlite3_step(m_prepared);
    if (rc == SQLITE_ROW)
        return;
    // Done and error both mark the end of rows; an error also closes the set before it is raised,
    // its message read from the handle first.
    m_eof = true;
    if (rc != SQLITE_DONE)
    {
        const CComError error = MakeSqliteError(m_database->Handle(), rc);
        Close();
        RaiseDatabaseError(error);
    }
}

void CADORecordset::MoveNext()
{
    if (IsEOF())
        RaiseDatabaseError(MakeSqliteError(SQLITE_MISUSE, "There is no current row."));
    Step();
}

void CADORecordset::Close()
{
    // Closing twice does nothing; the statement goes back to the connection's cache.
    if (!m_prepared)
        return;
    m_database->Release(m_statement, m_prepared);
    m_prepared = nullptr;
    m_eof = true;
}

long CADORecordset::CountRows()
{
    // A closed set counts 0.
    if (!m_prepared)
        return 0;
    long count = 0;
    while (!m_eof)
    {
        ++count;
        Step();
    }
    // Rewinds to before the first row and runs the same query again; the row then standing is
    // freshly read.
    sqlite3_reset(m_prepared); // bindings stay
    m_eof = false;
    Step();
    return count;
}

int CADORecordset::ColumnIndex(const std::string& column) const
{
    if (IsEOF())
        RaiseDatabaseError(MakeSqliteError(SQLITE_MISUSE, "There is no current row."));
    // A linear scan of column names compared without case; when two columns share a name, the
    // first wins.
    const int count = sqlite3_column_count(m_prepared);
    for (int i = 0; i < count; ++i)
        if (strcasecmp(sqlite3_column_name(m_prepared, i), column.c_str()) == 0)
            return i;
    RaiseDatabaseError(MakeSqliteError(SQLITE_ERROR, "no such column: " + column));
}

CSqlValue CADORecordset::GetValue(const std::string& column) const
{
    const int index = ColumnIndex(column);
    // SQLite stores a type with each value, so one column may give different kinds on different
    // rows.
    switch (sqlite3_column_type(m_prepared, index))
    {
    case SQLITE_INTEGER:
        return CSqlValue(static_cast<int64_t>(sqlite3_column_int64(m_prepared, index)));
    case SQLITE_FLOAT:
        return CSqlValue(sqlite3_column_double(m_prepared, index));
    case SQLITE_NULL:
        return CSqlValue();
    // Text and blobs both come out as a string of their byte length, keeping embedded zero bytes;
    // a null pointer gives an empty string.
    default:
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_prepared, index));
        const int size = sqlite3_column_bytes(m_prepared, index);
        return CSqlValue(std::string(text ? text : "", static_cast<size_t>(size)));
    }
    }
}

int CADORecordset::GetInt(const std::string& column) const
{
    const CSqlValue value = GetValue(column);
    switch (value.Kind())
    {
    case CSqlValue::EKind::Null:
        return 0;
    case CSqlValue::EKind::Integer:
        // 64-bit values outside the int range are refused rather than truncated: 3000000000
        // raises.
        if (value.Integer() < std::numeric_limits<int>::min() ||
            value.Integer() > std::numeric_limits<int>::max())
            RaiseConversion(column, "an integer");
        return static_cast<int>(value.Integer());
    case CSqlValue::EKind::Real:
        // Reals are rounded: 7.5 gives 8, 7.4 gives 7.
        return ToInt32(value.Real(), column);
    case CSqlValue::EKind::Text:
        break;
    }
    // Text must read as a number: " 12.6 " gives 13, while "abc" raises.
    double number = 0;
    if (!ParseNumber(value.Text(), number))
        RaiseConversion(column, "an integer");
    return ToInt32(number, column);
}

bool CADORecordset::GetBoolean(const std::string& column) const
{
    const CSqlValue value = GetValue(column);
    switch (value.Kind())
    {
    case CSqlValue::EKind::Null:
        return false;
    case CSqlValue::EKind::Integer:
        return value.Integer() != 0;
    case CSqlValue::EKind::Real:
        return value.Real() != 0;
    case CSqlValue::EKind::Text:
        break;
    }
    // Words are matched trimmed and without case: "Yes" gives true, "NO" false, "0.0" false, "2"
    // true.
    const std::string text = TrimBlanks(value.Text());
    if (strcasecmp(text.c_str(), "true") == 0 || strcasecmp(text.c_str(), "yes") == 0)
        return true;
    if (strcasecmp(text.c_str(), "false") == 0 || strcasecmp(text.c_str(), "no") == 0)
        return false;
    double number = 0;
    if (ParseNumber(text, number))
        return number != 0;
    RaiseError("CADORecordset::GetBoolean failed. Invalid value");
}

std::string CADORecordset::GetString(const std::string& column, const std::string& format) const
{
    const CSqlValue value = GetValue(column);
    std::string text;
    switch (value.Kind())
    {
    case CSqlValue::EKind::Null:
        return "";
    case CSqlValue::EKind::Integer:
        text = std::to_string(value.Integer());
        break;
    case CSqlValue::EKind::Real:
    {
        char buffer[64];
        // Fifteen significant digits, so 0.1 prints as 0.1 rather than with the trailing digits of
        // its binary error.
        std::snprintf(buffer, sizeof buffer, "%.15g", value.Real());
        text = buffer;
        break;
    }
    case CSqlValue::EKind::Text:
        text = value.Text();
        break;
    }
    // An empty value skips the format.
    if (text.empty())
        return "";
    if (!format.empty())
    {
        std::string formatted = format;
        // Only the first %s is replaced: "[%s]" with 5 gives "[5]"; a format without %s replaces
        // the value entirely.
        const size_t at = formatted.find("%s");
        if (at != std::string::npos)
            formatted.replace(at, 2, text);
        text = formatted;
    }
    // Trimming comes after formatting, so blanks the format adds at either end are dropped too.
    return TrimBlanks(text);
}
