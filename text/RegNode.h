#pragma once
#include <bitset>
#include <cstdint>
#include <vector>

// One node of a parsed pattern. The parser builds the tree; the compiler simplifies it and turns it
// into a program.
enum class ERegNode : std::uint8_t
{
    Empty,   // matches the empty text
    Char,    // one given character
    Set,     // one character of a set (classes, '.', single-character abbreviations)
    Seq,     // children one after another
    Alt,     // children tried left to right
    Group,   // capturing group (group >= 0) or plain grouping (group < 0)
    Repeat,  // child under '*', '+' or '?'
    Not,     // succeeds without consuming where the child does not match
    Backref, // the text group 'group' captured
    End,     // end of the input
};

struct SRegNode
{
    ERegNode kind = ERegNode::Empty;
    unsigned char ch = 0;
    char quantifier = 0; // '*', '+' or '?'
    bool greedy = true;
    bool nullable = true; // can match the empty text (decided while parsing)
    int group = -1;
    std::bitset<256> set;
    std::vector<SRegNode> children;
};
