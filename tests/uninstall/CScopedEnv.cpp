/*
 * Sets or removes one environment variable for the object's lifetime and puts back its earlier
 * value, or its absence, on destruction.
 */
#include "CScopedEnv.h"

#include <cstdlib>

CScopedEnv::CScopedEnv(std::string name, const std::optional<std::string>& value) : m_name(std::move(name))
{
    if (const char* previous = std::getenv(m_name.c_str()))
        m_previous = previous;
    // An empty string still sets the variable; only nullopt removes it.
    if (value)
        ::setenv(m_name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

CScopedEnv::~CScopedEnv()
{
    if (m_previous)
        ::setenv(m_name.c_str(), m_previous->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}
