#pragma once
#include "core/CArchiveConfig.h"

// The User section: name, addresses and the post split size.
class CArchiveUserConfig : public CArchiveConfig
{
public:
    CArchiveUserConfig();
};
