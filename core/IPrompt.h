#pragma once
#include <string>

enum class EAnswer
{
    Ok,
    Yes,
    No,
    Cancel,
};

enum class EButtons
{
    Ok,
    YesNo,
    YesNoCancel,
    OkCancel,
};

// Message boxes owned by no window; callable from any thread.
class IPrompt
{
public:
    virtual ~IPrompt() = default;
    // The box captioned "Warning" with the warning icon.
    virtual void Warning(const std::string& text) = 0;
    virtual EAnswer Ask(const std::string& text, const std::string& caption, EButtons buttons) = 0;
};
