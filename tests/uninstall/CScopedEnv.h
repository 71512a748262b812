#pragma once
#include <optional>
#include <string>

// Sets or removes one environment variable and puts the old state back at the end.
class CScopedEnv
{
public:
    CScopedEnv(std::string name, const std::optional<std::string>& value);
    ~CScopedEnv();
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};
