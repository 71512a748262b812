/*
 * Builds the Schedule options page: an activation check box, a minute interval edit, seven weekday
 * boxes and twenty-four hour boxes. Each is registered with the base page under a control id, and
 * the day and hour ids come from CArchiveSchedule's tables. ApplyActivation runs from SetUp and on
 * every toggle, and enables or disables all the time boxes and the interval together.
 */
#include "ui/CConfigSchedulePage.h"

#include "core/CArchiveSchedule.h"
#include "core/CSeams.h"
#include "download/CAutoscanScheduler.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

const char* const CConfigSchedulePage::InvalidStateText = "Invalid state";

namespace
{
const char* const DayLabels[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
}

QString CConfigSchedulePage::HourLabel(int hour)
{
    // Example: hour 0 gives "0:00 AM", hour 12 gives "12:00 PM" and hour 13 gives "1:00 PM".
    if (hour < 12)
        return QStringLiteral("%1:00 AM").arg(hour);
    return QStringLiteral("%1:00 PM").arg(hour == 12 ? 12 : hour - 12);
}

CConfigSchedulePage::CConfigSchedulePage(QWidget* parent)
    : COptionPage(std::make_unique<CArchiveSchedule>(), parent)
{
    m_activate = new QCheckBox(tr("Activate autoscan timer"), this);
    Register(IDC_ACTIVATE, m_activate);
    auto* interval = new QHBoxLayout;
    interval->addWidget(m_activate);
    interval->addSpacing(24);
    interval->addWidget(new QLabel(tr("Timer interval (mins)"), this));
    m_interval = NumberEdit(IDC_EVERY_MINUTE, 2);
    interval->addWidget(m_interval);
    interval->addStretch();

    auto* days = new QGroupBox(tr("Day of Week"), this);
    auto* dayRow = new QHBoxLayout(days);
    for (int day = 0; day < 7; ++day)
    {
        auto* box = new QCheckBox(tr(DayLabels[day]), days);
        Register(CArchiveSchedule::DayControls[day], box);
        m_times.push_back(box);
        dayRow->addWidget(box);
    }
    dayRow->addStretch();

    // Morning hours in the first two rows, afternoon hours in the last two.
    auto* hours = new QGroupBox(tr("Hour of Day"), this);
    auto* hourGrid = new QGridLayout(hours);
    for (int hour = 0; hour < 24; ++hour)
    {
        auto* box = new QCheckBox(HourLabel(hour), hours);
        Register(CArchiveSchedule::HourControls[hour], box);
        m_times.push_back(box);
        // Six boxes per row make four rows. Example: hour 7 lands in row 1, column 1, and hour 13
        // in row 2, column 1.
        hourGrid->addWidget(box, hour / 6, hour % 6);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(interval);
    layout->addWidget(days);
    layout->addWidget(hours);
    layout->addStretch();
    connect(m_activate, &QCheckBox::toggled, this, &CConfigSchedulePage::ApplyActivation);
}

void CConfigSchedulePage::SetUp()
{
    ApplyActivation();
}

void CConfigSchedulePage::ApplyActivation()
{
    // A partially checked box only shows the message; every box keeps its enabled state as it was.
    if (m_activate->checkState() == Qt::PartiallyChecked)
    {
        CSeams::Prompt().Ask(InvalidStateText, CAutoscanScheduler::AppTitle, EButtons::Ok);
        return;
    }
    const bool active = m_activate->isChecked();
    for (QCheckBox* box : m_times)
        box->setEnabled(active);
    m_interval->setEnabled(active);
    // When inactive the interval is both disabled and read-only; activating reverses both.
    m_interval->setReadOnly(!active);
}
