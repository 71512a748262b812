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
    // Connections of one newsgroup's batch download, 1 to 16; the page that shows it has no control yet.
    AddNumber("ServerConnections", 0);
}
