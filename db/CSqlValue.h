/*
 * Holds one statement parameter or column value as a kind tag plus the one field that kind uses;
 * the other fields stay zero or empty.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One value bound to a statement parameter, or read back from a column.
class CSqlValue
{
public:
    enum class EKind
    {
        Null,
        Integer,
        Real,
        Text,
    };

    CSqlValue() = default;
    // One constructor per type lets a brace list such as {id, "text", rows} become a CSqlParams
    // directly; bool is stored as 1 or 0.
    CSqlValue(std::nullptr_t) {}
    CSqlValue(int value) : m_kind(EKind::Integer), m_integer(value) {}
    CSqlValue(unsigned value) : m_kind(EKind::Integer), m_integer(value) {}
    CSqlValue(int64_t value) : m_kind(EKind::Integer), m_integer(value) {}
    CSqlValue(bool value) : m_kind(EKind::Integer), m_integer(value ? 1 : 0) {}
    CSqlValue(double value) : m_kind(EKind::Real), m_real(value) {}
    CSqlValue(std::string value) : m_kind(EKind::Text), m_text(std::move(value)) {}
    CSqlValue(const char* value) : m_kind(EKind::Text), m_text(value) {}
    CSqlValue(std::string_view value) : m_kind(EKind::Text), m_text(value) {}

    EKind Kind() const { return m_kind; }
    bool IsNull() const { return m_kind == EKind::Null; }
    // A value of another kind reads as 0 or empty here.
    int64_t Integer() const { return m_integer; }
    double Real() const { return m_real; }
    const std::string& Text() const { return m_text; }

private:
    EKind m_kind = EKind::Null;
    int64_t m_integer = 0;
    double m_real = 0;
    std::string m_text;
};

using CSqlParams = std::vector<CSqlValue>;
