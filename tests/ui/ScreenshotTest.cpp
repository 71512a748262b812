// The header list and the article view with a thread page, as the reading pane
// shows them. With TW_SCREENSHOT_DIR set the pictures are written there.
#include "core/IPrompt.h"
#include "db/CArticleSourceNNTP.h"
#include "support/CUiDataRoot.h"
#include "text/CArticleRenderer.h"
#include "ui/CHeaderViewUG.h"
#include "ui/CViewArticle.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

namespace
{
// Records each warning for the final check and answers every question with No, so no dialog waits
// for input.
class CPromptRecorder : public IPrompt
{
public:
    void Warning(const std::string& text) override { warnings.push_back(text); }
    EAnswer Ask(const std::string&, const std::string&, EButtons) override { return EAnswer::No; }
    std::vector<std::string> warnings;
};

void Save(QWidget& widget, const QString& name)
{
    // grab() paints the widget into a pixmap; a null image fails the test even when no folder is
    // set.
    const QImage image = widget.grab().toImage();
    QVERIFY(!image.isNull());
    const QString folder = qEnvironmentVariable("TW_SCREENSHOT_DIR");
    // The folder variable only decides whether the picture is written; the test runs the same
    // without it.
    if (!folder.isEmpty())
        QVERIFY(image.save(QDir(folder).filePath(name)));
}
} // namespace

class ScreenshotTest : public QObject
{
    Q_OBJECT
private slots:
    void readingPane()
    {
        CUiDataRoot root;
        const char* const group = "sci.astro.amateur";
        root.FillNewsgroup(group, 0);
        CPromptRecorder prompt;
        QSplitter pane(Qt::Vertical);
        auto* headers = new CHeaderViewUG(&pane, prompt, root.Path());
        auto* article = new CViewArticle(&pane, prompt, root.Path());
        pane.addWidget(headers);
        pane.addWidget(article);
        pane.setSizes({260, 560});
        pane.resize(1280, 820);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(headers->ShowNewsgroup(CUiDataRoot::Host, group, 0));
        // Sorting by column 2 is done twice: the first call sets one order and the second reverses
        // it.
        headers->SortByColumn(2);
        headers->SortByColumn(2); // newest date first, with the arrow
        // Article 3003 is selected in the list, while the article pane is given the page of 3002
        // below.
        QVERIFY(headers->SelectArticle(3003));
        CArticleSourceNNTP source(CUiDataRoot::Host, group, 0);
        std::string path;
        CArticleRenderer renderer;
        // Writes the page for article 3002 into a file and returns its path through path; 1 is the
        // result expected on success.
        QCOMPARE(renderer.BuildArticlePage("3002", CUiDataRoot::Host, group, true, path, &source), 1);
        // The spy is made before SetURL, so a pageLoaded that comes quickly is still caught; wait
        // allows up to 20 seconds.
        QSignalSpy loaded(article, &CViewArticle::pageLoaded);
        article->SetURL(QString::fromStdString(path));
        QVERIFY(loaded.wait(20000));
        // A half-second pause after the load lets the page finish painting before it is grabbed.
        QTest::qWait(500);
        Save(*headers, "header-list.png");
        Save(*article, "article-view-thread.png");
        Save(pane, "reading-pane.png");
        // Any warning raised while the panes load fails the test.
        QVERIFY(prompt.warnings.empty());
    }
};

int main(int argc, char** argv)
{
    // Qt needs this attribute set before the QApplication is constructed, so it comes first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ScreenshotTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "ScreenshotTest.moc"
