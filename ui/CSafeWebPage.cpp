#include "ui/CSafeWebPage.h"

#include "ui/CLocalOnlyInterceptor.h"

#include <QDesktopServices>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace
{
bool IsOutsideLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto";
}

// The thread link's address is never a place to go (the view acts on the click).
bool IsNeverOpened(const QUrl& url)
{
    return url.host().endsWith(".invalid") || url.scheme().toLower() == "nntp";
}
} // namespace

QWebEngineProfile* CSafeWebPage::MakeProfile(QObject* owner)
{
    auto* profile = new QWebEngineProfile(owner); // off the record: nothing kept on disk
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setUrlRequestInterceptor(new CLocalOnlyInterceptor(profile));
    QWebEngineSettings* settings = profile->settings();
    // Scripts of the page itself; our click script runs in its own world regardless.
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    return profile;
}

CSafeWebPage::CSafeWebPage(QObject* parent)
    : QWebEnginePage(MakeProfile(parent), parent),
      m_opener([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    // A link that asks for a new window is a link for the user's browser too.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { OpenOutside(request.requestedUrl()); });
}

CSafeWebPage::~CSafeWebPage() = default;

bool CSafeWebPage::IsLocal(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == "file" || scheme == "qrc" || scheme == "data" || url.toString() == "about:blank";
}

void CSafeWebPage::OpenOutside(const QUrl& url)
{
    if (IsOutsideLink(url) && !IsNeverOpened(url))
        m_opener(url);
}

bool CSafeWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (IsLocal(url))
        return true;
    // Only the user's own click on a web or mail link leaves the view, and then
    // for the user's browser or mail program; redirects, refreshes, forms and
    // frames to anywhere else stay blocked.
    if (type == NavigationTypeLinkClicked && isMainFrame)
        OpenOutside(url);
    return false;
}
