#pragma once
#include "nntp/IHostSource.h"

#include <string>

// Server records for a session, read from the catalogue under a data root.
class CCatalogueHosts : public IHostSource
{
public:
    // An empty data root means the current directory, asked at each look-up.
    explicit CCatalogueHosts(std::string dataRoot = "") : m_dataRoot(std::move(dataRoot)) {}
    std::optional<CHostRecord> FindHost(const std::string& host) override;

private:
    std::string m_dataRoot;
};
