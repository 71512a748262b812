#pragma once
#include "db/CFilterCondition.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// The header list's search thread. It walks the "all" query of the newsgroup's
// article database on a connection of its own, flags the matching articles
// through another, and reports only through the message seam: status, progress
// and warnings to the search dialog, the wait cursor and the status text to the
// main window, its end to the header list. It never waits for the window.
//
// A stop is a request: the thread ends at its next row and flags nothing after
// it has seen the request. Every message carries the search's ticket, and a
// stopped search's ticket is no longer current, so what it still sends is dropped.
class CHeaderSearch
{
public:
    struct CTarget
    {
        std::string databasePath;  // the newsgroup's article database of the mode shown
        std::string articleFolder; // data root/host/newsgroup
    };

    CHeaderSearch() = default;
    // Stops a running search and waits for its thread (it ends at its next row).
    ~CHeaderSearch();
    CHeaderSearch(const CHeaderSearch&) = delete;
    CHeaderSearch& operator=(const CHeaderSearch&) = delete;

    // Starts a search and returns its ticket. A search still ending is waited for
    // on the new thread, so two searches never flag at the same time.
    int64_t Start(const CFilterCondition& condition, const CTarget& target);
    // Asks the running search to stop; its ticket stops being current.
    void Stop();
    // A search started and neither ended nor stopped.
    bool IsRunning() const { return m_running; }
    bool IsCurrent(int64_t ticket) const { return m_running && ticket == m_ticket; }
    // The search of that ticket has reported its end.
    void Ended(int64_t ticket);

    // The thread's body: Start runs it on a new thread.
    static void ThreadProc(const CFilterCondition& condition, const CTarget& target, int64_t ticket,
                           const std::atomic<bool>& stop);

private:
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_stop;
    int64_t m_ticket = 0;
    bool m_running = false;
};
