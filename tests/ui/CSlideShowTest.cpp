// The media viewer under a real window: stepping, autoplay, the folder's faults
// and file names that try to break out of the player page.
#include "support/CRecordingPrompt.h"
#include "support/CTempDir.h"

#include "core/CQueueSink.h"
#include "core/CSeams.h"
#include "ui/CFrameSlideShow.h"
#include "ui/CSlideCoolBar.h"
#include "ui/CSlideShow.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace
{
// Files with distinct write times, oldest first; pictures are real 8x6 PNGs.
void WriteFiles(const QString& folder, const QStringList& names)
{
    // Write times start one day back and grow by 60 seconds per file, so the order of the given
    // names is the oldest-first order the viewer must show; the third name, for example, gets
    // start + 120 s.
    QDir().mkpath(folder);
    QDateTime when = QDateTime::currentDateTime().addDays(-1);
    for (const QString& name : names)
    {
        const QString path = QDir(folder).filePath(name);
        // Only names that Kind counts as pictures get a real PNG, so the page can decode them;
        // every other name gets a short text body, since only the markup is checked for audio and
        // video.
        if (CSlideShow::Kind(name) == CSlideShow::EKind::Picture)
        {
            QImage image(8, 6, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            // QVERIFY in a void helper only returns from the helper, so a failed save records the
            // failure while the caller carries on.
            QVERIFY(image.save(path, "PNG"));
        }
        else
            CTempDir::WriteFile(path.toStdString(), "not really media");
        // The file is opened again after its content is written, because setFileTime needs an open
        // handle and writing would update the modification time.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        when = when.addSecs(60);
    }
}

// Returns the whole of access.dat, which the viewer writes with the name of the file it shows; the
// tests compare it to the bare name, so nothing else may be stored there.
QString AccessDat(const QString& folder)
{
    return QString::fromStdString(CTempDir::ReadFile(QDir(folder).filePath("access.dat").toStdString()));
}

// Runs a script in our own isolated world once the page has loaded.
QVariant Evaluate(CSlideShow& view, const QString& script)
{
    // ApplicationWorld keeps the script apart from the page's own scripts, so page globals cannot
    // change the answer; runJavaScript is asynchronous, so the callback fills result and done
    // later.
    QVariant result;
    bool done = false;
    view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                               [&](const QVariant& value)
                               {
                                   result = value;
                                   done = true;
                               });
    // qWaitFor runs the event loop for up to 10 s until the callback has run; on timeout a fixed
    // text is returned, which never equals an expected probe answer, so the compare fails instead
    // of hanging.
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("no answer from the page");
    return result;
}
} // namespace

// Each slot runs against a new frame and temporary folder built in init, and every question and
// warning goes to m_prompt instead of a dialog, so a slot can queue answers and check warnings.
class CSlideShowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void StepsThroughFilesOldestFirst();
    void FolderFaultsKeepThePreviousList_data();
    void FolderFaultsKeepThePreviousList();
    void AccessFileResumesOnlyAtAFileStillThere();
    void SelectDirUsesLastFolderOrBrowser();
    void AutoplayAdvancesAndStopsOnTabChangeAndAtTheEnd();
    void HostileNamesShowTheirFileAndNothingElse_data();
    void HostileNamesShowTheirFileAndNothingElse();
    void Screenshot();

private:
    std::unique_ptr<CTempDir> m_dir;
    std::unique_ptr<CQueueSink> m_sink;
    std::unique_ptr<CRecordingPrompt> m_prompt;
    // Holds m_sink and m_prompt by raw pointer; cleanup resets it, so no seams object is left
    // pointing at a sink or prompt that init replaces.
    std::unique_ptr<CScopedSeams> m_seams;
    std::unique_ptr<CFrameSlideShow> m_frame;

    // Valid only between init and cleanup, while m_frame exists.
    CSlideShow& View() { return *m_frame->View(); }
    // The name may hold a subfolder, such as "plain/notes.txt".
    QString Folder(const QString& name) const { return QString::fromStdString(*m_dir / name.toStdString()); }
};

void CSlideShowTest::init()
{
    // The sink and prompt exist before the seams that point at them, and the seams before the
    // frame, so the frame uses them from its first call.
    m_dir = std::make_unique<CTempDir>(CTempDir::MakeCurrent | CTempDir::OwnSettings);
    m_sink = std::make_unique<CQueueSink>();
    m_prompt = std::make_unique<CRecordingPrompt>();
    m_seams = std::make_unique<CScopedSeams>(m_sink.get(), m_prompt.get());
    m_frame = std::make_unique<CFrameSlideShow>();
    m_frame->resize(900, 640);
    m_frame->show();
    // Setup fails if the window is not on screen in time, so no slot runs against a hidden frame.
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
}

void CSlideShowTest::cleanup()
{
    // The view goes before the seams it uses and before the temporary folder that holds the media.
    m_frame.reset();
    m_seams.reset();
    m_dir.reset();
}

void CSlideShowTest::StepsThroughFilesOldestFirst()
{
    const QString folder = Folder("media");
    // Six names but five media: notes.txt is left out, while photo.jpg.txt is kept and later shown
    // as an image, so the kind is not decided by the final extension alone.
    WriteFiles(folder, {"a.jpg", "b.mp3", "photo.jpg.txt", "notes.txt", "clip.webm", "song.flac"});
    QVERIFY(View().LoadFolder(folder));
    QStringList names;
    for (const auto& file : View().Files())
        names << file.name;
    // photo.jpg.txt before clip.webm shows the list follows write time, not name order.
    QCOMPARE(names, QStringList({"a.jpg", "b.mp3", "photo.jpg.txt", "clip.webm", "song.flac"}));
    QCOMPARE(View().CurrentIndex(), 0);
    QVERIFY(View().CurrentPage().contains("<img src=\"a.jpg\""));
    // Loading alone already records the first file in access.dat.
    QCOMPARE(AccessDat(folder), QString("a.jpg"));

    // Stepping does not wrap: Previous at index 0 and Next at the last index keep the position.
    View().Previous(); // already at the first file
    QCOMPARE(View().CurrentIndex(), 0);
    View().Next();
    QCOMPARE(AccessDat(folder), QString("b.mp3"));
    // Audio gets a fixed 64 by 300 player and video a 300 by 300 one, both with autoplay.
    QVERIFY(View().CurrentPage().contains(
        "<audio controls autoplay src=\"b.mp3\" style=\"height:64px;width:300px\""));
    View().Next();
    QVERIFY(View().CurrentPage().contains("<img src=\"photo.jpg.txt\""));
    View().Next();
    QVERIFY(View().CurrentPage().contains(
        "<video controls autoplay src=\"clip.webm\" height=\"300\" width=\"300\""));
    View().Next();
    View().Next(); // at the last file nothing happens
    QCOMPARE(View().CurrentIndex(), 4);
    QCOMPARE(AccessDat(folder), QString("song.flac"));

    // The slider only moves the position; the next step shows the file after it.
    QSlider* slider = m_frame->CoolBar()->Slider();
    // The slider runs from 0 to Count - 1, here 0..4, and follows the index: after four real steps
    // and one ignored one it stands at 4.
    QCOMPARE(slider->maximum(), 4);
    QCOMPARE(slider->value(), 4);
    slider->setValue(1);
    QCOMPARE(View().CurrentIndex(), 1);
    View().Next();
    // From index 1 (b.mp3), Next gives index 2.
    QCOMPARE(View().CurrentName(), QString("photo.jpg.txt"));
    // Stopping at either end raised no warning.
    QVERIFY(m_prompt->Warnings().empty());
}

void CSlideShowTest::FolderFaultsKeepThePreviousList_data()
{
    // Each row tries a bad folder after a good one: "plain" holds only non-media files, "nowhere"
    // is never created and "plain/notes.txt" is a regular file.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no media files") << "plain"
                                    << "No Media File Found";
    QTest::newRow("missing folder") << "nowhere"
                                    << "File not found";
    QTest::newRow("a file, not a folder") << "plain/notes.txt"
                                          << "File not found";
}

void CSlideShowTest::FolderFaultsKeepThePreviousList()
{
    QFETCH(QString, folder);
    QFETCH(QString, warning);
    WriteFiles(Folder("media"), {"a.jpg", "b.png"});
    WriteFiles(Folder("plain"), {"notes.txt", "readme"});
    QVERIFY(View().LoadFolder(Folder("media")));
    // Moves to b.png so the checks show that the position, not just the list, survives the failed
    // load.
    View().Next();

    QVERIFY(!View().LoadFolder(Folder(folder)));
    // The vector compare proves exactly one warning, with the row's text.
    QVERIFY(m_prompt->Warnings() == std::vector<std::string>{warning.toStdString()});
    QCOMPARE(View().Folder(), Folder("media"));
    QCOMPARE(View().Count(), 2);
    QCOMPARE(View().CurrentName(), QString("b.png"));
}

void CSlideShowTest::AccessFileResumesOnlyAtAFileStillThere()
{
    const QString folder = Folder("media");
    WriteFiles(folder, {"1.jpg", "2.jpg", "3.jpg"});
    // Written with a CRLF ending; the show still resumes at 2.jpg, so the line end is dropped
    // before the name is looked up.
    CTempDir::WriteFile(QDir(folder).filePath("access.dat").toStdString(), "2.jpg\r\n");
    // The one queued Yes answers the question whether to resume at the stored name.
    m_prompt->QueueAnswer(EAnswer::Yes);
    QVERIFY(View().LoadFolder(folder));
    QCOMPARE(View().CurrentName(), QString("2.jpg"));
    QCOMPARE(m_prompt->Questions().size(), 1u);

    // A name that is gone is not asked about: the show starts at the first file.
    CTempDir::WriteFile(QDir(folder).filePath("access.dat").toStdString(), "gone.jpg");
    QVERIFY(View().LoadFolder(folder));
    QCOMPARE(View().CurrentName(), QString("1.jpg"));
    // Still one question in all: the second load asked nothing.
    QCOMPARE(m_prompt->Questions().size(), 1u);
    QVERIFY(m_prompt->Warnings().empty());
}

void CSlideShowTest::SelectDirUsesLastFolderOrBrowser()
{
    WriteFiles(Folder("sample"), {"s.gif"});
    WriteFiles(Folder("chosen"), {"c.png"});
    // The stub records the start folder it is given and always picks "chosen", so no real dialog
    // opens.
    QString browsedFrom;
    View().SetFolderBrowser(
        [&](const QString& start)
        {
            browsedFrom = start;
            return Folder("chosen");
        });
    m_prompt->QueueAnswer(EAnswer::Yes); // the last folder, at first the data root's sample folder
    View().SelectDir();
    QCOMPARE(View().CurrentName(), QString("s.gif"));

    m_prompt->QueueAnswer(EAnswer::No); // browse
    View().SelectDir();
    // Both sides are made canonical, since the start path may be spelled differently from the one
    // Folder builds.
    QCOMPARE(QDir(browsedFrom).canonicalPath(), QDir(Folder("sample")).canonicalPath());
    QCOMPARE(View().CurrentName(), QString("c.png"));

    m_prompt->QueueAnswer(EAnswer::Yes); // remembered
    // A browser that returns an empty string acts as a cancel.
    View().SetFolderBrowser([](const QString&) { return QString(); });
    View().SelectDir();
    // The last folder is now "chosen", the one loaded by the browse.
    QCOMPARE(View().Folder(), Folder("chosen"));
    m_prompt->QueueAnswer(EAnswer::No); // a cancelled browser keeps the folder
    View().SelectDir();
    QCOMPARE(View().Folder(), Folder("chosen"));
    QVERIFY(m_prompt->Warnings().empty());
}

void CSlideShowTest::AutoplayAdvancesAndStopsOnTabChangeAndAtTheEnd()
{
    WriteFiles(Folder("media"), {"1.png", "2.png", "3.png", "4.png", "5.png"});
    QVERIFY(View().LoadFolder(Folder("media")));
    QVERIFY(m_frame->AutoplayAction()->isEnabled());
    QVERIFY(!m_frame->StopAutoplayAction()->isEnabled());
    // The box is in seconds and the view keeps milliseconds: 1 becomes 1000.
    m_frame->CoolBar()->IntervalBox()->setValue(1);
    QCOMPARE(View().IntervalMs(), 1000);

    m_frame->AutoplayAction()->trigger();
    QCOMPARE(View().CurrentIndex(), 1); // the first step comes at once
    QVERIFY(View().Autoplay());
    // While autoplay runs, choosing another folder is disabled.
    QVERIFY(!m_frame->SelectFolderAction()->isEnabled());
    // With 1000 ms between steps, index 2 must come within 3 s.
    QTRY_COMPARE_WITH_TIMEOUT(View().CurrentIndex(), 2, 3000);

    // Leaving the tab stops autoplay and stores the current file in access.dat.
    m_frame->SetTabActive(false);
    QVERIFY(!View().Autoplay());
    const int stoppedAt = View().CurrentIndex();
    QCOMPARE(AccessDat(Folder("media")), View().CurrentName());
    // 1.5 s is longer than one interval, so a timer still running would have moved the index.
    QTest::qWait(1500);
    QCOMPARE(View().CurrentIndex(), stoppedAt);
    // The spy exists before coming back, so the one toolbar request made by SetTabActive(true) is
    // counted.
    QSignalSpy toolbar(m_frame.get(), &CFrameSlideShow::viewToolbarRequested);
    m_frame->SetTabActive(true); // coming back does not restart it
    QCOMPARE(toolbar.count(), 1);
    QTest::qWait(1500);
    QCOMPARE(View().CurrentIndex(), stoppedAt);

    m_frame->AutoplayAction()->trigger();
    // From stoppedAt, at most four steps at one per second reach index 4 well within 6 s.
    QTRY_VERIFY_WITH_TIMEOUT(!View().Autoplay(), 6000); // stops at the last file
    QCOMPARE(View().CurrentIndex(), 4);
    // At the end autoplay turns itself off and the Autoplay action is offered again.
    QVERIFY(m_frame->AutoplayAction()->isEnabled());
}

void CSlideShowTest::HostileNamesShowTheirFileAndNothingElse_data()
{
    // Each name holds characters with a meaning in HTML, URLs or script: angle brackets, quotes,
    // an entity, '#' and '%' inside a URL, and markup that would add elements or run script if put
    // into the page unescaped.
    QTest::addColumn<QString>("name");
    QTest::newRow("angle brackets") << "a<b>.png";
    QTest::newRow("quote") << "say \"cheese\".png";
    QTest::newRow("ampersand") << "fish &amp; chips.png";
    QTest::newRow("hash and percent") << "pic#1 100%.png";
    QTest::newRow("markup") << "<img src=x onerror=document.title='owned'>.png";
    // The .mp3 row checks the audio element: the name tries to close the src attribute and open a
    // script element.
    QTest::newRow("attribute and script") << "x\" onplay=\"alert(1)\"><script>document.title='owned'<!--.mp3";
}

void CSlideShowTest::HostileNamesShowTheirFileAndNothingElse()
{
    QFETCH(QString, name);
    const QString folder = Folder("hostile");
    WriteFiles(folder, {name});
    // The spy is made before loading, so this page's loadFinished is not missed.
    QSignalSpy loaded(&View(), &QWebEngineView::loadFinished);
    QVERIFY(View().LoadFolder(folder));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(loaded.takeFirst().at(0).toBool(), true);

    // The title shows the raw name, so the name was escaped and no script from it changed the
    // title.
    QCOMPARE(View().title(), name);
    const bool picture = CSlideShow::Kind(name) == CSlideShow::EKind::Picture;
    // One element of ours; for a picture it holds the decoded 8x6 image of that very file.
    const QString probe =
        picture ? "document.body.children.length + ':' + document.images[0].naturalWidth + ':' + "
                  "decodeURIComponent(document.images[0].src.split('/').pop())"
                : "document.body.children.length + ':' + document.querySelectorAll('script').length "
                  "+ ':' + decodeURIComponent(document.querySelector('audio').src.split('/').pop())";
    // Picture: one body child, an image 8 pixels wide (the real PNG) whose src decodes back to the
    // name; audio: two children, no script element, and an audio src that decodes to the name.
    const QString expected = picture ? "1:8:" + name : "2:0:" + name;
    // Retried for up to 5 s, because naturalWidth stays 0 until the image has been decoded.
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(View(), probe).toString(), expected, 5000);
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2); // the file and access.dat, nothing new
    // access.dat holds the raw name, not an escaped form.
    QCOMPARE(AccessDat(folder), name);
    QVERIFY(m_prompt->Warnings().empty());
}

void CSlideShowTest::Screenshot()
{
    // Runs only when the variable names a folder; otherwise the slot is skipped and nothing is
    // written.
    const QByteArray target = qgetenv("TW_SCREENSHOT_DIR");
    if (target.isEmpty())
        QSKIP("set TW_SCREENSHOT_DIR to write the screenshot");
    const QString folder = Folder("Detach");
    // WriteFiles makes the four files with staggered times; the picture is then drawn over its 8x6
    // PNG.
    WriteFiles(folder, {"harbour at dusk.png", "album cover.jpg", "interview.mp3", "trailer.webm"});
    // A picture worth looking at: dusk sky, sea and a pier.
    QImage picture(960, 600, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 380);
    sky.setColorAt(0, QColor(38, 52, 110));
    sky.setColorAt(1, QColor(240, 150, 90));
    painter.fillRect(0, 0, 960, 380, sky);
    painter.fillRect(0, 380, 960, 220, QColor(30, 60, 90));
    painter.setBrush(QColor(255, 210, 120));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(620, 360), 46, 46);
    painter.fillRect(0, 372, 960, 12, QColor(30, 60, 90));
    painter.setBrush(QColor(25, 25, 30));
    painter.drawRect(120, 350, 360, 14);
    for (int x = 130; x < 480; x += 60)
        painter.drawRect(x, 364, 8, 90);
    painter.end();
    const QString path = QDir(folder).filePath("harbour at dusk.png");
    QVERIFY(picture.save(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Two days back is older than the others, which start one day back, so this picture is first
    // and shown on load.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    file.close();
    // Resized before loading so the page lays out at the final size.
    m_frame->resize(1100, 760);
    QSignalSpy loaded(&View(), &QWebEngineView::loadFinished);
    QVERIFY(View().LoadFolder(folder));
    QVERIFY(loaded.wait(10000));
    // Half a second more lets the page paint after loadFinished before the grab.
    QTest::qWait(500);
    QVERIFY(m_frame->grab().save(QString::fromLocal8Bit(target) + "/media-viewer.png"));
}

QTEST_MAIN(CSlideShowTest)
#include "CSlideShowTest.moc"
