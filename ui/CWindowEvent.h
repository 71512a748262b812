#pragma once
#include "core/IMessageSink.h"

#include <QEvent>

// A window message as a Qt event whose type is the message number.
class CWindowEvent : public QEvent
{
public:
    explicit CWindowEvent(CWindowMessage message)
        : QEvent(static_cast<QEvent::Type>(message.id)), m_message(std::move(message))
    {
    }
    CWindowMessage& Message() { return m_message; }
    static bool IsWindowMessage(const QEvent* event);

private:
    CWindowMessage m_message;
};
