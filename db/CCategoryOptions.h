#pragma once
#include <string>

// The options of one category, as the category dialog edits them.
struct CCategoryOptions
{
    std::string name;
    int autoExpire = 0;
    int expiration = 0; // days
    bool autoScan = false;
    std::string includeText; // words separated by CR LF
    std::string excludeText;
    bool includeSubject = false;
    bool includeBody = false;
    bool excludeSubject = false;
    bool excludeBody = false;
};
