#pragma once
#include <string>

// The database engine's compaction service.
class CCompactAccessDB
{
public:
    // Writes a compacted copy of source to destination, which must not exist.
    // Raises the engine's error as a CComError.
    void Compact(const std::string& source, const std::string& destination);
    // Folds a write-ahead log left beside the file into it, so that the file alone
    // holds the data before it is renamed. Files that are no database are left alone.
    void Checkpoint(const std::string& path);
    // True when another process has the file open as a database: it holds a lock
    // on the file or on its shared-memory index. Renaming such a file would leave
    // that process writing into the old copy, which compaction deletes.
    static bool IsOpenElsewhere(const std::string& path);
};
