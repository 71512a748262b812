#pragma once
#include <functional>
#include <string>
#include <string_view>

// The uuencoding encoder: "begin 644 NAME", lines of 45 input bytes, the "`" line
// and "end", in the form sharutils writes. Files are read in blocks, so memory
// stays flat whatever their size.
class CUUEncoder
{
public:
    static constexpr size_t BytesPerLine = 45;
    // Receives each output line without its line end.
    using LineSink = std::function<void(std::string_view)>;

    // Appends the encoded form of up to 45 bytes as one line (no line end).
    static void EncodeLine(const unsigned char* data, size_t count, std::string& out);
    // The name for the begin line: the file's name with control characters made
    // harmless, so no name can break the line or start a new one.
    static std::string BeginName(const std::string& path);
    // Encodes the whole file; false when it cannot be opened or read.
    static bool EncodeFile(const std::string& path, const std::string& beginName, const LineSink& sink);
};
