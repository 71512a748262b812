/*
 * Publishes one flag block through process-wide atomic pointers and reads the live values,
 * checking a per-thread stop flag before the shared abort flag.
 */
#include "core/CControlFlags.h"

std::atomic<std::atomic<int>*> g_pIsReceiveAborted{nullptr};
std::atomic<std::atomic<int>*> g_pSyncMode{nullptr};

void CControlFlags::Publish()
{
    g_pIsReceiveAborted.store(&m_bIsReceiveAborted);
    g_pSyncMode.store(&m_bSyncMode);
}

CControlFlags::~CControlFlags()
{
    std::atomic<int>* mine = &m_bIsReceiveAborted;
    // Clears a pointer only while it still points at this block, so a block published later stays
    // published.
    g_pIsReceiveAborted.compare_exchange_strong(mine, nullptr);
    std::atomic<int>* mode = &m_bSyncMode;
    g_pSyncMode.compare_exchange_strong(mode, nullptr);
}

namespace
{
thread_local std::shared_ptr<std::atomic<int>> t_workerStop;
}

void BindWorkerStopFlag(std::shared_ptr<std::atomic<int>> flag)
{
    t_workerStop = std::move(flag);
}

int ReadAbortFlag()
{
    // A set thread stop flag returns 1 even when the shared abort flag reads 0.
    if (t_workerStop && t_workerStop->load() != 0)
        return 1;
    std::atomic<int>* flag = g_pIsReceiveAborted.load();
    return flag ? flag->load() : 0;
}

int ReadSyncModeFlag()
{
    std::atomic<int>* flag = g_pSyncMode.load();
    return flag ? flag->load() : 0;
}
