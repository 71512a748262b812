/*
 * Binds the User section's values to controls; LastViewDir has control 0, so Load and Save skip
 * it.
 */
#include "core/CArchiveUserConfig.h"

CArchiveUserConfig::CArchiveUserConfig() : CArchiveConfig("User")
{
    AddText("FromEMailAddress", 1050);
    AddText("Name", 1043);
    AddText("Organization", 1049);
    AddText("ReplyToEMailAddress", 1044);
    AddNumber("SplitSize", 1045);
    AddText("LastViewDir", 0);
}
