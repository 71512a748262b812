#pragma once
#include <string>

// What the list and header workers see of the modal abort dialog: its status
// line, its progress bar, its OK button and its warnings. The desktop dialog
// implements it; CSinkAbortDialog routes it to the message sink.
class IAbortDialog
{
public:
    virtual ~IAbortDialog() = default;
    // False until the dialog window exists; workers wait for it.
    virtual bool Exists() = 0;
    // Sets the status line directly.
    virtual void SetStatus(const std::string& text) = 0;
    // Posts a status text (message 1063).
    virtual void PostStatus(const std::string& text) = 0;
    // Posts a progress bar position (message 1049).
    virtual void PostPosition(int position) = 0;
    // Sets the progress bar's range and position.
    virtual void SetProgress(int lower, int upper, int position) = 0;
    // Closes the dialog as its OK button would.
    virtual void PressOk() = 0;
    // The "Warning" box, owned by the dialog.
    virtual void Warning(const std::string& text) = 0;

    // The worker's wait for the dialog window, checking every 100 ms.
    void WaitUntilExists();
};
