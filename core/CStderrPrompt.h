#pragma once
#include "core/IPrompt.h"

#include <optional>

// Prompt of a non-interactive front end: warnings to standard error, questions
// answered by a standing answer (--yes / --no), otherwise by the safe answer.
class CStderrPrompt : public IPrompt
{
public:
    void Warning(const std::string& text) override;
    EAnswer Ask(const std::string& text, const std::string& caption, EButtons buttons) override;
    void SetStandingAnswer(std::optional<EAnswer> answer) { m_standing = answer; }

private:
    std::optional<EAnswer> m_standing;
};
