/*
 * Declares the program's exception, which holds a message and an error code, and the raising
 * helpers, which never return to their caller.
 */
#pragma once
#include <cstdint>
#include <exception>
#include <string>

// The program's own error: carries the complete text shown to the user or logged.
class CCustomException : public std::exception
{
public:
    // When no code is given, the error code is 0.
    explicit CCustomException(std::string message, uint32_t errorCode = 0)
        : m_message(std::move(message)), m_errorCode(errorCode)
    {
    }
    // what() returns the same text as Message().
    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& Message() const { return m_message; }
    uint32_t ErrorCode() const { return m_errorCode; }

private:
    std::string m_message;
    uint32_t m_errorCode;
};

[[noreturn]] void RaiseError(const std::string& text);
[[noreturn]] void RaiseError(uint32_t errorCode, const std::string& text);
const std::string& GetMessage(const CCustomException& error);
