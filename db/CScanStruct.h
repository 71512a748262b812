#pragma once
#include <string>

// One newsgroup to download in batch. A value: copied into the job list and again
// when the worker takes it.
struct CScanStruct
{
    std::string host;
    std::string newsgroup;

    bool operator==(const CScanStruct&) const = default;
};
