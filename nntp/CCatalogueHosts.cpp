#include "nntp/CCatalogueHosts.h"

#include "db/CAfxDataAccessNNTP.h"

std::optional<CHostRecord> CCatalogueHosts::FindHost(const std::string& host)
{
    CAfxDataAccessNNTP catalogue;
    CServerRecord server;
    if (!catalogue.GetHost(host, server))
        return std::nullopt;
    CHostRecord record;
    catalogue.GetHostID(host, record.serverId);
    record.host = host;
    record.userId = server.userId;
    record.password = server.password;
    record.rasEntry = server.rasEntry;
    record.rasUserId = server.rasUserId;
    record.rasPassword = server.rasPassword;
    return record;
}
