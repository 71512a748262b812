#include "core/CArchiveAdvancedConfig.h"

CArchiveAdvancedConfig::CArchiveAdvancedConfig() : CArchiveConfig("Advanced")
{
    AddNumber("ConnectTimeout", 1048);
    AddNumber("ReceiveTimeout", 1080);
    AddNumber("ConnectionRetry", 1006);
    AddNumber("ExpirationDays", 1087);
    AddNumber("DefaultStyle", 1143);
    AddNumber("OutlookStyle", 1144);
    AddNumber("CompactDatabase", 1166);
    AddNumber("CompactDatabaseFrequency", 1167);
    AddText("GroupDisplay", 0);
    // Newer than the first settings files, so each has a value to show when missing.
    AddNumber("ServerConnections", 1168, 1);
    AddNumber("MaxArticleMegabytes", 1169, 64);
}
