#pragma once
#include <string>

class CAfxFileUtil
{
public:
    // True when the path exists and is a folder.
    bool FolderExists(const std::string& path) const;
    // Creates every missing folder of the path, ignoring failures of existing ones.
    void CreateFolderPath(const std::string& path) const;
};
