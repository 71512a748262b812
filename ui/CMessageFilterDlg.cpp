/*
 * Builds the "Include Msg. Filter" page by handing CFilterPage an object name, a prompt line and a
 * note saying the criteria apply only to autoscan downloads.
 */
#include "ui/CMessageFilterDlg.h"

const char* const CMessageFilterDlg::Caption = "Include Msg. Filter";

CMessageFilterDlg::CMessageFilterDlg(QWidget* parent)
    : CFilterPage(parent, {"CMessageFilterDlg", "Include messages containing following words or phrases in ",
                           "Important Note\nOnly the messages that match this criteria will be downloaded.\n"
                           "This criteria will be used only by autoscan process."})
{
}
