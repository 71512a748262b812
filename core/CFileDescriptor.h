#pragma once

// Owns one open file descriptor and closes it when it goes, so that no early
// return or exception leaks one. Close() is for writers that must know whether
// the last bytes reached the file.
class CFileDescriptor
{
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor();
    CFileDescriptor(CFileDescriptor&& other) noexcept;
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept;
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Closes now; false when nothing was open or the close reported an error.
    bool Close();

private:
    int m_fd = -1;
};
