#pragma once
#include "ui/COptionPage.h"

class QCheckBox;
class QLineEdit;

// The "Schedule" page: the autoscan timer switch, its interval, and the weekday
// and hour check boxes.
class CConfigSchedulePage : public COptionPage
{
    Q_OBJECT
public:
    enum Control
    {
        IDC_ACTIVATE = 1104,
        IDC_EVERY_MINUTE = 1133,
    };
    static const char* const InvalidStateText;

    explicit CConfigSchedulePage(QWidget* parent = nullptr);
    // "0:00 AM" … "11:00 AM", "12:00 PM" … "11:00 PM".
    static QString HourLabel(int hour);

protected:
    void SetUp() override;

private:
    void ApplyActivation();

    QCheckBox* m_activate = nullptr;
    QLineEdit* m_interval = nullptr;
    std::vector<QCheckBox*> m_times; // the 7 days, then the 24 hours
};
