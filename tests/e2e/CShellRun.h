#pragma once
#include <string>

// One shell command line run to its end: its exit status and its standard output.
class CShellRun
{
public:
    explicit CShellRun(const std::string& command);

    int status = -1;
    std::string out;
};
