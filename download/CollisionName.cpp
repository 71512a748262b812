/*
 * Builds the collision name for a decoded file: the name, a local time stamp, then the extension
 * again.
 */
#include "download/CollisionName.h"

std::string TimeStampedName(const std::string& name, std::time_t moment)
{
    std::tm local{};
    localtime_r(&moment, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    size_t dot = name.find_last_of('.');
    // For "a.tar.gz" only "gz" is repeated; a name without a dot ends with a trailing dot.
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    return name + "." + stamp + "." + extension;
}

std::string TimeStampedName(const std::string& name)
{
    return TimeStampedName(name, std::time(nullptr));
}
