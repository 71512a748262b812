#pragma once
#include <cstdint>
#include <exception>
#include <string>

// A database provider's error (the engine's SQLite layer raises it): result code,
// the code's own message, the provider's source name and its description.
class CComError : public std::exception
{
public:
    CComError(uint32_t code, std::string message, std::string source, std::string description)
        : m_code(code), m_message(std::move(message)), m_source(std::move(source)),
          m_description(std::move(description))
    {
    }
    const char* what() const noexcept override { return m_description.c_str(); }
    uint32_t Code() const { return m_code; }
    const std::string& ErrorMessage() const { return m_message; }
    const std::string& Source() const { return m_source; }
    const std::string& Description() const { return m_description; }

private:
    uint32_t m_code;
    std::string m_message;
    std::string m_source;
    std::string m_description;
};

// "Error Code = %08lx Error Message = %s Error Source = %s Error Description = %s "
std::string FormatComError(const CComError& error);
