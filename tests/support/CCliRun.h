#pragma once
#include <string>
#include <vector>

// One run of the built tarnwick-cli on a test's own data root and settings, with
// standard input from /dev/null (no terminal) and both outputs kept apart.
class CCliRun
{
public:
    // The tool's path; empty when it is not built.
    static std::string Program();

    // root/data is the data root (-C), root/config the settings folder unless
    // another is given.
    CCliRun(const std::string& root, const std::string& arguments, const std::string& config = "");

    int status = -1;
    std::string out;
    std::string err;

    // The lines of standard output without their time stamps ("12/13/2026 02:03:45 PM ").
    std::vector<std::string> LogLines() const;
    // The last line of standard output.
    std::string LastLine() const;
};
