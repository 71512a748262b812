#pragma once
#include <string>
#include <string_view>

// The text rules of statements: trimming, the quoted literal and the cut of a
// bound value to a column's length.

// Without blanks (space, tab, line breaks) at both ends.
std::string TrimBlanks(std::string_view text);
// At most count characters (UTF-8 sequences are kept whole).
std::string KeepCharacters(std::string_view text, size_t count);
// The statement literal of a text value: trimmed, quotes doubled, then cut to
// maximum length - 2 characters unless the maximum is -1, between single quotes.
std::string Quote(std::string_view value, int maxLength);
// The bound form of a text value: trimmed, then the raw value cut to maximum
// length - 2 characters, so a store and a later lookup cut alike.
std::string CutText(std::string_view value, int maxLength);
