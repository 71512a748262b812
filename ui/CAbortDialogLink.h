#pragma once
#include "nntp/IAbortDialog.h"

#include <QPointer>

#include <atomic>

class CAbortDownload;

// The worker's side of the abort dialog: every call is handed to the GUI thread,
// and calls after the dialog is gone are dropped, so a worker that outlived a
// cancel never touches a destroyed window.
class CAbortDialogLink : public IAbortDialog
{
public:
    explicit CAbortDialogLink(CAbortDownload* dialog) : m_dialog(dialog) {}

    bool Exists() override { return m_shown.load(); }
    void SetStatus(const std::string& text) override;
    void PostStatus(const std::string& text) override;
    void PostPosition(int position) override;
    void SetProgress(int lower, int upper, int position) override;
    void PressOk() override;
    void Warning(const std::string& text) override;

    void SetShown(bool shown) { m_shown = shown; }

private:
    template <class F> void Queue(F&& body);

    QPointer<CAbortDownload> m_dialog;
    std::atomic<bool> m_shown{false};
};
