/*
 * Points descriptor 1 at descriptor 2 on construction and restores the saved copy on destruction,
 * flushing stdio around each switch.
 */
#include "app/cli/CStdoutToStderr.h"

#include <cstdio>
#include <unistd.h>

CStdoutToStderr::CStdoutToStderr()
{
    std::fflush(stdout);
    m_saved = ::dup(STDOUT_FILENO);
    if (m_saved >= 0)
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

CStdoutToStderr::~CStdoutToStderr()
{
    std::fflush(stdout);
    if (m_saved < 0)
        return;
    ::dup2(m_saved, STDOUT_FILENO);
    ::close(m_saved);
}
