#pragma once
#include "db/IArticleListener.h"

#include <memory>
#include <mutex>

// A listener that passes each batch on to the target set last, or drops it while
// there is none. A window gives it to a worker before its own list exists (or
// while the list changes); writers call it on their thread, the window sets it on its own.
class CArticleListenerRelay : public IArticleListener
{
public:
    void SetTarget(std::shared_ptr<IArticleListener> target);
    void OnArticleEvents(const CArticleEvents& batch) override;

private:
    std::mutex m_lock;
    std::shared_ptr<IArticleListener> m_target;
};
