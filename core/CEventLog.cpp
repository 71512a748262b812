/*
 * Appends time-stamped lines to the event log. Once the file reaches the size limit it is deleted,
 * and the next open starts a new one.
 */
#include "core/CEventLog.h"

#include "core/CCustomException.h"
#include "core/FileOps.h"
#include "core/LocalTime.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::string CEventLog::DefaultPath()
{
    return JoinPath(GetDataRoot(), "Event.log");
}

CEventLog::CEventLog(std::string path, long sizeLimit) : m_path(std::move(path)), m_sizeLimit(sizeLimit) {}

CEventLog::~CEventLog()
{
    if (m_file)
        std::fclose(m_file);
}

void CEventLog::Write(const std::string& message, bool closeAfter)
{
    struct stat info
    {
    };
    // The size is checked before each write, so the file can pass the limit by one line; at
    // 499,990 bytes another line is still appended, and the following write deletes the file.
    if (::stat(m_path.c_str(), &info) == 0 && info.st_size >= m_sizeLimit)
    {
        // The handle is closed before the unlink so that its lock is released; the reopen below
        // creates a new file.
        if (m_file)
        {
            std::fclose(m_file);
            m_file = nullptr;
        }
        ::unlink(m_path.c_str());
    }
    if (!m_file)
    {
        m_file = std::fopen(m_path.c_str(), "ab");
        if (!m_file)
            RaiseError("The file " + m_path + " is not open.");
        // Other writers wait while the file is open.
        ::flock(fileno(m_file), LOCK_EX);
    }
    const std::string line = FormatStoredTimeNow() + " " + message + "\r\n";
    std::fseek(m_file, 0, SEEK_END);
    std::fwrite(line.data(), 1, line.size(), m_file);
    std::fflush(m_file);
    // Closing releases the exclusive lock. With closeAfter false, the handle and the lock stay
    // until a later closing write or the destructor.
    if (closeAfter)
    {
        std::fclose(m_file);
        m_file = nullptr;
    }
}
