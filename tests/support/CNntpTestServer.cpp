/*
 * The constructor binds a listening socket on a loopback port picked by the kernel and starts Run
 * on a thread to accept connections. Each accepted connection gets a worker thread running Serve,
 * which cuts the input into lines and passes each to Handle. Handle logs the command and tries the
 * scripted rules first, then falls back to BuiltIn's answers from the groups, articles, overview
 * and list the test added. The test thread writes that data while workers read it, so it and the
 * command log share m_lock; counters are atomics. One byte in the stop pipe wakes every poll so
 * the destructor can join all threads.
 */
#include "CNntpTestServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Each byte is cast to unsigned char first, since tolower is undefined for negative char values.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Splits on any whitespace; an empty or blank line gives no words.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Any stoll failure, for text with no leading number or a value out of range, gives the fallback.
// Leading digits are enough, so "12x" reads as 12.
long long Number(const std::string& text, long long fallback)
{
    try
    {
        return std::stoll(text);
    }
    catch (...)
    {
        return fallback;
    }
}
} // namespace

CNntpTestServer::CNntpTestServer()
{
    // O_CLOEXEC keeps the pipe out of any child process the tests start.
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks for port 0, so the kernel picks one and getsockname reads it back.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 8) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("test server cannot listen");
    m_port = ntohs(address.sin_port);
    // The thread starts last, once the socket listens and m_port is set.
    m_thread = std::thread([this] { Run(); });
}

CNntpTestServer::~CNntpTestServer()
{
    // The byte is never read, so the pipe stays readable and every poll on it, in Run and in each
    // worker, sees the stop.
    char stop = 1;
    (void)!::write(m_stopPipe[1], &stop, 1);
    // Run joins the workers before it returns, so this join waits for every connection too.
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listen);
    ::close(m_stopPipe[0]);
    ::close(m_stopPipe[1]);
}

void CNntpTestServer::SetGreeting(const std::string& line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_greeting = line;
}

void CNntpTestServer::On(const std::string& commandPrefix, const std::string& reply, EAction action,
                         int stallMs, int times)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The prefix is lowered here and the command in Handle, so matching ignores case. Rules are
    // appended, and an earlier rule wins over a later one for the same command.
    m_rules.push_back({Lower(commandPrefix), reply, action, stallMs, times});
}

void CNntpTestServer::AddGroup(const std::string& name, long long first, long long last)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A second group of the same name replaces the first.
    m_groups[name] = {first, last};
}

void CNntpTestServer::AddArticle(long long number, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_articles[number] = text;
}

void CNntpTestServer::AddArticleById(const std::string& messageId, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_articlesById[messageId] = text;
}

void CNntpTestServer::SetOverview(std::vector<std::string> lines)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_overview = std::move(lines);
}

void CNntpTestServer::SetOverviewGenerator(long long first, long long last,
                                           std::function<std::string(long long)> make)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_generatedFirst = first;
    m_generatedLast = last;
    m_generator = std::move(make);
}

void CNntpTestServer::SetList(std::vector<std::string> lines)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_list = std::move(lines);
}

void CNntpTestServer::RequireAuth(const std::string& user, const std::string& password)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_user = user;
    m_password = password;
}

std::vector<std::string> CNntpTestServer::Commands() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Returns a copy taken under the lock, so the test can read it while workers keep logging.
    return m_commands;
}

void CNntpTestServer::Run()
{
    for (;;)
    {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        // Waits with no timeout. An interrupted poll just loops; any other poll error ends the
        // accept loop.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Connections turned away with 502 still count here but never in m_open.
        ++m_connections;
        if (m_limit > 0 && m_open >= m_limit)
        {
            SendAll(fd, "502 too many connections\r\n");
            ::close(fd);
            continue;
        }
        ++m_open;
        // Worker threads stay in m_workers until Run ends and are joined only then.
        m_workers.emplace_back(
            [this, fd]
            {
                Serve(fd);
                ::close(fd);
                // m_open drops only after the socket is closed, so the limit counts a connection
                // until it is gone.
                --m_open;
            });
    }
    for (std::thread& worker : m_workers)
        worker.join();
}

void CNntpTestServer::Serve(int fd)
{
    std::string greeting;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        greeting = m_greeting;
    }
    // CRLF is appended to the greeting; an empty greeting sends nothing.
    if (!greeting.empty() && !SendAll(fd, greeting + "\r\n"))
        return;
    bool authenticated = false;
    std::string pending;
    char buffer[4096];
    for (;;)
    {
        // Counts the complete lines buffered before any is answered and raises m_depth to that
        // count if larger. compare_exchange_weak reloads seen on failure, so the loop ends once
        // m_depth is at least waiting. For example, three commands sent in one write give a depth
        // of 3.
        int waiting = static_cast<int>(std::count(pending.begin(), pending.end(), '\n'));
        for (int seen = m_depth.load(); waiting > seen && !m_depth.compare_exchange_weak(seen, waiting);)
        {
        }
        size_t lf;
        // Answers every complete line before reading more; a partial line waits in pending.
        while ((lf = pending.find('\n')) != std::string::npos)
        {
            std::string command = pending.substr(0, lf);
            pending.erase(0, lf + 1);
            // The CR is stripped, so lines ending in CRLF and in bare LF are both taken.
            if (!command.empty() && command.back() == '\r')
                command.pop_back();
            if (!Handle(fd, command, authenticated))
                return;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        // A poll error or a stop ends the connection; the worker then closes fd.
        if (::poll(fds, 2, -1) < 0 || fds[1].revents)
            return;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // recv returning 0 means the client closed.
        if (n <= 0)
            return;
        pending.append(buffer, static_cast<size_t>(n));
    }
}

bool CNntpTestServer::Handle(int fd, const std::string& command, bool& authenticated)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Every command is logged before matching, including ones a rule answers and QUIT.
        m_commands.push_back(command);
    }
    Rule rule{};
    bool matched = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::string lower = Lower(command);
        for (Rule& candidate : m_rules)
        {
            // times 0 means the rule is used up and a negative count means no limit; rfind at
            // position 0 tests for a prefix.
            if (candidate.times != 0 && lower.rfind(candidate.prefix, 0) == 0)
            {
                if (candidate.times > 0)
                    --candidate.times;
                // The rule is copied so its reply can be sent after the lock is dropped.
                rule = candidate;
                matched = true;
                break;
            }
        }
    }
    if (matched)
    {
        // The reply is sent exactly as given, with no CRLF added.
        if (!SendAll(fd, rule.reply))
            return false;
        if (rule.action == EAction::ReplyAndClose)
            return false;
        if (rule.action == EAction::ReplyAndStall)
            return Pause(fd, rule.stallMs);
        if (rule.action == EAction::ReplyAndDrip)
            return Drip(fd, rule.stallMs);
        // fd -1 makes poll ignore the client, so only the stop pipe or the timeout ends the hold.
        if (rule.action == EAction::ReplyAndHold)
            return Pause(-1, rule.stallMs);
        return true;
    }
    bool close = false;
    // BuiltIn returns an empty reply after streaming an overview, so nothing more is sent here.
    std::string reply = BuiltIn(fd, command, authenticated, close);
    if (!reply.empty() && !SendAll(fd, reply))
        return false;
    return !close;
}

std::string CNntpTestServer::BuiltIn(int fd, const std::string& command, bool& authenticated, bool& close)
{
    std::vector<std::string> words = Words(command);
    std::string verb = words.empty() ? "" : Lower(words[0]);
    // The lock is held from here to the end, StreamOverview included, because the groups, articles
    // and generator are read under it.
    std::lock_guard<std::mutex> guard(m_lock);
    // Authentication is required only after RequireAuth set a non-empty user.
    bool needAuth = !m_user.empty() && !authenticated;
    if (verb == "quit")
    {
        close = true;
        return "205 bye\r\n";
    }
    if (verb == "mode")
        return "200 reader\r\n";
    // Any user name gets 381; only the password is compared, at PASS.
    if (verb == "authinfo" && words.size() >= 3 && Lower(words[1]) == "user")
        return "381 password please\r\n";
    if (verb == "authinfo" && words.size() >= 3 && Lower(words[1]) == "pass")
    {
        // PASS succeeds only when a user is required and the password matches exactly, case
        // included.
        authenticated = !m_user.empty() && words[2] == m_password;
        return authenticated ? "281 welcome\r\n" : "481 authentication failed\r\n";
    }
    // Until then every other command gets 480; QUIT, MODE and AUTHINFO are answered above.
    if (needAuth)
        return "480 authentication required\r\n";
    if (verb == "group" && words.size() >= 2)
    {
        auto found = m_groups.find(words[1]);
        if (found == m_groups.end())
            return "411 no such group\r\n";
        // The count is last - first + 1, or 0 when last < first. For example, first 10 and last 12
        // give "211 3 10 12 name".
        long long count =
            found->second.last >= found->second.first ? found->second.last - found->second.first + 1 : 0;
        return "211 " + std::to_string(count) + " " + std::to_string(found->second.first) + " " +
               std::to_string(found->second.last) + " " + words[1] + "\r\n";
    }
    // An argument starting with '<' is looked up as a message-id; any other is read as a number
    // below.
    if (verb == "article" && words.size() >= 2 && words[1].starts_with('<'))
    {
        auto found = m_articlesById.find(words[1]);
        if (found == m_articlesById.end())
            return "430 no such article\r\n";
        return "220 0 " + words[1] + " article\r\n" + found->second + ".\r\n";
    }
    if (verb == "article" && words.size() >= 2)
    {
        // A non-numeric argument reads as -1, which finds nothing unless an article numbered -1
        // was added.
        long long number = Number(words[1], -1);
        auto found = m_articles.find(number);
        if (found == m_articles.end())
            return "423 no such article number\r\n";
        // The reply echoes the number and forms the id <n@test>. The article text is expected to
        // end in CRLF before the final ".\r\n".
        return "220 " + words[1] + " <" + words[1] + "@test> article\r\n" + found->second + ".\r\n";
    }
    if (verb == "list")
    {
        std::string reply = "215 list follows\r\n";
        for (const std::string& line : m_list)
            reply += line + "\r\n";
        return reply + ".\r\n";
    }
    if (verb == "xover" && words.size() >= 2)
    {
        // "from-to" gives a range, and a single number gives from = to. For example, "5-" reads an
        // empty end, which falls back to from, so 5..5; a non-numeric start reads as 0.
        size_t dash = words[1].find('-');
        long long from = Number(words[1].substr(0, dash), 0);
        long long to = dash == std::string::npos ? from : Number(words[1].substr(dash + 1), from);
        // A generator takes over the whole reply, and the empty string tells Handle that nothing
        // is left to send.
        if (m_generator)
        {
            StreamOverview(fd, from, to);
            return {};
        }
        // Static overview lines are sent whole, whatever range was asked for.
        std::string reply = "224 overview follows\r\n";
        for (const std::string& line : m_overview)
            reply += line + "\r\n";
        return reply + ".\r\n";
    }
    return "500 unknown command\r\n";
}

// Called with m_lock held; the generator is the test's own and takes no lock.
void CNntpTestServer::StreamOverview(int fd, long long from, long long to)
{
    std::string chunk = "224 overview follows\r\n";
    // The request is clamped to the generated range: 1-100 with a generator for 50..60 streams
    // 50..60. With no overlap, or the default last of -1, only the status and end lines go out.
    from = std::max(from, m_generatedFirst);
    to = std::min(to, m_generatedLast);
    for (long long number = from; number <= to; ++number)
    {
        chunk += m_generator(number);
        chunk += "\r\n";
        // Flushing at each 256 KiB keeps memory bounded for large ranges; a failed send abandons
        // the stream.
        if (chunk.size() >= 256 * 1024)
        {
            if (!SendAll(fd, chunk))
                return;
            chunk.clear();
        }
    }
    chunk += ".\r\n";
    // The result of the last send is not checked; Serve finds a dead connection on its next recv.
    SendAll(fd, chunk);
}

bool CNntpTestServer::SendAll(int fd, const std::string& data)
{
    size_t sent = 0;
    while (sent < data.size())
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE;
        // partial sends loop until all is sent.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// fd -1: deaf to the client, only a stop ends the pause early.
bool CNntpTestServer::Pause(int fd, int ms)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    // rc 0 is a timeout. A negative ms would make poll wait with no timeout.
    int rc = ::poll(fds, 2, ms);
    if (rc > 0 && fds[1].revents)
        return false;
    // The client gave up or spoke: the stall is over either way.
    return rc >= 0;
}

bool CNntpTestServer::Drip(int fd, int ms)
{
    // Sends one byte per step when ms > 0; with ms 0 it sends 4096-byte pieces with no pause.
    const std::string piece(ms > 0 ? 1 : 4096, 'x');
    // The drip is bounded by DripLimitMs, whatever the client does.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(DripLimitMs);
    while (std::chrono::steady_clock::now() < end)
    {
        pollfd fds[2] = {{fd, POLLIN | POLLOUT, 0}, {m_stopPipe[0], POLLIN, 0}};
        // Polls in 100 ms steps. Data from the client, an error or hang-up, or a stop ends the
        // connection.
        if (::poll(fds, 2, 100) < 0 || fds[1].revents || (fds[0].revents & (POLLIN | POLLERR | POLLHUP)))
            return false;
        // MSG_DONTWAIT keeps a full send buffer from blocking; EAGAIN just waits for the next
        // round.
        if ((fds[0].revents & POLLOUT) &&
            ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN)
            return false;
        if (ms > 0 && !Pause(fd, ms))
            return false;
    }
    // Reaching the time limit also ends the connection.
    return false;
}
