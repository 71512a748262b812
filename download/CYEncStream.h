#pragma once
#include <cstddef>
#include <cstdint>

// Decodes the data lines of one yEnc part as they arrive, whole buffers at a time.
// The caller hands over text that ends at a line boundary where it can (a single
// line longer than the buffer may be cut anywhere); the stream carries a pending
// escape and the line-start state from one buffer to the next. Decoding stops at
// the first line that starts with "=yend". A line that starts with ".." loses its
// first dot (the server's dot-stuffing); CR and LF are not data; an escape at the
// end of a line is dropped.
class CYEncStream
{
public:
    // Room the output needs beyond the input size: the vector path stores whole blocks.
    static constexpr size_t kOutputSlack = 32;

    // The inner loops, widest first; every one gives the same bytes.
    enum class EKernel
    {
        Avx512,
        Avx2,
        Ssse3,
        Scalar
    };
    // The widest kernel this processor runs.
    static EKernel BestKernel();
    static bool Supports(EKernel kernel);
    // The tests compare the kernels; everyone else keeps the best one.
    void UseKernel(EKernel kernel) { m_kernel = kernel; }

    void Reset();
    // Decodes in[0..size) into out (at least size + kOutputSlack bytes); returns the
    // bytes written. After Finished(), the rest of the input is left alone.
    size_t Decode(const char* in, size_t size, uint8_t* out);
    // Decode, and crc continued over the bytes written: both in steps that keep the
    // output in the cache between them.
    size_t DecodeChecked(const char* in, size_t size, uint8_t* out, uint32_t& crc);

    bool Finished() const { return m_finished; }
    // Input position of the "=yend" line within the last buffer, when Finished().
    size_t EndOffset() const { return m_endOffset; }
    // Input characters that carried data (an escape counts twice) since Reset().
    uint64_t DataChars() const { return m_dataChars; }

private:
    // What one block hands to the next: a pending escape, a line start.
    struct CCarry
    {
        bool escape;
        bool lineStart;
    };
    // Which bytes of one block survive and which lose the escape offset.
    struct CBlockPlan
    {
        uint64_t keep;
        uint64_t escaped;
    };

    size_t DecodeScalar(const char* in, size_t size, size_t& pos, size_t stop, uint8_t* out);
    // The vector kernels decode whole blocks from pos while pos is below stop and a
    // block with its lookahead fits; the caller decodes the rest byte by byte.
    size_t DecodeBlocks(const char* in, size_t size, size_t& pos, size_t stop, uint8_t* out);
    size_t DecodeSsse3(const char* in, size_t size, size_t& pos, size_t stop, uint8_t* out);
    size_t DecodeAvx2(const char* in, size_t size, size_t& pos, size_t stop, uint8_t* out);
    size_t DecodeAvx512(const char* in, size_t size, size_t& pos, size_t stop, uint8_t* out);
    static bool PlanBlock(const char* at, unsigned width, uint64_t eq, uint64_t cr, uint64_t lf, uint64_t dot,
                          CCarry& carry, CBlockPlan& plan);
    bool AtLineStart(const char* in, size_t size, size_t& pos);

    EKernel m_kernel = BestKernel();

    bool m_lineStart = true;
    bool m_escape = false;
    bool m_finished = false;
    size_t m_endOffset = 0;
    uint64_t m_dataChars = 0;
};
