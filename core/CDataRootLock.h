#pragma once
#include "core/CFileDescriptor.h"

#include <memory>
#include <string>
#include <utility>

// A lock that one long operation (an autoscan, a compaction) holds on a data root
// while it runs, so that a desktop program and a command-line run from cron never
// write the same databases at once. It is an advisory lock on a file in the data
// root: the system releases it when the holder ends, however it ends. Readers do
// not take it.
class CDataRootLock
{
public:
    // The lock file's name (autoscan.lock) and what the long operations call themselves.
    static const char* const Name;
    static const char* const Autoscan;
    static const char* const Compaction;

    // Who holds the lock, as its file says: the process id and the operation.
    struct CHolder
    {
        std::string pid;
        std::string operation;
    };

    ~CDataRootLock() = default;
    CDataRootLock(const CDataRootLock&) = delete;
    CDataRootLock& operator=(const CDataRootLock&) = delete;

    // Takes the lock named name ("autoscan") for operation without waiting. Returns
    // nothing when another holder has it; holder then tells who, when known.
    static std::unique_ptr<CDataRootLock> TryTake(const std::string& dataRoot, const std::string& name,
                                                  const std::string& operation, CHolder& holder);
    // The same for an autoscan; holder gets only the process id.
    static std::unique_ptr<CDataRootLock> TryTake(const std::string& dataRoot, const std::string& name,
                                                  std::string& holder);
    // What a refused taker tells the user, ending "Try again when it has ended."
    static std::string InUseText(const CHolder& holder);

private:
    explicit CDataRootLock(CFileDescriptor file) : m_file(std::move(file)) {}
    CFileDescriptor m_file;
};
