#pragma once
#include "nntp/CMyNNTP.h"
#include "nntp/IAbortDialog.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CAfxDataAccessNNTP;
class CDbTransaction;

// The newsgroup list download: LIST into the catalogue's news table, replacing
// the server's previous list and keeping its subscriptions. Names are staged in
// a temporary table of the catalogue's connection in blocks as they arrive (a
// list of a million names is never held in memory), and the old list is replaced
// from it in one transaction after a complete download, so a failed or cancelled
// download leaves it exactly as it was.
class CGroupNNTP : public CMyNNTP
{
public:
    // Names staged per committed block.
    static constexpr int NamesPerBlock = 1000;

    CGroupNNTP(IHostSource& hosts, IAbortDialog& dialog, const CEngineContext& context);
    ~CGroupNNTP() override;

    // The worker body: download, then replace the list and restore the
    // subscriptions. Returns the download's code.
    int RunWorker(const std::string& host);
    // Connect, list, quit.
    int GetNewsGroupList(const std::string& host);
    // The list command; flag 0 empties the staged list first.
    int GetList(int flag);
    // Per-group callback; false stops the list with 98.
    bool OnNewsGroup(const std::string& name);

    bool IsAborted() override { return m_bStop.load() != 0; }
    std::atomic<int>& StopFlag() { return m_bStop; }
    int GroupCounter() const { return m_groupCounter; }

private:
    void ReplaceList();
    void DrainForOneSecond();
    CAfxDataAccessNNTP& Staging();
    void StageName(const std::string& name);
    void EndStaging();

    IAbortDialog& m_dialog;
    std::atomic<int> m_bStop{0};
    std::string m_host;
    int m_groupCounter = 0;
    // The catalogue connection that holds the temporary table of listed names.
    std::unique_ptr<CAfxDataAccessNNTP> m_staging;
    std::unique_ptr<CDbTransaction> m_block;
    int m_inBlock = 0;
};
