#include "core/CStderrPrompt.h"

#include <cstdio>

void CStderrPrompt::Warning(const std::string& text)
{
    std::fprintf(stderr, "Warning: %s\n", text.c_str());
}

EAnswer CStderrPrompt::Ask(const std::string& text, const std::string& caption, EButtons buttons)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    if (m_standing)
        return *m_standing;
    switch (buttons)
    {
    case EButtons::Ok:
        return EAnswer::Ok;
    case EButtons::OkCancel:
    case EButtons::YesNoCancel:
        return EAnswer::Cancel;
    case EButtons::YesNo:
        break;
    }
    return EAnswer::No;
}
