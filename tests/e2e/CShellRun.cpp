/*
 * Runs the command through popen and collects its whole standard output; status is -1 if popen
 * fails or the command dies by signal.
 */
#include "CShellRun.h"

#include <cstdio>
#include <sys/wait.h>

CShellRun::CShellRun(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int result = ::pclose(pipe);
    status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
}
