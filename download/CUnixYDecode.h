#pragma once
#include "core/CFileDescriptor.h"
#include "download/CYEncRecord.h"

#include <cstdint>
#include <string>
#include <vector>

// Decodes yEnc files, single-part and multi-part, checks them against the sizes
// and CRC-32 values their header lines announce and writes a text report. Success
// is the result of Decode: some file was written without an error. One object
// serves one call at a time.
class CUnixYDecode
{
public:
    // The standing answer to "Overwrite `<name>'?": nothing ever waits for a person.
    // All and None hold for every later question of the process.
    enum class EExisting
    {
        Yes,
        No,
        All,
        None
    };

    explicit CUnixYDecode(EExisting standingAnswer = EExisting::No) : m_answer(standingAnswer) {}

    // inputSpec: a file, or a folder followed by "/*.*". Returns true when a file was
    // decoded without errors (the report then says "file OK" for it); outputName gets
    // the name of the first record in sorted order.
    bool Decode(std::string& report, const std::string& outputFolder, const std::string& inputSpec,
                std::string& outputName);

    // Forgets a remembered All or None (the tests need a clean process state).
    static void ForgetRememberedAnswer();

private:
    struct CPartResult
    {
        uint64_t bytes = 0;
        uint64_t dataChars = 0;
        uint32_t crc = 0;
        std::string failure; // a read or write error
    };
    struct CLineContext
    {
        const std::string* name;
        uint64_t part = 0; // 0: a line about the file
        uint64_t total = 0;
    };

    std::vector<std::string> CollectInputs(const std::string& inputSpec);
    void DecodeSingle(const CYEncRecord& record);
    void DecodeGroup(size_t first, size_t last);
    bool VerifyGroup(size_t first, size_t last, uint64_t total, bool totalKnown);
    // The last part number before the next record's part (or total).
    uint64_t LastOfRun(size_t first, size_t last, uint64_t p, uint64_t total) const;
    // The checks of the record used for one part; moves the expected offset on.
    int CheckPartRecord(const CLineContext& at, const CYEncRecord& record, uint64_t& expected);
    CFileDescriptor OpenOutput(const CLineContext& at, std::string& path);
    CPartResult DecodeRecord(const CYEncRecord& record, int outFd);
    int CheckCrc(const CLineContext& at, const std::optional<uint64_t>& announced, uint32_t actual,
                 const char* absentText);
    int CheckSize(const CLineContext& at, const std::optional<uint64_t>& announced, uint64_t actual,
                  const char* source);
    void Finish(const CLineContext& at, const std::string& path, int errors, uint64_t bytes, uint64_t chars,
                const std::string& okText);
    void Line(const CLineContext& at, const std::string& message, const std::string& detail = {});

    EExisting m_answer;
    std::string* m_report = nullptr;
    std::string m_outputFolder;
    std::vector<CYEncRecord> m_records;
    int m_filesOk = 0;
};
