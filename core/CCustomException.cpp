/*
 * Throws CCustomException with the text and, when given, an error code; GetMessage returns that
 * text.
 */
#include "core/CCustomException.h"

void RaiseError(const std::string& text)
{
    throw CCustomException(text);
}

void RaiseError(uint32_t errorCode, const std::string& text)
{
    throw CCustomException(text, errorCode);
}

const std::string& GetMessage(const CCustomException& error)
{
    return error.Message();
}
