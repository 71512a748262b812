#pragma once
#include "ui/CFilterPage.h"

// The "Exclude Msg. Filter" page.
class CExcludeMsgFilterDlg : public CFilterPage
{
    Q_OBJECT
public:
    static const char* const Caption;
    explicit CExcludeMsgFilterDlg(QWidget* parent);
};
