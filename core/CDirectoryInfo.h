#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CFileInfo
{
    std::string path;   // full path
    std::string folder; // folder path
    uint32_t size = 0;  // bytes
    std::string name;   // file name
};

// A folder with the listings of its subfolders and files. Patterns use the
// wildcards * and ? of the file system's search.
class CDirectoryInfo
{
public:
    explicit CDirectoryInfo(std::string path);

    const std::string& Path() const { return m_path; }
    const std::string& Name() const { return m_name; }
    const std::vector<std::shared_ptr<CDirectoryInfo>>& Folders() const { return m_folders; }
    const std::vector<CFileInfo>& Files() const { return m_files; }
    void SetRecursive(bool recursive) { m_recursive = recursive; }

    // Appends the folders matching pattern below startFolder (own path when empty,
    // which also clears the list); with recursive, depth first into one flat list.
    const std::vector<std::shared_ptr<CDirectoryInfo>>&
    ListFolders(const std::string& pattern, bool recursive, const std::string& startFolder = "");
    const std::vector<CFileInfo>& ListFiles(const std::string& pattern);
    // Deletes the files of path (and, with the recursive flag, of its subfolders);
    // then with removeFolder the folder itself. Symbolic links are deleted as links
    // and never followed.
    void DeleteContents(const std::string& path, bool removeFolder, bool report);

private:
    std::string m_path;
    std::string m_name;
    std::vector<std::shared_ptr<CDirectoryInfo>> m_folders;
    std::vector<CFileInfo> m_files;
    bool m_recursive = false;
};
