/*
 * Test double for the user prompt that records every warning and question. Ask answers from a
 * queue the test fills beforehand with QueueAnswer, taking one answer per question in order. Every
 * member takes the same mutex, so worker threads can prompt while the test reads, and Warnings and
 * Questions return copies.
 */
#pragma once
#include "core/IPrompt.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

// A prompt for tests: records every text and answers questions from a script
// (the safe answer when the script is empty).
class CRecordingPrompt : public IPrompt
{
public:
    void Warning(const std::string& text) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_warnings.push_back(text);
    }
    EAnswer Ask(const std::string& text, const std::string& caption, EButtons buttons) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Stored as "caption: text" so that one string match covers both.
        m_questions.push_back(caption + ": " + text);
        // With the script used up, the answer is Ok for an Ok-only box, No for yes/no, and Cancel
        // for any other button set.
        if (m_answers.empty())
            return buttons == EButtons::Ok      ? EAnswer::Ok
                   : buttons == EButtons::YesNo ? EAnswer::No
                                                : EAnswer::Cancel;
        EAnswer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    void QueueAnswer(EAnswer answer)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_answers.push_back(answer);
    }
    std::vector<std::string> Warnings() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_warnings;
    }
    std::vector<std::string> Questions() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_questions;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_warnings;
    std::vector<std::string> m_questions;
    std::deque<EAnswer> m_answers;
};
