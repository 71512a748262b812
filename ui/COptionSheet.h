#pragma once
#include <QDialog>

class COptionPage;
class CConfigUserPage;
class CConfigAdvancedPage;
class CConfigSchedulePage;
class QTabWidget;

// The modal "Configure options" sheet with its User, Advanced and Schedule pages.
// OK saves every section whose page was shown, then asks the main window to start
// or kill its autoscan timer to match the stored "ActivateSchedule".
class COptionSheet : public QDialog
{
    Q_OBJECT
public:
    enum Page
    {
        UserPage,
        AdvancedPage,
        SchedulePage
    };
    explicit COptionSheet(QWidget* parent = nullptr);

    // Whether the main window's autoscan timer runs; read on OK.
    void SetTimerRunning(bool running) { m_timerRunning = running; }
    COptionPage* Page(int index) const;
    QTabWidget* Tabs() const { return m_tabs; }

public slots:
    void accept() override;

signals:
    // The schedule was switched on and the timer is not running: create it.
    void CreateTimerRequested();
    // The schedule was switched off and the timer runs: kill it.
    void KillTimerRequested();

private:
    void OnPageChanged(int index);
    void ApplySchedule();

    QTabWidget* m_tabs = nullptr;
    int m_current = 0;
    bool m_changingBack = false;
    bool m_timerRunning = false;
};
