#pragma once
#include <string_view>

// Small text helpers shared by the parsers of every folder.

// The text without the given characters at either end.
std::string_view Trim(std::string_view text, std::string_view blanks = " \t");
// True when text begins with prefix, ASCII letters compared without case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
