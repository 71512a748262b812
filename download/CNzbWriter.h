#pragma once
#include "download/CNzbDocument.h"

#include <string>
#include <vector>

// Writes NZB files as downloaders expect them: the 1.1 document type, one file
// element per file with its poster, date, subject, groups and segments, and
// message-ids without angle brackets. Every text is escaped.
class CNzbWriter
{
public:
    struct SFile
    {
        CNzbFile file;
        long long date = 0; // seconds since 1970, 0 when unknown
    };

    static std::string Write(const std::vector<SFile>& files);
    // Replaces the file at path (never half written).
    static void WriteFile(const std::string& path, const std::vector<SFile>& files);

private:
    static std::string Escape(const std::string& text);
};
