/*
 * Turns pattern text into a tree of SRegNode values by recursive descent. A sequence holds
 * alternations, an alternation holds quantified elements, and an element is a character, a class,
 * a group, a negation or an escape. Each level fills a node and sets whether it is nullable, which
 * the quantifier check and later stages rely on. Braces make capture groups, numbered in the order
 * they open, while parentheses only group. Backslash letters expand through a nested parser that
 * reads the abbreviation's stored text with '$' and further abbreviations kept literal.
 */
#include "text/CRegParser.h"

#include <cstring>

namespace
{
// The abbreviations in the order the engine holds them. CR, LF and TAB are the characters themselves.
struct SAbbreviation
{
    char letter;
    const char* expansion;
};

// The stored texts group with parentheses, which do not capture, so an abbreviation never adds to
// the group count.
constexpr SAbbreviation g_abbreviations[] = {
    {'a', "([a-zA-Z0-9])"},
    {'b', "([ \t])"},
    {'c', "([a-zA-Z])"},
    {'d', "([0-9])"},
    {'h', "([0-9a-fA-F])"},
    {'n', "(\r|(\r?\n))"},
    {'q', "(\"[^\"]*\")|('[^']*')"},
    {'w', "([a-zA-Z]+)"},
    {'z', "([0-9]+)"},
};

SRegNode MakeChar(unsigned char ch)
{
    SRegNode node;
    node.kind = ERegNode::Char;
    node.ch = ch;
    node.nullable = false;
    return node;
}

bool IsQuantifier(char c)
{
    return c == '*' || c == '+' || c == '?';
}
} // namespace

CRegParser::CRegParser(std::string_view text, SRegPattern& out, bool expansion)
    : m_text(text), m_out(out), m_expansion(expansion)
{
}

bool CRegParser::Parse(std::string_view pattern, SRegPattern& out)
{
    out = SRegPattern();
    // Everything from the first NUL on is ignored, so "ab\0c" parses as "ab".
    const std::size_t nul = pattern.find('\0');
    if (nul != std::string_view::npos)
        pattern = pattern.substr(0, nul);
    CRegParser parser(pattern, out, false);
    // Only a '^' at the very start is an anchor; anywhere else it is a plain character.
    if (parser.Peek() == '^')
    {
        out.anchoredStart = true;
        ++parser.m_pos;
    }
    out.root.kind = ERegNode::Seq;
    if (!parser.ParseSequence(out.root))
        return false;
    // A closer without an opener stops the sequence early.
    return parser.AtEnd();
}

bool CRegParser::ParseSequence(SRegNode& seq)
{
    seq.kind = ERegNode::Seq;
    seq.nullable = true;
    // The loop stops before a closer and leaves it to ParseBracket. An empty sequence is nullable,
    // so "{}" is a valid group that matches nothing.
    while (!AtEnd() && Peek() != '}' && Peek() != ')')
    {
        SRegNode element;
        if (!ParseAlternation(element))
            return false;
        seq.nullable = seq.nullable && element.nullable;
        seq.children.push_back(std::move(element));
    }
    return true;
}

// '|' joins the single element on its left with the one on its right; a chain a|b|c is read as one
// list of alternatives, tried left to right.
bool CRegParser::ParseAlternation(SRegNode& node)
{
    if (!ParseQuantified(node))
        return false;
    if (Peek() != '|')
        return true;
    // Example: "ab|cd" reads as 'a', then 'b' or 'c', then 'd'.
    SRegNode alt;
    alt.kind = ERegNode::Alt;
    alt.nullable = node.nullable;
    alt.children.push_back(std::move(node));
    while (Peek() == '|')
    {
        ++m_pos;
        SRegNode next;
        if (!ParseQuantified(next))
            return false;
        // The alternation is nullable when any alternative is.
        alt.nullable = alt.nullable || next.nullable;
        alt.children.push_back(std::move(next));
    }
    node = std::move(alt);
    return true;
}

bool CRegParser::ParseQuantified(SRegNode& node)
{
    if (!ParseElement(node))
        return false;
    if (!IsQuantifier(Peek()))
        return true;
    // Only one quantifier is taken. A second one, as in "a**", reaches ParseElement as an operator
    // without its element and is rejected.
    const char quantifier = m_text[m_pos++];
    bool greedy = true;
    if (Peek() == '?')
    {
        greedy = false;
        ++m_pos;
    }
    // A repetition of something that can match nothing would never end.
    if (quantifier != '?' && node.nullable)
        return false;
    SRegNode repeat;
    repeat.kind = ERegNode::Repeat;
    repeat.quantifier = quantifier;
    repeat.greedy = greedy;
    // Only '+' keeps the body's flag, which is false here, while '*' and '?' always allow an empty
    // match.
    repeat.nullable = quantifier != '+' || node.nullable;
    repeat.children.push_back(std::move(node));
    node = std::move(repeat);
    return true;
}

bool CRegParser::ParseElement(SRegNode& node)
{
    if (AtEnd())
        return false;
    const char c = m_text[m_pos];
    switch (c)
    {
    case '{':
        return ParseBracket(node, '}');
    case '(':
        return ParseBracket(node, ')');
    case '[':
        return ParseClass(node);
    case '\\':
        return ParseBackslash(node);
    case '}':
    case ')':
    case ']':
    case '|':
    case '*':
    case '+':
    case '?':
        return false; // a closer without opener, or an operator without its element
    case '.':
        ++m_pos;
        node.kind = ERegNode::Set;
        // Every byte value is a member, line ends included.
        node.set.set();
        node.nullable = false;
        return true;
    case '!':
    {
        ++m_pos;
        if (++m_depth > MaxDepth)
            return false;
        SRegNode inner;
        const bool ok = ParseElement(inner);
        --m_depth;
        if (!ok)
            return false;
        node.kind = ERegNode::Not;
        // A negation consumes nothing, so it is nullable, and "!a*" is therefore rejected.
        node.nullable = true;
        node.children.push_back(std::move(inner));
        return true;
    }
    case '$':
        ++m_pos;
        // Only the last character of the top-level pattern is the end anchor. In "a$b" or "{a$}"
        // the '$' is a literal.
        if (AtEnd() && !m_expansion)
        {
            node.kind = ERegNode::End;
            node.nullable = true;
            return true;
        }
        node = MakeChar('$');
        return true;
    default:
        ++m_pos;
        node = MakeChar(static_cast<unsigned char>(c));
        return true;
    }
}

bool CRegParser::ParseBracket(SRegNode& node, char closer)
{
    ++m_pos;
    if (++m_depth > MaxDepth)
        return false;
    node.kind = ERegNode::Group;
    // The number is taken before the inner parse, so an enclosing group gets a lower number than
    // any group nested in it.
    node.group = closer == '}' ? m_out.groupCount++ : -1;
    SRegNode seq;
    // A missing closer, or the other kind of closer, makes the bracket invalid, so "{a)" fails.
    if (!ParseSequence(seq) || Peek() != closer)
        return false;
    ++m_pos;
    // The depth is restored only on success, because any failure ends the whole parse.
    --m_depth;
    node.nullable = seq.nullable;
    node.children.push_back(std::move(seq));
    return true;
}

// Inside a class "\t" is TAB and a backslash makes any other character a member. An unescaped '-'
// directly before the closing ']' is invalid, whether it would open a range or end one.
bool CRegParser::ReadClassChar(unsigned char& ch)
{
    if (AtEnd())
        return false;
    char c = m_text[m_pos++];
    if (c == '\\')
    {
        if (AtEnd())
            return false;
        c = m_text[m_pos++];
        ch = static_cast<unsigned char>(c == 't' ? '\t' : c);
        return true;
    }
    if (c == '-' && Peek() == ']')
        return false;
    ch = static_cast<unsigned char>(c);
    return true;
}

bool CRegParser::ParseClass(SRegNode& node)
{
    ++m_pos;
    bool negate = false;
    if (Peek() == '^')
    {
        negate = true;
        ++m_pos;
    }
    std::bitset<256> set;
    bool any = false;
    while (true)
    {
        if (AtEnd())
            return false;
        if (m_text[m_pos] == ']')
            break;
        unsigned char low = 0;
        if (!ReadClassChar(low))
            return false;
        unsigned char high = low;
        if (Peek() == '-')
        {
            ++m_pos;
            // A ']' right after '-', or a reversed range such as "[z-a]", makes the class invalid.
            if (AtEnd() || Peek() == ']' || !ReadClassChar(high) || high < low)
                return false;
        }
        // An unsigned counter lets the loop end when high is 255, where an unsigned char would
        // wrap to 0.
        for (unsigned v = low; v <= high; ++v)
            set.set(v);
        any = true;
    }
    ++m_pos;
    // An empty class "[]" is invalid, so a ']' member has to be written "\]".
    if (!any)
        return false;
    node.kind = ERegNode::Set;
    // A negated class is the complement over all 256 byte values.
    node.set = negate ? ~set : set;
    node.nullable = false;
    return true;
}

bool CRegParser::ParseBackslash(SRegNode& node)
{
    ++m_pos;
    if (AtEnd())
        return false;
    const char c = m_text[m_pos];
    if (c >= '0' && c <= '9')
    {
        long number = 0;
        while (!AtEnd() && Peek() >= '0' && Peek() <= '9')
        {
            number = number * 10 + (Peek() - '0');
            // The cap keeps the value from overflowing on a long run of digits.
            if (number > 1000000)
                return false;
            ++m_pos;
        }
        // Only groups already opened may be named.
        if (number >= m_out.groupCount)
            return false;
        node.kind = ERegNode::Backref;
        node.group = static_cast<int>(number);
        node.nullable = false;
        m_out.hasBackref = true;
        return true;
    }
    ++m_pos;
    if (!m_expansion && ParseAbbreviation(c, node))
        return true;
    // Any other escaped character, letters without an abbreviation included, stands for itself, so
    // "\." is a literal dot.
    node = MakeChar(static_cast<unsigned char>(c));
    return true;
}

// An abbreviation is read as one element of its stored text; for 'q' only the first alternative of
// that text is therefore taken.
bool CRegParser::ParseAbbreviation(char letter, SRegNode& node)
{
    for (const SAbbreviation& abbreviation : g_abbreviations)
    {
        if (abbreviation.letter != letter)
            continue;
        CRegParser expansion(abbreviation.expansion, m_out, true);
        return expansion.ParseElement(node);
    }
    return false;
}
