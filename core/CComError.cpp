/*
 * Builds one line of text from a database provider's error, supplying a message when the error has
 * none.
 */
#include "core/CComError.h"

#include <cstdio>

std::string FormatComError(const CComError& error)
{
    char code[32];
    // Eight lowercase hex digits with leading zeros: 0x1A gives "0000001a".
    std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(error.Code()));
    std::string message = error.ErrorMessage();
    if (message.empty())
    {
        char fallback[64];
        // Automation errors occupy 0x80040200..0x8004FFFF.
        if (error.Code() >= 0x80040200u && error.Code() <= 0x8004FFFFu)
            std::snprintf(fallback, sizeof fallback, "IDispatch error #%d",
                          static_cast<int>(error.Code() - 0x80040200u));
        else
            std::snprintf(fallback, sizeof fallback, "Unknown error 0x%0lX",
                          static_cast<unsigned long>(error.Code()));
        message = fallback;
    }
    // Trailing line breaks are removed so the message fits inside the single-line result.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return std::string("Error Code = ") + code + " " + "Error Message = " + message + " " +
           "Error Source = " + error.Source() + " " + "Error Description = " + error.Description() + " ";
}
