/*
 * Builds the parts of a multi-part post in two passes. EncodeToFile writes the whole uuencoded
 * text to a ".uu" file in the post folder. SplitIntoParts then copies that text line by line into
 * numbered part files, turning each line end into CRLF and starting a new part once the copied
 * line content passes the split size. Part names come from the shared counter, which is advanced
 * before each name is made, so a later call keeps counting on from where the last one stopped.
 */
#include "nntp/CUUEncodeUtil.h"

#include "core/FileOps.h"
#include "nntp/CUUEncoder.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace
{
using File = std::unique_ptr<FILE, int (*)(FILE*)>;

File Open(const std::string& path, const char* mode)
{
    // A failed fopen gives a File holding null, which callers test; unique_ptr never runs the
    // deleter on null.
    return File(std::fopen(path.c_str(), mode), &std::fclose);
}

bool EncodeToFile(const std::string& attachment, const std::string& uuPath)
{
    std::remove(uuPath.c_str());
    File out = Open(uuPath, "wb");
    if (!out)
        return false;
    bool written = true;
    const bool read = CUUEncoder::EncodeFile(
        attachment, CUUEncoder::BeginName(attachment),
        [&](std::string_view line)
        {
            // Once one write fails, the && skips every later write, so the first failure sticks.
            written = written && std::fwrite(line.data(), 1, line.size(), out.get()) == line.size() &&
                      std::fputc('\n', out.get()) != EOF;
        });
    // Releasing the handle lets fclose report a failed final flush; when reading failed, the
    // handle stays owned and the deleter closes it.
    return read && written && std::fclose(out.release()) == 0;
}
} // namespace

CUUEncodeUtil::CUUEncodeUtil(std::string postFolder, unsigned& counter)
    : m_postFolder(std::move(postFolder)), m_counter(counter)
{
}

std::string CUUEncodeUtil::NextPartPath()
{
    // Incremented before use, so a counter standing at 4 names the next part "5".
    ++m_counter;
    return JoinPath(m_postFolder, std::to_string(m_counter));
}

bool CUUEncodeUtil::SplitIntoParts(const std::string& attachment, uint64_t splitBytes,
                                   std::vector<std::string>& parts)
{
    const std::string uuPath = JoinPath(m_postFolder, FileNameOf(attachment) + ".uu");
    if (!EncodeToFile(attachment, uuPath))
        return false;
    File in = Open(uuPath, "rb");
    if (!in)
        return false;

    const size_t firstNew = parts.size();
    std::string partPath = NextPartPath();
    File part = Open(partPath, "wb");
    // The path is pushed even if the open failed, so the cleanup below still sees every path of
    // this call.
    parts.push_back(partPath);
    uint64_t size = 0;
    bool ok = part != nullptr;
    char line[512];
    while (ok && std::fgets(line, sizeof line, in.get()))
    {
        size_t length = std::char_traits<char>::length(line);
        if (length > 0 && line[length - 1] == '\n')
            --length;
        ok = std::fwrite(line, 1, length, part.get()) == length && std::fputs("\r\n", part.get()) != EOF;
        size += length;
        // Only line content counts, not the CRLF: with splitBytes 100 and 61-character lines, the
        // second line brings size to 122 and closes the part, so each part holds two lines; a size
        // exactly equal to splitBytes does not split.
        if (ok && size > splitBytes)
        {
            ok = std::fclose(part.release()) == 0;
            size = 0;
            partPath = NextPartPath();
            part = Open(partPath, "wb");
            parts.push_back(partPath);
            ok = ok && part != nullptr;
        }
    }
    // The part check keeps fclose away from a null handle left by a failed open after the last
    // split.
    ok = ok && !std::ferror(in.get()) && part && std::fclose(part.release()) == 0;
    if (!ok)
    {
        // Removes only the parts appended by this call; entries that were in parts before stay.
        for (size_t i = firstNew; i < parts.size(); ++i)
            std::remove(parts[i].c_str());
        parts.resize(firstNew);
        return false;
    }
    std::error_code error;
    // A split right after the last line leaves a fresh empty part; it is dropped only when its
    // size is known to be zero.
    if (std::filesystem::file_size(parts.back(), error) == 0 && !error)
    {
        std::remove(parts.back().c_str());
        parts.pop_back();
    }
    return true;
}
