/*
 * Builds window messages: Make fills in the target, id and two parameters, and WithText also
 * attaches its own heap copy of a text.
 */
#include "core/IMessageSink.h"

CWindowMessage CWindowMessage::Make(EWindow target, uint32_t id, intptr_t wParam, intptr_t lParam)
{
    CWindowMessage message;
    message.target = target;
    message.id = id;
    message.wParam = wParam;
    message.lParam = lParam;
    return message;
}

CWindowMessage CWindowMessage::WithText(EWindow target, uint32_t id, std::string text)
{
    CWindowMessage message = Make(target, id);
    message.text = std::make_unique<std::string>(std::move(text));
    return message;
}
