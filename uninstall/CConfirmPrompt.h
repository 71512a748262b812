#pragma once
#include <string>

// The Yes/No question before anything is removed. Asked through the desktop's
// dialog tool (zenity, else kdialog) when a display is there, else on the
// terminal; with neither the answer is No. SWEEPKIT_ANSWER=yes|no answers it
// without asking, for tests and unattended runs, and the question is then echoed
// on standard error with the answer.
class CConfirmPrompt
{
public:
    static const char* const AnswerVariable;

    // window: the owner's X11 window id, or null.
    static bool Ask(void* window, const std::string& caption, const std::string& text);

private:
    static int AskWithDialogTool(void* window, const std::string& caption, const std::string& text);
    static bool AskOnTerminal(const std::string& caption, const std::string& text);
};
