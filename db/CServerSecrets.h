#pragma once
#include "db/CServerRecord.h"

#include <string>

// Where a server's passwords live: in the desktop's secret store when there is one,
// the Host table then holding none; otherwise in the Host table, with every file of
// the data root readable by its user alone.
class CServerSecrets
{
public:
    static constexpr const char* NoStoreNotice =
        "No secret store (Secret Service) is available: passwords are kept in the catalogue, "
        "and the data folder is made readable by you alone.";

    // The record as the Host table is to keep it.
    static CServerRecord ForCatalogue(const CServerRecord& server, const std::string& dataRoot);
    // A row as read, with the passwords the store keeps filled in. True when the row
    // holds a password in the clear that the store can take now: the caller writes
    // the record again (through ForCatalogue).
    static bool FromCatalogue(CServerRecord& server, const std::string& dataRoot);
    // The notice above the first time a password went into the catalogue in this
    // process, for the front end to show once; empty otherwise.
    static std::string TakeNotice();
    // The store's passwords of a server that is going away.
    static void Forget(const CServerRecord& server);
    // Files 0600 and folders 0700 (group and other bits removed) under the data
    // root, and this process's new files made so from now on.
    static void MakePrivate(const std::string& dataRoot);
};
