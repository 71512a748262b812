/*
 * Test double for the abort dialog that appends each status, posted status, warning, posted
 * position, progress range and OK press to a public field, so a test can inspect them after the
 * worker runs. Exists always reports true. The three string lists are filled through Add under one
 * mutex; positions, ranges and okPresses are written directly.
 */
#pragma once
#include "nntp/IAbortDialog.h"

#include <mutex>
#include <string>
#include <vector>

// An abort dialog that writes down what the worker shows it.
class CRecordingDialog : public IAbortDialog
{
public:
    bool Exists() override { return true; }
    void SetStatus(const std::string& text) override { Add(statuses, text); }
    void PostStatus(const std::string& text) override { Add(posted, text); }
    void PostPosition(int position) override { positions.push_back(position); }
    void SetProgress(int lower, int upper, int position) override
    {
        ranges.push_back({lower, upper, position});
    }
    void PressOk() override { ++okPresses; }
    void Warning(const std::string& text) override { Add(warnings, text); }

    struct Range
    {
        int lower, upper, position;
        // Defaulted equality lets a test compare recorded ranges against a brace-built list with
        // EXPECT_EQ.
        bool operator==(const Range&) const = default;
    };
    std::vector<std::string> statuses, posted, warnings;
    std::vector<int> positions;
    std::vector<Range> ranges;
    int okPresses = 0;

private:
    void Add(std::vector<std::string>& list, const std::string& text)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        list.push_back(text);
    }
    std::mutex m_lock;
};
