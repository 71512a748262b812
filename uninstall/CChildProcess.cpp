/*
 * Starts a program through posix_spawnp with standard input from /dev/null and, when output is
 * wanted, standard output into a pipe that the parent reads to end of file before waiting. The
 * exit status comes from waitpid, retried on interruption; a failed spawn or abnormal exit gives
 * -1.
 */
#include "CChildProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
const size_t kMaxOutput = 64 * 1024;

void DrainInto(int fd, std::string& output)
{
    char buffer[4096];
    for (;;)
    {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        // Keep reading past the cap so the child never blocks on a full pipe.
        size_t room = kMaxOutput - std::min(kMaxOutput, output.size());
        output.append(buffer, std::min(room, static_cast<size_t>(got)));
    }
}

int WaitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

int CChildProcess::Run(const std::vector<std::string>& argv, std::string* output)
{
    if (argv.empty())
        return -1;
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the child; only the dup2 copy on its standard output
    // survives the exec.
    if (output && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = -1;
    int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed before reading, else read would never see end of file.
    if (output)
    {
        ::close(pipeFds[1]);
        if (error == 0)
            DrainInto(pipeFds[0], *output);
        ::close(pipeFds[0]);
    }
    return error == 0 ? WaitFor(pid) : -1;
}
