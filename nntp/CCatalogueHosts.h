#pragma once
#include "nntp/IHostSource.h"

#include <string>

// Server records read from the catalogue (news.mdb under the data root), afresh
// on every lookup, as the session expects.
class CCatalogueHosts : public IHostSource
{
public:
    // An empty data root means the current directory, asked at each look-up.
    explicit CCatalogueHosts(std::string dataRoot = "") : m_dataRoot(std::move(dataRoot)) {}
    std::optional<CHostRecord> FindHost(const std::string& host) override;

private:
    std::string m_dataRoot;
};
