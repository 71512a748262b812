#include "nntp/CSinkAbortDialog.h"

#include "core/CSeams.h"
#include "core/Messages.h"

#include <memory>

void CSinkAbortDialog::SetStatus(const std::string& text)
{
    PostStatus(text);
}

void CSinkAbortDialog::PostStatus(const std::string& text)
{
    CSeams::Sink().PostLatest(CWindowMessage::WithText(EWindow::AbortDialog, Msg::UWM_ABORT_STATUS, text));
}

void CSinkAbortDialog::PostPosition(int position)
{
    CSeams::Sink().PostLatest(CWindowMessage::Make(EWindow::AbortDialog, Msg::UWM_ABORT_PROGRESS, position));
}

void CSinkAbortDialog::SetProgress(int lower, int upper, int position)
{
    CWindowMessage message =
        CWindowMessage::Make(EWindow::AbortDialog, Msg::UWM_ABORT_PROGRESS, position, upper);
    if (upper > lower)
        message.percent = std::make_unique<float>(100.0f * static_cast<float>(position - lower) /
                                                  static_cast<float>(upper - lower));
    CSeams::Sink().PostLatest(std::move(message));
}

void CSinkAbortDialog::Warning(const std::string& text)
{
    CSeams::Prompt().Warning(text);
}
