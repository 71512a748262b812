#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>

// A temporary folder for the life of a fuzzing process, emptied between inputs.
// Whatever a target writes must stay inside it.
class CFuzzFolder
{
public:
    CFuzzFolder();
    ~CFuzzFolder();
    CFuzzFolder(const CFuzzFolder&) = delete;
    CFuzzFolder& operator=(const CFuzzFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // A sub-folder, created when missing.
    std::string Sub(const std::string& name) const;
    // Removes everything below the folder.
    void Clear() const;
    // Aborts (a finding) when the folder holds anything but the named entries at its top.
    void ExpectOnly(std::initializer_list<const char*> names) const;
    // Aborts when the sub-folder holds anything (files left behind).
    void ExpectEmpty(const std::string& name) const;
    static void WriteFile(const std::string& path, const char* data, size_t size);

private:
    std::string m_path;
};
