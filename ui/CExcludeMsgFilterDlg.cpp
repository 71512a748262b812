/*
 * Sets up the shared filter page with an exclusion heading and no note; Caption names the page.
 */
#include "ui/CExcludeMsgFilterDlg.h"

const char* const CExcludeMsgFilterDlg::Caption = "Exclude Msg. Filter";

CExcludeMsgFilterDlg::CExcludeMsgFilterDlg(QWidget* parent)
    : CFilterPage(parent, {"CExcludeMsgFilterDlg",
                           "Exclude messages containing following words or phrases in ", nullptr})
{
}
