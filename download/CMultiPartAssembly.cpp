/*
 * Collects the parts of multi-part binary posts into sets in the store and joins a complete set
 * into decoded files in the Detach folder. RecordPart marks the article as multi-part, keys its
 * set by the subject with the part number removed, detects the encoding and registers the part,
 * reporting whether the set is complete. JoinRecorded then picks a decoder by encoding type: U or
 * B go through CAfxEncode and Y through DecodeYEncInto. After decoding, it counts the files,
 * points the part articles at the first output, cuts each part file down to its header and deletes
 * the set's records.
 */
#include "download/CMultiPartAssembly.h"

#include "core/CCustomException.h"
#include "core/CEventLog.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "download/CAfxEncode.h"
#include "download/CDownloadTally.h"
#include "download/CollisionName.h"
#include "download/DownloadControl.h"
#include "download/PipelineFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <unistd.h>

namespace
{
// The program's invalid-argument error.
const char* const kInvalidArgument = "Encountered an improper argument.";

// Each name followed by one blank, so {"12","13"} gives "12 13 "; the result is used in error
// texts.
std::string NamesFollowedByBlank(const std::vector<std::string>& files)
{
    std::string names;
    for (const std::string& name : files)
        names += name + " ";
    return names;
}
} // namespace

CMultiPartAssembly::CMultiPartAssembly(SContext context) : m_context(std::move(context)) {}

void CMultiPartAssembly::WriteEvent(const std::string& text)
{
    m_context.eventLog->Write(text);
}

// A bad name raises instead of returning, so the join stops before any file of that name is read.
std::string CMultiPartAssembly::PartPath(const std::string& name) const
{
    // Part names are article numbers that this program stored; anything else would leave the folder.
    if (!IsSafeComponent(name))
        RaiseError("Invalid part file name " + name);
    return JoinPath(m_context.groupFolder, name);
}

// Replace is first tried with one pair of flags; if it throws, it is tried once more with the
// other pair, and a second failure raises. On success the subject comes back with the part-number
// pattern removed, so all parts of one post share a key.
std::string CMultiPartAssembly::SeriesKey(const std::string& subject)
{
    std::string key = subject;
    try
    {
        m_context.parser->Replace(key, CAfxRegExpNNTP::kPartNumberPattern, "", true, false);
        return key;
    }
    catch (const std::exception&)
    {
        char lastError[32];
        std::snprintf(lastError, sizeof lastError, " LastError = %08lx", static_cast<unsigned long>(errno));
        WriteEvent(" Replace failed. Let's try it again! Stripped subject: " + subject + "\n" + lastError);
    }
    // key is reset to the full subject, because the failed call received it by reference.
    key = subject;
    try
    {
        m_context.parser->Replace(key, CAfxRegExpNNTP::kPartNumberPattern, "", false, true);
    }
    catch (const std::exception& error)
    {
        WriteEvent("Replace failed AGAIN!");
        RaiseError("I'm going to throw an exception. Stripped subject: " + subject + "\n" + error.what());
    }
    WriteEvent("Replace finally succeeded.");
    return key;
}

std::string CMultiPartAssembly::PartEncodingType(const std::string& body)
{
    std::string type = m_context.parser->DetectEncodingType(body);
    // A first part whose body starts right with its begin line has no line break
    // before it; the block start is recognised on that line alone.
    if (type.empty() && body.size() > 6 && (body[0] == 'b' || body[0] == 'B'))
    {
        std::string firstLine(1, '\n');
        // firstLine is a newline plus the body's first line with its own newline. With no newline
        // in the body, find returns npos, npos + 1 wraps to 0, and only the leading newline is
        // kept.
        firstLine.append(body, 0, body.find('\n') + 1);
        type = m_context.parser->DetectEncodingType(firstLine);
    }
    return type;
}

CMultiPartAssembly::SRecorded CMultiPartAssembly::RecordPart(const std::string& articleNumber, int part,
                                                             int total, CHeaderMap& fields,
                                                             const std::string& body)
{
    // The header map is changed in place, so the caller's fields show MultiPart as 1.
    fields["MultiPart"].assign(1, '1');
    m_context.store->MarkMultiPart(articleNumber, m_context.lent);
    SRecorded series;
    series.subject = fields["Subject"];
    series.key = SeriesKey(series.subject);
    series.type = PartEncodingType(body);
    // When the set is complete, Register may overwrite series.type with the encoding type stored
    // for the set.
    series.complete = Register(series.key, articleNumber, part, total, series.type);
    // A complete set leaves the tally's waiting list and an incomplete one is added to it; the
    // list is a set, so a key appears once however many parts arrive.
    if (m_context.tally)
    {
        if (series.complete)
            m_context.tally->SetJoined(series.key);
        else
            m_context.tally->PartWaiting(series.key);
    }
    return series;
}

void CMultiPartAssembly::JoinRecorded(const SRecorded& series, const std::string& articleNumber,
                                      const std::string& header)
{
    JoinSeries(series.key, series.subject, series.type, articleNumber, header);
}

bool CMultiPartAssembly::Register(const std::string& key, const std::string& articleNumber, int part,
                                  int total, std::string& type)
{
    // A part number already registered in the set is repointed to this article instead of being
    // added again; completeness then comes from the set lookup.
    if (ReplaceRegisteredPart(key, articleNumber, part, type))
    {
        int setId = 0;
        bool complete = false;
        m_context.store->LookupPartSet(key, setId, complete, m_context.lent);
        if (complete)
        {
            CAfxDataAccessNNTP& store = *m_context.store;
            // For a complete set, the type stored with the set replaces the one detected in this
            // part.
            store.Query("select EncodingType from Part where ID = ?", {setId});
            type = store.Recordset().GetString("EncodingType");
            store.CloseRecordset();
        }
        return complete;
    }
    // For a new part, part 0 is passed as the first-part flag, and AddPart's result is taken as
    // the set's completeness.
    return m_context.store->AddPart(part == 0, articleNumber, part, key, total, type, m_context.lent);
}

bool CMultiPartAssembly::ReplaceRegisteredPart(const std::string& key, const std::string& articleNumber,
                                               int part, const std::string& type)
{
    CAfxDataAccessNNTP& store = *m_context.store;
    int setId = 0;
    bool complete = false;
    // With no set under this key yet there is nothing to replace, so the part is added as new.
    if (!store.LookupPartSet(key, setId, complete, m_context.lent))
        return false;
    long count = 0;
    // Whether the set has a row for this part index decides whether the part is already
    // registered; the recordset is closed before the updates run.
    const bool registered =
        store.Query("select FileName from PartTree where PartID = ? and FileIndex = ?", {setId, part}, count);
    store.CloseRecordset();
    if (!registered)
        return false;
    store.Execute("update PartTree set FileName = ? where PartID = ? and FileIndex = ?",
                  {articleNumber, setId, part});
    // An empty detected type leaves the set's stored type unchanged.
    if (!type.empty())
        store.Execute("update Part set EncodingType = ? where ID = ?", {type, setId});
    return true;
}

void CMultiPartAssembly::JoinSeries(const std::string& key, const std::string& subject,
                                    const std::string& type, const std::string& articleNumber,
                                    const std::string& header)
{
    CAfxDataAccessNNTP& store = *m_context.store;
    const std::vector<std::string> files = store.GetPartFiles(key, m_context.lent);
    std::vector<std::string> outputs;
    // U and B parts are concatenated and decoded by CAfxEncode; an empty result throws the
    // program's invalid-argument error.
    if (type == "U" || type == "B")
    {
        outputs = DecodeMultiPartBody(files);
        if (outputs.empty())
            throw std::invalid_argument(kInvalidArgument);
        PostLogMessage(*m_context.sink, "Decoded multi-part file - " + outputs.front());
        WriteEvent("Decoded UUEncoded or Base64 encoded multi-part file - " + outputs.front());
    }
    else if (type == "Y")
    {
        // A yEnc decode error is reported and counted as a failure instead of being raised.
        try
        {
            outputs = DecodeMultiYEncodeBody(files);
        }
        catch (const std::exception& error)
        {
            ReportFailedJoin(std::string("DecodeMultiYEncodeBody failed. ") + error.what());
        }
        // With no output, whether from a throw or an empty result, the join ends without
        // FinishJoin, so nothing is counted as decoded.
        if (outputs.empty())
        {
            // The part articles keep their content; only the records go.
            store.DeletePartSet(key, m_context.lent);
            return;
        }
        PostLogMessage(*m_context.sink, "Decoded multi-part file - " + outputs.front());
        WriteEvent("Decoded yEncoded multi-part file - " + outputs.front());
    }
    else
    {
        // An unknown type drops the set's records and is only logged, so its parts are neither
        // joined nor counted as failed.
        store.DeletePartSet(key, m_context.lent);
        WriteEvent("Invalid encoding type: " + type + "\r\nSubject: " + subject + "\r\nNews group " +
                   m_context.newsgroup + "\r\nInputFile = " + articleNumber);
        return;
    }
    FinishJoin(key, files, outputs, header);
}

void CMultiPartAssembly::ReportFailedJoin(const std::string& text)
{
    WriteEvent(text);
    PostLogLines(*m_context.sink, text);
    if (m_context.tally)
        m_context.tally->Failed(m_context.newsgroup + ": " + text);
}

void CMultiPartAssembly::FinishJoin(const std::string& key, const std::vector<std::string>& files,
                                    const std::vector<std::string>& outputs, const std::string& header)
{
    // One decoded file is counted per output, although the part articles are all pointed at the
    // first output only.
    if (m_context.tally)
        for (size_t i = 0; i < outputs.size(); ++i)
            m_context.tally->FileDecoded();
    m_context.store->SetAttachmentForArticles(files, outputs.front(), m_context.lent);
    // The data now lives in the Detach folder; each part keeps its own header.
    for (const std::string& name : files)
        ReduceToHeader(PartPath(name), header);
    // The records are deleted last, after every part file has been cut down to its header.
    m_context.store->DeletePartSet(key, m_context.lent);
}

std::vector<std::string> CMultiPartAssembly::DecodeMultiPartBody(const std::vector<std::string>& files)
{
    CAfxRegExpNNTP& parser = *m_context.parser;
    std::vector<int> order;
    std::map<int, std::string> nameOf;
    // The first pass only reads each part's subject to learn its part number.
    for (const std::string& name : files)
    {
        std::string header, body;
        parser.SplitHeaderBody(ReadWholeFile(PartPath(name)), header, body);
        CHeaderMap fields;
        parser.ParseHeaders(header, body, fields);
        int part = 0, total = 0;
        parser.ParsePartNumbers(fields["Subject"], part, total);
        // Each part number is joined once; the later article of a number wins.
        if (nameOf.find(part) == nameOf.end())
            order.push_back(part);
        nameOf[part] = name;
    }

    const std::string joinFolder = JoinPath(m_context.workFolder, "join");
    EnsurePrivateFolder(joinFolder);
    ClearFolder(joinFolder, false);
    const std::string joined = JoinPath(joinFolder, "temp.txt");
    // temp.txt is written empty first, so the appends below start from nothing.
    WriteWorkFile(joinFolder, "temp.txt", "");
    // Parts are appended in the order their numbers were first seen in files, not sorted by part
    // number.
    for (int part : order)
    {
        const std::string& name = nameOf[part];
        std::string header, body, cleaned;
        parser.SplitHeaderBody(ReadWholeFile(PartPath(name)), header, body);
        // Each part's body, with its end marker stripped, is kept as name.tmp and appended to
        // temp.txt, which the decoder loads as one input.
        parser.StripEndMarker(body, cleaned);
        WriteWorkFile(joinFolder, name + ".tmp", cleaned);
        AppendWorkFile(joinFolder, "temp.txt", cleaned);
    }

    CAfxEncode decoder;
    if (decoder.LoadInput(joined) != 0)
        RaiseError("Failed to load " + joinFolder + "/temp.txt");
    std::vector<std::string> outputs;
    const uint32_t count = decoder.GetFileCount();
    for (uint32_t entry = 0; entry < count; ++entry)
    {
        // Entries the decoder does not report as kStateOk are skipped.
        if (decoder.GetFileState(entry) != CAfxEncode::kStateOk)
            continue;
        const std::string name = decoder.GetFileName(entry);
        const uint32_t result = decoder.DFileTo(entry, JoinPath(m_context.detachFolder, name));
        // A result of 0 adds the decoded name to the outputs. Any result other than 0 or 7 skips
        // the entry. A result of 7 retries under a time-stamped name, and a second nonzero result
        // raises.
        if (result == 0)
        {
            outputs.push_back(name);
            continue;
        }
        if (result != 7)
            continue;
        const std::string stamped = MakeSafeComponent(TimeStampedName(name));
        const uint32_t again = decoder.DFileTo(entry, JoinPath(m_context.detachFolder, stamped));
        if (again != 0)
        {
            char code[64];
            std::snprintf(code, sizeof code, " DFileTo error code = %i\n", static_cast<int>(again));
            RaiseError(code +
                       (" Failed to decode multi-part encoded document. " + NamesFollowedByBlank(files)) +
                       "  ");
        }
        outputs.push_back(stamped);
    }
    // This line is reached only when nothing above raised; a raise leaves the join folder's files
    // in place until the next join clears the folder at its start.
    ClearFolder(joinFolder, true);
    return outputs;
}

std::vector<std::string> CMultiPartAssembly::DecodeMultiYEncodeBody(const std::vector<std::string>& files)
{
    // The part files are linked or copied into the Tarnwick work folder, so the decoder can take
    // the whole folder through the wildcard below; any failure clears the copies and raises.
    const std::string copies = JoinPath(m_context.workFolder, "Tarnwick");
    EnsurePrivateFolder(copies);
    ClearFolder(copies, false);
    for (const std::string& name : files)
        if (!LinkOrCopy(PartPath(name), JoinPath(copies, name)))
        {
            ClearFolder(copies, true);
            RaiseError("failed to create a file " + copies + "/" + name);
        }
    std::string report;
    const std::string placed = DecodeYEncInto(copies + "/*.*", JoinPath(m_context.workFolder, "decoded"),
                                              m_context.detachFolder, report);
    ClearFolder(copies, true);
    // An empty placed name counts as a failure and raises with the part names and the report's
    // text.
    if (placed.empty())
        RaiseError("failed to decode multi-part yencoded document. " + NamesFollowedByBlank(files) +
                   " error from UnixYdecode " + report);
    // A yEnc join always yields exactly one output name.
    return {placed};
}
