#pragma once
#include "db/CCategoryFilter.h"

#include <string>

// The options of one category, as the category dialog edits them: its filter
// values and the rest.
struct CCategoryOptions : CCategoryFilter
{
    std::string name;
    int autoExpire = 0;
    int expiration = 0; // days
    bool autoScan = false;
};
