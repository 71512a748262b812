#pragma once
#include "nntp/IHostSource.h"

// Every host is a plain server on one port: a test or benchmark news server.
class CFixedPortHosts : public IHostSource
{
public:
    explicit CFixedPortHosts(int port) : m_port(port) {}
    std::optional<CHostRecord> FindHost(const std::string& host) override
    {
        CHostRecord record;
        record.host = host;
        record.port = m_port;
        return record;
    }

private:
    int m_port;
};
