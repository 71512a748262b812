/*
 * Turns abort-dialog calls into window messages for the message sink's abort dialog and passes
 * warnings to the context's prompt. SetStatus and PostStatus post the same message.
 */
#include "nntp/CSinkAbortDialog.h"

#include "core/Messages.h"

#include <memory>

void CSinkAbortDialog::SetStatus(const std::string& text)
{
    PostStatus(text);
}

void CSinkAbortDialog::PostStatus(const std::string& text)
{
    m_context.Sink().PostLatest(CWindowMessage::WithText(EWindow::AbortDialog, Msg::UWM_ABORT_STATUS, text));
}

void CSinkAbortDialog::PostPosition(int position)
{
    m_context.Sink().PostLatest(
        CWindowMessage::Make(EWindow::AbortDialog, Msg::UWM_ABORT_PROGRESS, position));
}

void CSinkAbortDialog::SetProgress(int lower, int upper, int position)
{
    CWindowMessage message =
        CWindowMessage::Make(EWindow::AbortDialog, Msg::UWM_ABORT_PROGRESS, position, upper);
    // The percent is attached only for a non-empty range, which keeps a zero divisor out. For
    // example, lower 0, upper 200 and position 50 give 25.0; lower equal to upper sends position
    // and upper without a percent.
    if (upper > lower)
        message.percent = std::make_unique<float>(100.0f * static_cast<float>(position - lower) /
                                                  static_cast<float>(upper - lower));
    m_context.Sink().PostLatest(std::move(message));
}

void CSinkAbortDialog::Warning(const std::string& text)
{
    m_context.Prompt().Warning(text);
}
