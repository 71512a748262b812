/*
 * Parses a pattern into a tree of SNode values with a recursive-descent CParser, then matches that
 * tree with CMatcher by plain backtracking. CMatcher passes each node a continuation that receives
 * the end position, and a failing continuation makes the node try its next choice. FindAll folds
 * case, parses with an optional leading '^', tries start positions in order, and records the first
 * match found with its captures. It then resumes after that match. The group counter is shared by
 * reference among the parser and its sub-parsers and later sizes the capture table. Any syntax
 * error is thrown as SInvalid and becomes an empty optional.
 */
#include "RegReference.h"

#include <cstring>
#include <functional>

namespace
{
// Thrown by every parser step on bad syntax; FindAll catches it and reports the pattern as
// invalid.
struct SInvalid
{
};

// One node shape for every kind. Only the fields of its type matter: c for 'c', set for 's', group
// for 'g' (-1 is non-capturing) and 'b', quant and greedy for 'r'. A 'q' holds any number of kids,
// an 'a' exactly two, and 'g', 'r' and 'n' one each.
struct SNode
{
    char type = 'q'; // c char, s set, q sequence, a alternation, g group, r repeat, n not, b backref, e end
    unsigned char c = 0;
    bool set[256] = {};
    int group = -1;
    char quant = 0;
    bool greedy = true;
    std::vector<SNode> kids;
};

// Quantified uses this to reject '*' or '+' over a body that could match nothing. For example,
// "(a?)*" is refused because the group's sequence holds only 'a?', which can be empty.
bool CanBeEmpty(const SNode& n)
{
    switch (n.type)
    {
    case 'c':
    case 's':
    case 'b':
        return false;
    case 'q':
        for (const SNode& k : n.kids)
            if (!CanBeEmpty(k))
                return false;
        return true;
    case 'a':
        return CanBeEmpty(n.kids[0]) || CanBeEmpty(n.kids[1]);
    case 'g':
        return CanBeEmpty(n.kids[0]);
    case 'r':
        // A '*' or '?' repeat may always take zero iterations, while a '+' is empty only when its
        // body is.
        return n.quant != '+' || CanBeEmpty(n.kids[0]);
    default:
        return true; // not, end
    }
}

class CParser
{
public:
    // groups is a reference, so sub-parsers over escape expansions count on the same counter.
    // expansion is true only for those sub-parsers, where it turns off the '$' end anchor and
    // stops further escape expansion.
    CParser(std::string text, int& groups, bool expansion)
        : p(std::move(text)), groups(groups), expansion(expansion)
    {
    }

    // Stops before '}' or ')' and leaves the closer for Atom's group case to check. At top level,
    // FindAll treats any leftover text as an error. An empty sequence matches the empty string.
    SNode Sequence()
    {
        SNode seq;
        while (i < p.size() && p[i] != '}' && p[i] != ')')
            seq.kids.push_back(Alternation());
        return seq;
    }

    SNode Atom()
    {
        if (i >= p.size())
            throw SInvalid();
        const char ch = p[i++];
        SNode n;
        switch (ch)
        {
        case '{':
        case '(':
        {
            n.type = 'g';
            // '{' opens a capturing group numbered in the order braces open, so "{a}{b}" gives
            // groups 0 and 1. '(' only groups.
            n.group = ch == '{' ? groups++ : -1;
            n.kids.push_back(Sequence());
            // The closer must fit the opener, so "{a)" is invalid.
            if (i >= p.size() || p[i] != (ch == '{' ? '}' : ')'))
                throw SInvalid();
            ++i;
            return n;
        }
        case '[':
            return Class();
        case '.':
            n.type = 's';
            for (bool& b : n.set)
                b = true;
            return n;
        case '!':
            n.type = 'n';
            n.kids.push_back(Atom());
            return n;
        // '$' anchors the end only as the last character of a top-level pattern. Elsewhere it
        // falls through to a literal, so "a$b" matches the text "a$b".
        case '$':
            if (i == p.size() && !expansion)
            {
                n.type = 'e';
                return n;
            }
            break;
        case '\\':
            return Escape();
        // Closers, '|' and quantifiers cannot start an atom. This also rejects "a**", whose second
        // '*' reaches Atom.
        case '}':
        case ')':
        case ']':
        case '|':
        case '*':
        case '+':
        case '?':
            throw SInvalid();
        default:
            break;
        }
        n.type = 'c';
        n.c = static_cast<unsigned char>(ch);
        return n;
    }

    // Public so FindAll can skip a leading '^' and check afterwards that the whole pattern was
    // consumed.
    std::string p;
    std::size_t i = 0;

private:
    // Alternation binds single quantified atoms and is right-recursive. Tracing "ab|cd": Sequence
    // gets 'a', then this call reads 'b', sees '|', and recurses for 'c', which stops at 'd'. The
    // result is a, (b|c), d, not ab or cd.
    SNode Alternation()
    {
        SNode left = Quantified();
        if (i < p.size() && p[i] == '|')
        {
            ++i;
            SNode alt;
            alt.type = 'a';
            alt.kids.push_back(std::move(left));
            alt.kids.push_back(Alternation());
            return alt;
        }
        return left;
    }

    SNode Quantified()
    {
        SNode atom = Atom();
        if (i >= p.size() || (p[i] != '*' && p[i] != '+' && p[i] != '?'))
            return atom;
        SNode r;
        r.type = 'r';
        r.quant = p[i++];
        if (i < p.size() && p[i] == '?')
        {
            r.greedy = false;
            ++i;
        }
        if (r.quant != '?' && CanBeEmpty(atom))
            throw SInvalid();
        r.kids.push_back(std::move(atom));
        return r;
    }

    // After a backslash the next character is taken literally, except 't', which gives a tab. A
    // bare '-' just before ']' is refused, so "[-]" is invalid and a literal dash must be escaped.
    unsigned char ClassChar()
    {
        if (i >= p.size())
            throw SInvalid();
        char ch = p[i++];
        if (ch == '\\')
        {
            if (i >= p.size())
                throw SInvalid();
            ch = p[i++];
            return ch == 't' ? '\t' : static_cast<unsigned char>(ch);
        }
        if (ch == '-' && i < p.size() && p[i] == ']')
            throw SInvalid();
        return static_cast<unsigned char>(ch);
    }

    // Ranges are inclusive, so "[a-c]" marks 'a', 'b' and 'c'. A leading '^' inverts the finished
    // set. An empty "[]" has no members and is refused.
    SNode Class()
    {
        SNode n;
        n.type = 's';
        bool negate = false;
        if (i < p.size() && p[i] == '^')
        {
            negate = true;
            ++i;
        }
        int members = 0;
        while (true)
        {
            if (i >= p.size())
                throw SInvalid();
            if (p[i] == ']')
                break;
            const unsigned char low = ClassChar();
            unsigned char high = low;
            if (i < p.size() && p[i] == '-')
            {
                ++i;
                if (i >= p.size() || p[i] == ']')
                    throw SInvalid();
                high = ClassChar();
                // A reversed range such as "[z-a]" is invalid.
                if (high < low)
                    throw SInvalid();
            }
            // c is an int so that a range ending at 255 stops; an unsigned char counter would wrap
            // and never exceed high.
            for (int c = low; c <= high; ++c)
                n.set[c] = true;
            ++members;
        }
        ++i;
        if (members == 0)
            throw SInvalid();
        if (negate)
            for (bool& b : n.set)
                b = !b;
        return n;
    }

    // Digits form a back-reference, read greedily, so "\12" means group 12. It must name a group
    // already opened at this point: "{a}\0" is accepted, "\0{a}" is not.
    SNode Escape()
    {
        if (i >= p.size())
            throw SInvalid();
        SNode n;
        if (p[i] >= '0' && p[i] <= '9')
        {
            int number = 0;
            while (i < p.size() && p[i] >= '0' && p[i] <= '9')
                number = number * 10 + (p[i++] - '0');
            if (number >= groups)
                throw SInvalid();
            n.type = 'b';
            n.group = number;
            return n;
        }
        // Listed letters expand to a small sub-pattern. Any other character, such as '.' in "\.",
        // becomes a literal.
        const char letter = p[i++];
        const char* expansion = nullptr;
        switch (letter)
        {
        case 'a':
            expansion = "([a-zA-Z0-9])";
            break;
        case 'b':
            expansion = "([ \t])";
            break;
        case 'c':
            expansion = "([a-zA-Z])";
            break;
        case 'd':
            expansion = "([0-9])";
            break;
        case 'h':
            expansion = "([0-9a-fA-F])";
            break;
        case 'n':
            expansion = "(\r|(\r?\n))";
            break;
        case 'q':
            expansion = "(\"[^\"]*\")|('[^']*')";
            break;
        case 'w':
            expansion = "([a-zA-Z]+)";
            break;
        case 'z':
            expansion = "([0-9]+)";
            break;
        default:
            break;
        }
        // The expansion text is parsed by a sub-parser that shares the group counter, and only its
        // first atom is read. Inside an expansion, escapes are taken as literals, so expansions do
        // not nest.
        if (expansion && !this->expansion)
        {
            CParser sub(expansion, groups, true);
            return sub.Atom();
        }
        n.type = 'c';
        n.c = static_cast<unsigned char>(letter);
        return n;
    }

    int& groups;
    bool expansion;
};

using Cont = std::function<bool(std::size_t)>;
using Span = std::pair<long, long>;

// Node(n, pos, k) is true when n matches from pos to some end e for which k(e) is true. Choices
// are tried in order, so the first success follows alternation and greedy/lazy order, not the
// longest match. s is held by reference and must outlive the matcher. caps holds one span per
// group, with -1 meaning unset.
class CMatcher
{
public:
    CMatcher(const std::string& text, int groups) : s(text), caps(groups, Span(-1, -1)) {}

    bool Node(const SNode& n, std::size_t pos, const Cont& k)
    {
        switch (n.type)
        {
        case 'c':
            return pos < s.size() && static_cast<unsigned char>(s[pos]) == n.c && k(pos + 1);
        case 's':
            return pos < s.size() && n.set[static_cast<unsigned char>(s[pos])] && k(pos + 1);
        case 'q':
            return Seq(n.kids, 0, pos, k);
        case 'a':
            // The left branch is tried first, and the right only if the left cannot lead to a full
            // match.
            return Node(n.kids[0], pos, k) || Node(n.kids[1], pos, k);
        case 'g':
            if (n.group < 0)
                return Node(n.kids[0], pos, k);
            // The span is recorded before the continuation runs, so later back-references and
            // FindAll's final continuation see it. It is restored on failure, so an abandoned
            // attempt leaves no stale capture.
            return Node(n.kids[0], pos,
                        [&](std::size_t e)
                        {
                            const Span old = caps[n.group];
                            caps[n.group] = Span(static_cast<long>(pos), static_cast<long>(e));
                            if (k(e))
                                return true;
                            caps[n.group] = old;
                            return false;
                        });
        case 'r':
            return Repeat(n, pos, k);
        case 'n':
        {
            // Zero-width negative look-ahead: this succeeds without consuming when the kid cannot
            // match at pos. For example, "!a" fails at 0 in "ab" and succeeds at 1. Captures made
            // inside are thrown away either way.
            const std::vector<Span> saved = caps;
            const bool inner = Node(n.kids[0], pos, [](std::size_t) { return true; });
            caps = saved;
            return !inner && k(pos);
        }
        case 'b':
        {
            const Span c = caps[n.group];
            // A reference to a group that has not captured matches the empty string.
            if (c.first < 0)
                return k(pos);
            const std::size_t size = static_cast<std::size_t>(c.second - c.first);
            // The length check comes first so compare never reads past the end. Comparison is
            // against the text as matched, so case-insensitive mode compares folded text.
            if (s.size() - pos < size ||
                s.compare(pos, size, s, static_cast<std::size_t>(c.first), size) != 0)
                return false;
            return k(pos + size);
        }
        case 'e':
            return pos == s.size() && k(pos);
        }
        return false;
    }

    const std::string& s;
    std::vector<Span> caps;

private:
    // Chains the kids: the continuation of kid index runs kid index+1, and the last hands its end
    // to k.
    bool Seq(const std::vector<SNode>& kids, std::size_t index, std::size_t pos, const Cont& k)
    {
        if (index == kids.size())
            return k(pos);
        return Node(kids[index], pos, [&](std::size_t e) { return Seq(kids, index + 1, e, k); });
    }

    // An iteration that consumed nothing ends the loop.
    bool Star(const SNode& body, bool greedy, std::size_t pos, const Cont& k)
    {
        // A greedy repeat tries another iteration before k; a lazy one tries k first.
        const Cont more = [&](std::size_t e) { return e == pos ? k(e) : Star(body, greedy, e, k); };
        if (greedy)
            return Node(body, pos, more) || k(pos);
        return k(pos) || Node(body, pos, more);
    }

    // '+' is one body match followed by a '*' loop, with the same guard ending the loop when the
    // first iteration consumed nothing.
    bool Repeat(const SNode& n, std::size_t pos, const Cont& k)
    {
        const SNode& body = n.kids[0];
        if (n.quant == '?')
            return n.greedy ? (Node(body, pos, k) || k(pos)) : (k(pos) || Node(body, pos, k));
        if (n.quant == '*')
            return Star(body, n.greedy, pos, k);
        return Node(body, pos, [&](std::size_t e) { return e == pos ? k(e) : Star(body, n.greedy, e, k); });
    }
};
} // namespace

// Both strings are cut at their first NUL. Case folding touches only ASCII 'A' to 'Z', in the
// pattern as well, so "[A-Z]" becomes "[a-z]". original keeps the unfolded text for group values;
// positions still agree because folding keeps the length.
std::optional<std::vector<CRegReference::SMatch>>
CRegReference::FindAll(const std::string& pattern, const std::string& input, bool caseSensitive)
{
    std::string pat = pattern.substr(0, pattern.find('\0'));
    std::string original = input.substr(0, input.find('\0'));
    std::string text = original;
    if (!caseSensitive)
    {
        for (char& c : pat)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
    }
    int groups = 0;
    CParser parser(pat, groups, false);
    bool anchored = false;
    SNode root;
    try
    {
        // A leading '^' pins each search to the resume point, not only to the start of the text.
        if (!parser.p.empty() && parser.p[0] == '^')
        {
            anchored = true;
            parser.i = 1;
        }
        root = parser.Sequence();
        // Leftover text here is an unmatched ')' or '}' at top level.
        if (parser.i != parser.p.size())
            return std::nullopt;
    }
    catch (const SInvalid&)
    {
        return std::nullopt;
    }

    std::vector<SMatch> matches;
    std::size_t from = 0;
    // from and start may equal text.size(), so an empty match at the very end is still found.
    while (from <= text.size())
    {
        bool found = false;
        for (std::size_t start = from; start <= text.size() && !found; ++start)
        {
            // Anchoring is to from. For example, "^a" on "aa" matches at 0, resumes at 1, and
            // matches again there.
            if (anchored && start != from)
                break;
            // A fresh matcher per start resets every capture to unset.
            CMatcher matcher(text, groups);
            SMatch match;
            // The outer continuation accepts the first end reached, so the reported end follows
            // the tree's choice order.
            found = matcher.Node(root, start,
                                 [&](std::size_t e)
                                 {
                                     match.start = start;
                                     match.end = e;
                                     for (const Span& c : matcher.caps)
                                         match.groups.push_back(
                                             c.first < 0 ? std::string()
                                                         : original.substr(c.first, c.second - c.first));
                                     return true;
                                 });
            if (found)
                matches.push_back(match);
        }
        if (!found)
            break;
        const SMatch& last = matches.back();
        // An empty match advances by one so the loop cannot repeat forever. For example, "x*" on
        // "ab" gives (0,0), (1,1) and (2,2), and then from is 3, which ends the loop.
        from = last.end > last.start ? last.end : last.end + 1;
    }
    return matches;
}
