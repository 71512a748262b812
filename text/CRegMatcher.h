#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CRegProgram;
struct SRegRepeat;

// Runs a compiled pattern over a text. Backtracking keeps its choices on an explicit stack, never on
// the call stack: a counted repetition of one set keeps a single frame however many characters it
// covers, so the stack grows with the pattern, not with the input.
//
// Patterns that are not the program's own can still backtrack without end. The searches over one
// bound text therefore share a step budget (proportional to the text, far above what any of the
// program's patterns needs) and stop when it is spent or the stack exceeds its cap, reporting no
// further match.
class CRegMatcher
{
public:
    static constexpr std::size_t NoPosition = static_cast<std::size_t>(-1);

    struct SSpan
    {
        std::size_t start = NoPosition; // NoPosition when the group took no part
        std::size_t end = NoPosition;
    };

    // Binds a program and the subject text (already lowered for a case-insensitive search).
    void Bind(const CRegProgram& program, const unsigned char* text, std::size_t length);

    // Finds the first match that starts at or after 'from'; the text before 'from' is never looked at.
    bool Search(std::size_t from);

    std::size_t MatchStart() const { return m_matchStart; }
    std::size_t MatchEnd() const { return m_matchEnd; }
    const std::vector<SSpan>& Groups() const { return m_captures; }
    // The last search gave up at the step budget or the stack cap.
    bool Aborted() const { return m_aborted; }

private:
    enum class EFrame : std::uint8_t
    {
        Choice,          // resume at pc with pos
        RestoreOpen,     // pc = group, a = previous entry
        RestoreCapture,  // pc = group, a/b = previous span
        RestoreRegister, // pc = register, a = previous value
        NotMark,         // the negated element failed: resume at pc with pos
        Greedy,          // pc = repetition, pos = its start, a = count in use, b = end of the run
        Lazy,            // pc = repetition, pos = its start, a = count in use
    };

    struct SFrame
    {
        EFrame kind;
        std::int32_t pc;
        std::size_t pos;
        std::size_t a;
        std::size_t b;
    };

    bool Try(std::size_t start);
    bool Push(EFrame kind, std::int32_t pc, std::size_t pos, std::size_t a = 0, std::size_t b = 0);
    bool Backtrack(std::int32_t& pc, std::size_t& pos);
    void UnwindNot();
    bool EnterRepeat(std::int32_t pc, std::size_t& pos);
    bool Acceptable(const SRegRepeat& repeat, std::size_t pos) const;
    std::size_t BestGreedy(const SRegRepeat& repeat, std::size_t start, std::size_t high);
    std::size_t NextLazy(const SRegRepeat& repeat, std::size_t start, std::size_t count, std::size_t& reach);
    std::size_t RunLength(const SRegRepeat& repeat, std::size_t pos);
    bool InMemo(const SRegRepeat& repeat, std::size_t pos) const;
    void Remember(const SRegRepeat& repeat, std::size_t start, std::size_t reach);
    std::size_t NextStart(std::size_t pos);
    std::size_t FindLiteral(std::size_t pos) const;

    const CRegProgram* m_program = nullptr;
    const unsigned char* m_text = nullptr;
    std::size_t m_length = 0;

    std::vector<SFrame> m_stack;
    std::vector<std::size_t> m_open;
    std::vector<SSpan> m_captures;
    std::vector<std::size_t> m_registers;
    // Per counted repetition: its rest already failed at every position of [start, end].
    std::vector<SSpan> m_memo;

    std::size_t m_matchStart = 0;
    std::size_t m_matchEnd = 0;
    std::uint64_t m_steps = 0;
    std::uint64_t m_budget = 0;
    bool m_aborted = false;
};
