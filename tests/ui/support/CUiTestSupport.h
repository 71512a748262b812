#pragma once
#include "support/CTempDir.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <string>

class CMainFrame;
class CQtMessageSink;
class CQtPrompt;

// Answers the modal windows that come up while a test drives the program: each
// queued handler is run on the next modal window of its kind. Message boxes
// without a handler are answered with their default (OK or Yes) and recorded.
class CModalDriver : public QObject
{
    Q_OBJECT
public:
    struct CHandler
    {
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> act;
    };

    CModalDriver();
    // Answers the next message box with the button; its text is recorded.
    void Answer(QMessageBox::StandardButton button);
    // Runs body on the next modal dialog whose object name is name.
    void OnDialog(const QString& name, std::function<void(QWidget*)> body);
    // Picks path in the next file dialog and accepts it (Qt's own dialog, not the desktop's).
    void ChooseFile(const QString& path);
    QStringList Texts() const { return m_texts; }
    bool Idle() const { return m_handlers.empty(); }

private:
    void Poll();
    std::deque<CHandler> m_handlers;
    QStringList m_texts;
    QTimer m_timer;
    QPointer<QWidget> m_lastHandled;
};

// An empty data root made current, its own settings folder, and the Qt seams
// installed, for one test.
class CUiTestRoot
{
public:
    CUiTestRoot();
    ~CUiTestRoot();
    const std::string& Path() const { return m_dir.Path(); }
    CQtMessageSink& Sink() { return *m_sink; }
    CQtPrompt& Prompt() { return *m_prompt; }
    // Answers every modal window of the test; unexpected boxes get their default.
    CModalDriver& Driver() { return *m_driver; }
    // Writes one settings value before the window reads it.
    static void SetNumber(const char* section, const char* name, uint32_t value);
    static void SetText(const char* section, const char* name, const std::string& value);

private:
    CTempDir m_dir;
    std::unique_ptr<CQtMessageSink> m_sink;
    std::unique_ptr<CQtPrompt> m_prompt;
    std::unique_ptr<CModalDriver> m_driver;
};

// The test news server of 127.0.0.1 and a newsgroup made for one test.
class CTestNewsServer
{
public:
    static bool Available(QString& why);
    // Makes a fresh newsgroup (removed at the end) and posts the articles to it.
    explicit CTestNewsServer(const QString& prefix);
    ~CTestNewsServer();
    bool Made() const { return m_made; }
    const QString& Group() const { return m_group; }
    // Posts an article; returns false with the server's reply in why.
    bool Post(const QString& from, const QString& subject, const QString& body, QString& why,
              const QString& references = QString());
    // Posts a small discussion with threads.
    bool PostDiscussion(QString& why);
    // Waits until the group lists count articles.
    bool WaitForCount(int count);

private:
    QString m_group;
    bool m_made = false;
};

// Saves a picture of the widget under $TW_SCREENSHOT_DIR/name.png when that
// variable is set; returns the picture.
QImage Shoot(QWidget* widget, const QString& name);
// The activity log's lines, each with its time stamp, including those still queued.
QStringList LogLines(const CMainFrame& frame);
// Processes events until done() or the time is up.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);
