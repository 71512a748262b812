#pragma once
#include "core/CEngineContext.h"
#include "nntp/CPostQueue.h"

#include <functional>
#include <string>
#include <vector>

class CPostingEngine;

// What the post form's fields hold when Post is pressed.
struct CPostFields
{
    std::string host;
    std::string newsgroups;
    std::string recipients;
    std::string subject;
    std::string body;
    std::vector<std::string> attachments;
};

// The post form's Post command without the form: checks the fields, turns one
// large attachment into numbered parts and queues the post for the posting thread.
class CPostCommand
{
public:
    // Finds the first name of the list that the server's catalogue does not hold.
    using NewsgroupCheck =
        std::function<bool(const std::string& host, const std::string& newsgroups, std::string& unknown)>;

    // checkNewsgroups defaults to the catalogue in the data root.
    CPostCommand(CPostQueue& queue, CPostingEngine* engine, const CEngineContext& context,
                 NewsgroupCheck checkNewsgroups = {});

    // True when the post was queued (and the posting thread started).
    bool OnPost(CPostFields fields);

    static std::string PostFolder();
    unsigned PartCounter() const { return m_partCounter; }
    const std::vector<std::string>& PartFiles() const { return m_parts; }

private:
    bool Check(const CPostFields& fields) const;

    CPostQueue& m_queue;
    CEngineContext m_context;
    CPostingEngine* m_engine;
    NewsgroupCheck m_checkNewsgroups;
    unsigned m_partCounter = 0;
    std::vector<std::string> m_parts;
};
