#pragma once
#include <QWebEngineUrlRequestInterceptor>
#include <atomic>

// Lets only local files, qrc: and data: through; every other request of a page
// (pictures, style sheets, frames, prefetches) is blocked before it leaves.
class CLocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    int Blocked() const { return m_blocked.load(); }

private:
    std::atomic<int> m_blocked{0};
};
