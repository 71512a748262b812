/*
 * One mutex guards every access to the deque. Front hands out a raw pointer, but the deque keeps
 * owning the object until RemoveFront pops it.
 */
#include "nntp/CPostQueue.h"

void CPostQueue::Append(std::unique_ptr<CPostData> item)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.push_back(std::move(item));
}

CPostData* CPostQueue::Front()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.empty() ? nullptr : m_items.front().get();
}

void CPostQueue::RemoveFront()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_items.empty())
        m_items.pop_front();
}

size_t CPostQueue::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.size();
}
