#pragma once
#include <string>
#include <vector>

// Deletes folders with everything in them without ever following a symbolic
// link: a link is removed, its target stays. Files that cannot be deleted stay,
// and so do the folders that still hold them.
class CTreeRemover
{
public:
    // The absolute, normalised form of folder with the symbolic links of its parent
    // resolved, which is what RemoveTree would delete; empty when folder is empty,
    // relative, or names the root.
    static std::string Resolve(const std::string& folder);

    // True for a folder that must never be wiped: empty, relative, the root, one of
    // the given home folders or a folder above one of them.
    static bool IsRefused(const std::string& folder, const std::vector<std::string>& homes);

    // Removes folder recursively (files first, then subfolders, then the folder);
    // a symbolic link in its place is removed as a link. Anything else is left.
    static void RemoveTree(const std::string& folder);

    // Removes a single file or symbolic link; never a folder.
    static void RemoveFile(const std::string& path);
};
