// The article view: pages from strangers stay inert, our two link kinds are
// caught, web links go to the desktop, and the page operations work.
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "core/IPrompt.h"
#include "core/Messages.h"
#include "db/CArticleSourceNNTP.h"
#include "support/CUiDataRoot.h"
#include "text/CArticleRenderer.h"
#include "ui/CQtMessageSink.h"
#include "ui/CReadingPaneLink.h"
#include "ui/CViewArticle.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <memory>

namespace
{
// Newsgroup that FillNewsgroup fills and that the newsgroup link must report back.
const char* const Group = "sci.astro.amateur";

// Keeps every warning so tests can count and inspect them. Every question is answered No.
class CPromptRecorder : public IPrompt
{
public:
    void Warning(const std::string& text) override { warnings.push_back(text); }
    EAnswer Ask(const std::string&, const std::string&, EButtons) override { return EAnswer::No; }
    std::vector<std::string> warnings;
};

// A web server that only writes down what it is asked for.
class CTraceServer : public QTcpServer
{
public:
    // Port 0 lets the system choose a free local port, and Base reports it. Each read records only
    // the request line, replies with an empty 200 and closes. An empty requests list therefore
    // proves the view fetched nothing from it.
    CTraceServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this,
                [this]
                {
                    while (QTcpSocket* socket = nextPendingConnection())
                        connect(socket, &QTcpSocket::readyRead, socket,
                                [this, socket]
                                {
                                    // section takes the text before the first CRLF, the request
                                    // line such as "GET /style.css HTTP/1.1".
                                    requests << QString::fromLatin1(socket->readAll()).section("\r\n", 0, 0);
                                    socket->write("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
                                    socket->disconnectFromHost();
                                });
                });
    }
    QString Base() const { return QString("http://127.0.0.1:%1").arg(serverPort()); }
    QStringList requests;
};
} // namespace

// init gives each slot a fresh data root and view. cleanup drops the view before the directory
// whose path it was given.
class ArticleViewTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<CUiDataRoot> m_root;
    CPromptRecorder m_prompt;
    std::unique_ptr<CViewArticle> m_view;
    QList<QUrl> m_opened;

    // Writes the page inside the data root and returns its path for Load.
    QString WritePage(const QString& name, const QString& html)
    {
        const std::string path = JoinPath(m_root->Path(), name.toStdString());
        CTempDir::WriteFile(path, html.toStdString());
        return QString::fromStdString(path);
    }
    // Waits up to 20 seconds for pageLoaded and needs its first argument, the success flag, to be
    // true.
    bool Load(const QString& path)
    {
        QSignalSpy loaded(m_view.get(), &CViewArticle::pageLoaded);
        m_view->SetURL(path);
        return loaded.wait(20000) && loaded.at(0).at(0).toBool();
    }
    // Runs in our own world, which sees the page's DOM but not its scripts.
    QVariant Evaluate(const QString& script)
    {
        // Returns an empty QVariant when no result arrives within 10 seconds.
        QVariant result;
        bool done = false;
        m_view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                      [&](const QVariant& value)
                                      {
                                          result = value;
                                          done = true;
                                      });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return {};
        return result;
    }
    // A real mouse click on the centre of the element.
    void ClickElement(const QString& selector)
    {
        // The selector is spliced into a double-quoted script string, so it must not contain a
        // double quote.
        const QVariantList box =
            Evaluate("(function(){var r=document.querySelector(\"" + selector +
                     "\").getBoundingClientRect();return [r.left+r.width/2, r.top+r.height/2];})()")
                .toList();
        QVERIFY2(box.size() == 2, qPrintable(selector));
        const QPoint at(static_cast<int>(box[0].toDouble()), static_cast<int>(box[1].toDouble()));
        // When the view has a focus proxy, that widget receives the mouse events.
        QWidget* target = m_view->focusProxy() ? m_view->focusProxy() : m_view.get();
        QTest::mouseMove(target, at);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }

private slots:
    // The external opener records URLs instead of launching anything. The view is shown and
    // exposed first because clicks need real geometry.
    void init()
    {
        m_root = std::make_unique<CUiDataRoot>();
        m_opened.clear();
        m_view = std::make_unique<CViewArticle>(nullptr, m_prompt, m_root->Path());
        m_view->SetExternalOpener([this](const QUrl& url) { m_opened << url; });
        m_view->resize(1000, 700);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup()
    {
        m_view.reset();
        m_root.reset();
        m_prompt.warnings.clear();
    }

    // Scripts, handlers and remote content of a hostile article leave no trace.
    void aHostilePageRunsAndFetchesNothing()
    {
        CTraceServer trace;
        const QString base = trace.Base();
        // The page tries every way to run code or fetch: stylesheet, refresh, inline script, a
        // remote image with onerror, a data: image with onload, an iframe and an object.
        const QString page = WritePage(
            "hostile.htm",
            "<html><head><title>Inert</title><link rel=stylesheet href='" + base +
                "/style.css'>"
                "<meta http-equiv=refresh content='0; url=" +
                base +
                "/refresh'></head><body>"
                "<script>document.title='script ran'; document.body.setAttribute('data-ran','1');"
                "new Image().src='" +
                base +
                "/from-script';</script>"
                "<img src='" +
                base +
                "/remote.png' onerror=\"document.title='onerror ran'\">"
                "<img src='data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7' "
                "onload=\"document.title='onload ran'\">"
                "<iframe src='" +
                base +
                "/frame'></iframe>"
                "<object data='" +
                base +
                "/plugin.swf'></object>"
                "<p id=text>Plain text stays.</p><a id=web href='" +
                base +
                "/web-link'>a web link</a>"
                "</body></html>");
        QVERIFY(Load(page));
        // Gives the refresh and the remote loads time to happen before asserting that none did.
        QTest::qWait(1500);
        // An unchanged title shows that neither the script nor the onerror or onload handlers ran.
        QCOMPARE(m_view->title(), QString("Inert"));
        QCOMPARE(Evaluate("document.body.getAttribute('data-ran')"), QVariant());
        QCOMPARE(Evaluate("document.getElementById('text').textContent").toString(),
                 QString("Plain text stays."));
        QCOMPARE(Evaluate("document.images[1].naturalWidth").toInt(), 1); // a data: picture does show
        // A click on an ordinary web link goes to the desktop, not into the view.
        ClickElement("#web");
        QTRY_COMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened[0].toString(), base + "/web-link");
        QTest::qWait(500);
        // The clicked web link was not followed inside the view.
        QCOMPARE(m_view->url(), QUrl::fromLocalFile(page));
        QVERIFY2(trace.requests.isEmpty(), qPrintable(trace.requests.join(", ")));
    }

    // A remote address is refused with exactly one warning, which is tagged
    // "CViewArticle::SetURL". The pause then shows that no request reached the server.
    void onlyLocalPagesAreShown()
    {
        CTraceServer trace;
        m_view->SetURL(trace.Base() + "/page");
        QCOMPARE(m_prompt.warnings.size(), size_t(1));
        QVERIFY(QString::fromStdString(m_prompt.warnings[0]).startsWith("CViewArticle::SetURL\n"));
        QTest::qWait(300);
        QVERIFY(trace.requests.isEmpty());
    }

    // A rendered page: the newsgroup link is reported, the thread link shows the
    // thread, oldest first; neither address is ever followed.
    void newsgroupAndThreadLinks()
    {
        m_root->FillNewsgroup(Group, 0);
        CArticleSourceNNTP source(CUiDataRoot::Host, Group, 0);
        std::string path;
        CArticleRenderer renderer;
        // Renders article "3002" of the filled group into a page and reports its path; the
        // expected return is 1.
        QCOMPARE(renderer.BuildArticlePage("3002", CUiDataRoot::Host, Group, false, path, &source), 1);
        QVERIFY(Load(QString::fromStdString(path)));
        QSignalSpy newsgroup(m_view.get(), &CViewArticle::newsgroupLinkClicked);
        ClickElement("#nntp");
        QTRY_COMPARE(newsgroup.count(), 1);
        QCOMPARE(newsgroup.at(0).at(0).toString(), QString(Group));
        // The pause lets any navigation start before checking that the view stayed on the article.
        QTest::qWait(300);
        QCOMPARE(m_view->url(), QUrl::fromLocalFile(QString::fromStdString(path)));

        // The spy exists before the click so the thread page's load cannot be missed.
        QSignalSpy loaded(m_view.get(), &CViewArticle::pageLoaded);
        ClickElement("#ViewAll");
        QVERIFY(loaded.wait(20000));
        const QString text = Evaluate("document.body.innerText").toString();
        // The three positions must rise, which proves the thread is shown oldest first.
        const int first = text.indexOf("I have about 300 to spend");
        const int second = text.indexOf("An 8-inch Dob, every time. Aperture wins.");
        const int third = text.indexOf("Unless you live up four flights of stairs.");
        QVERIFY2(first >= 0 && first < second && second < third, qPrintable(text.left(400)));
        QVERIFY(m_opened.isEmpty());
        QVERIFY(m_prompt.warnings.empty());
    }

    void firstMailLinkSelectAllAndCopy()
    {
        // The first link is a web link, so FirstMailLink must skip to the first mailto address,
        // not take the first link.
        const QString page =
            WritePage("mail.htm", "<html><body><p>From: <a href='http://example.org/'>site</a> "
                                  "<a href='mailto:mira@example.net'>Mira</a> "
                                  "<a href='mailto:second@example.net'>Two</a></p></body></html>");
        QVERIFY(Load(page));
        QString mail = "unset";
        m_view->FirstMailLink([&](const QString& link) { mail = link; });
        QTRY_COMPARE(mail, QString("mailto:mira@example.net"));

        // Cleared first so the text checked afterwards can only come from SelectAllAndCopy.
        QApplication::clipboard()->clear();
        bool copied = false;
        m_view->SelectAllAndCopy([&] { copied = true; });
        QTRY_VERIFY(copied);
        QVERIFY(QApplication::clipboard()->text().contains("From: site Mira Two"));
        QVERIFY(Evaluate("window.getSelection().toString()").toString().contains("Mira"));
        m_view->Unselect();
        QTRY_COMPARE(Evaluate("window.getSelection().toString()").toString(), QString());

        // Message 1051 is answered at once, from the page on show.
        CQtMessageSink sink;
        // The seams route window messages through sink and prompts to the recorder. The pane link
        // is built on the view so it can answer the mail-link message.
        CScopedSeams seams(&sink, &m_prompt);
        CReadingPaneLink paneLink(nullptr, m_view.get(), nullptr);
        const auto asked = [&]
        {
            // Starts as "unset", so a reply that never writes through ask.pointer stays visible.
            std::string answer = "unset";
            CWindowMessage ask = CWindowMessage::Make(EWindow::ArticleView, Msg::UWM_GET_MAIL_LINK);
            ask.pointer = &answer;
            sink.Send(ask);
            return QString::fromStdString(answer);
        };
        QTRY_COMPARE(asked(), QString("mailto:mira@example.net"));

        // A page without a mailto link yields an empty string by every route.
        QVERIFY(Load(WritePage("none.htm", "<html><body>No links here.</body></html>")));
        mail = "unset";
        m_view->FirstMailLink([&](const QString& link) { mail = link; });
        QTRY_COMPARE(mail, QString());
        QCOMPARE(asked(), QString());
        QCOMPARE(paneLink.FirstMailLink(), std::string());
    }

    void homePage()
    {
        // ShowHomePage loads help/HomePage.htm from the data root.
        CTempDir::WriteFile(JoinPath({m_root->Path(), "help", "HomePage.htm"}),
                            "<html><head><title>Welcome</title></head><body>Home</body></html>");
        QSignalSpy loaded(m_view.get(), &CViewArticle::pageLoaded);
        m_view->ShowHomePage();
        QVERIFY(loaded.wait(20000));
        QCOMPARE(m_view->title(), QString("Welcome"));
    }
};

int main(int argc, char** argv)
{
    // Shared OpenGL contexts must be requested before QApplication is constructed for Qt
    // WebEngine.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ArticleViewTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "ArticleViewTest.moc"
