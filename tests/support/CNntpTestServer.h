#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small news server on 127.0.0.1 (an ephemeral port) for protocol tests. It
// answers GROUP, ARTICLE, XOVER, LIST, AUTHINFO, MODE READER and QUIT from data
// the test gives it, and a test scripts misbehaviour with rules: a command
// prefix gets a raw reply, then optionally a stall or a dropped connection.
// Each connection is served on a thread of its own; a limit on open connections
// turns the ones beyond it away with 502.
class CNntpTestServer
{
public:
    enum class EAction
    {
        Reply,         // send the reply, go on
        ReplyAndClose, // send the reply, drop the connection
        ReplyAndStall, // send the reply, then say nothing for stallMs
        ReplyAndDrip,  // send the reply, then a line that never ends: one byte every stallMs
                       // (0: 4 KiB pieces as fast as they are taken), closing after DripLimitMs
        ReplyAndHold,  // send the reply, then read and say nothing for stallMs
    };

    static constexpr int DripLimitMs = 20000;

    CNntpTestServer();
    ~CNntpTestServer();
    CNntpTestServer(const CNntpTestServer&) = delete;
    CNntpTestServer& operator=(const CNntpTestServer&) = delete;

    int Port() const { return m_port; }

    // The greeting line without line end; empty sends none.
    void SetGreeting(const std::string& line);
    // The first rule whose prefix starts the command (any case) answers it with
    // reply sent as it is; times limits how often (-1: always).
    void On(const std::string& commandPrefix, const std::string& reply, EAction action = EAction::Reply,
            int stallMs = 0, int times = -1);

    void AddGroup(const std::string& name, long long first, long long last);
    // Text as CRLF lines, without the end line.
    void AddArticle(long long number, const std::string& text);
    // An article asked for by message-id ("<id>"); text as for AddArticle.
    void AddArticleById(const std::string& messageId, const std::string& text);
    void SetOverview(std::vector<std::string> lines);
    // Overview lines first..last made by a generator, streamed without holding them.
    void SetOverviewGenerator(long long first, long long last, std::function<std::string(long long)> make);
    void SetList(std::vector<std::string> lines);
    void RequireAuth(const std::string& user, const std::string& password);

    // Connections open at once beyond limit get "502 too many connections" (0: no limit).
    void SetConnectionLimit(int limit) { m_limit = limit; }

    // Every command line received, in order, and the number of connections taken.
    std::vector<std::string> Commands() const;
    int Connections() const { return m_connections.load(); }
    // Most commands that were waiting unanswered at once on one connection.
    int PipelinedDepth() const { return m_depth.load(); }

private:
    struct Rule
    {
        std::string prefix;
        std::string reply;
        EAction action;
        int stallMs;
        int times;
    };
    struct Group
    {
        long long first;
        long long last;
    };

    void Run();
    void Serve(int fd);
    // False when the connection is to end.
    bool Handle(int fd, const std::string& command, bool& authenticated);
    bool ApplyRule(int fd, const std::string& command);
    std::string BuiltIn(int fd, const std::string& command, bool& authenticated, bool& close);
    void StreamOverview(int fd, long long from, long long to);
    bool SendAll(int fd, const std::string& data);
    // False when stopping; true when the client closed or sent something, or time ran out.
    bool Pause(int fd, int ms);
    // Always false: the connection ends when the client speaks or closes, or the limit passes.
    bool Drip(int fd, int ms);

    int m_listen = -1;
    int m_port = 0;
    int m_stopPipe[2] = {-1, -1};
    std::thread m_thread;
    std::vector<std::thread> m_workers; // touched by the accepting thread only
    std::atomic<int> m_connections{0};
    std::atomic<int> m_open{0};
    std::atomic<int> m_limit{0};
    std::atomic<int> m_depth{0};

    mutable std::mutex m_lock;
    std::string m_greeting = "200 test server ready - posting ok";
    std::vector<Rule> m_rules;
    std::map<std::string, Group> m_groups;
    std::map<long long, std::string> m_articles;
    std::map<std::string, std::string> m_articlesById;
    std::vector<std::string> m_overview;
    long long m_generatedFirst = 0;
    long long m_generatedLast = -1;
    std::function<std::string(long long)> m_generator;
    std::vector<std::string> m_list;
    std::string m_user;
    std::string m_password;
    std::vector<std::string> m_commands;
};
