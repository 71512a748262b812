/*
 * Tells window messages from other events: the type must lie within the message range and the
 * object must really be a CWindowEvent.
 */
#include "ui/CWindowEvent.h"

#include "core/Messages.h"

bool CWindowEvent::IsWindowMessage(const QEvent* event)
{
    const int type = static_cast<int>(event->type());
    return type >= static_cast<int>(Msg::UWM_INDICATOR_IDLE) &&
           type <= static_cast<int>(Msg::UWM_LAST) &&
           dynamic_cast<const CWindowEvent*>(event) != nullptr;
}
