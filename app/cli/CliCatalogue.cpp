/*
 * Shared catalogue steps: creates a missing data root, and raises an error for a host that has no
 * catalogue id.
 */
#include "app/cli/CliCatalogue.h"

#include "core/CCustomException.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"

void PrepareDataRoot()
{
    CNewsSchema::EnsureDataRoot(GetDataRoot());
}

int RequireServerId(CAfxDataAccessNNTP& catalogue, const std::string& host)
{
    int id = 0;
    if (!catalogue.GetHostID(host, id))
        RaiseUnknownServer(host);
    return id;
}

void RaiseUnknownServer(const std::string& host)
{
    RaiseError("Unknown server " + host);
}
