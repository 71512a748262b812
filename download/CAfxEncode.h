#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct _uulist;

// The decoder object for uuencoded, Base64 (MIME) and BinHex attachments over uulib.
// uulib keeps one global engine and is not re-entrant: an object holds the engine,
// freshly initialised, from its creation to its end, and every other object of the
// process waits for it. One object per thread at a time.
class CAfxEncode
{
public:
    static constexpr uint32_t kInvalidIndex = 0x800A017D;
    // uulib's state flags, and the two this system adds.
    static constexpr uint32_t kStateNoData = 8;
    static constexpr uint32_t kStateOk = 16;
    static constexpr uint32_t kStateDecoded = 64;
    static constexpr uint32_t kStateTempFile = 128;
    static constexpr uint32_t kStateNotPlain = 256;

    CAfxEncode();
    ~CAfxEncode();
    CAfxEncode(const CAfxEncode&) = delete;
    CAfxEncode& operator=(const CAfxEncode&) = delete;

    uint32_t LoadInput(const std::string& path);
    uint32_t GetFileCount();
    uint32_t GetFileState(uint32_t index);
    // The entry's name as one safe path component; "(No Data)" without one.
    std::string GetFileName(uint32_t index);
    uint32_t DFileTo(uint32_t index, const std::string& target);
    const std::string& LastMessage() const { return m_lastMessage; }

    // The single-block use: loads blockFile and decodes its first entry, when it is
    // complete, into folder under its own name or, when that exists, the time-stamped
    // one. Returns the file name written, or an empty text.
    std::string DecodeSingleBlock(const std::string& blockFile, const std::string& folder);

private:
    void RebuildList();
    std::string RawName(uint32_t index);
    bool MoveToTarget(const std::string& from, const std::string& target);
    bool RelocateTemp(_uulist* entry, uint32_t index);

    std::unique_lock<std::mutex> m_engine;
    std::vector<_uulist*> m_entries;
    bool m_listValid = false;
    bool m_overwrite = false;
    std::string m_lastMessage;
    // Prepared copies of inputs (un-stuffed, short ones with a header); uulib reads
    // them again while decoding.
    std::vector<std::string> m_inputCopies;
};
