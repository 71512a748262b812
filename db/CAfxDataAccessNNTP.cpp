/*
 * Keeps the catalogue's Host table and finds each newsgroup's article database file. The
 * constructors take the data root, and BuildConnectionText picks the catalogue when no host is
 * set; otherwise it picks the mode's file in the newsgroup folder, copied from the template when
 * missing. Every row written goes through ServerValues, so the secret store decides what lands in
 * the credential columns. GetHost also moves a clear-text password into that store. DeleteServer
 * reads the row first so the store can forget the server's secrets after the rows are gone.
 */
#include "db/CAfxDataAccessNNTP.h"

#include "core/CAfxFileUtil.h"
#include "core/CCustomException.h"
#include "core/FileOps.h"
#include "db/CDbTransaction.h"
#include "db/CNewsSchema.h"
#include "db/CServerSecrets.h"
#include "db/TextRules.h"

// Servers: every statement on the Host table lives in this file, so a new column
// touches one place.

namespace
{
// HostIdStatement serves GetHostID and DeleteServer; HostRowStatement serves AddHost, DeleteServer
// and GetHost.
const char* const HostIdStatement = "select ID from host where host.host = ?";
const char* const HostRowStatement = "select * from host where [host] = ?";

// The values as the Host table keeps them: passwords only where no secret store is.
CSqlParams ServerValues(const CServerRecord& given, const std::string& dataRoot)
{
    const CServerRecord server = CServerSecrets::ForCatalogue(given, dataRoot);
    // The order runs UserID to TrustedCertificate. AddHost puts the host in front and UpdateHost
    // puts it behind for its where clause, so a new column goes here and into both statements.
    return {CutText(server.userId, -1),
            CutText(server.password, -1),
            CutText(server.rasEntry, -1),
            CutText(server.rasUserId, -1),
            CutText(server.rasPassword, -1),
            server.port,
            server.tlsMode,
            server.trustedCertificate};
}

// Host is not read; every caller sets it from its own argument.
void ReadServer(const CADORecordset& recordset, CServerRecord& server)
{
    server.userId = recordset.GetString("UserID");
    server.password = recordset.GetString("Password");
    server.rasEntry = recordset.GetString("RasEntry");
    server.rasUserId = recordset.GetString("RasUserID");
    server.rasPassword = recordset.GetString("RasPassword");
    server.port = recordset.GetInt("Port");
    server.tlsMode = recordset.GetString("TlsMode");
    server.trustedCertificate = recordset.GetString("TrustedCertificate");
}
} // namespace

// The host stays empty, so BuildConnectionText opens the catalogue rather than an article
// database.
CAfxDataAccessNNTP::CAfxDataAccessNNTP() : m_dataRoot(GetDataRoot()) {}

CAfxDataAccessNNTP::CAfxDataAccessNNTP(std::string host, std::string newsgroup, int mode)
    : m_host(std::move(host)), m_newsgroup(std::move(newsgroup)), m_mode(mode), m_dataRoot(GetDataRoot())
{
}

void CAfxDataAccessNNTP::SetArticleListener(std::shared_ptr<IArticleListener> listener)
{
    // An empty listener registers nothing.
    if (listener)
        Connection()->WatchArticles(std::move(listener), m_host, m_newsgroup);
}

std::string CAfxDataAccessNNTP::NewsgroupFolder() const
{
    // Both names are checked before any path is joined, and the first one that fails raises.
    for (const std::string* name : {&m_host, &m_newsgroup})
        if (!IsSafeComponent(*name))
            RaiseError("The name \"" + *name +
                       "\" cannot be used as a folder name; the article database of " + m_host + "/" +
                       m_newsgroup + " cannot be opened.");
    return JoinPath({m_dataRoot, m_host, m_newsgroup});
}

std::string CAfxDataAccessNNTP::ArticleDatabasePath()
{
    // The path is rebuilt on each call, so asking for it may create the folder and copy the
    // template; with no host it gives the catalogue path.
    BuildConnectionText();
    return m_connectionText;
}

void CAfxDataAccessNNTP::BuildConnectionText()
{
    if (m_host.empty())
    {
        m_connectionText = CNewsSchema::CataloguePath(m_dataRoot);
        return;
    }
    const std::string folder = NewsgroupFolder();
    // Mode 1 picks the online file and any other value the offline one: host h, newsgroup g, mode
    // 1 gives <root>/h/g/news.online.mdb.
    const std::string file = JoinPath(folder, m_mode == 1 ? "news.online.mdb" : "news.offline.mdb");
    if (!FileExists(file))
    {
        // The folder is made before the copy, because the copy needs its target folder to exist.
        CAfxFileUtil().CreateFolderPath(folder);
        // A failed copy shows as the open's own error on the missing file.
        CNewsSchema::CopyTemplate(CNewsSchema::TemplatePath(m_dataRoot), file);
    }
    m_connectionText = file;
}

bool CAfxDataAccessNNTP::GetHostID(const std::string& host, int& id)
{
    long count = 0;
    if (!Query(HostIdStatement, {CutText(host, -1)}, count))
        return false;
    // If several rows carry the same host, the ID is taken from the first.
    id = Recordset().GetInt("ID");
    CloseRecordset();
    return true;
}

bool CAfxDataAccessNNTP::AddHost(const CServerRecord& server)
{
    // A host that is already present shows a message and writes no row.
    if (Exists(HostRowStatement, {CutText(server.host, -1)}))
    {
        ShowMessage(server.host + " already exists.");
        return false;
    }
    CSqlParams values = ServerValues(server, m_dataRoot);
    // The host goes first, matching the leading [Host] column of the insert.
    values.insert(values.begin(), CutText(server.host, -1));
    Execute("insert into Host ([Host], [UserID], [Password], [RasEntry], [RasUserID], [RasPassword], [Port], "
            "[TlsMode], [TrustedCertificate]) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            values);
    return true;
}

void CAfxDataAccessNNTP::UpdateHost(const CServerRecord& server)
{
    // The old row's bytes (a password once kept in the clear) are overwritten, not
    // left in the file's free space.
    Execute("PRAGMA secure_delete = ON");
    // The host goes last, for the where clause.
    CSqlParams values = ServerValues(server, m_dataRoot);
    values.push_back(CutText(server.host, -1));
    Execute(
        "update Host set [UserID] = ?, [Password] = ?, [RasEntry] = ?, [RasUserID] = ?, [RasPassword] = ?, "
        "[Port] = ?, [TlsMode] = ?, [TrustedCertificate] = ? where [Host] = ?",
        values);
}

void CAfxDataAccessNNTP::DeleteHostRow(const std::string& host)
{
    // Only the host row goes; its news and Category rows stay, unlike with DeleteServer.
    Execute("delete from host where [host] = ?", {CutText(host, -1)});
}

void CAfxDataAccessNNTP::DeleteServer(const std::string& host)
{
    CServerRecord gone;
    // An unknown host leaves gone empty apart from the host set below.
    OpenQuery(HostRowStatement, {CutText(host, -1)});
    if (!AtEnd())
        ReadServer(Recordset(), gone);
    CloseRecordset();
    gone.host = host;
    Execute("PRAGMA secure_delete = ON");
    Query(HostIdStatement, {CutText(host, -1)});
    const int id = Recordset().GetInt("ID"); // an unknown host fails here with the engine's error
    CloseRecordset();
    // The news and Category rows go before their host row, and all three deletes commit together;
    // Forget runs only after Commit returns.
    CDbTransaction transaction(*Connection());
    Execute("delete from news where ServerID = ?", {id});
    Execute("delete from Category where ServerID = ?", {id});
    Execute("delete from host where ID = ?", {id});
    transaction.Commit();
    CServerSecrets::Forget(gone);
}

bool CAfxDataAccessNNTP::GetHost(const std::string& host, CServerRecord& server)
{
    bool found = false;
    OpenQuery(HostRowStatement, {CutText(host, -1)});
    // Each matching row is read in turn, so with duplicates the last one wins.
    for (; !AtEnd(); Recordset().MoveNext())
    {
        ReadServer(Recordset(), server);
        found = true;
    }
    CloseRecordset();
    if (!found)
        return false;
    server.host = host;
    // A password kept in the clear moves into the secret store on first use.
    if (CServerSecrets::FromCatalogue(server, m_dataRoot))
        UpdateHost(server);
    return true;
}

void CAfxDataAccessNNTP::GetDialUpEntry(const std::string& host, std::string& rasEntry,
                                        std::string& rasUserId, std::string& rasPassword)
{
    CServerRecord server;
    // When the host is missing, the outputs keep whatever the caller passed.
    if (!GetHost(host, server))
    {
        ShowMessage("RAS entry not found");
        return;
    }
    rasEntry = server.rasEntry;
    rasUserId = server.rasUserId;
    rasPassword = server.rasPassword;
}

void CAfxDataAccessNNTP::GetNNTPUserID(const std::string& host, std::string& userId, std::string& password)
{
    // They are cleared first, so a missing host leaves empty strings, unlike GetDialUpEntry.
    userId.clear();
    password.clear();
    CServerRecord server;
    if (!GetHost(host, server))
    {
        ShowMessage("GetNNTPUserID failed");
        return;
    }
    userId = server.userId;
    password = server.password;
}

std::vector<std::string> CAfxDataAccessNNTP::ListServers()
{
    std::vector<std::string> hosts;
    // The row named 'default' is left out and the names are sorted; ListAllHosts includes it and
    // is unsorted.
    Query("select h.host AS Host from Host H where H.Host <> 'default' order by H.Host");
    for (CADORecordset& rows = Recordset(); !rows.IsEOF(); rows.MoveNext())
        hosts.push_back(rows.GetString("Host"));
    CloseRecordset();
    return hosts;
}

std::vector<std::string> CAfxDataAccessNNTP::ListAllHosts()
{
    std::vector<std::string> hosts;
    Query("select [host] from Host");
    for (CADORecordset& rows = Recordset(); !rows.IsEOF(); rows.MoveNext())
        hosts.push_back(rows.GetString("host"));
    CloseRecordset();
    return hosts;
}
