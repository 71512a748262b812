#pragma once
#include "nntp/CArticleWriter.h"
#include "nntp/CPostData.h"

#include <string>
#include <vector>

// Composes one article of a post: the header fields, the body (typed text or the
// text of a part file) and, for a single post, each attachment uuencoded after
// the body. Everything is streamed into an article writer; no file is held whole.
class CPostComposer
{
public:
    static constexpr const char* Newsreader = "Tarnwick Reader 2.0";

    CPostComposer(std::string from, std::string replyTo);

    // Single post: the item's body and attachments. Part 0 of a multi-part post:
    // the body with the subject suffix "(00/NN)"; part i: the text of part file i.
    void Compose(const CPostData& item, bool single, unsigned part, unsigned count);

    // Subject + " (%02u/%02u)".
    static std::string PartSubject(const std::string& subject, unsigned part, unsigned count);
    // The names separated by blanks, commas or semicolons, joined by commas.
    static std::string JoinNewsgroups(const std::string& newsgroups);
    // Empty when every header value is one line; otherwise the refusal text.
    static std::string HeaderProblem(const std::string& subject, const std::string& newsgroups,
                                     const std::string& from, const std::string& replyTo);

    const std::vector<std::string>& Headers() const { return m_headers; }
    // The first attachment or part file that cannot be opened; empty when all can.
    std::string UnreadableFile() const;
    // Writes the article (without the end line); false when a file could not be read.
    bool Write(CArticleWriter& writer) const;

private:
    std::string m_from;
    std::string m_replyTo;
    std::vector<std::string> m_headers;
    std::string m_body;
    std::string m_bodyFile;
    std::vector<std::string> m_attachments;
};
