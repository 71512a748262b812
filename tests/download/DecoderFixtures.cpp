/*
 * Locates and reads the encoded fixtures, and turns decoder reports and folder listings into
 * string lists for direct comparison.
 */
#include "DecoderFixtures.h"

#include "support/CTempDir.h"

#include <algorithm>
#include <filesystem>

std::string FixturePath(const std::string& name)
{
    return std::string(TW_DOWNLOAD_FIXTURES) + "/" + name;
}

std::string ReadFixture(const std::string& name)
{
    return CTempDir::ReadFile(FixturePath(name));
}

std::vector<std::string> ReportLines(const std::string& report)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Each CRLF-ended piece becomes a line. Text after the last CRLF is kept with a <no line end>
    // mark, so "a\r\nb" gives a and b<no line end>.
    for (size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(report.substr(start, end - start));
    if (start < report.size())
        lines.push_back(report.substr(start) + "<no line end>");
    return lines;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no set order, so the names are sorted before comparison.
    std::sort(names.begin(), names.end());
    return names;
}
