#pragma once
#include <QUrl>
#include <QWebEnginePage>
#include <functional>

class QWebEngineProfile;

// A page for content from strangers: its own scripts never run, nothing remote is
// fetched (only local files, qrc: and data:), no plugins, and a click on a web or
// mail link goes to the user's own programs instead of into the page.
class CSafeWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    using CExternalOpener = std::function<void(const QUrl&)>;

    // The profile (off the record, no cache) is made for the page and owned by it.
    explicit CSafeWebPage(QObject* parent);
    ~CSafeWebPage() override;

    // Who opens web and mail links; the desktop's handler unless replaced.
    void SetExternalOpener(CExternalOpener opener) { m_opener = std::move(opener); }
    static bool IsLocal(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    void OpenOutside(const QUrl& url);
    static QWebEngineProfile* MakeProfile(QObject* owner);

    CExternalOpener m_opener;
};
