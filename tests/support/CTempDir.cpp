/*
 * Creates a unique scratch folder with mkdtemp and, depending on the flags, moves the working
 * directory into it and points the settings variable at its config subfolder, saving what each
 * replaced. The destructor restores both and deletes the tree. WriteFile and ReadFile copy whole
 * files as raw bytes.
 */
#include "support/CTempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

CTempDir::CTempDir(int flags) : m_flags(flags)
{
    std::string pattern = (fs::temp_directory_path() / "tw-test-XXXXXX").string();
    // mkdtemp fills in the X's inside pattern's own buffer, so the same string then becomes the
    // path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    if (flags & MakeCurrent)
    {
        m_previousDir = fs::current_path().string();
        fs::current_path(m_path);
    }
    if (flags & OwnSettings)
    {
        const char* previous = std::getenv("TARNWICK_CONFIG_DIR");
        // Whether the variable existed is kept apart from its value, so the destructor can unset
        // it rather than set it to an empty string.
        m_hadConfig = previous != nullptr;
        if (previous)
            m_previousConfig = previous;
        ::setenv("TARNWICK_CONFIG_DIR", (m_path + "/config").c_str(), 1);
    }
}

CTempDir::~CTempDir()
{
    // Errors go into ec instead of being thrown, so cleanup never throws from the destructor.
    std::error_code ec;
    if (m_flags & MakeCurrent)
        fs::current_path(m_previousDir, ec);
    if (m_flags & OwnSettings)
    {
        if (m_hadConfig)
            ::setenv("TARNWICK_CONFIG_DIR", m_previousConfig.c_str(), 1);
        else
            ::unsetenv("TARNWICK_CONFIG_DIR");
    }
    fs::remove_all(m_path, ec);
}

void CTempDir::WriteFile(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string CTempDir::ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened gives an empty string rather than an exception.
    text << in.rdbuf();
    return text.str();
}
