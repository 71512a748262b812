#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One article of a file in an NZB: its place in the file and its message-id,
// kept without the angle brackets as NZB files store it.
struct CNzbSegment
{
    uint64_t number = 0;
    uint64_t bytes = 0; // the file's claim: shown, never trusted for space
    std::string messageId;
};

struct CNzbFile
{
    std::string subject;
    std::string poster;
    std::string name; // one safe path component, unique within the document
    std::vector<std::string> groups;
    std::vector<CNzbSegment> segments; // in segment order, numbers unique
};

struct CNzbDocument
{
    std::vector<CNzbFile> files;
    // Segments or files left out, one line each.
    std::vector<std::string> skipped;
};
