#include "download/CDiskSpace.h"

#include <filesystem>
#include <system_error>

uintmax_t CDiskSpace::FreeBytes(const std::string& path)
{
    std::error_code error;
    std::filesystem::space_info info = std::filesystem::space(path, error);
    // A file system that cannot be queried counts as full.
    if (error || info.available == static_cast<uintmax_t>(-1))
        return 0;
    return info.available;
}
