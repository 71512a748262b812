/*
 * Downloads a server's newsgroup list with LIST and stages each parsed name in a temporary table,
 * committing every NamesPerBlock names. After a complete download it copies the staged names into
 * the news table inside one transaction that also saves and restores subscriptions. RunWorker
 * drives GetNewsGroupList, then GetList, then ReplaceList. Staging, StageName and EndStaging share
 * m_staging, m_block and m_inBlock. ReplaceList must use the same staging connection, because only
 * that connection sees the temporary table.
 */
#include "nntp/CGroupNNTP.h"

#include "core/CFunctionHandler.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CDbTransaction.h"
#include "nntp/CNNTPError.h"
#include "text/CAfxRegExpNNTP.h"

CGroupNNTP::CGroupNNTP(IHostSource& hosts, IAbortDialog& dialog, const CEngineContext& context)
    : CMyNNTP(hosts, context), m_dialog(dialog)
{
}

CGroupNNTP::~CGroupNNTP() = default;

CAfxDataAccessNNTP& CGroupNNTP::Staging()
{
    // Created on first use; the temporary table exists only on this connection.
    if (!m_staging)
    {
        m_staging = std::make_unique<CAfxDataAccessNNTP>();
        m_staging->Execute("create temp table if not exists ListedGroup (Name text)");
    }
    return *m_staging;
}

void CGroupNNTP::StageName(const std::string& name)
{
    CAfxDataAccessNNTP& staging = Staging();
    // A transaction opens with the first name of each block.
    if (!m_block)
        m_block = std::make_unique<CDbTransaction>(*staging.Connection());
    staging.Execute("insert into temp.ListedGroup (Name) values (?)", {name});
    // At the 1000th name the block is committed and the counter starts again.
    if (++m_inBlock == NamesPerBlock)
        EndStaging();
}

void CGroupNNTP::EndStaging()
{
    // Commits a partial block, for example the last 350 names.
    if (m_block)
        m_block->Commit();
    m_block.reset();
    m_inBlock = 0;
}

int CGroupNNTP::RunWorker(const std::string& host)
{
    int result = NntpCode::Success;
    // completed is false when the handler did not finish the body; the return below turns that
    // into Failed unless a failure code is already held.
    bool completed = CFunctionHandler("CGroupNNTP::RunWorker", m_context.Prompt())
                         .Run(
                             [&]
                             {
                                 m_host = host;
                                 // An empty host skips both the download and ReplaceList, but
                                 // still quits and presses OK.
                                 if (!host.empty())
                                 {
                                     result = GetNewsGroupList(host);
                                     if (result != NntpCode::Success)
                                         return;
                                 }
                                 Quit();
                                 m_dialog.SetStatus("Restoring subscribed news groups...");
                                 m_dialog.PostPosition(0);
                                 if (!host.empty())
                                     ReplaceList();
                                 m_dialog.PressOk();
                             });
    // A failure while storing the list is no success either.
    return completed || result != NntpCode::Success ? result : NntpCode::Failed;
}

int CGroupNNTP::GetNewsGroupList(const std::string& host)
{
    m_dialog.WaitUntilExists();
    m_host = host;
    m_dialog.SetStatus("Connecting to " + host + "...");
    // Only a connect failure presses OK here; a failed LIST returns without it.
    int result = NConnect(host);
    if (result != NntpCode::Success)
    {
        m_dialog.Warning("Failed to connect to " + host + " " + CNNTPError::GetErrorString(result));
        m_dialog.PressOk();
        return result;
    }
    m_dialog.SetStatus("Successfully connected to server");
    m_groupCounter = 0;
    m_dialog.SetStatus("Getting news group list... Please wait.");
    // Flag 0 clears the names staged by any earlier run.
    result = GetList(0);
    Quit();
    return result;
}

void CGroupNNTP::DrainForOneSecond()
{
    // Loops as long as data keeps arriving, so it can last longer than one wait.
    while (m_socket.WaitForData(1) == CSocketClient::DataWaiting)
        m_socket.Drain();
}

int CGroupNNTP::GetList(int flag)
{
    if (flag == 0)
    {
        // Any open block from an earlier run is dropped without a commit before the table is
        // emptied.
        m_block.reset();
        m_inBlock = 0;
        Staging().Execute("delete from temp.ListedGroup");
    }
    if (!m_bConnected || !m_socket.IsOpen())
        return OnError(NntpCode::NotConnected);
    DrainForOneSecond();
    // A stop during the drain sends nothing more: the server would answer a
    // connection that is about to close.
    if (IsAborted())
        return OnError(NntpCode::Aborted);
    // A non-zero result from Send counts as a lost connection.
    if (Send("LIST\r\n") != 0)
        return Fail(NntpCode::ConnectTerminated, NoReplyDetail(0));
    std::string line;
    int status = ReadStatusLine(line, 0);
    // A negative status means no reply; a stop request makes this an abort instead.
    if (status < 0)
        return IsAborted() ? OnError(NntpCode::Aborted) : Fail(NntpCode::ConnectTerminated, NoReplyDetail(0));
    // Only 215 starts a list; 480 is reported as a login request.
    if (status != 215)
        return Fail(NntpCode::InvalidResponse, status == 480 ? LoginWantedDetail(line) : "LIST: " + line);
    CAfxRegExpNNTP parser;
    for (;;)
    {
        // Each line is read until the terminator, the end of the connection or an abort.
        ELine kind = ReadWholeLine(line, 0);
        if (kind == ELine::None)
            return OnError(IsAborted() ? NntpCode::Aborted : NntpCode::ConnectTerminated);
        if (kind == ELine::TooLong)
        {
            Log("A news group list line longer than " + std::to_string(MaxLineLength) +
                " bytes was dropped.");
            continue;
        }
        // Any line whose first byte is a dot ends the list here.
        if (!line.empty() && line[0] == '.')
        {
            // The last partial block is committed before success is reported.
            EndStaging();
            return OnError(NntpCode::Success);
        }
        std::string name;
        std::int64_t highest = 0, lowest = 0;
        int posting = 0;
        // Lines that do not parse, or give an empty name, are skipped.
        if (!parser.ParseGroupListLine(line, name, highest, lowest, posting) || name.empty())
            continue;
        StageName(name);
        if (!OnNewsGroup(name) || IsAborted())
        {
            // Unread list data is drained after a stop before returning Aborted.
            m_socket.Drain();
            return OnError(NntpCode::Aborted);
        }
    }
}

bool CGroupNNTP::OnNewsGroup(const std::string& name)
{
    if (m_bStop.load())
        return false;
    ++m_groupCounter;
    // Status text shows at 100, 200 and so on.
    if (m_groupCounter % 100 == 0)
        m_dialog.SetStatus(std::to_string(m_groupCounter) + " news groups downloaded... Please wait.");
    return true;
}

void CGroupNNTP::ReplaceList()
{
    // Uses the staging connection, because only it sees temp.ListedGroup.
    CAfxDataAccessNNTP& catalogue = Staging();
    int serverId = 0;
    // An unknown host leaves the existing list as it is.
    if (!catalogue.GetHostID(m_host, serverId))
        return;
    std::vector<std::string> subscribed;
    std::vector<std::string> categories;
    // Saving, deleting, copying and restoring share this one transaction; without the Commit at
    // the end, none of it is kept.
    CDbTransaction transaction(*catalogue.Connection());
    catalogue.SaveSubscriptions(m_host, subscribed, categories);
    catalogue.DeleteNewsgroupsOfServer(serverId);
    // Copied block by block: memory stays that of one block.
    long long after = 0;
    for (;;)
    {
        std::vector<std::pair<long long, std::string>> block;
        long count = 0;
        // Pages through the staged names by rowid: the first pass takes rowids above 0, up to 1000
        // of them, and the next pass starts after the last rowid read.
        for (catalogue.Query(
                 "select rowid as Id, Name from temp.ListedGroup where rowid > ? order by rowid limit ?",
                 {static_cast<int64_t>(after), NamesPerBlock}, count);
             !catalogue.AtEnd(); catalogue.Recordset().MoveNext())
            block.emplace_back(catalogue.Recordset().GetInt("Id"), catalogue.Recordset().GetString("Name"));
        // The recordset is closed before the inserts run on the same connection.
        catalogue.CloseRecordset();
        if (block.empty())
            break;
        for (const auto& [id, name] : block)
            catalogue.AddNewsgroup(serverId, name);
        // The last rowid of the block becomes the lower bound of the next query.
        after = block.back().first;
    }
    catalogue.RestoreSubscriptions(m_host, subscribed, categories);
    transaction.Commit();
}
