#pragma once
#include <memory>

class CADODatabase;

// What the on-demand fetch asks of the header list (message 1061 in the original
// window protocol): its open connection to the newsgroup's article database, so
// that a row the fetch adds is on the list's own connection. Called on the
// fetching thread; the window answers from what it holds, without waiting.
class IHeaderList
{
public:
    virtual ~IHeaderList() = default;
    // Null when the list has no newsgroup open.
    virtual std::shared_ptr<CADODatabase> Connection() = 0;
};
