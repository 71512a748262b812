#pragma once
#include <cstdint>
#include <string>

// The free-space rule of the batch download, measured on the file system that
// holds the data root.
class CDiskSpace
{
public:
    static constexpr uintmax_t MinimumFreeBytes = 500000;
    static constexpr const char* LowSpaceText = "You're running out of disk space!!!";

    // Bytes available to this user on the file system of path; 0 when it cannot be asked.
    static uintmax_t FreeBytes(const std::string& path);
    static bool IsLow(uintmax_t freeBytes) { return freeBytes < MinimumFreeBytes; }
};
