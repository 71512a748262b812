/*
 * Compiles a pattern into a flat instruction list for CRegMatcher and gathers the facts its search
 * uses to skip work. Compile parses, simplifies the tree and emits code ending in Match, and only
 * then runs the analyses, because they read the finished code and the flags taken from the parse.
 * Follower and start sets come from walking the code; the required literal and the implicit anchor
 * come from walking the tree. A repetition of one character or set becomes a single RepeatSet with
 * its own record, and only these get follower data and memo slots. Other repetitions become Split
 * and Jump loops.
 */
#include "text/CRegProgram.h"

#include "text/CRegParser.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr std::size_t Unbounded = CRegProgram::Unbounded;
// Follower analysis walks the program once per repetition; beyond this size it is skipped and the
// matcher simply tries every count.
constexpr std::size_t MaxAnalysedProgram = 1024;

std::size_t AddWidth(std::size_t a, std::size_t b)
{
    // a + b < a catches wrap-around, so two huge widths give Unbounded rather than a small sum.
    return (a == Unbounded || b == Unbounded || a + b < a) ? Unbounded : a + b;
}

struct SWidth
{
    std::size_t min = 0;
    std::size_t max = 0;
};

// The fewest and the most bytes a node can consume, with Unbounded for no limit.
SWidth WidthOf(const SRegNode& node)
{
    switch (node.kind)
    {
    case ERegNode::Char:
    case ERegNode::Set:
        return {1, 1};
    case ERegNode::Seq:
    {
        SWidth total;
        for (const SRegNode& child : node.children)
        {
            const SWidth w = WidthOf(child);
            total.min = AddWidth(total.min, w.min);
            total.max = AddWidth(total.max, w.max);
        }
        return total;
    }
    case ERegNode::Alt:
    {
        // min starts at Unbounded so the first alternative sets it.
        SWidth total{Unbounded, 0};
        for (const SRegNode& child : node.children)
        {
            const SWidth w = WidthOf(child);
            total.min = std::min(total.min, w.min);
            total.max = std::max(total.max, w.max);
        }
        return total;
    }
    case ERegNode::Group:
        return WidthOf(node.children[0]);
    case ERegNode::Repeat:
    {
        const SWidth w = WidthOf(node.children[0]);
        if (node.quantifier == '?')
            return {0, w.max};
        // '+' needs at least one body width, '*' needs none, and neither has an upper limit.
        return {node.quantifier == '+' ? w.min : 0, Unbounded};
    }
    case ERegNode::Backref:
        // A back-reference can match any length, empty included.
        return {0, Unbounded};
    default:
        // Empty, Not and End consume nothing.
        return {0, 0};
    }
}

bool ContainsBackref(const SRegNode& node)
{
    if (node.kind == ERegNode::Backref)
        return true;
    return std::any_of(node.children.begin(), node.children.end(), ContainsBackref);
}

bool IsSingleChar(const SRegNode& node)
{
    return node.kind == ERegNode::Char || node.kind == ERegNode::Set;
}

std::bitset<256> SetOf(const SRegNode& node)
{
    if (node.kind == ERegNode::Set)
        return node.set;
    std::bitset<256> set;
    set.set(node.ch);
    return set;
}

// Runs of literal characters along the top-level sequence, with their offsets from the match start.
class CLiteralScan
{
public:
    // Only sequences and groups are entered, since all their elements are required. Any other node
    // ends the run and only adds its width to the offsets. Characters join one run across group
    // borders, so "a{bc}d" gives the run "abcd".
    void Visit(const SRegNode& node)
    {
        if (node.kind == ERegNode::Seq)
        {
            for (const SRegNode& child : node.children)
                Visit(child);
            return;
        }
        if (node.kind == ERegNode::Group)
            return Visit(node.children[0]);
        if (node.kind == ERegNode::Char)
        {
            if (m_run.empty())
            {
                // A new run takes the current offset range as the range of its first character.
                m_runMin = m_min;
                m_runMax = m_max;
            }
            m_run.push_back(static_cast<char>(node.ch));
            m_min = AddWidth(m_min, 1);
            m_max = AddWidth(m_max, 1);
            return;
        }
        EndRun();
        const SWidth w = WidthOf(node);
        m_min = AddWidth(m_min, w.min);
        m_max = AddWidth(m_max, w.max);
    }

    // A run at a bounded offset lets the search jump straight to candidates, so it is preferred
    // unless it is very short.
    void EndRun()
    {
        if (m_run.empty())
            return;
        const bool bounded = m_runMax != Unbounded;
        // Example "ab.*xyz": "ab" at offset [0, 0] is taken by the second test, being only two
        // long. "xyz" at offset [2, Unbounded] then replaces it through the second test, because
        // the best is shorter than 3.
        if (bounded && m_run.size() >= 3 && (m_bestMax == Unbounded || m_run.size() > best.size()))
            Take();
        else if (m_run.size() > best.size() && (m_bestMax == Unbounded || best.size() < 3))
            Take();
        m_run.clear();
    }

    std::string best;
    std::size_t bestMin = 0;

    std::size_t BestMax() const { return m_bestMax; }

private:
    void Take()
    {
        best = m_run;
        bestMin = m_runMin;
        m_bestMax = m_runMax;
    }

    std::string m_run;
    std::size_t m_runMin = 0, m_runMax = 0;
    std::size_t m_min = 0, m_max = 0;
    // Starts Unbounded so that any first run is accepted.
    std::size_t m_bestMax = Unbounded;
};
} // namespace

bool CRegProgram::Compile(std::string_view pattern)
{
    SRegPattern parsed;
    if (!CRegParser::Parse(pattern, parsed))
        return false;
    m_groupCount = parsed.groupCount;
    m_hasBackref = parsed.hasBackref;
    m_anchoredStart = parsed.anchoredStart;
    // Simplifying first lets characters from separate plain groups merge into one Literal, and
    // lets alternations of characters become RepeatSet bodies.
    Simplify(parsed.root);
    Emit(parsed.root, SContext());
    // Match ends the code, and FirstOf treats reaching it as nullable.
    Add(ERegOp::Match);
    // The analyses come after emission because they walk the finished code.
    AnalyseFollowers();
    FindRequiredLiteral(parsed.root);
    FindImplicitAnchor(parsed.root);
    return true;
}

// Plain groups of one element become that element, nested sequences are flattened and an
// alternation of single characters becomes one set, so that more repetitions can be counted.
void CRegProgram::Simplify(SRegNode& node)
{
    // Children are simplified first, so a parent sees their final shape.
    for (SRegNode& child : node.children)
        Simplify(child);
    if (node.kind == ERegNode::Group && node.group < 0)
    {
        SRegNode inner = std::move(node.children[0]);
        node = std::move(inner);
        // A plain group holds a sequence, and a one-element sequence is unwrapped too, so "(a|b)"
        // becomes a single Set.
        if (node.kind == ERegNode::Seq && node.children.size() == 1)
        {
            SRegNode only = std::move(node.children[0]);
            node = std::move(only);
        }
        return;
    }
    if (node.kind == ERegNode::Seq)
    {
        std::vector<SRegNode> flat;
        for (SRegNode& child : node.children)
        {
            // Child sequences are already flat, so splicing one level is enough; Empty children
            // are dropped.
            if (child.kind == ERegNode::Seq)
                for (SRegNode& grandchild : child.children)
                    flat.push_back(std::move(grandchild));
            else if (child.kind != ERegNode::Empty)
                flat.push_back(std::move(child));
        }
        node.children = std::move(flat);
        return;
    }
    // Example: "[ab]|c" becomes the set of 'a', 'b' and 'c'.
    if (node.kind == ERegNode::Alt && std::all_of(node.children.begin(), node.children.end(), IsSingleChar))
    {
        std::bitset<256> set;
        for (const SRegNode& child : node.children)
            set |= SetOf(child);
        node.kind = ERegNode::Set;
        node.set = set;
        node.nullable = false;
        node.children.clear();
    }
}

int CRegProgram::Add(ERegOp op, std::int32_t x, std::int32_t y)
{
    m_code.push_back(SRegInst{op, x, y});
    // The index lets callers patch jump targets once they are known.
    return static_cast<int>(m_code.size()) - 1;
}

int CRegProgram::AddSet(const std::bitset<256>& set)
{
    m_sets.push_back(set);
    return static_cast<int>(m_sets.size()) - 1;
}

void CRegProgram::Emit(const SRegNode& node, SContext context)
{
    switch (node.kind)
    {
    case ERegNode::Empty:
        return;
    case ERegNode::Char:
        Add(ERegOp::Char, node.ch);
        return;
    case ERegNode::Set:
        Add(ERegOp::Set, AddSet(node.set));
        return;
    case ERegNode::Seq:
        return EmitSeq(node, context);
    case ERegNode::Alt:
        return EmitAlt(node, context);
    case ERegNode::Group:
        if (node.group >= 0)
            Add(ERegOp::Open, node.group);
        Emit(node.children[0], context);
        if (node.group >= 0)
            Add(ERegOp::Close, node.group);
        return;
    case ERegNode::Repeat:
        return EmitRepeat(node, context);
    case ERegNode::Not:
    {
        const int begin = Add(ERegOp::NotBegin);
        context.inNot = true;
        Emit(node.children[0], context);
        Add(ERegOp::NotEnd);
        // The target is just after NotEnd, where the matcher resumes when the body fails.
        m_code[begin].x = static_cast<std::int32_t>(m_code.size());
        return;
    }
    case ERegNode::Backref:
        Add(ERegOp::Backref, node.group);
        return;
    case ERegNode::End:
        Add(ERegOp::End);
        return;
    }
}

void CRegProgram::EmitSeq(const SRegNode& node, SContext context)
{
    const std::vector<SRegNode>& children = node.children;
    for (std::size_t i = 0; i < children.size();)
    {
        std::size_t end = i;
        while (end < children.size() && children[end].kind == ERegNode::Char)
            ++end;
        // Two or more adjacent characters become one Literal with x as the offset into m_literals
        // and y as the length, so "abc" gives a Literal of length 3.
        if (end - i >= 2)
        {
            const int offset = static_cast<int>(m_literals.size());
            for (std::size_t k = i; k < end; ++k)
                m_literals.push_back(static_cast<char>(children[k].ch));
            Add(ERegOp::Literal, offset, static_cast<std::int32_t>(end - i));
            i = end;
            continue;
        }
        Emit(children[i], context);
        ++i;
    }
}

void CRegProgram::EmitAlt(const SRegNode& node, SContext context)
{
    std::vector<int> jumps;
    const std::size_t count = node.children.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        const bool last = i + 1 == count;
        // Layout for a|b|c: Split(L1, L2), a, Jump(E); L2: Split(L2 + 1, L3), b, Jump(E); L3: c;
        // E. The leftmost alternative runs first, and the later ones wait as choices.
        const int split = last ? -1 : Add(ERegOp::Split, static_cast<std::int32_t>(m_code.size()) + 1);
        Emit(node.children[i], context);
        if (!last)
        {
            jumps.push_back(Add(ERegOp::Jump));
            m_code[split].y = static_cast<std::int32_t>(m_code.size());
        }
    }
    for (int jump : jumps)
        m_code[jump].x = static_cast<std::int32_t>(m_code.size());
}

void CRegProgram::EmitRepeat(const SRegNode& node, SContext context)
{
    const SRegNode& body = node.children[0];
    if (IsSingleChar(body))
        return EmitRepeatSet(node, SetOf(body), context);

    const auto here = [this] { return static_cast<std::int32_t>(m_code.size()); };
    if (node.quantifier == '?')
    {
        const int split = Add(ERegOp::Split);
        const std::int32_t start = here();
        Emit(body, context);
        // A greedy '?' tries the body first; a lazy one tries skipping it first.
        m_code[split].x = node.greedy ? start : here();
        m_code[split].y = node.greedy ? here() : start;
        return;
    }
    // Only a back-reference to an empty capture lets an iteration consume nothing; such an iteration
    // ends the loop instead of starting another one.
    const int reg = ContainsBackref(body) ? m_registerCount++ : -1;
    context.inLoop = true;
    // Layout for '*': L0: Split(L1, E); L1: [Mark], body, [Progress to E], Jump(L0); E. For '+'
    // the Split sits after the body, so the body runs at least once.
    const int loopSplit = node.quantifier == '*' ? Add(ERegOp::Split) : -1;
    const std::int32_t start = here();
    if (reg >= 0)
        Add(ERegOp::Mark, reg);
    Emit(body, context);
    const int progress = reg >= 0 ? Add(ERegOp::Progress, reg) : -1;
    int split = loopSplit;
    if (node.quantifier == '*')
        Add(ERegOp::Jump, loopSplit);
    else
        split = Add(ERegOp::Split);
    // Greedy loops go back to the body first and lazy loops leave first; the other way is kept as
    // the choice.
    m_code[split].x = node.greedy ? start : here();
    m_code[split].y = node.greedy ? here() : start;
    if (progress >= 0)
        m_code[progress].y = here();
}

void CRegProgram::EmitRepeatSet(const SRegNode& node, const std::bitset<256>& set, SContext context)
{
    SRegRepeat repeat;
    repeat.set = AddSet(set);
    repeat.min = node.quantifier == '+' ? 1 : 0;
    repeat.max = node.quantifier == '?' ? 1 : Unbounded;
    repeat.greedy = node.greedy;
    // Only unbounded repetitions outside loops and negations, in a pattern without
    // back-references, get a memo slot. A back-reference would make the rest depend on captured
    // text as well as position.
    if (repeat.max == Unbounded && !context.inLoop && !context.inNot && !m_hasBackref)
        repeat.memo = m_memoCount++;
    m_repeats.push_back(repeat);
    Add(ERegOp::RepeatSet, static_cast<std::int32_t>(m_repeats.size()) - 1);
}

// The characters that can come first from pc on; true when the rest can match without consuming
// (or when that cannot be told).
bool CRegProgram::FirstOf(std::size_t pc, std::bitset<256>& first) const
{
    // seen stops the walk from looping on backward jumps and visits each instruction once.
    std::vector<char> seen(m_code.size(), 0);
    std::vector<std::size_t> pending{pc};
    bool nullable = false;
    while (!pending.empty())
    {
        const std::size_t p = pending.back();
        pending.pop_back();
        if (seen[p])
            continue;
        seen[p] = 1;
        const SRegInst& inst = m_code[p];
        switch (inst.op)
        {
        case ERegOp::Char:
            first.set(static_cast<unsigned char>(inst.x));
            break;
        case ERegOp::Literal:
            first.set(static_cast<unsigned char>(m_literals[inst.x]));
            break;
        case ERegOp::Set:
            first |= m_sets[inst.x];
            break;
        case ERegOp::RepeatSet:
            first |= m_sets[m_repeats[inst.x].set];
            // A repetition that may be empty also lets whatever follows it come first.
            if (m_repeats[inst.x].min == 0)
                pending.push_back(p + 1);
            break;
        case ERegOp::Split:
            pending.push_back(inst.y);
            pending.push_back(inst.x);
            break;
        case ERegOp::Jump:
        // NotBegin goes to the end of the negation, since the negated body consumes nothing.
        case ERegOp::NotBegin:
            pending.push_back(inst.x);
            break;
        case ERegOp::Progress:
            pending.push_back(inst.y);
            pending.push_back(p + 1);
            break;
        case ERegOp::Open:
        case ERegOp::Close:
        case ERegOp::Mark:
            pending.push_back(p + 1);
            break;
        case ERegOp::NotEnd:
        case ERegOp::Backref:
        case ERegOp::End:
        case ERegOp::Match:
            // Reaching these means the rest may consume nothing, or its first byte cannot be read
            // from the code.
            nullable = true;
            break;
        }
    }
    return nullable;
}

void CRegProgram::AnalyseFollowers()
{
    if (m_code.size() > MaxAnalysedProgram)
        return;
    for (std::size_t pc = 0; pc < m_code.size(); ++pc)
    {
        if (m_code[pc].op != ERegOp::RepeatSet)
            continue;
        std::bitset<256> first;
        SRegRepeat& repeat = m_repeats[m_code[pc].x];
        // pc + 1 is the first instruction after the repetition, where the rest begins.
        repeat.followNullable = FirstOf(pc + 1, first);
        if (repeat.followNullable)
            continue;
        repeat.followSet = AddSet(first);
        // A single follower byte lets the matcher use memchr and memrchr instead of set tests.
        if (first.count() == 1)
            for (int c = 0; c < 256; ++c)
                if (first.test(c))
                    repeat.followByte = c;
    }
    // The start set and start byte are found the same way from pc 0.
    m_startNullable = FirstOf(0, m_startSet);
    if (!m_startNullable && m_startSet.count() == 1)
        for (int c = 0; c < 256; ++c)
            if (m_startSet.test(c))
                m_startByte = c;
}

void CRegProgram::FindRequiredLiteral(const SRegNode& root)
{
    CLiteralScan scan;
    scan.Visit(root);
    // This EndRun judges a run that reaches the end of the pattern.
    scan.EndRun();
    m_required = scan.best;
    m_requiredMin = scan.bestMin;
    m_requiredMax = scan.BestMax();
}

void CRegProgram::FindImplicitAnchor(const SRegNode& root)
{
    if (m_hasBackref || m_anchoredStart)
        return;
    const SRegNode* node = &root;
    while (true)
    {
        // The descent follows leading elements of sequences and capture groups only.
        if (node->kind == ERegNode::Seq && !node->children.empty())
            node = &node->children[0];
        else if (node->kind == ERegNode::Group)
            node = &node->children[0];
        else
            break;
    }
    // A leading '*' or '+' over every byte can stretch back from any later start, so Search tries
    // only the first start.
    m_implicitAnchor = node->kind == ERegNode::Repeat && node->quantifier != '?' &&
                       node->children[0].kind == ERegNode::Set && node->children[0].set.all();
}
