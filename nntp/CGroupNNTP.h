#pragma once
#include "nntp/CMyNNTP.h"
#include "nntp/IAbortDialog.h"

#include <atomic>
#include <string>
#include <vector>

// The newsgroup list download: LIST into the catalogue's news table, replacing
// the server's previous list and keeping its subscriptions. The old list is
// replaced in one transaction after a complete download, so a failed or
// cancelled download leaves it exactly as it was.
class CGroupNNTP : public CMyNNTP
{
public:
    CGroupNNTP(IHostSource& hosts, IAbortDialog& dialog);

    // The worker body: download, then replace the list and restore the
    // subscriptions. Returns the download's code.
    int RunWorker(const std::string& host);
    // Connect, list, quit.
    int GetNewsGroupList(const std::string& host);
    // The list command; flag 0 empties the collected list first.
    int GetList(int flag);
    // Per-group callback; false stops the list with 98.
    bool OnNewsGroup(const std::string& name);

    bool IsAborted() override { return m_bStop.load() != 0; }
    std::atomic<int>& StopFlag() { return m_bStop; }
    int GroupCounter() const { return m_groupCounter; }
    const std::vector<std::string>& Groups() const { return m_groups; }

private:
    void WaitForDialog();
    void ReplaceList();
    void DrainForOneSecond();

    IAbortDialog& m_dialog;
    std::atomic<int> m_bStop{0};
    std::string m_host;
    int m_groupCounter = 0;
    std::vector<std::string> m_groups;
};
