#pragma once
#include <string>

// The six filter values of a newsgroup's category.
struct CCategoryFilter
{
    std::string includeText; // words separated by CR LF
    std::string excludeText;
    bool includeSubject = false;
    bool includeBody = false;
    bool excludeSubject = false;
    bool excludeBody = false;
};
