#pragma once
#include "text/CAfxRegExpNNTP.h"

#include <string>
#include <vector>

class CADODatabase;
class CAfxDataAccessNNTP;
class CDownloadTally;
class CEventLog;
class IMessageSink;

// Collects the numbered parts of a multi-part post in the Part and PartTree tables
// as they arrive, in any order and over several runs, and joins and decodes the
// series into the Detach folder once every part number is there. A part number
// that arrives again counts once (its newest article replaces the older one), and
// part articles keep their content until it has been decoded.
class CMultiPartAssembly
{
public:
    struct SContext
    {
        std::string host;
        std::string newsgroup;
        std::string groupFolder;
        std::string detachFolder;
        // The process's private folder for the fixed-name work files.
        std::string workFolder;
        CAfxDataAccessNNTP* store = nullptr;
        // The header list's connection in synchronization mode; null for the store's own.
        CADODatabase* lent = nullptr;
        CEventLog* eventLog = nullptr;
        CAfxRegExpNNTP* parser = nullptr;
        // Counts joined files and failed joins; none: not counted.
        CDownloadTally* tally = nullptr;
        // Where the log lines of joined files go.
        IMessageSink* sink = nullptr;
    };

    explicit CMultiPartAssembly(SContext context);

    // A part as recorded: its series, and whether the part completed it.
    struct SRecorded
    {
        std::string key;
        std::string subject;
        std::string type;
        bool complete = false;
    };

    // Records article n as part `part` of `total`. fields is the article's parsed
    // header ("MultiPart" is set to "1"). The join is a step of its own, so that a
    // caller can commit these records with the article's row before the join's
    // file work begins.
    SRecorded RecordPart(const std::string& articleNumber, int part, int total, CHeaderMap& fields,
                         const std::string& body);
    // For a part that completed its series: the join.
    void JoinRecorded(const SRecorded& series, const std::string& articleNumber, const std::string& header);

    // The uuencode and Base64 join: the part bodies in part order, end lines removed,
    // decoded into the Detach folder. Returns the names written.
    std::vector<std::string> DecodeMultiPartBody(const std::vector<std::string>& files);
    // The yEnc join of the part articles. Returns the name written; raises with the
    // decoder's report on failure.
    std::vector<std::string> DecodeMultiYEncodeBody(const std::vector<std::string>& files);

    // The series key: the subject without any part marker.
    std::string SeriesKey(const std::string& subject);

private:
    // The encoding type of the part's block start; empty for a middle part.
    std::string PartEncodingType(const std::string& body);
    // Adds the part to its series and tells whether the series is complete; type is
    // the part's encoding in, the series' stored encoding out when complete.
    bool Register(const std::string& key, const std::string& articleNumber, int part, int total,
                  std::string& type);
    // The existing PartTree row of this part number gets the newer article; true
    // when there was one.
    bool ReplaceRegisteredPart(const std::string& key, const std::string& articleNumber, int part,
                               const std::string& type);
    void JoinSeries(const std::string& key, const std::string& subject, const std::string& type,
                    const std::string& articleNumber, const std::string& header);
    void FinishJoin(const std::string& key, const std::vector<std::string>& files,
                    const std::vector<std::string>& outputs, const std::string& header);
    void WriteEvent(const std::string& text);
    // A join that failed: its report to the activity log, the event log and the tally.
    void ReportFailedJoin(const std::string& text);
    std::string PartPath(const std::string& name) const;

    SContext m_context;
};
