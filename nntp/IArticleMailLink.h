#pragma once
#include <string>

// What "Reply to Sender" asks of the article view (message 1051 in the original
// window protocol): the whole address of the first link of the shown page that
// contains "mailto:". The view answers at once from what it holds, so the asker
// never waits on the page; "" when the page has no such link.
class IArticleMailLink
{
public:
    virtual ~IArticleMailLink() = default;
    virtual std::string FirstMailLink() = 0;
};
