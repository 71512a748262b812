#pragma once
#include "nntp/CMyNNTP.h"

class CPostComposer;

// The posting session. A started post runs to its end, so it is never aborted.
class CPostNNTP : public CMyNNTP
{
public:
    using CMyNNTP::CMyNNTP;

    bool IsAborted() override { return false; }

    // POST the composed article: 0 on 240; 70 when the server refuses posting
    // (440) or rejects the article; 68 when it calls the article bad (441);
    // 4 when the connection fails on the way; 81 when a file cannot be read.
    int PostArticle(const CPostComposer& article);
    // The server's own reply line when it refused the last post (INN says why);
    // empty otherwise.
    const std::string& RefusalText() const { return m_refusal; }

private:
    int Refused(int status, const std::string& line);

    std::string m_refusal;
};
