#include "db/CArticleListenerRelay.h"

void CArticleListenerRelay::SetTarget(std::shared_ptr<IArticleListener> target)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_target = std::move(target);
}

void CArticleListenerRelay::OnArticleEvents(const CArticleEvents& batch)
{
    std::shared_ptr<IArticleListener> target;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        target = m_target;
    }
    // Outside the lock: the target may take its time, and a window may set another meanwhile.
    if (target)
        target->OnArticleEvents(batch);
}
