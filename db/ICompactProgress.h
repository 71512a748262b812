#pragma once
#include <string>

// What the compaction worker shows: the compaction dialog implements it (status
// line, progress bar, OK button); the command-line tool prints.
class ICompactProgress
{
public:
    virtual ~ICompactProgress() = default;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void SetRange(int upper) = 0; // 0 .. upper
    virtual void SetPosition(int position) = 0;
    virtual void EnableOk(bool enable) = 0;
};
