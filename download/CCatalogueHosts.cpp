/*
 * Looks up a host in the catalogue under the data root and copies its login and dial-up fields
 * into a host record, or gives nothing when the catalogue has no such host.
 */
#include "download/CCatalogueHosts.h"

#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"

std::optional<CHostRecord> CCatalogueHosts::FindHost(const std::string& host)
{
    CAfxDataAccessNNTP catalogue;
    catalogue.SetDataRoot(m_dataRoot.empty() ? GetDataRoot() : m_dataRoot);
    CServerRecord server;
    if (!catalogue.GetHost(host, server))
        return std::nullopt;
    CHostRecord record;
    record.host = host;
    record.userId = server.userId;
    record.password = server.password;
    // An empty dial-up entry leaves the record's default entry in place.
    if (!server.rasEntry.empty())
        record.rasEntry = server.rasEntry;
    record.rasUserId = server.rasUserId;
    record.rasPassword = server.rasPassword;
    return record;
}
