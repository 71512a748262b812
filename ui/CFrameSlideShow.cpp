/*
 * Builds the media viewer tab: a CSlideShow view, its cool bar with five commands placed ahead of
 * the bar's own actions, and a status label below. The actions forward to the view's slots. The
 * view's listLoaded, autoplayChanged and statusText signals drive UpdateCommands and ShowStatus,
 * so the enabled commands and the status line follow the view's state. SetTabActive asks for the
 * toolbar when the tab comes to the front and stops autoplay when it leaves.
 */
#include "ui/CFrameSlideShow.h"

#include "ui/CSlideCoolBar.h"
#include "ui/CSlideShow.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QVBoxLayout>

CFrameSlideShow::CFrameSlideShow(QWidget* parent)
    : QWidget(parent), m_view(new CSlideShow(this)), m_coolBar(new CSlideCoolBar(*m_view, this)),
      m_status(new QLabel(this))
{
    setWindowTitle("Media Viewer");
    setWindowIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_select = AddCommand("Select Folder to Scan", "Folder...", QStyle::SP_DirOpenIcon, QKeySequence::Open);
    m_previous = AddCommand("Move to Previous Media File", "Previous", QStyle::SP_MediaSeekBackward,
                            QKeySequence(Qt::Key_PageUp));
    m_next = AddCommand("Move to Next Media File", "Next", QStyle::SP_MediaSeekForward,
                        QKeySequence(Qt::Key_PageDown));
    m_autoplay =
        AddCommand("Autoplay Media Files", "Autoplay", QStyle::SP_MediaPlay, QKeySequence(Qt::Key_F5));
    m_stop = AddCommand("Stop Autoplay", "Stop", QStyle::SP_MediaStop, QKeySequence(Qt::Key_Escape));
    // actions().value(0) is null when the bar has no actions yet, and inserting before null
    // appends, so the commands come first either way.
    m_coolBar->insertActions(m_coolBar->actions().value(0), Commands());
    // The separator goes before the action at index 5, the first of the bar's earlier actions;
    // with no earlier actions, value returns null and the separator is appended at the end.
    m_coolBar->insertSeparator(m_coolBar->actions().value(Commands().size()));
    m_coolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    connect(m_select, &QAction::triggered, m_view, &CSlideShow::SelectDir);
    connect(m_previous, &QAction::triggered, m_view, &CSlideShow::Previous);
    connect(m_next, &QAction::triggered, m_view, &CSlideShow::Next);
    connect(m_autoplay, &QAction::triggered, m_view, &CSlideShow::StartAutoplay);
    connect(m_stop, &QAction::triggered, m_view, &CSlideShow::StopAutoplay);
    connect(m_view, &CSlideShow::listLoaded, this, &CFrameSlideShow::UpdateCommands);
    connect(m_view, &CSlideShow::autoplayChanged, this, &CFrameSlideShow::UpdateCommands);
    connect(m_view, &CSlideShow::statusText, this, &CFrameSlideShow::ShowStatus);
    // Whatever page the view loads, the caption stays the viewer's own.
    connect(m_view, &QWebEngineView::titleChanged, this, [this] { setWindowTitle("Media Viewer"); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_coolBar);
    layout->addWidget(m_view, 1);
    m_status->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(m_status);
    // Run once here so the commands start in the view's current state; the signals only report
    // later changes.
    UpdateCommands();
    m_view->ShowWelcome();
}

QAction* CFrameSlideShow::AddCommand(const QString& text, const QString& shortText,
                                     QStyle::StandardPixmap icon, QKeySequence key)
{
    auto* action = new QAction(style()->standardIcon(icon), text, this);
    action->setIconText(shortText);
    action->setToolTip(text);
    action->setShortcut(key);
    // The shortcuts work only while focus is in this tab or its children, so Escape or Page Down
    // elsewhere in the window does not trigger them.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Adding the action to the frame activates its shortcut; an action added to no widget gets no
    // shortcut events.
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
    // Autoplay needs at least one file and cannot start again while it runs; folder selection is
    // blocked during autoplay.
    m_autoplay->setEnabled(!running && m_view->Count() > 0);
    m_stop->setEnabled(running);
}

void CFrameSlideShow::ShowStatus(const QString& text)
{
    // A non-empty text, or having no current file, means the text is shown as given.
    if (!text.isEmpty() || m_view->CurrentIndex() < 0)
    {
        m_status->setText(text);
        return;
    }
    // Example: index 2 of 12 files shows "3 of 12" between the file name and its size, followed by
    // the write time.
    const CSlideShow::CMediaFile& file = m_view->Files().at(m_view->CurrentIndex());
    m_status->setText(QString("%1    %2 of %3    %4    %5")
                          .arg(file.name)
                          .arg(m_view->CurrentIndex() + 1)
                          .arg(m_view->Count())
                          .arg(QLocale().formattedDataSize(file.size))
                          .arg(QLocale().toString(file.written, QLocale::ShortFormat)));
}

void CFrameSlideShow::SetTabActive(bool active)
{
    // Leaving the tab stops autoplay; coming to the front only asks for the toolbar.
    if (active)
        emit viewToolbarRequested();
    else
        m_view->StopAutoplay();
}
