/*
 * Tests CYEncStream, the yEnc data decoder, on its own: text is fed in pieces, and the decoded
 * bytes are compared with known results or with those of the byte-by-byte kernel. Each faster
 * kernel the processor supports must give the same bytes as the scalar one, whatever the piece
 * boundaries. It must also match the scalar one's data character count, finished flag and end
 * offset. A final test checks that DecodeChecked returns the bytes of a plain Decode together with
 * their CRC.
 */
#include "DecoderFixtures.h"
#include "download/CCrc32.h"
#include "download/CYEncStream.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace
{
// Decodes text in pieces cut at the given positions; returns the bytes.
std::string DecodePieces(const std::string& text, std::vector<size_t> cuts, CYEncStream& stream)
{
    std::string out;
    // Room for every input character plus the extra room the stream needs beyond its output;
    // Decode returns the number of bytes it wrote.
    std::vector<uint8_t> buffer(text.size() + CYEncStream::kOutputSlack);
    // The cut at the text end makes the last piece run to the end; the cuts must be ascending.
    cuts.push_back(text.size());
    size_t start = 0;
    for (size_t cut : cuts)
    {
        size_t n = stream.Decode(text.data() + start, cut - start, buffer.data());
        out.append(reinterpret_cast<const char*>(buffer.data()), n);
        start = cut;
        // Once the stream reports that it has finished, the rest of the text is not fed.
        if (stream.Finished())
            break;
    }
    return out;
}

std::string DataOf(const std::string& article)
{
    // Everything after the "=ybegin" line, trailer included.
    size_t begin = article.find("\r\n", article.find("=ybegin")) + 2;
    return article.substr(begin);
}
} // namespace

TEST(YEncStream, EscapesDotsAndTheEndLine)
{
    // 'k' decodes to 'A' and '.' to byte 4, each 42 lower. A doubled dot at a line start loses one
    // dot while a single one stays, and an escape right before CRLF is dropped. Decoding stops at
    // a "=yend" line. A "=ybegin" line is not special, so its '=' escapes 'y' (121 - 64 - 42 = 15)
    // and the rest decode normally.
    const std::pair<std::string, std::string> cases[] = {
        {"=J\r\n", std::string(1, static_cast<char>(224))},
        {"..k\r\n.k\r\nk..k\r\n", "\x04"
                                  "A\x04"
                                  "AA\x04\x04"
                                  "A"},
        {"kk=\r\nkk\r\n", "AAAA"},
        {"kk\r\n=yend size=2\r\nkk\r\n", "AA"},
        {"=ybegin\r\n", "\x0f"
                        "8;=?D"},
    };
    for (const auto& [text, expected] : cases)
    {
        CYEncStream stream;
        EXPECT_EQ(DecodePieces(text, {}, stream), expected) << text;
    }
}

TEST(YEncStream, AnyCutGivesTheSameBytesAsTheEncoderInput)
{
    const std::string text = DataOf(ReadFixture("single.yenc"));
    const std::string original = ReadFixture("single.bin");
    // Fixed seed, so every run uses the same 200 sets of cuts.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round)
    {
        std::vector<size_t> cuts;
        size_t at = 0;
        while ((at += 1 + random() % 300) < text.size())
        {
            // The reader never cuts within the first bytes of a line: move such cuts to the line start.
            size_t lineStart = text.rfind('\n', at - 1);
            lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
            // Two cuts moved to the same line start give an empty piece, which Decode must accept;
            // the cuts stay ascending.
            cuts.push_back(at - lineStart < 6 ? lineStart : at);
        }
        CYEncStream stream;
        ASSERT_EQ(DecodePieces(text, cuts, stream), original) << "round " << round;
        // The fixture's "=yend" line must be reached.
        EXPECT_TRUE(stream.Finished());
    }
}

// Every kernel the processor runs must match the byte-by-byte one on text full of the
// awkward cases: "==", an escape before CR or LF, ".." and "=yend" at line starts, long
// and empty lines, and buffer cuts anywhere, blocks and lookahead included.
TEST(YEncStream, EveryKernelMatchesTheScalarOneOnAwkwardText)
{
    const std::string pieces[] = {"=",
                                  "==",
                                  "\r\n",
                                  "\n",
                                  "\r",
                                  ".",
                                  "..",
                                  "=\r\n",
                                  "=\n",
                                  "k",
                                  "kkkkkkkk",
                                  "=J",
                                  "=y",
                                  "=ye",
                                  "@",
                                  "\t",
                                  " ",
                                  "\xff",
                                  std::string(70, 'q')};
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round)
    {
        std::string text;
        while (text.size() < 2000)
            text += pieces[random() % std::size(pieces)];
        // A closing "=yend" line, with more data after it that must not be decoded.
        text += "\r\n=yend size=1\r\nkk\r\n";
        std::vector<size_t> cuts;
        for (size_t at = 0; (at += 1 + random() % 400) < text.size();)
            cuts.push_back(at);

        CYEncStream reference;
        // The scalar kernel decodes the same text with the same cuts first, as the reference.
        reference.UseKernel(CYEncStream::EKernel::Scalar);
        const std::string expected = DecodePieces(text, cuts, reference);
        for (auto kernel :
             {CYEncStream::EKernel::Ssse3, CYEncStream::EKernel::Avx2, CYEncStream::EKernel::Avx512})
        {
            // Kernels the processor lacks are skipped.
            if (!CYEncStream::Supports(kernel))
                continue;
            CYEncStream stream;
            stream.UseKernel(kernel);
            ASSERT_EQ(DecodePieces(text, cuts, stream), expected)
                << "round " << round << " kernel " << static_cast<int>(kernel);
            EXPECT_EQ(stream.DataChars(), reference.DataChars()) << "round " << round;
            EXPECT_EQ(stream.Finished(), reference.Finished()) << "round " << round;
            EXPECT_EQ(stream.EndOffset(), reference.EndOffset()) << "round " << round;
        }
    }
}

namespace
{
// Every kernel this processor runs, the byte-by-byte one first.
std::vector<CYEncStream::EKernel> Kernels()
{
    std::vector<CYEncStream::EKernel> kernels;
    for (auto kernel : {CYEncStream::EKernel::Scalar, CYEncStream::EKernel::Ssse3, CYEncStream::EKernel::Avx2,
                        CYEncStream::EKernel::Avx512})
        if (CYEncStream::Supports(kernel))
            kernels.push_back(kernel);
    return kernels;
}
} // namespace

// One awkward piece at every offset from 0 to past two 64-byte blocks and a 128-character
// line, once in one buffer and once with the buffer cut right before and after it.
TEST(YEncStream, EveryKernelAgreesWithAnAwkwardPieceAtEveryPosition)
{
    const std::string pieces[] = {"=J", "==",     "=\r\n", "\r\n..",  "\r\n.k", "\r\n=yend size=1\r\n",
                                  "=.", "\r\n=J", "=\n",   "\r\n\r\n"};
    std::string line;
    // 128 characters from 'A' to 'r', none of them '=', '.', CR or LF, so only the inserted piece
    // is special.
    for (int i = 0; i < 128; ++i)
        line += static_cast<char>('A' + i % 50);
    for (const std::string& piece : pieces)
        for (size_t at = 0; at < 200; ++at)
        {
            std::string text = line + "\r\n" + line + "\r\n" + line;
            // Positions 0 to 199 run through the first line, its CRLF and into the second line.
            text.insert(at, piece);
            text += "\r\n=yend size=1\r\nkk\r\n";
            std::string expected;
            uint64_t chars = 0;
            size_t endOffset = 0;
            for (auto kernel : Kernels())
                for (const std::vector<size_t>& cuts : {std::vector<size_t>{}, {at, at + piece.size()}})
                {
                    CYEncStream stream;
                    stream.UseKernel(kernel);
                    const std::string got = DecodePieces(text, cuts, stream);
                    // Kernels() puts Scalar first and the empty cut list comes first, so the
                    // reference is set before anything is compared; it is taken again for each
                    // piece and position.
                    if (kernel == CYEncStream::EKernel::Scalar && cuts.empty())
                    {
                        expected = got;
                        chars = stream.DataChars();
                        endOffset = stream.EndOffset();
                        continue;
                    }
                    ASSERT_EQ(got, expected)
                        << piece << " at " << at << " kernel " << static_cast<int>(kernel);
                    EXPECT_EQ(stream.DataChars(), chars);
                    // The end offset is compared only for the single-buffer decode.
                    if (cuts.empty())
                    {
                        EXPECT_EQ(stream.EndOffset(), endOffset);
                    }
                }
        }
}

// Decoding and checking in steps gives the bytes, the CRC, the counts and the end position of
// one plain decode of the whole buffer, on text long enough for many steps.
TEST(YEncStream, DecodeCheckedMatchesDecodeThenCrc)
{
    std::mt19937 random(13);
    std::string text;
    size_t column = 0;
    for (int i = 0; i < 200000; ++i)
    {
        auto c = static_cast<unsigned char>(random());
        // Builds text the way a yEnc encoder writes it: a dot in column 0 is doubled, and NUL, LF,
        // CR and '=' are escaped as '=' plus the value raised by 64. Each random value is
        // therefore one data character and decodes to one byte.
        if (column == 0 && c == '.')
            text += '.';
        if (c == 0 || c == '\n' || c == '\r' || c == '=')
        {
            text += '=';
            c = static_cast<unsigned char>(c + 64);
        }
        text += static_cast<char>(c);
        if (++column == 128)
        {
            text += "\r\n";
            column = 0;
        }
    }
    // The "trailing text" after "=yend" must not reach the output.
    text += "\r\n=yend size=200000\r\ntrailing text\r\n";
    for (auto kernel : Kernels())
    {
        CYEncStream plain, checked;
        plain.UseKernel(CYEncStream::EKernel::Scalar);
        checked.UseKernel(kernel);
        std::vector<uint8_t> a(text.size() + CYEncStream::kOutputSlack), b(a.size());
        const size_t n = plain.Decode(text.data(), text.size(), a.data());
        // DecodeChecked updates this CRC in place, starting from 0.
        uint32_t crc = 0;
        ASSERT_EQ(checked.DecodeChecked(text.data(), text.size(), b.data(), crc), n);
        // One byte per random value: 200000.
        EXPECT_EQ(n, 200000u);
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + static_cast<long>(n), b.begin()));
        EXPECT_EQ(crc, CCrc32::UpdatePortable(0, a.data(), n));
        EXPECT_TRUE(checked.Finished());
        EXPECT_EQ(checked.EndOffset(), plain.EndOffset());
        EXPECT_EQ(checked.DataChars(), plain.DataChars());
    }
}
