#pragma once
#include <fstream>
#include <string>

// A "Vm…" field of /proc/self/status in KB: "VmRSS" now, "VmHWM" at its peak.
inline long ProcessMemoryKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    return 0;
}
