#pragma once

// While it lives, what is written to standard output goes to standard error, so
// that a command whose output is data (an article's text) keeps the activity
// log of its work out of it.
class CStdoutToStderr
{
public:
    CStdoutToStderr();
    ~CStdoutToStderr();
    CStdoutToStderr(const CStdoutToStderr&) = delete;
    CStdoutToStderr& operator=(const CStdoutToStderr&) = delete;

private:
    int m_saved = -1;
};
