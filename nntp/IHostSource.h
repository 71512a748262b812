#pragma once
#include "nntp/CHostRecord.h"

#include <optional>
#include <string>

// Looks up a server's record; the catalogue implements it, tests use a table.
class IHostSource
{
public:
    virtual ~IHostSource() = default;
    virtual std::optional<CHostRecord> FindHost(const std::string& host) = 0;
};
