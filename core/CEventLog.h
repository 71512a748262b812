#pragma once
#include <cstdio>
#include <string>

// Event.log under the data root: one line per failure of the batch download and
// per joined multi-part file, time-stamped, CR LF; it restarts at the size limit.
class CEventLog
{
public:
    static constexpr long DefaultSizeLimit = 500000;
    // The data root followed by "/Event.log".
    static std::string DefaultPath();

    explicit CEventLog(std::string path = DefaultPath(), long sizeLimit = DefaultSizeLimit);
    ~CEventLog();
    CEventLog(const CEventLog&) = delete;
    CEventLog& operator=(const CEventLog&) = delete;

    // Raises "The file <path> is not open." when the file cannot be opened.
    void Write(const std::string& message, bool closeAfter = true);

private:
    std::string m_path;
    long m_sizeLimit;
    FILE* m_file = nullptr;
};
