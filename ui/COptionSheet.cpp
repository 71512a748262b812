/*
 * Builds the modal dialog with its three tabbed pages; only the User page loads at once, and each
 * other page loads the first time it is shown. Switching tabs is checked by OnPageChanged, which
 * makes the page being left pass Leave before the switch is allowed. accept checks the current
 * page, saves each section that was loaded and then brings the autoscan timer in line with the
 * stored schedule flag. m_current holds the last page that was let in, and m_changingBack stops
 * the handler from reacting to its own tab changes.
 */
#include "ui/COptionSheet.h"

#include "core/CEditReg.h"
#include "core/CFunctionHandler.h"
#include "ui/CConfigAdvancedPage.h"
#include "ui/CConfigSchedulePage.h"
#include "ui/CConfigUserPage.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

COptionSheet::COptionSheet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Configure options"));
    m_tabs = new QTabWidget(this);
    m_tabs->addTab(new CConfigUserPage(m_tabs), tr("User"));
    m_tabs->addTab(new CConfigAdvancedPage(m_tabs), tr("Advanced"));
    m_tabs->addTab(new CConfigSchedulePage(m_tabs), tr("Schedule"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COptionSheet::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);

    // currentChanged is connected afterwards, so the signals from building the tabs never reach
    // OnPageChanged.
    Page(UserPage)->EnsureLoaded();
    connect(m_tabs, &QTabWidget::currentChanged, this, &COptionSheet::OnPageChanged);
}

COptionPage* COptionSheet::Page(int index) const
{
    return static_cast<COptionPage*>(m_tabs->widget(index));
}

// A page that is left must pass its checks; it stays the current one while they
// run, so that a refused field is on screen with the focus.
void COptionSheet::OnPageChanged(int index)
{
    if (m_changingBack)
        return;
    m_changingBack = true;
    // Goes back to the old page while its checks run; the currentChanged this emits returns at the
    // guard above.
    m_tabs->setCurrentIndex(m_current);
    const bool left = Page(m_current)->Leave();
    // On success the requested tab is shown again; on a refusal the old page stays, with the
    // refused field focused.
    if (left)
        m_tabs->setCurrentIndex(index);
    m_changingBack = false;
    if (!left)
        return;
    m_current = index;
    Page(index)->EnsureLoaded();
}

void COptionSheet::accept()
{
    // Only the current page is checked here; every other page was checked when it was left.
    if (!Page(m_current)->Leave())
        return;
    CFunctionHandler("Configure options")
        .Run(
            [this]
            {
                for (int index = 0; index < m_tabs->count(); ++index)
                    if (Page(index)->Section().IsLoaded())
                        Page(index)->Section().Save();
                // Runs after the saves, so it reads the schedule flag just stored.
                ApplySchedule();
            });
    QDialog::accept();
}

// A changed interval or timetable takes effect when the timer is next created.
void COptionSheet::ApplySchedule()
{
    // Only 1 and 0 act, and only when the timer state differs; any other value leaves the timer as
    // it is.
    const uint32_t activate = CEditReg().ReadNumber(CEditReg::ScheduleKey(), "ActivateSchedule");
    if (activate == 1 && !m_timerRunning)
    {
        m_timerRunning = true;
        emit CreateTimerRequested();
    }
    else if (activate == 0 && m_timerRunning)
    {
        m_timerRunning = false;
        emit KillTimerRequested();
    }
}
