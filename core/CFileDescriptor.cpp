#include "core/CFileDescriptor.h"

#include <unistd.h>
#include <utility>

CFileDescriptor::~CFileDescriptor()
{
    Close();
}

CFileDescriptor::CFileDescriptor(CFileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

CFileDescriptor& CFileDescriptor::operator=(CFileDescriptor&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool CFileDescriptor::Close()
{
    if (m_fd < 0)
        return false;
    // The descriptor is gone whatever close says; it is never closed twice.
    return ::close(std::exchange(m_fd, -1)) == 0;
}
