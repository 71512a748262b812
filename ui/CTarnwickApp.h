#pragma once
#include <QPointer>
#include <QStringList>

#include <memory>

class CInstanceRegistry;
class CMailEngine;
class CMainFrame;
class CQtMessageSink;
class CQtPrompt;
class QSplashScreen;

// The application object: the start-up sequence, in its order, and the shutdown.
class CTarnwickApp
{
public:
    static constexpr int SplashMs = 5000;
    static constexpr int MailStopWaitMs = 3000;

    CTarnwickApp();
    ~CTarnwickApp();
    CTarnwickApp(const CTarnwickApp&) = delete;
    CTarnwickApp& operator=(const CTarnwickApp&) = delete;

    // arguments without the program name. False ends the program at once.
    bool InitInstance(const QStringList& arguments);
    // Returns exitCode, the framework's.
    int ExitInstance(int exitCode);
    bool IsDeveloperMode() const { return m_developerMode == 1; }
    CMainFrame* MainFrame() const;
    CMailEngine* MailEngine() const { return m_mailEngine.get(); }

    // Whether the first plain (non-switch) argument is exactly "dev".
    static bool FirstPlainArgumentIsDev(const QStringList& arguments);

private:
    void ShowSplash();
    void CloseSplash();
    bool PrepareDataRoot();
    void RunCompactionDecision();

    int m_developerMode = 0;
    std::unique_ptr<CInstanceRegistry> m_instances;
    std::unique_ptr<CQtMessageSink> m_sink;
    std::unique_ptr<CQtPrompt> m_prompt;
    std::unique_ptr<CMailEngine> m_mailEngine;
    QPointer<QSplashScreen> m_splash;
    QPointer<CMainFrame> m_mainFrame;
};
