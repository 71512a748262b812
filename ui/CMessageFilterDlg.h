#pragma once
#include "ui/CFilterPage.h"

// The "Include Msg. Filter" page.
class CMessageFilterDlg : public CFilterPage
{
    Q_OBJECT
public:
    static const char* const Caption;
    explicit CMessageFilterDlg(QWidget* parent);
};
