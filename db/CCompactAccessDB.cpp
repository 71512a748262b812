#include "db/CCompactAccessDB.h"

#include "db/CADODatabase.h"
#include "db/SqliteError.h"

#include <cstdio>
#include <fstream>
#include <sqlite3.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
// Opens an existing file; the caller closes the handle.
sqlite3* OpenExisting(const std::string& path, int& rc)
{
    ConfigureSqliteOnce();
    sqlite3* db = nullptr;
    rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
    {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, CADODatabase::BusyTimeoutMs);
    }
    return db;
}

// The kernel's table of file locks, one per line:
//   "1: POSIX  ADVISORY  READ 4711 08:01:1234 1073741826 1073742335"
// (a waiting request has "->" after the number). It is read instead of asking
// with fcntl, because closing a descriptor opened for the question would drop
// every lock this process holds on the file.
bool IsLockedByOtherProcess(const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return false;
    char identity[64];
    std::snprintf(identity, sizeof identity, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    const std::string own = std::to_string(::getpid());
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line))
    {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, file;
        fields >> number >> kind;
        if (kind == "->")
            continue;
        fields >> mode >> access >> pid >> file;
        if (file == identity && pid != own)
            return true;
    }
    return false;
}
} // namespace

bool CCompactAccessDB::IsOpenElsewhere(const std::string& path)
{
    // SQLite holds a lock on the file, and in write-ahead mode on its index, for as
    // long as a connection has it open.
    return IsLockedByOtherProcess(path) || IsLockedByOtherProcess(path + "-shm");
}

void CCompactAccessDB::Compact(const std::string& source, const std::string& destination)
{
    int rc = SQLITE_OK;
    sqlite3* db = OpenExisting(source, rc);
    sqlite3_stmt* vacuum = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &vacuum, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(vacuum, 1, destination.c_str(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK)
    {
        rc = sqlite3_step(vacuum);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    const CComError error = MakeSqliteError(db, rc);
    sqlite3_finalize(vacuum);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK)
        throw error;
}

void CCompactAccessDB::Checkpoint(const std::string& path)
{
    int rc = SQLITE_OK;
    sqlite3* db = OpenExisting(path, rc);
    if (rc == SQLITE_OK)
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    // The last connection to close removes the log.
    sqlite3_close_v2(db);
}
