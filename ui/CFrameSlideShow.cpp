#include "ui/CFrameSlideShow.h"

#include "ui/CSlideCoolBar.h"
#include "ui/CSlideShow.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

CFrameSlideShow::CFrameSlideShow(QWidget* parent)
    : QWidget(parent), m_view(new CSlideShow(this)), m_coolBar(new CSlideCoolBar(*m_view, this)),
      m_status(new QLabel(this))
{
    setWindowTitle("Media Viewer");
    setWindowIcon(QIcon::fromTheme("applications-multimedia"));
    m_select = AddCommand("Select Folder to Scan", "folder-open", QKeySequence::Open);
    m_previous = AddCommand("Move to Previous Media File", "go-previous", QKeySequence(Qt::Key_PageUp));
    m_next = AddCommand("Move to Next Media File", "go-next", QKeySequence(Qt::Key_PageDown));
    m_autoplay = AddCommand("Autoplay Media Files", "media-playback-start", QKeySequence(Qt::Key_F5));
    m_stop = AddCommand("Stop Autoplay", "media-playback-stop", QKeySequence(Qt::Key_Escape));
    m_coolBar->insertActions(m_coolBar->actions().value(0), Commands());
    m_coolBar->insertSeparator(m_coolBar->actions().value(Commands().size()));
    m_coolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    connect(m_select, &QAction::triggered, m_view, &CSlideShow::SelectDir);
    connect(m_previous, &QAction::triggered, m_view, &CSlideShow::Previous);
    connect(m_next, &QAction::triggered, m_view, &CSlideShow::Next);
    connect(m_autoplay, &QAction::triggered, m_view, &CSlideShow::StartAutoplay);
    connect(m_stop, &QAction::triggered, m_view, &CSlideShow::StopAutoplay);
    connect(m_view, &CSlideShow::listLoaded, this, &CFrameSlideShow::UpdateCommands);
    connect(m_view, &CSlideShow::autoplayChanged, this, &CFrameSlideShow::UpdateCommands);
    connect(m_view, &CSlideShow::statusText, m_status, &QLabel::setText);
    // Whatever page the view loads, the caption stays the viewer's own.
    connect(m_view, &QWebEngineView::titleChanged, this, [this] { setWindowTitle("Media Viewer"); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_coolBar);
    layout->addWidget(m_view, 1);
    m_status->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(m_status);
    UpdateCommands();
    m_view->ShowWelcome();
}

QAction* CFrameSlideShow::AddCommand(const QString& text, const QString& icon, QKeySequence key)
{
    auto* action = new QAction(QIcon::fromTheme(icon), text, this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
    return action;
}

QList<QAction*> CFrameSlideShow::Commands() const
{
    return {m_select, m_previous, m_next, m_autoplay, m_stop};
}

void CFrameSlideShow::UpdateCommands()
{
    const bool running = m_view->Autoplay();
    m_select->setEnabled(!running);
    m_autoplay->setEnabled(!running && m_view->Count() > 0);
    m_stop->setEnabled(running);
}

void CFrameSlideShow::SetTabActive(bool active)
{
    if (active)
        emit viewToolbarRequested();
    else
        m_view->StopAutoplay();
}
