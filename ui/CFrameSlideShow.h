#pragma once
#include <QStyle>
#include <QWidget>

class CSlideCoolBar;
class CSlideShow;
class QAction;
class QLabel;

// The "View" tab: the media viewer with its tool bar, its commands and a status
// line. The main window shows it as a tab and tells it when the tab changes.
class CFrameSlideShow : public QWidget
{
    Q_OBJECT

public:
    explicit CFrameSlideShow(QWidget* parent = nullptr);

    CSlideShow* View() const { return m_view; }
    CSlideCoolBar* CoolBar() const { return m_coolBar; }
    // The commands, in tool bar order, for the main window's View tool bar and menu:
    // select folder, previous, next, autoplay, stop autoplay.
    QList<QAction*> Commands() const;
    QAction* SelectFolderAction() const { return m_select; }
    QAction* NextAction() const { return m_next; }
    QAction* PreviousAction() const { return m_previous; }
    QAction* AutoplayAction() const { return m_autoplay; }
    QAction* StopAutoplayAction() const { return m_stop; }

public slots:
    // Called by the main window whenever this tab comes to the front or leaves it.
    void SetTabActive(bool active);

signals:
    // Asks the main window to show its View tool bar.
    void viewToolbarRequested();

private:
    QAction* AddCommand(const QString& text, const QString& shortText, QStyle::StandardPixmap icon,
                        QKeySequence key);
    // The loading notice while a page loads, else where the shown file stands.
    void ShowStatus(const QString& text);
    void UpdateCommands();

    CSlideShow* m_view;
    CSlideCoolBar* m_coolBar;
    QLabel* m_status;
    QAction* m_select;
    QAction* m_previous;
    QAction* m_next;
    QAction* m_autoplay;
    QAction* m_stop;
};
