/*
 * Sends the e-mail copy of a post by piping a header, the body and uuencoded attachments into a
 * sendmail-compatible program started with posix_spawn, so no shell ever parses the addresses.
 * SendMail checks the subject and every recipient first, builds the argument list with the
 * recipients after "--", writes the message through CArticleWriter to the child's standard input,
 * and then waits for the child's exit status. Logon only checks that the program can be executed.
 */
#include "nntp/CMailFacade.h"

#include "core/CFileDescriptor.h"
#include "core/FileOps.h"
#include "nntp/CArticleWriter.h"
#include "nntp/CUUEncoder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string CMailFacade::Program()
{
    const char* program = std::getenv("TARNWICK_SENDMAIL");
    // An empty TARNWICK_SENDMAIL counts as unset and falls back to the default path.
    return program && *program ? program : "/usr/sbin/sendmail";
}

bool CMailFacade::IsAcceptableAddress(const std::string& address)
{
    // A leading '-' would be read as an option by the mail program, and an address without '@'
    // names no mailbox.
    if (address.empty() || address.front() == '-' || address.find('@') == std::string::npos)
        return false;
    // Control bytes, space, DEL, ',' and ';' are refused, so an address can neither split the To:
    // line nor add a header; bytes above 127 pass.
    for (unsigned char c : address)
        if (c <= 32 || c == 127 || c == ',' || c == ';')
            return false;
    return true;
}

bool CMailFacade::Logon(const std::string& /*profile*/, const std::string& /*password*/)
{
    return access(Program().c_str(), X_OK) == 0;
}

bool CMailFacade::SendMail(const std::vector<std::string>& recipients, const std::string& subject,
                           const std::string& body, const std::vector<std::string>& attachments)
{
    // A line end in the subject would add header lines after Subject:.
    if (recipients.empty() || subject.find_first_of("\r\n") != std::string::npos)
        return false;
    std::string to;
    for (const std::string& address : recipients)
    {
        if (!IsAcceptableAddress(address))
            return false;
        // The addresses are joined with ", " for the To: header only; the program gets each one as
        // a separate argument.
        to += (to.empty() ? "" : ", ") + address;
    }

    const std::string program = Program();
    // -oi stops a line holding a lone '.' in the body from ending the message early.
    std::vector<std::string> words{program, "-oi", "--"};
    words.insert(words.end(), recipients.begin(), recipients.end());
    std::vector<char*> argv;
    // argv points into words, so words must not change until the spawn is done.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except for the read end that dup2 places on
    // its standard input.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    CFileDescriptor readEnd(pipeFds[0]);
    CFileDescriptor writeEnd(pipeFds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, readEnd.Get(), STDIN_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the read end, so the child sees end of input once writeEnd is
    // closed.
    readEnd.Close();
    if (spawned != 0)
        return false;

    // A mail program that dies early must not take this process down: SIGPIPE is
    // held for this thread only and swallowed afterwards.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    CArticleWriter writer([fd = writeEnd.Get()](std::string_view block) { return WriteAll(fd, block); },
                          false);
    writer.Line("To: " + to);
    writer.Line("Subject: " + subject);
    writer.Line("X-Mailer: Tarnwick Reader 2.0");
    writer.Line("");
    writer.Text(body);
    bool complete = true;
    for (const std::string& path : attachments)
    {
        writer.Line("");
        // Once one attachment fails, the && skips encoding the rest.
        complete =
            complete && CUUEncoder::EncodeFile(path, CUUEncoder::BeginName(path),
                                               [&writer](std::string_view line) { writer.Line(line); });
    }
    const bool sent = writer.Flush();
    // Half a message must not go out: stop the program before it sees the end.
    if (!complete)
        kill(pid, SIGKILL);
    writeEnd.Close();
    const timespec noWait{0, 0};
    // A SIGPIPE raised while it was blocked stays pending; it is taken off here with a zero wait
    // before the old mask returns, so it is never delivered.
    while (sigtimedwait(&pipeSignal, nullptr, &noWait) > 0)
    {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    int status = 0;
    // waitpid is retried only when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // A child killed by SIGKILL fails WIFEXITED, so an incomplete message is reported as not sent
    // even when Flush succeeded.
    return complete && sent && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
