/*
 * Decides, login by login, whether a server's passwords go to the secret store or stay in the Host
 * table. When one stays, it makes the data root private and arms a one-time notice. The Secrets
 * table pairs each kind with the record's user and password members, so the NNTP and dial-up
 * logins go through the same loops.
 */
#include "db/CServerSecrets.h"

#include "db/CSecretStore.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
struct SSecret
{
    const char* kind;
    std::string CServerRecord::*user;
    std::string CServerRecord::*password;
};
const SSecret Secrets[] = {
    {"nntp", &CServerRecord::userId, &CServerRecord::password},
    {"dial-up", &CServerRecord::rasUserId, &CServerRecord::rasPassword},
};

void RemoveOthersAccess(const fs::path& path)
{
    std::error_code ignored;
    fs::permissions(path, fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove, ignored);
}

// 0 nothing to tell, 1 a password went into the catalogue, 2 told.
std::atomic<int> g_notice{0};
} // namespace

CServerRecord CServerSecrets::ForCatalogue(const CServerRecord& server, const std::string& dataRoot)
{
    CServerRecord kept = server;
    bool inClear = false;
    const bool store = CSecretStore::Available();
    for (const SSecret& secret : Secrets)
    {
        const std::string& user = server.*secret.user;
        std::string& password = kept.*secret.password;
        std::string error;
        // An empty password also removes any stored one, so clearing it in the record clears it in
        // the store.
        if (password.empty())
        {
            if (store)
                CSecretStore::Remove(secret.kind, server.host, user);
        }
        else if (store && CSecretStore::Store(secret.kind, server.host, user, password, error))
            password.clear();
        else
            inClear = true;
    }
    // The notice moves only from 0 to 1; once told (2), it is not armed again.
    if (inClear)
    {
        MakePrivate(dataRoot);
        int none = 0;
        g_notice.compare_exchange_strong(none, 1);
    }
    return kept;
}

bool CServerSecrets::FromCatalogue(CServerRecord& server, const std::string& dataRoot)
{
    bool inClear = false;
    const bool store = CSecretStore::Available();
    for (const SSecret& secret : Secrets)
    {
        std::string& password = server.*secret.password;
        if (!password.empty())
            inClear = true;
        else if (store)
            CSecretStore::Lookup(secret.kind, server.host, server.*secret.user, password);
    }
    if (inClear && !store)
        MakePrivate(dataRoot);
    return inClear && store;
}

std::string CServerSecrets::TakeNotice()
{
    int pending = 1;
    // Moves 1 to 2 atomically, so only one caller gets the notice; 0 and 2 give an empty string.
    return g_notice.compare_exchange_strong(pending, 2) ? NoStoreNotice : std::string();
}

void CServerSecrets::Forget(const CServerRecord& server)
{
    if (!CSecretStore::Available())
        return;
    for (const SSecret& secret : Secrets)
        CSecretStore::Remove(secret.kind, server.host, server.*secret.user);
}

void CServerSecrets::MakePrivate(const std::string& dataRoot)
{
    ::umask(077);
    // The walk once per data root and process; new files follow the mask.
    static std::mutex lock;
    // The mask is set on every call; only the walk is kept to once per data root.
    static std::set<std::string> done;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!done.insert(dataRoot).second)
            return;
    }
    RemoveOthersAccess(dataRoot);
    std::error_code error;
    for (fs::recursive_directory_iterator it(dataRoot, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error))
    {
        std::error_code kind;
        // Links are neither followed nor changed, so nothing outside the data root loses its
        // access; an iteration error ends the walk quietly.
        if (!it->is_symlink(kind))
            RemoveOthersAccess(it->path());
    }
}
