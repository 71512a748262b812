#include "ui/CTarnwickApp.h"

#include "core/CEditReg.h"
#include "core/CFirstRunSettings.h"
#include "core/CFunctionHandler.h"
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "db/CCompactStartup.h"
#include "db/CNewsSchema.h"
#include "ui/CAppIcon.h"
#include "ui/CCompactDatabaseDlg.h"
#include "ui/CInstanceRegistry.h"
#include "ui/CMailEngine.h"
#include "ui/CMainFrame.h"
#include "ui/CQtMessageSink.h"
#include "ui/CQtPrompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>
#include <QTabWidget>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace
{
QPixmap SplashPicture()
{
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap(QSize(480, 260) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, 260);
    background.setColorAt(0, QColor(0x25, 0x5f, 0xb0));
    background.setColorAt(1, QColor(0x12, 0x35, 0x6e));
    p.fillRect(QRect(0, 0, 480, 260), background);
    p.drawImage(QRectF(32, 66, 128, 128), CAppIcon::Render(static_cast<int>(128 * ratio)));
    p.setPen(Qt::white);
    QFont title = qApp->font();
    title.setPointSize(30);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(180, 80, 280, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tarnwick"));
    QFont line = qApp->font();
    line.setPointSize(11);
    p.setFont(line);
    p.setPen(QColor(0xd8, 0xe6, 0xf8));
    p.drawText(QRect(182, 130, 280, 50), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Usenet news reader and binary downloader"));
    return pixmap;
}
} // namespace

CTarnwickApp::CTarnwickApp() = default;

CTarnwickApp::~CTarnwickApp()
{
    CSeams::Install(nullptr, nullptr);
}

CMainFrame* CTarnwickApp::MainFrame() const
{
    return m_mainFrame;
}

bool CTarnwickApp::FirstPlainArgumentIsDev(const QStringList& arguments)
{
    for (const QString& argument : arguments)
        if (!argument.startsWith(QLatin1Char('-')))
            return argument == QLatin1String("dev");
    return false;
}

bool CTarnwickApp::InitInstance(const QStringList& arguments)
{
    // 1. Common controls: nothing to do. 2. The command line.
    m_developerMode = FirstPlainArgumentIsDev(arguments) ? 1 : 0;
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setOrganizationName(QStringLiteral("Kelvane"));
    QApplication::setWindowIcon(CAppIcon::Icon());
    QApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    m_sink = std::make_unique<CQtMessageSink>();
    m_prompt = std::make_unique<CQtPrompt>();
    CSeams::Install(m_sink.get(), m_prompt.get());

    // 3. One instance per user, unless in developer mode.
    m_instances = std::make_unique<CInstanceRegistry>(QStringLiteral("Tarnwick"));
    if (m_instances->Register() < 2)
    {
        if (!IsDeveloperMode())
            ShowSplash();
    }
    else if (!IsDeveloperMode())
    {
        const QString refusal =
            QStringLiteral("Only one instance of Tarnwick Reader application can be loaded.");
        // Also for a start from a terminal or a script, which may see no box.
        std::fprintf(stderr, "%s\n", qPrintable(refusal));
        QMessageBox::information(nullptr, QStringLiteral("Tarnwick"), refusal);
        return false;
    }
    // 4. Sockets: a peer that closes must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    // 5 to 10: component objects, embedded controls, rich text, the framework's
    // profile and document templates belong to another window layer. The data
    // root gets what installation used to put there.
    if (!PrepareDataRoot())
        return false;
    // 11. The mail engine.
    m_mailEngine = std::make_unique<CMailEngine>();
    m_mailEngine->Start();
    // 12. The main window.
    m_mainFrame = new CMainFrame(nullptr, IsDeveloperMode());
    m_mainFrame->setAttribute(Qt::WA_DeleteOnClose);
    m_prompt->SetOwner(m_mainFrame);
    // 13 to 15: file drops and the owned documents are part of the main window here.
    // 16. Shown maximised with the first tab in front.
    m_mainFrame->showMaximized();
    m_mainFrame->Tabs()->setCurrentIndex(CMainFrame::ReadTab);
    m_mainFrame->Tabs()->widget(CMainFrame::ReadTab)->setFocus();
    QCoreApplication::processEvents();
    // 17.
    CloseSplash();
    // 18. The autoscan offer.
    m_mainFrame->Scheduler().StartupOffer();
    if (m_mainFrame->Scheduler().IsRunning())
        m_mainFrame->Tabs()->setCurrentIndex(CMainFrame::LogTab);
    // 19: nothing. 20. The compaction decision.
    RunCompactionDecision();
    return true;
}

bool CTarnwickApp::PrepareDataRoot()
{
    return CFunctionHandler("CTarnwickApp::InitInstance")
        .Run(
            []
            {
                CFirstRunSettings::EnsureAll();
                CNewsSchema::EnsureDataRoot(GetDataRoot());
            });
}

void CTarnwickApp::ShowSplash()
{
    m_splash = new QSplashScreen(SplashPicture());
    m_splash->setObjectName(QStringLiteral("splash"));
    m_splash->show();
    QTimer::singleShot(SplashMs, m_splash.data(), &QWidget::close);
    QCoreApplication::processEvents();
}

void CTarnwickApp::CloseSplash()
{
    if (m_splash)
    {
        m_splash->finish(m_mainFrame);
        m_splash->deleteLater();
    }
}

void CTarnwickApp::RunCompactionDecision()
{
    CFunctionHandler("CTarnwickApp::InitInstance")
        .Run(
            [this]
            {
                const CEditReg settings;
                CCompactStartup(settings).Run(
                    [this]
                    {
                        CCompactDatabaseDlg dialog(m_mainFrame);
                        dialog.RunCompaction();
                    });
            });
}

int CTarnwickApp::ExitInstance(int exitCode)
{
    // 1.
    if (m_splash)
        delete m_splash.data();
    // 2: no templates. 3. The mail engine.
    if (m_mailEngine)
        m_mailEngine->Stop(MailStopWaitMs);
    m_instances.reset();
    // 4: no component objects. 5.
    return exitCode;
}
