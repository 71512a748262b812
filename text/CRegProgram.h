#pragma once
#include "text/RegNode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SRegPattern;

enum class ERegOp : std::uint8_t
{
    Char,      // x = character
    Literal,   // x = offset into the literal pool, y = length
    Set,       // x = set index
    Split,     // go on at x, keep y as the alternative
    Jump,      // go on at x
    Open,      // x = group: remember where the group was entered
    Close,     // x = group: the group captured from its entry to here
    Backref,   // x = group
    NotBegin,  // x = instruction after the matching NotEnd
    NotEnd,    // the negated element matched: the Not fails
    End,       // end of the input
    RepeatSet, // a repetition of one set, counted instead of stepped: see SRegRepeat
    Mark,      // x = register: the position where this iteration started
    Progress,  // x = register: an iteration that consumed nothing leaves the loop at y
    Match,
};

struct SRegInst
{
    ERegOp op;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// A repetition of a single set: the matcher keeps one frame for it, not one per character.
struct SRegRepeat
{
    int set = 0;
    std::size_t min = 0;
    std::size_t max = 0; // 1 or Unbounded
    bool greedy = true;
    // What may follow: the first characters of the rest of the pattern. When the rest can match
    // without consuming, every count must be tried (followNullable).
    bool followNullable = true;
    int followSet = -1;
    int followByte = -1; // the only possible next character, or -1
    // Slot of the "already failed from here" note; -1 when the rest of the pattern depends on more
    // than the position (back-references, enclosing loops, negations).
    int memo = -1;
};

// A compiled pattern: instructions plus what the search uses to skip start positions quickly.
class CRegProgram
{
public:
    static constexpr std::size_t Unbounded = static_cast<std::size_t>(-1);

    // False when the pattern is invalid.
    bool Compile(std::string_view pattern);

    const std::vector<SRegInst>& Code() const { return m_code; }
    const std::bitset<256>& SetAt(int index) const { return m_sets[index]; }
    const SRegRepeat& RepeatAt(int index) const { return m_repeats[index]; }
    const char* LiteralAt(int offset) const { return m_literals.data() + offset; }
    int GroupCount() const { return m_groupCount; }
    int RegisterCount() const { return m_registerCount; }
    int MemoCount() const { return m_memoCount; }

    bool AnchoredStart() const { return m_anchoredStart; }
    // The pattern starts with a repetition of any character, so a failure at one start position
    // means failure at every later one.
    bool ImplicitAnchor() const { return m_implicitAnchor; }
    // Start filter: when !m_startNullable, a match starts with a character of m_startSet.
    bool StartNullable() const { return m_startNullable; }
    const std::bitset<256>& StartSet() const { return m_startSet; }
    int StartByte() const { return m_startByte; }
    // A text every match contains, between minimum and maximum characters after the match start.
    const std::string& RequiredLiteral() const { return m_required; }
    std::size_t RequiredMinOffset() const { return m_requiredMin; }
    std::size_t RequiredMaxOffset() const { return m_requiredMax; }

private:
    struct SContext
    {
        bool inLoop = false;
        bool inNot = false;
    };

    void Simplify(SRegNode& node);
    void Emit(const SRegNode& node, SContext context);
    void EmitSeq(const SRegNode& node, SContext context);
    void EmitAlt(const SRegNode& node, SContext context);
    void EmitRepeat(const SRegNode& node, SContext context);
    void EmitRepeatSet(const SRegNode& node, const std::bitset<256>& set, SContext context);
    int Add(ERegOp op, std::int32_t x = 0, std::int32_t y = 0);
    int AddSet(const std::bitset<256>& set);

    void AnalyseFollowers();
    bool FirstOf(std::size_t pc, std::bitset<256>& first) const;
    void FindRequiredLiteral(const SRegNode& root);
    void FindImplicitAnchor(const SRegNode& root);

    std::vector<SRegInst> m_code;
    std::vector<std::bitset<256>> m_sets;
    std::vector<SRegRepeat> m_repeats;
    std::string m_literals;
    int m_groupCount = 0;
    int m_registerCount = 0;
    int m_memoCount = 0;
    bool m_hasBackref = false;

    bool m_anchoredStart = false;
    bool m_implicitAnchor = false;
    bool m_startNullable = true;
    std::bitset<256> m_startSet;
    int m_startByte = -1;
    std::string m_required;
    std::size_t m_requiredMin = 0;
    std::size_t m_requiredMax = 0;
};
