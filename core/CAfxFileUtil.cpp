/*
 * Checks for folders and creates nested folders with std::filesystem, putting every error into an
 * error code instead of throwing.
 */
#include "core/CAfxFileUtil.h"

#include <filesystem>

namespace fs = std::filesystem;

bool CAfxFileUtil::FolderExists(const std::string& path) const
{
    std::error_code ec;
    return fs::is_directory(path + "/.", ec);
}

void CAfxFileUtil::CreateFolderPath(const std::string& path) const
{
    std::error_code ec;
    // Starting the search at index 1 skips a leading slash; "a/b/c" creates "a", then "a/b", then
    // "a/b/c".
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        fs::create_directory(path.substr(0, slash), ec);
    fs::create_directory(path, ec);
}
