/*
 * Turns each NntpCode value into a fixed English text. MakeTable fills an array indexed by code,
 * and GetErrorString looks a code up in it. A code outside 0..LastCode, or a slot that was never
 * filled, returns one of two fixed fallback texts.
 */
#include "nntp/CNNTPError.h"

#include <array>

namespace
{
using Table = std::array<const char*, NntpCode::LastCode + 1>;

Table MakeTable()
{
    // Value-initialised, so every code without an assignment below stays null; GetErrorString
    // turns a null into its fallback text.
    Table table{};
    table[0] = "Operation completed successfully.";
    table[1] = "Operation failed.";
    table[2] = "The connection failed.";
    table[3] = "The connection was rejected.";
    table[4] = "The connection was terminated.";
    table[6] = "There was no connection.";
    table[10] = "The request was denied by the server.";
    table[12] = "There was no response from the server.";
    table[20] = "A timeout occurred.";
    table[34] = "Get temporary file name failed.";
    table[37] = "An error occurred as a result of an invalid or negative response.";
    table[68] = "Bad article, posting rejected by server";
    table[70] = "Posting rejected by server";
    table[72] = "The AUTHINFO PASS command failed.";
    table[73] = "The XOVER command failed.";
    table[81] = "Failed to open data source.";
    table[82] = "Failed to close data source.";
    table[83] = "Failed to write to the data source.";
    table[98] = "Aborted by user.";
    table[106] = "Invalid value of the parameter.";
    table[150] = "The article is larger than the size limit.";
    return table;
}
} // namespace

std::string CNNTPError::GetErrorString(int code)
{
    // Built once, on the first call, and then shared by every later call.
    static const Table table = MakeTable();
    if (code < 0 || code > NntpCode::LastCode)
        return "CUT_ERR::GetErrorString: Array out of bounds!";
    const char* text = table[static_cast<size_t>(code)];
    // A code in range with no text, such as LastCode (151), takes this branch.
    return text ? text : "CUT_ERR::GetErrorString: ErrorString array improperly initialized";
}
