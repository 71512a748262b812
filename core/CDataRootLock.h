#pragma once
#include "core/CFileDescriptor.h"

#include <memory>
#include <string>
#include <utility>

// A lock that one long operation (the autoscan) holds on a data root while it
// runs, so that a desktop program and a command-line run from cron never write
// the same newsgroups at once. It is an advisory lock on a file in the data root:
// the system releases it when the holder ends, however it ends. Readers do not
// take it.
class CDataRootLock
{
public:
    ~CDataRootLock() = default;
    CDataRootLock(const CDataRootLock&) = delete;
    CDataRootLock& operator=(const CDataRootLock&) = delete;

    // Takes the lock named name ("autoscan") without waiting. Returns nothing when
    // another holder has it; holder then names its process id when known.
    static std::unique_ptr<CDataRootLock> TryTake(const std::string& dataRoot, const std::string& name,
                                                  std::string& holder);

private:
    explicit CDataRootLock(CFileDescriptor file) : m_file(std::move(file)) {}
    CFileDescriptor m_file;
};
