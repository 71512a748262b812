#pragma once
#include <string>
#include <vector>

// Runs a program found on PATH with the given arguments, never through a shell,
// so names from the command line cannot become commands.
class CChildProcess
{
public:
    // Exit status of the program, or -1 when it could not be started or did not
    // exit normally. Its standard output is kept in output (up to 64 KiB) when
    // output is given, else inherited; standard input is /dev/null.
    static int Run(const std::vector<std::string>& argv, std::string* output = nullptr);
};
