#pragma once
#include <string>

// "show HOST GROUP N --text": the stored article as text on standard output, then
// marked read. Reached from the show command once the article is fetched.
int PrintArticleText(const std::string& host, const std::string& newsgroup, long long number, int mode);

// Text from an article made safe for a terminal: control characters other than
// line feed and tab (escape sequences among them) are shown as '?'.
std::string TerminalText(const std::string& text);
