/*
 * Passes requests that CSafeWebPage::IsLocal accepts, and blocks and counts every other one.
 */
#include "ui/CLocalOnlyInterceptor.h"

#include "ui/CSafeWebPage.h"

void CLocalOnlyInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (CSafeWebPage::IsLocal(info.requestUrl()))
        return;
    info.block(true);
    ++m_blocked;
}
