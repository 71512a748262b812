#pragma once
#include <atomic>
#include <memory>

// The main window's abort flag (m_bIsReceiveAborted) and synchronization-mode
// flag, published through two process-wide pointers so that worker code reads the
// live values. Only the user-interface thread writes them.
struct CControlFlags
{
    std::atomic<int> m_bIsReceiveAborted{0};
    std::atomic<int> m_bSyncMode{0};

    // Publishes this block's flags through the two pointers (the main window's
    // construction); the destructor withdraws them.
    void Publish();
    ~CControlFlags();
};

extern std::atomic<std::atomic<int>*> g_pIsReceiveAborted;
extern std::atomic<std::atomic<int>*> g_pSyncMode;

// The live values; 0 when no main window has published its flags. The abort
// flag also reads 1 on a worker thread whose own stop flag is set.
int ReadAbortFlag();
int ReadSyncModeFlag();

// A worker's own stop flag, bound to the calling thread. A stop that gave up
// waiting sets it and it stays set, so a worker that outlived the stop ends at its
// next check point even though the shared abort flag is clear again.
void BindWorkerStopFlag(std::shared_ptr<std::atomic<int>> flag);
