#pragma once
#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <functional>
#include <string>

class CArticleLinkBridge;
class CSafeWebPage;
class IPrompt;
class QWebChannel;

// The article view: rendered article pages, stored .mht articles and the home
// page, shown safely (see CSafeWebPage). The newsgroup links ("nntp") and the
// thread link ("ViewAll") of a page are caught by a script in an isolated world
// and reported through a web channel; the browser never follows them.
//
// How the main window uses it:
//   auto* article = new CViewArticle(splitter, prompt, dataRoot);
//   message 1047                 -> article->SetURL(pathOrAddress)
//   home command                 -> article->ShowHomePage()
//   reply to group (post form)   -> article->SelectAllAndCopy([&] { paste, quote; article->Unselect(); })
//   message 1051 (reply address) -> article->CurrentMailLink(), kept from the page's last load
//   connect(article, &CViewArticle::newsgroupLinkClicked, ...)  select the newsgroup in the tree if it
//       is subscribed on the current host, else ask "Do you want to add this news group - NAME?"
//   connect(article, &CViewArticle::pageLoaded, ...)  clear the status-bar text
// The thread link is handled here: the thread's page is built from the newsgroup's
// article database in the current operating mode and shown.
class CViewArticle : public QWebEngineView
{
    Q_OBJECT
public:
    CViewArticle(QWidget* parent, IPrompt& prompt, std::string dataRoot);
    ~CViewArticle() override;

    // Gives the first mailto: address of the page ("" when there is none) to done.
    void FirstMailLink(std::function<void(const QString&)> done);
    // The first mail link of the page last loaded, read once when it finished
    // loading; "" before that and for a page without one.
    const QString& CurrentMailLink() const { return m_mailLink; }
    // Web and mail links go to this instead of the desktop's handler (tests).
    void SetExternalOpener(std::function<void(const QUrl&)> opener);
    CSafeWebPage* SafePage() const { return m_page; }

public slots:
    // Message 1047: a file path or an address.
    void SetURL(const QString& pathOrAddress);
    void ShowHomePage();
    // Selects the whole page and puts its text on the clipboard; done runs after.
    void SelectAllAndCopy(std::function<void()> done = {});
    void Unselect();
    // The thread link: the page of the whole thread of that article.
    void ShowThread(const QString& articleId, const QString& server, const QString& newsgroup);

signals:
    void newsgroupLinkClicked(const QString& newsgroup);
    void pageLoaded(bool ok);

private:
    void InstallClickScript();
    void OnLoadFinished(bool ok);

    IPrompt& m_prompt;
    std::string m_dataRoot;
    CSafeWebPage* m_page;
    QWebChannel* m_channel;
    CArticleLinkBridge* m_bridge;
    QUrl m_requested;
    QString m_mailLink;
};
