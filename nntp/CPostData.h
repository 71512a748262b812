#pragma once
#include <string>
#include <vector>

// One queued post, as the post form hands it to the posting thread.
struct CPostData
{
    int multiPart = 0;                    // 1: the single attachment goes as numbered parts
    std::string host;                     // server chosen in the form
    std::string body;                     // the typed text (part 00 of a multi-part post)
    std::string subject;                  // as typed
    std::string newsgroups;               // names separated by blanks, commas or semicolons
    std::string recipients;               // e-mail copy addresses, same separators; empty: no copy
    std::vector<std::string> attachments; // files of a single post
    std::vector<std::string> parts;       // part files of a multi-part post, in order
};
