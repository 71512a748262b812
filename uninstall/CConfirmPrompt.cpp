/*
 * Answers the removal question from the first source that works: the answer variable, then zenity
 * or kdialog when a display variable is set, then the terminal, and otherwise No. Each dialog
 * tool's exit status is mapped to yes, no or not asked, and not asked moves on to the next way of
 * asking.
 */
#include "CConfirmPrompt.h"

#include "CChildProcess.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <unistd.h>
#include <vector>

const char* const CConfirmPrompt::AnswerVariable = "SWEEPKIT_ANSWER";

namespace
{
// kNotAsked means the tool could not give an answer, never a No.
enum
{
    kYes = 1,
    kNo = 0,
    kNotAsked = -1,
};

bool IsYes(const char* answer)
{
    // Case is ignored; any other text, including "yes" with surrounding spaces in the variable,
    // counts as No.
    return ::strcasecmp(answer, "yes") == 0 || ::strcasecmp(answer, "y") == 0;
}

// zenity reads its text as Pango markup; a product name must show as written.
std::string EscapeMarkup(const std::string& text)
{
    std::string escaped;
    for (char c : text)
    {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

void Echo(const std::string& caption, const std::string& text, const char* answer)
{
    // The answer is printed after the prompt so the echoed line reads like a typed reply; the
    // terminal passes "" and the user's reply follows.
    std::fprintf(stderr, "%s\n%s [y/N] %s", caption.c_str(), text.c_str(), answer);
    std::fflush(stderr);
}

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset.
    return (x11 && *x11) || (wayland && *wayland);
}

int ToAnswer(int exitStatus)
{
    // Both tools exit 0 for Yes and 1 for No or a closed window; anything else
    // means the tool did not work and the next way of asking is tried.
    return exitStatus == 0 ? kYes : exitStatus == 1 ? kNo : kNotAsked;
}
} // namespace

bool CConfirmPrompt::Ask(void* window, const std::string& caption, const std::string& text)
{
    // An empty answer variable falls through to really asking.
    if (const char* answer = std::getenv(AnswerVariable); answer && *answer)
    {
        bool yes = IsYes(answer);
        Echo(caption, text, yes ? "yes\n" : "no\n");
        return yes;
    }
    if (HasDisplay())
    {
        int answer = AskWithDialogTool(window, caption, text);
        if (answer != kNotAsked)
            return answer == kYes;
    }
    return AskOnTerminal(caption, text);
}

int CConfirmPrompt::AskWithDialogTool(void* window, const std::string& caption, const std::string& text)
{
    // The window pointer is printed as a decimal number for the tools' attach options.
    std::string owner = std::to_string(reinterpret_cast<uintptr_t>(window));
    std::vector<std::string> zenity = {"zenity", "--question", "--title=" + caption,
                                       "--text=" + EscapeMarkup(text)};
    std::vector<std::string> kdialog = {"kdialog", "--title", caption, "--yesno", text};
    if (window)
    {
        zenity.push_back("--attach=" + owner);
        // The attach pair goes right after the program name, ahead of the other options.
        kdialog.insert(kdialog.begin() + 1, {"--attach", owner});
    }
    int answer = ToAnswer(CChildProcess::Run(zenity));
    // kdialog runs only when zenity could not answer, for example when it could not be started and
    // Run gave -1.
    return answer != kNotAsked ? answer : ToAnswer(CChildProcess::Run(kdialog));
}

bool CConfirmPrompt::AskOnTerminal(const std::string& caption, const std::string& text)
{
    // Without anyone to ask, nothing is removed.
    if (!::isatty(STDIN_FILENO))
        return false;
    Echo(caption, text, "");
    char line[64] = {};
    // End of input or a read error counts as No.
    if (!std::fgets(line, sizeof line, stdin))
        return false;
    std::string answer = line;
    // Trailing newline, carriage return and spaces are removed so "y\r\n" still counts as Yes.
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' '))
        answer.pop_back();
    return IsYes(answer.c_str());
}
