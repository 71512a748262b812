#pragma once
#include "nntp/IHostSource.h"

// Server records read from the catalogue (news.mdb under the data root), afresh
// on every lookup, as the session expects.
class CCatalogueHosts : public IHostSource
{
public:
    std::optional<CHostRecord> FindHost(const std::string& host) override;
};
