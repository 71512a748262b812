/*
 * Wraps the history log view in a frame with no margins, emits Activated each time the frame is
 * shown, and keeps its window title fixed at the translated caption.
 */
#include "ui/CFrameHistoryLog.h"

#include "ui/CHistoryLogView.h"

#include <QEvent>
#include <QVBoxLayout>

const char* const CFrameHistoryLog::Caption = "Activity Log";

CFrameHistoryLog::CFrameHistoryLog(QWidget* parent) : QWidget(parent), m_view(new CHistoryLogView(this))
{
    setWindowTitle(tr(Caption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

void CFrameHistoryLog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit Activated();
}

// Whatever title update runs, the caption stays "Activity Log".
void CFrameHistoryLog::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The inequality check stops the reset from recursing: setWindowTitle raises another
    // WindowTitleChange, which then finds the title already equal and does nothing.
    if (event->type() == QEvent::WindowTitleChange && windowTitle() != tr(Caption))
        setWindowTitle(tr(Caption));
}
