/*
 * Runs the built CLI once through the shell with its data root and settings folder under the
 * test's root. Exit status, standard output and standard error are captured through two files
 * under root, which are deleted after reading. LogLines strips the fixed-width time stamp from
 * each output line, and LastLine takes the last of those lines.
 */
#include "support/CCliRun.h"

#include "support/CTempDir.h"

#include <cstdio>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string CCliRun::Program()
{
    const std::string path = std::string(TW_BINARY_DIR) + "/app/tarnwick-cli";
    // TW_BINARY_DIR comes from the build. A missing or non-executable program gives an empty path.
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

CCliRun::CCliRun(const std::string& root, const std::string& arguments, const std::string& config)
{
    const std::string outPath = root + "/cli.out";
    const std::string errPath = root + "/cli.err";
    ::mkdir((root + "/data").c_str(), 0700);
    // The settings folder goes in through TARNWICK_CONFIG_DIR. arguments are inserted unquoted, so
    // the caller can pass several words and must quote them itself.
    const std::string command = "TARNWICK_CONFIG_DIR='" + (config.empty() ? root + "/config" : config) +
                                "' '" + Program() + "' -C '" + root + "/data' " + arguments +
                                " </dev/null >'" + outPath + "' 2>'" + errPath + "'";
    const int result = std::system(command.c_str());
    // A run ended by a signal, not an exit, gives status -1.
    status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    out = CTempDir::ReadFile(outPath);
    err = CTempDir::ReadFile(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
}

std::vector<std::string> CCliRun::LogLines() const
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.size() > 23 && line[2] == '/' && line[5] == '/' ? line.substr(23) : line);
    return lines;
}

std::string CCliRun::LastLine() const
{
    const std::vector<std::string> lines = LogLines();
    return lines.empty() ? std::string() : lines.back();
}
