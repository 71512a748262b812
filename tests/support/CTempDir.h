#pragma once
#include <string>

// A fresh folder under the system's temporary folder, removed with its contents
// when the object goes. Optionally made the current directory (the data root) and
// the settings folder for the object's lifetime.
class CTempDir
{
public:
    enum Flags
    {
        None = 0,
        MakeCurrent = 1, // chdir into it; the previous directory comes back at the end
        OwnSettings = 2, // TARNWICK_CONFIG_DIR points at <dir>/config
    };
    explicit CTempDir(int flags = None);
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    static void WriteFile(const std::string& path, const std::string& content);
    static std::string ReadFile(const std::string& path);

private:
    std::string m_path;
    std::string m_previousDir;
    std::string m_previousConfig;
    bool m_hadConfig = false;
    int m_flags;
};
