/*
 * Builds a host record from the catalogue's server entry for each lookup. A fresh data-access
 * object is opened per call. Fields that are empty or out of range keep the record's defaults.
 */
#include "nntp/CCatalogueHosts.h"

#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"

std::optional<CHostRecord> CCatalogueHosts::FindHost(const std::string& host)
{
    CAfxDataAccessNNTP catalogue;
    // An empty root is resolved through GetDataRoot on every call, not once.
    catalogue.SetDataRoot(m_dataRoot.empty() ? GetDataRoot() : m_dataRoot);
    CServerRecord server;
    if (!catalogue.GetHost(host, server))
        return std::nullopt;
    CHostRecord record;
    catalogue.GetHostID(host, record.serverId);
    record.host = host;
    record.userId = server.userId;
    record.password = server.password;
    // An empty entry keeps the record's default dial-up entry.
    if (!server.rasEntry.empty())
        record.rasEntry = server.rasEntry;
    record.rasUserId = server.rasUserId;
    record.rasPassword = server.rasPassword;
    // A port outside 1..65535, such as 0 or 70000, keeps the default port.
    if (server.port > 0 && server.port <= 65535)
        record.port = server.port;
    // An unknown mode text must not quietly mean a clear connection.
    if (!ParseTlsMode(server.tlsMode, record.tls.mode))
        record.tls.mode = ETlsMode::Implicit;
    // Copied as stored, even when the mode fell back to Implicit.
    record.tls.trustedCertificate = server.trustedCertificate;
    return record;
}
