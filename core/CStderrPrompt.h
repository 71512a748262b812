#pragma once
#include "core/IPrompt.h"

#include <optional>

// Prompt of a non-interactive front end: warnings to standard error, questions
// answered by a standing answer (--yes / --no), else, when asked to and standard
// input is a terminal, by the user; otherwise by the safe answer.
class CStderrPrompt : public IPrompt
{
public:
    void Warning(const std::string& text) override;
    EAnswer Ask(const std::string& text, const std::string& caption, EButtons buttons) override;
    void SetStandingAnswer(std::optional<EAnswer> answer) { m_standing = answer; }
    // Yes/No questions are read from a terminal on standard input.
    void SetAskTerminal(bool ask) { m_askTerminal = ask; }

    // The answer a front end without a user takes: No, Cancel, or OK for a notice.
    static EAnswer SafeAnswer(EButtons buttons);

private:
    EAnswer ReadAnswer(EButtons buttons) const;

    std::optional<EAnswer> m_standing;
    bool m_askTerminal = false;
};
