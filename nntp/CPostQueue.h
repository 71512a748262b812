#pragma once
#include "nntp/CPostData.h"

#include <deque>
#include <memory>
#include <mutex>

// The first-in first-out queue between the post form and the posting thread.
// The form appends; only the posting thread reads the front and removes it.
// One mutex keeps appends, removals and length reads from overlapping.
class CPostQueue
{
public:
    void Append(std::unique_ptr<CPostData> item);
    // The front item, or null when empty. It stays valid until RemoveFront, since
    // only the consumer removes.
    CPostData* Front();
    void RemoveFront();
    size_t Size() const;
    bool Empty() const { return Size() == 0; }

private:
    mutable std::mutex m_mutex;
    std::deque<std::unique_ptr<CPostData>> m_items;
};
