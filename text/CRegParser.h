#pragma once
#include "text/RegNode.h"

#include <cstddef>
#include <string_view>

// A parsed pattern: its tree, the number of capture groups and the two anchors.
struct SRegPattern
{
    SRegNode root;
    int groupCount = 0;
    bool anchoredStart = false; // leading '^'
    bool hasBackref = false;
};

// Reads the pattern dialect into a tree. Parsing is recursive over the nesting of groups only, and the
// nesting depth is capped, so a hostile pattern cannot exhaust the stack; a deeper pattern is treated
// as invalid.
class CRegParser
{
public:
    static constexpr int MaxDepth = 500;

    // False when the pattern is invalid; the pattern ends at its first NUL.
    static bool Parse(std::string_view pattern, SRegPattern& out);

private:
    CRegParser(std::string_view text, SRegPattern& out, bool expansion);

    bool ParseSequence(SRegNode& seq);
    bool ParseAlternation(SRegNode& node);
    bool ParseQuantified(SRegNode& node);
    bool ParseElement(SRegNode& node);
    bool ParseBracket(SRegNode& node, char closer);
    bool ParseClass(SRegNode& node);
    bool ReadClassChar(unsigned char& ch);
    bool ParseBackslash(SRegNode& node);
    bool ParseAbbreviation(char letter, SRegNode& node);

    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }

    std::string_view m_text;
    std::size_t m_pos = 0;
    SRegPattern& m_out;
    bool m_expansion; // reading an abbreviation's stored text
    int m_depth = 0;
};
