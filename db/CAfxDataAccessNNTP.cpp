#include "db/CAfxDataAccessNNTP.h"

#include "core/CAfxFileUtil.h"
#include "core/CCustomException.h"
#include "core/FileOps.h"
#include "db/CDbTransaction.h"
#include "db/CNewsSchema.h"
#include "db/TextRules.h"

// Servers: every statement on the Host table lives in this file, so a new column
// touches one place.

namespace
{
const char* const HostIdStatement = "select ID from host where host.host = ?";
const char* const HostRowStatement = "select * from host where [host] = ?";

CSqlParams ServerValues(const CServerRecord& server)
{
    return {CutText(server.userId, -1),
            CutText(server.password, -1),
            CutText(server.rasEntry, -1),
            CutText(server.rasUserId, -1),
            CutText(server.rasPassword, -1),
            server.port,
            server.tlsMode,
            server.trustedCertificate};
}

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

CAfxDataAccessNNTP::CAfxDataAccessNNTP() : m_dataRoot(GetDataRoot()) {}

CAfxDataAccessNNTP::CAfxDataAccessNNTP(std::string host, std::string newsgroup, int mode)
    : m_host(std::move(host)), m_newsgroup(std::move(newsgroup)), m_mode(mode), m_dataRoot(GetDataRoot())
{
}

void CAfxDataAccessNNTP::SetArticleListener(std::shared_ptr<IArticleListener> listener)
{
    if (listener)
        Connection()->WatchArticles(std::move(listener), m_host, m_newsgroup);
}

std::string CAfxDataAccessNNTP::NewsgroupFolder() const
{
    for (const std::string* name : {&m_host, &m_newsgroup})
        if (!IsSafeComponent(*name))
            RaiseError("The name \"" + *name +
                       "\" cannot be used as a folder name; the article database of " + m_host + "/" +
                       m_newsgroup + " cannot be opened.");
    return JoinPath({m_dataRoot, m_host, m_newsgroup});
}

std::string CAfxDataAccessNNTP::ArticleDatabasePath()
{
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
    const std::string file = JoinPath(folder, m_mode == 1 ? "news.online.mdb" : "news.offline.mdb");
    if (!FileExists(file))
    {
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
    id = Recordset().GetInt("ID");
    CloseRecordset();
    return true;
}

bool CAfxDataAccessNNTP::AddHost(const CServerRecord& server)
{
    if (Exists(HostRowStatement, {CutText(server.host, -1)}))
    {
        ShowMessage(server.host + " already exists.");
        return false;
    }
    CSqlParams values = ServerValues(server);
    values.insert(values.begin(), CutText(server.host, -1));
    Execute("insert into Host ([Host], [UserID], [Password], [RasEntry], [RasUserID], [RasPassword], [Port], "
            "[TlsMode], [TrustedCertificate]) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            values);
    return true;
}

void CAfxDataAccessNNTP::UpdateHost(const CServerRecord& server)
{
    CSqlParams values = ServerValues(server);
    values.push_back(CutText(server.host, -1));
    Execute(
        "update Host set [UserID] = ?, [Password] = ?, [RasEntry] = ?, [RasUserID] = ?, [RasPassword] = ?, "
        "[Port] = ?, [TlsMode] = ?, [TrustedCertificate] = ? where [Host] = ?",
        values);
}

void CAfxDataAccessNNTP::DeleteHostRow(const std::string& host)
{
    Execute("delete from host where [host] = ?", {CutText(host, -1)});
}

void CAfxDataAccessNNTP::DeleteServer(const std::string& host)
{
    Query(HostIdStatement, {CutText(host, -1)});
    const int id = Recordset().GetInt("ID"); // an unknown host fails here with the engine's error
    CloseRecordset();
    CDbTransaction transaction(*Connection());
    Execute("delete from news where ServerID = ?", {id});
    Execute("delete from Category where ServerID = ?", {id});
    Execute("delete from host where ID = ?", {id});
    transaction.Commit();
}

bool CAfxDataAccessNNTP::GetHost(const std::string& host, CServerRecord& server)
{
    bool found = false;
    OpenQuery(HostRowStatement, {CutText(host, -1)});
    for (; !AtEnd(); Recordset().MoveNext())
    {
        ReadServer(Recordset(), server);
        found = true;
    }
    CloseRecordset();
    if (found)
        server.host = host;
    return found;
}

void CAfxDataAccessNNTP::GetDialUpEntry(const std::string& host, std::string& rasEntry,
                                        std::string& rasUserId, std::string& rasPassword)
{
    OpenQuery("select * from Host where [host] = ?", {CutText(host, -1)});
    if (AtEnd())
    {
        ShowMessage("RAS entry not found");
        return;
    }
    CADORecordset& rows = Recordset();
    rasEntry = rows.GetString("RasEntry");
    rasUserId = rows.GetString("RasUserID");
    rasPassword = rows.GetString("RasPassword");
    rows.Close();
}

void CAfxDataAccessNNTP::GetNNTPUserID(const std::string& host, std::string& userId, std::string& password)
{
    userId.clear();
    password.clear();
    OpenQuery("select * from Host where host = ?", {CutText(host, -1)});
    if (AtEnd())
    {
        ShowMessage("GetNNTPUserID failed");
        return;
    }
    CADORecordset& rows = Recordset();
    userId = rows.GetString("UserID");
    password = rows.GetString("Password");
    rows.Close();
}

std::vector<std::string> CAfxDataAccessNNTP::ListServers()
{
    std::vector<std::string> hosts;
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
