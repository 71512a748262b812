/*
 * Gives each fuzz run a private temporary folder, made by mkdtemp and removed with all its
 * contents on destruction. Sub creates named sub-folders, Clear empties the top folder, and
 * ExpectOnly and ExpectEmpty abort the process when they find any entry beyond those allowed. A
 * decode that writes outside its folder or leaves files behind thus stops the fuzzer at once.
 */
#include "fuzz/CFuzzFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

CFuzzFolder::CFuzzFolder()
{
    std::string pattern = (fs::temp_directory_path() / "tw-fuzz-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, null-terminated copy of the
    // pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        std::abort();
    m_path = name.data();
}

CFuzzFolder::~CFuzzFolder()
{
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string CFuzzFolder::Sub(const std::string& name) const
{
    std::string path = m_path + "/" + name;
    fs::create_directories(path);
    return path;
}

void CFuzzFolder::Clear() const
{
    std::error_code ec;
    // The listing itself throws when it fails; only the removals are silent.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_path))
        fs::remove_all(entry.path(), ec);
}

void CFuzzFolder::ExpectOnly(std::initializer_list<const char*> names) const
{
    for (const fs::directory_entry& entry : fs::directory_iterator(m_path))
    {
        std::string name = entry.path().filename().string();
        if (std::none_of(names.begin(), names.end(), [&](const char* n) { return name == n; }))
        {
            std::fprintf(stderr, "written outside its folder: %s\n", entry.path().c_str());
            std::abort();
        }
    }
}

void CFuzzFolder::ExpectEmpty(const std::string& name) const
{
    for (const fs::directory_entry& entry : fs::directory_iterator(m_path + "/" + name))
    {
        std::fprintf(stderr, "left behind: %s\n", entry.path().c_str());
        std::abort();
    }
}

void CFuzzFolder::WriteFile(const std::string& path, const char* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}
