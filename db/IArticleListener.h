#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One committed change to the Article table of a newsgroup's article database.
struct CArticleEvent
{
    enum class EKind
    {
        Added,   // articles first..last (article numbers) were stored; not every number need exist
        Changed, // the rows in `articles` changed (read state, filter flag, thread count, ...)
        Cleared, // every row was deleted
        Expired, // rows were deleted (expiry); `articles` holds how many in `first`
    };
    EKind kind = EKind::Added;
    std::string database; // the article database file
    std::string host;
    std::string newsgroup;
    int64_t first = 0;
    int64_t last = 0;
    std::vector<int64_t> articles;
};

using CArticleEvents = std::vector<CArticleEvent>;

// Told after each commit of a writer that watches its article database, on the
// writer's thread, with the batch of that commit. Implementations hand the batch
// over to their own thread and return at once; they never call back into the writer.
class IArticleListener
{
public:
    virtual ~IArticleListener() = default;
    virtual void OnArticleEvents(const CArticleEvents& batch) = 0;
};
