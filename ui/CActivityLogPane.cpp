/*
 * Keeps a read-only, time-stamped text log fed by window messages sent to EWindow::ActivityLog.
 * The constructor registers with the Qt message sink and the destructor unregisters. event()
 * appends each log line, and SetLogging can pause it.
 */
#include "ui/CActivityLogPane.h"

#include "core/CSeams.h"
#include "core/Messages.h"
#include "ui/CQtMessageSink.h"
#include "ui/CWindowEvent.h"

#include <QDateTime>
#include <QFontDatabase>

namespace
{
CQtMessageSink* QtSink()
{
    return dynamic_cast<CQtMessageSink*>(&CSeams::Sink());
}
} // namespace

CActivityLogPane::CActivityLogPane(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("CHistoryLogView"));
    setReadOnly(true);
    // Past 20000 lines the oldest blocks are dropped.
    setMaximumBlockCount(20000);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    if (CQtMessageSink* sink = QtSink())
        sink->Register(EWindow::ActivityLog, this);
}

CActivityLogPane::~CActivityLogPane()
{
    if (CQtMessageSink* sink = QtSink())
        sink->Unregister(EWindow::ActivityLog, this);
}

QStringList CActivityLogPane::Lines() const
{
    // Empty lines are left out of the result.
    return toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool CActivityLogPane::event(QEvent* event)
{
    if (!CWindowEvent::IsWindowMessage(event))
        return QPlainTextEdit::event(event);
    CWindowMessage& message = static_cast<CWindowEvent*>(event)->Message();
    // Lines that arrive while logging is off are dropped, not buffered.
    if (message.id == Msg::UWM_LOG_APPEND && message.text && m_logging)
        appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("MM/dd/yyyy hh:mm:ss AP  ")) +
                        QString::fromStdString(*message.text));
    return true;
}
