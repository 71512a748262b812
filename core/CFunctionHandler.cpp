/*
 * Turns a captured exception into a warning text that starts with the handler's context, and shows
 * it through a prompt.
 */
#include "core/CFunctionHandler.h"

#include "core/CComError.h"
#include "core/CCustomException.h"
#include "core/CSeams.h"

#include <cerrno>
#include <cstdio>

namespace
{
// Library messages are read into a buffer of 256 characters.
std::string LibraryMessage(const std::exception& error)
{
    std::string text = error.what();
    if (text.size() > 255)
        text.resize(255);
    return text;
}
} // namespace

std::string CFunctionHandler::Describe(std::exception_ptr error) const
{
    // errno is saved before the rethrow and catch machinery can change it; it is shown only for
    // exceptions of unknown type.
    const int lastError = errno;
    try
    {
        // The first matching handler wins, so the program's and the database's own types are tried
        // before the general std::exception.
        std::rethrow_exception(error);
    }
    catch (const CCustomException& e)
    {
        return m_context + "\n" + GetMessage(e);
    }
    catch (const CComError& e)
    {
        return m_context + "\n" + FormatComError(e);
    }
    catch (const std::exception& e)
    {
        return m_context + "\n" + LibraryMessage(e);
    }
    catch (...)
    {
        char text[64];
        std::snprintf(text, sizeof text, "Unexpected Error - GetLastError() = %x",
                      static_cast<unsigned>(lastError));
        return m_context + "\n" + text;
    }
}

void CFunctionHandler::ShowWarning(std::exception_ptr error) const
{
    // The installed prompt is looked up on each call, so a handler built without a prompt follows
    // later CSeams::Install calls.
    IPrompt& prompt = m_prompt ? *m_prompt : CSeams::Prompt();
    prompt.Warning(Describe(error));
}
