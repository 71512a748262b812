/*
 * Answers prompts for a front end without windows: warnings and questions go to standard error.
 * Ask uses a standing answer first, reads a line from a terminal when allowed, and otherwise
 * returns SafeAnswer.
 */
#include "core/CStderrPrompt.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
bool IsYes(const std::string& line)
{
    // Only these five spellings mean yes; anything else, an empty line included, falls to the safe
    // answer.
    return line == "y" || line == "Y" || line == "yes" || line == "Yes" || line == "YES";
}
} // namespace

void CStderrPrompt::Warning(const std::string& text)
{
    std::fprintf(stderr, "Warning: %s\n", text.c_str());
}

EAnswer CStderrPrompt::SafeAnswer(EButtons buttons)
{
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

EAnswer CStderrPrompt::Ask(const std::string& text, const std::string& caption, EButtons buttons)
{
    // Reading needs no standing answer, asking enabled, a question with a choice, and a terminal
    // on standard input.
    const bool read = !m_standing && m_askTerminal && buttons != EButtons::Ok && ::isatty(STDIN_FILENO);
    if (!read)
    {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        if (m_standing)
            return *m_standing;
        return SafeAnswer(buttons);
    }
    std::fprintf(stderr, "%s: %s [y/N] ", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return ReadAnswer(buttons);
}

EAnswer CStderrPrompt::ReadAnswer(EButtons buttons) const
{
    std::string line;
    // The rest of the line is consumed but only 16 characters are kept, which is enough for any
    // yes spelling.
    for (int c; (c = std::getchar()) != EOF && c != '\n';)
        if (line.size() < 16)
            line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (IsYes(line))
        return buttons == EButtons::OkCancel ? EAnswer::Ok : EAnswer::Yes;
    return SafeAnswer(buttons);
}
