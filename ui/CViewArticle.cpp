/*
 * Shows local article pages in a web view whose page class screens what is loaded, and turns
 * clicks on newsgroup and thread links into Qt calls. The constructor publishes a link bridge on a
 * web channel in the application world and installs two document-creation scripts there: the
 * channel library, then the click catcher that calls the bridge. SetURL records the requested
 * address and loads it only when the page class counts it as local. OnLoadFinished clears history,
 * warns about a missing file and reads the page's first mailto link into m_mailLink. A thread
 * click builds the thread's page through the renderer and queues SetURL with its path.
 */
#include "ui/CViewArticle.h"

#include "core/CControlFlags.h"
#include "core/CFunctionHandler.h"
#include "core/FileOps.h"
#include "core/IPrompt.h"
#include "db/CArticleSourceNNTP.h"
#include "text/CArticleRenderer.h"
#include "ui/CArticleLinkBridge.h"
#include "ui/CSafeWebPage.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace
{
// Runs in the application's own world: the page's scripts (which are off anyway)
// can neither see nor change it. Each click on our two link kinds is reported and
// its default action cancelled.
const char* const ClickScript = R"JS(
(function () {
  var links = null;
  new QWebChannel(qt.webChannelTransport, function (channel) { links = channel.objects.articleLinks; });
  document.addEventListener('click', function (event) {
    var link = event.target && event.target.closest ? event.target.closest('a') : null;
    if (!link) return;
    var id = link.getAttribute('id') || '';
    if (id !== 'nntp' && id !== 'ViewAll') return;
    event.preventDefault();
    event.stopPropagation();
    if (!links) return;
    if (id === 'nntp')
      links.newsgroupClicked((link.textContent || '').trim());
    else
      links.threadClicked(link.getAttribute('ArticleID') || '', link.getAttribute('Server') || '',
                          link.getAttribute('NewsGroup') || '');
  }, true);
})();
)JS";

// Returns the href of the first anchor whose href contains "mailto:" anywhere, or "" so the
// callback always gets a string.
const char* const FirstMailLinkScript = R"JS(
(function () {
  var anchors = document.getElementsByTagName('A');
  for (var i = 0; i < anchors.length; ++i) {
    var href = anchors[i].getAttribute('href') || '';
    if (href.indexOf('mailto:') >= 0) return href;
  }
  return '';
})();
)JS";

// Replaces any selection with the whole body and returns its text; without a body the selection
// stays empty and "" comes back.
const char* const SelectAllScript = R"JS(
(function () {
  var selection = window.getSelection();
  selection.removeAllRanges();
  if (document.body) selection.selectAllChildren(document.body);
  return selection.toString();
})();
)JS";

// Both installed scripts are built here with the same world, so the QWebChannel class defined by
// the first is visible to the second; only the main frame gets them.
QWebEngineScript WorldScript(const QString& name, const QString& source,
                             QWebEngineScript::InjectionPoint point)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(point);
    script.setRunsOnSubFrames(false);
    return script;
}

QUrl AddressOf(const QString& pathOrAddress)
{
    const QUrl url(pathOrAddress);
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(pathOrAddress);
}
} // namespace

CViewArticle::CViewArticle(QWidget* parent, IPrompt& prompt, std::string dataRoot)
    : QWebEngineView(parent), m_prompt(prompt), m_dataRoot(std::move(dataRoot)),
      m_page(new CSafeWebPage(this)), m_channel(new QWebChannel(this)), m_bridge(new CArticleLinkBridge(this))
{
    setPage(m_page);
    setContextMenuPolicy(Qt::NoContextMenu);
    // The name must match channel.objects.articleLinks in the click script.
    m_channel->registerObject("articleLinks", m_bridge);
    // Publishing the channel in the application world lets the injected scripts, which run in that
    // world, reach the bridge.
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    // Installed once; the scripts then run at the creation of every document the page loads.
    InstallClickScript();
    connect(m_bridge, &CArticleLinkBridge::newsgroupLink, this,
            [this](const QString& name)
            {
                // A link with blank text gives an empty name, which is dropped.
                if (!name.isEmpty())
                    emit newsgroupLinkClicked(name);
            });
    connect(m_bridge, &CArticleLinkBridge::threadLink, this, &CViewArticle::ShowThread);
    connect(m_page, &QWebEnginePage::loadFinished, this, &CViewArticle::OnLoadFinished);
}

CViewArticle::~CViewArticle()
{
    // The page goes before the profile it was made with.
    setPage(nullptr);
    delete m_page;
}

void CViewArticle::InstallClickScript()
{
    // The channel library comes from Qt's resources; without it neither script is installed and
    // link clicks are not reported.
    QFile channelScript(":/qtwebchannel/qwebchannel.js");
    if (!channelScript.open(QIODevice::ReadOnly))
    {
        m_prompt.Warning("CViewArticle::Create\nThe web channel script is missing.");
        return;
    }
    const QString channelSource = QString::fromUtf8(channelScript.readAll());
    QWebEngineScriptCollection& scripts = m_page->scripts();
    scripts.insert(WorldScript("qwebchannel", channelSource, QWebEngineScript::DocumentCreation));
    scripts.insert(WorldScript("articleLinks", ClickScript, QWebEngineScript::DocumentCreation));
}

void CViewArticle::SetExternalOpener(std::function<void(const QUrl&)> opener)
{
    m_page->SetExternalOpener(std::move(opener));
}

void CViewArticle::SetURL(const QString& pathOrAddress)
{
    try
    {
        // Recorded before the check, so OnLoadFinished and the mail-link callback compare against
        // this request; clearing m_mailLink makes CurrentMailLink give "" until the new page has
        // been read.
        m_requested = AddressOf(pathOrAddress);
        m_mailLink.clear();
        // The exception goes to the catch below, which warns; nothing is loaded.
        if (!CSafeWebPage::IsLocal(m_requested))
            throw std::runtime_error("Only local pages are shown here: " + pathOrAddress.toStdString());
        m_page->load(m_requested);
    }
    catch (...)
    {
        m_prompt.Warning(CFunctionHandler("CViewArticle::SetURL").Describe(std::current_exception()));
    }
}

void CViewArticle::OnLoadFinished(bool ok)
{
    // Pages are shown without history: Back never returns to an earlier article.
    m_page->history()->clear();
    // Only a failed load of a local file that does not exist is warned about; other failures just
    // reach pageLoaded(false).
    if (!ok && m_requested.isLocalFile() && !QFile::exists(m_requested.toLocalFile()))
        m_prompt.Warning("CViewArticle::SetURL\nThe page " + m_requested.toLocalFile().toStdString() +
                         " does not exist.");
    if (ok)
    {
        // Read now, so that message 1051 is answered at once without waiting on the page.
        QPointer<CViewArticle> self(this);
        FirstMailLink(
            [self, page = m_requested](const QString& link)
            {
                if (self && self->m_requested == page)
                    self->m_mailLink = link;
            });
    }
    emit pageLoaded(ok);
}

void CViewArticle::ShowHomePage()
{
    SetURL(QString::fromStdString(JoinPath({m_dataRoot, "help", "HomePage.htm"})));
}

void CViewArticle::SelectAllAndCopy(std::function<void()> done)
{
    // Selected in our own world, so it works without focus and with the page's
    // scripts off; the text goes to the clipboard from here.
    m_page->runJavaScript(QString::fromUtf8(SelectAllScript), QWebEngineScript::ApplicationWorld,
                          [done = std::move(done)](const QVariant& text)
                          {
                              // The clipboard is set before done runs, so done can paste from it.
                              QGuiApplication::clipboard()->setText(text.toString());
                              if (done)
                                  done();
                          });
}

void CViewArticle::Unselect()
{
    m_page->runJavaScript("window.getSelection().removeAllRanges();", QWebEngineScript::ApplicationWorld);
}

void CViewArticle::FirstMailLink(std::function<void(const QString&)> done)
{
    // done is called unconditionally, so it must not be empty.
    m_page->runJavaScript(QString::fromUtf8(FirstMailLinkScript), QWebEngineScript::ApplicationWorld,
                          [done = std::move(done)](const QVariant& result) { done(result.toString()); });
}

void CViewArticle::ShowThread(const QString& articleId, const QString& server, const QString& newsgroup)
{
    try
    {
        // Any nonzero sync flag selects mode 1, else mode 0.
        const int mode = ReadSyncModeFlag() != 0 ? 1 : 0;
        CArticleSourceNNTP source(server.toStdString(), newsgroup.toStdString(), mode);
        source.SetDataRoot(m_dataRoot);
        std::string path;
        CArticleRenderer renderer;
        // Only a result of 1 counts as a built page; path then holds the file to show.
        if (renderer.BuildArticlePage(articleId.toStdString(), server.toStdString(), newsgroup.toStdString(),
                                      true, path, &source) == 1)
            QMetaObject::invokeMethod(
                this, [this, page = QString::fromStdString(path)] { SetURL(page); }, Qt::QueuedConnection);
    }
    catch (...)
    {
        m_prompt.Warning(CFunctionHandler("CViewArticle::OnViewAll").Describe(std::current_exception()));
    }
}
