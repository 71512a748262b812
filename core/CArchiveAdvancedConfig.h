#pragma once
#include "core/CArchiveConfig.h"

// The Advanced section: time-outs, retries, expiry, layout and compaction.
class CArchiveAdvancedConfig : public CArchiveConfig
{
public:
    CArchiveAdvancedConfig();
};
