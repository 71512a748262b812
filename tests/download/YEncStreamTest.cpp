#include "DecoderFixtures.h"
#include "download/CYEncStream.h"

#include <gtest/gtest.h>
#include <random>

namespace
{
// Decodes text in pieces cut at the given positions; returns the bytes.
std::string DecodePieces(const std::string& text, std::vector<size_t> cuts, CYEncStream& stream)
{
    std::string out;
    std::vector<uint8_t> buffer(text.size() + CYEncStream::kOutputSlack);
    cuts.push_back(text.size());
    size_t start = 0;
    for (size_t cut : cuts)
    {
        size_t n = stream.Decode(text.data() + start, cut - start, buffer.data());
        out.append(reinterpret_cast<const char*>(buffer.data()), n);
        start = cut;
        if (stream.Finished())
            break;
    }
    return out;
}

std::string DataOf(const std::string& article)
{
    size_t begin = article.find("\r\n", article.find("=ybegin")) + 2;
    return article.substr(begin);
}
} // namespace

TEST(YEncStream, EscapesDotsAndTheEndLine)
{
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
            cuts.push_back(at - lineStart < 6 ? lineStart : at);
        }
        CYEncStream stream;
        ASSERT_EQ(DecodePieces(text, cuts, stream), original) << "round " << round;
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
        text += "\r\n=yend size=1\r\nkk\r\n";
        std::vector<size_t> cuts;
        for (size_t at = 0; (at += 1 + random() % 400) < text.size();)
            cuts.push_back(at);

        CYEncStream reference;
        reference.UseKernel(CYEncStream::EKernel::Scalar);
        const std::string expected = DecodePieces(text, cuts, reference);
        for (auto kernel :
             {CYEncStream::EKernel::Ssse3, CYEncStream::EKernel::Avx2, CYEncStream::EKernel::Avx512})
        {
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
