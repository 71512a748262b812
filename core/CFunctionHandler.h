#pragma once
#include <exception>
#include <string>

class IPrompt;

// The function-level handler that wraps every command, window creation and worker
// body. Describe turns the current exception into context + "\n" + its text, by
// the four cases: program error, library (framework) error, database error, and
// anything else as "Unexpected Error - GetLastError() = %x".
class CFunctionHandler
{
public:
    // A worker's handler shows its warnings through the worker's prompt.
    CFunctionHandler(std::string context, IPrompt& prompt) : m_context(std::move(context)), m_prompt(&prompt)
    {
    }
    // The window's own handlers show them through the prompt the front end installed.
    explicit CFunctionHandler(std::string context) : m_context(std::move(context)) {}
    const std::string& Context() const { return m_context; }

    std::string Describe(std::exception_ptr error) const;
    // Shows the text in the "Warning" box.
    void ShowWarning(std::exception_ptr error) const;

    // Runs body; on any exception shows the warning and returns false.
    template <class F> bool Run(F&& body) const
    {
        try
        {
            body();
            return true;
        }
        catch (...)
        {
            ShowWarning(std::current_exception());
            return false;
        }
    }

private:
    std::string m_context;
    IPrompt* m_prompt = nullptr;
};
