#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// One fetched NZB segment (a whole article as received, dot-stuffed, end line
// included) turned into what its file needs: the decoded bytes of a yEnc part with
// their place in the file, or the body text of a uuencoded piece, which only
// decodes once the pieces are joined.
struct CNzbDecoded
{
    enum class EKind
    {
        YEnc,
        Text, // uuencode (or anything else): joined, then decoded
    };
    EKind kind = EKind::Text;
    std::string data;
    uint64_t offset = 0;   // zero-based place of data in the file (yEnc)
    uint64_t fileSize = 0; // the file's size as "=ybegin" announces it (yEnc)
    std::string problem;   // why the part is damaged; empty when its checks passed
};

class CNzbArticleDecoder
{
public:
    // The largest file size believed from a yEnc header.
    static constexpr uint64_t MaxFileSize = uint64_t{1} << 40;

    static CNzbDecoded Decode(std::string_view article);
    // The same into decoded, whose buffer is used again: one decode after another
    // then costs no fresh memory.
    static void Decode(std::string_view article, CNzbDecoded& decoded);

private:
    static std::string_view BodyOf(std::string_view article);
    static bool DecodeYEnc(std::string_view body, CNzbDecoded& decoded);
    static void UnstuffedText(std::string_view body, std::string& text);
};
