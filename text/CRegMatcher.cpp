/*
 * Runs one compiled program against a bound text by backtracking. Search picks candidate start
 * positions and hands each to Try, which executes the instructions and keeps alternatives, undo
 * records and repetition states as frames on m_stack. Bind must come before any Search: it sizes
 * the group, register and memo arrays from the program and starts the step budget that every later
 * Search over the same text draws on. Counted repetitions of one set are entered by EnterRepeat
 * and resumed by Backtrack. Both use the program's follower data to skip counts after which the
 * rest cannot start, and they note failed ranges in m_memo so that later entries inside those
 * ranges fail at once.
 */
#include "text/CRegMatcher.h"

#include "text/CRegProgram.h"

#include <algorithm>
#include <cstring>

namespace
{
// About 32 MB of frames; only patterns that are not the program's own get near it.
constexpr std::size_t MaxFrames = std::size_t{1} << 20;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Instrumented code under the fuzzer runs each step about fifty times slower (a 5 M budget took
// 0.45 s against 0.08 s for 50 M in a release build), and the fuzz target spends three
// exhaustions on one input: 2 M keeps all three well inside the fuzzer's 2 s time-out.
constexpr std::uint64_t BaseBudget = 2'000'000;
#else
constexpr std::uint64_t BaseBudget = 50'000'000;
#endif
// A text of 1,000,000 bytes adds 16,000,000 steps, so a release build then allows 66,000,000 steps
// in all.
constexpr std::uint64_t BudgetPerByte = 16;
// Bulk scans cost a fraction of a step per byte.
constexpr std::size_t BytesPerStep = 32;

// Backward byte search in blocks: a repeated search for the next candidate then only touches memory
// near it (checked builds inspect the whole range handed to the library).
const unsigned char* FindLastByte(const unsigned char* begin, const unsigned char* end, int byte)
{
    constexpr std::size_t Block = 4096;
    while (end > begin)
    {
        // The last block may be shorter. With 10,000 bytes the blocks are [5,904, 10,000), [1,808,
        // 5,904) and [0, 1,808), searched in that order, so the highest occurrence wins.
        const std::size_t size = std::min<std::size_t>(Block, end - begin);
        if (const void* found = memrchr(end - size, byte, size))
            return static_cast<const unsigned char*>(found);
        end -= size;
    }
    // No occurrence in [begin, end); an empty range also lands here.
    return nullptr;
}
} // namespace

// The program and the text are held by pointer, so both must outlive every later Search on this
// matcher.
void CRegMatcher::Bind(const CRegProgram& program, const unsigned char* text, std::size_t length)
{
    m_program = &program;
    m_text = text;
    m_length = length;
    // Try refills these arrays for each start, but only Bind sizes them to the program's counts.
    m_open.assign(program.GroupCount(), NoPosition);
    m_captures.assign(program.GroupCount(), SSpan());
    m_registers.assign(program.RegisterCount(), NoPosition);
    // A note stays true for the whole text: the rest of the pattern after such a repetition depends
    // on nothing but the position.
    m_memo.assign(program.MemoCount(), SSpan());
    // One budget for every search over this text: a text of many matches, each costly, must
    // not multiply it.
    m_steps = 0;
    m_budget = BaseBudget + BudgetPerByte * static_cast<std::uint64_t>(length);
}

bool CRegMatcher::Search(std::size_t from)
{
    // A budget spent by an earlier Search over the same text makes this one fail at once, and
    // Aborted() then reports it.
    m_aborted = m_steps > m_budget;
    // from may equal m_length, since an empty match at the very end is still possible.
    if (from > m_length || m_aborted)
        return false;
    const CRegProgram& program = *m_program;
    const std::string& literal = program.RequiredLiteral();
    const std::size_t literalMin = program.RequiredMinOffset();
    const std::size_t literalMax = program.RequiredMaxOffset();
    // With a '^' anchor or an implicit anchor, only 'from' is tried. When a required literal
    // exists, it must first occur at least literalMin bytes later, which rejects many texts
    // without running the program.
    if (program.AnchoredStart() || program.ImplicitAnchor())
    {
        if (!literal.empty() && FindLiteral(from + literalMin) == NoPosition)
            return false;
        return Try(from);
    }
    // The last found occurrence of the literal. It is reused while it lies at or after start +
    // literalMin, so the text is not searched for it again at every start.
    std::size_t literalAt = NoPosition;
    for (std::size_t start = from; start <= m_length;)
    {
        if (!program.StartNullable())
        {
            // A start that is not nullable must begin with a byte of the start set, so everything
            // else is jumped over. NoPosition means no such byte remains.
            start = NextStart(start);
            if (start == NoPosition)
                return false;
        }
        if (!literal.empty())
        {
            if (literalAt == NoPosition || literalAt < start + literalMin)
            {
                literalAt = FindLiteral(start + literalMin);
                if (literalAt == NoPosition)
                    return false;
            }
            // Starts so early that the literal cannot be reached are skipped in one go.
            if (literalMax != CRegProgram::Unbounded && literalAt > start + literalMax)
            {
                // With literalMin 2, literalMax 5, start 10 and the literal at 40, the start moves
                // to 35, the earliest start whose largest offset reaches 40. The loop then checks
                // that start again.
                start = literalAt - literalMax;
                continue;
            }
        }
        if (Try(start))
            return true;
        // Try also returns false when it aborts, and this stops the search instead of trying
        // further starts.
        if (m_aborted)
            return false;
        ++start;
    }
    return false;
}

std::size_t CRegMatcher::NextStart(std::size_t pos)
{
    // A start at or past the end is never returned, because a start that is not nullable needs a
    // byte.
    if (pos >= m_length)
        return NoPosition;
    const int byte = m_program->StartByte();
    // A single possible first byte allows memchr; otherwise each byte is tested against the start
    // set.
    if (byte >= 0)
    {
        const void* found = std::memchr(m_text + pos, byte, m_length - pos);
        return found ? static_cast<const unsigned char*>(found) - m_text : NoPosition;
    }
    const std::bitset<256>& set = m_program->StartSet();
    while (pos < m_length && !set.test(m_text[pos]))
        ++pos;
    return pos < m_length ? pos : NoPosition;
}

// Searched in windows, so that finding a near occurrence never touches the rest of a large text.
std::size_t CRegMatcher::FindLiteral(std::size_t pos) const
{
    constexpr std::size_t Window = 1 << 16;
    const std::string& literal = m_program->RequiredLiteral();
    // The first condition keeps m_length - pos from wrapping when pos lies past the end.
    while (pos <= m_length && m_length - pos >= literal.size())
    {
        const std::size_t size = std::min(m_length - pos, Window + literal.size() - 1);
        if (const void* found = memmem(m_text + pos, size, literal.data(), literal.size()))
            return static_cast<const unsigned char*>(found) - m_text;
        // Consecutive windows overlap by literal.size() - 1 bytes, so an occurrence across a
        // window border is still found. With a 4-byte literal each window spans 65,539 bytes and
        // the next one begins 65,536 bytes later.
        pos += size - literal.size() + 1;
    }
    return NoPosition;
}

bool CRegMatcher::Push(EFrame kind, std::int32_t pc, std::size_t pos, std::size_t a, std::size_t b)
{
    // Past the cap the caller's instruction counts as failed, and with m_aborted set Try gives up
    // instead of backtracking.
    if (m_stack.size() >= MaxFrames)
    {
        m_aborted = true;
        return false;
    }
    m_stack.push_back(SFrame{kind, pc, pos, a, b});
    return true;
}

// Runs the program from pc 0 with the match starting at 'start'. The stack, captures and registers
// are reset for each attempt, but m_steps and m_memo carry over between attempts over the same
// text.
bool CRegMatcher::Try(std::size_t start)
{
    const std::vector<SRegInst>& code = m_program->Code();
    m_stack.clear();
    std::fill(m_open.begin(), m_open.end(), NoPosition);
    std::fill(m_captures.begin(), m_captures.end(), SSpan());
    std::fill(m_registers.begin(), m_registers.end(), NoPosition);
    std::int32_t pc = 0;
    std::size_t pos = start;
    while (true)
    {
        // Each executed instruction costs one step.
        if (++m_steps > m_budget)
        {
            m_aborted = true;
            return false;
        }
        const SRegInst& inst = code[pc];
        bool ok = true;
        switch (inst.op)
        {
        case ERegOp::Char:
            ok = pos < m_length && m_text[pos] == static_cast<unsigned char>(inst.x);
            pos += ok;
            ++pc;
            break;
        case ERegOp::Literal:
            // pos never exceeds m_length, so the subtraction cannot wrap.
            ok = m_length - pos >= static_cast<std::size_t>(inst.y) &&
                 std::memcmp(m_text + pos, m_program->LiteralAt(inst.x), inst.y) == 0;
            pos += ok ? inst.y : 0;
            ++pc;
            break;
        case ERegOp::Set:
            ok = pos < m_length && m_program->SetAt(inst.x).test(m_text[pos]);
            pos += ok;
            ++pc;
            break;
        case ERegOp::Split:
            // Execution goes to x first, and y is kept as the alternative to resume on failure.
            ok = Push(EFrame::Choice, inst.y, pos);
            pc = inst.x;
            break;
        case ERegOp::Jump:
            pc = inst.x;
            break;
        case ERegOp::Open:
            // The old start is kept in a restore frame, so backtracking past this point brings
            // back the value an earlier iteration set.
            ok = Push(EFrame::RestoreOpen, inst.x, 0, m_open[inst.x]);
            m_open[inst.x] = pos;
            ++pc;
            break;
        case ERegOp::Close:
        {
            SSpan& span = m_captures[inst.x];
            ok = Push(EFrame::RestoreCapture, inst.x, 0, span.start, span.end);
            // The span runs from the group's latest Open to the current position.
            span = SSpan{m_open[inst.x], pos};
            ++pc;
            break;
        }
        case ERegOp::Backref:
        {
            // A group without a capture yet stands for the empty text.
            const SSpan& span = m_captures[inst.x];
            const std::size_t size = span.start == NoPosition ? 0 : span.end - span.start;
            // An empty text may come without any storage: nothing to compare then.
            ok = m_length - pos >= size &&
                 (size == 0 || std::memcmp(m_text + span.start, m_text + pos, size) == 0);
            pos += ok ? size : 0;
            ++pc;
            break;
        }
        case ERegOp::NotBegin:
            // inst.x is the instruction after NotEnd. If the negated body fails, Backtrack reaches
            // this mark and resumes there at the unchanged pos, so a successful negation consumes
            // nothing.
            ok = Push(EFrame::NotMark, inst.x, pos);
            ++pc;
            break;
        case ERegOp::NotEnd:
            // Reaching NotEnd means the body matched, so the negation fails. UnwindNot discards
            // the body's frames down to and including the mark, and backtracking goes on with
            // choices made before NotBegin.
            UnwindNot();
            ok = false;
            break;
        case ERegOp::End:
            ok = pos == m_length;
            ++pc;
            break;
        case ERegOp::RepeatSet:
            // EnterRepeat moves pos past the chosen count. pc moves on either way, and a failure
            // is handled by the backtrack below.
            ok = EnterRepeat(pc, pos);
            ++pc;
            break;
        case ERegOp::Mark:
            ok = Push(EFrame::RestoreRegister, inst.x, 0, m_registers[inst.x]);
            m_registers[inst.x] = pos;
            ++pc;
            break;
        case ERegOp::Progress:
            // When the iteration since Mark consumed nothing, control exits the loop at y;
            // otherwise it falls through to the loop's Jump or Split.
            pc = pos == m_registers[inst.x] ? inst.y : pc + 1;
            break;
        case ERegOp::Match:
            m_matchStart = start;
            m_matchEnd = pos;
            return true;
        }
        // ok is false after a failed test or after a Push at the frame cap. In the second case
        // m_aborted is set and no backtracking happens.
        if (!ok && (m_aborted || !Backtrack(pc, pos)))
            return false;
    }
}

// Pops frames until one offers a way to go on; restores captures and registers on the way.
bool CRegMatcher::Backtrack(std::int32_t& pc, std::size_t& pos)
{
    while (!m_stack.empty())
    {
        // Each frame visited costs a step, restore frames included.
        if (++m_steps > m_budget)
        {
            m_aborted = true;
            return false;
        }
        SFrame& frame = m_stack.back();
        switch (frame.kind)
        {
        case EFrame::Choice:
        case EFrame::NotMark:
            // Both kinds resume a pending alternative and are consumed.
            pc = frame.pc;
            pos = frame.pos;
            m_stack.pop_back();
            return true;
        case EFrame::RestoreOpen:
            m_open[frame.pc] = frame.a;
            break;
        case EFrame::RestoreCapture:
            m_captures[frame.pc] = SSpan{frame.a, frame.b};
            break;
        case EFrame::RestoreRegister:
            m_registers[frame.pc] = frame.a;
            break;
        case EFrame::Greedy:
        {
            const SRegRepeat& repeat = m_program->RepeatAt(m_program->Code()[frame.pc].x);
            // A greedy frame stays on the stack while smaller counts remain, and the next try is
            // the largest acceptable count below the one in use. Example: with min 0, count 5 in
            // use and the follower only at count 2, the repetition resumes with count 2.
            const std::size_t count =
                frame.a > repeat.min ? BestGreedy(repeat, frame.pos, frame.a - 1) : NoPosition;
            if (count == NoPosition)
            {
                // Every count down from the run's end has failed, so the whole range from the
                // start to the end of the run is noted.
                Remember(repeat, frame.pos, frame.b);
                break;
            }
            frame.a = count;
            pc = frame.pc + 1;
            pos = frame.pos + count;
            return true;
        }
        case EFrame::Lazy:
        {
            const SRegRepeat& repeat = m_program->RepeatAt(m_program->Code()[frame.pc].x);
            const std::size_t at = frame.pos + frame.a;
            std::size_t reach = at;
            std::size_t count = NoPosition;
            // The count grows by one past the current one. The character this adds is tested here
            // because NextLazy only tests characters past its starting count.
            if (frame.a < repeat.max && at < m_length && m_program->SetAt(repeat.set).test(m_text[at]))
                count = NextLazy(repeat, frame.pos, frame.a + 1, reach);
            if (count == NoPosition)
            {
                Remember(repeat, frame.pos, reach);
                break;
            }
            frame.a = count;
            pc = frame.pc + 1;
            pos = frame.pos + count;
            return true;
        }
        }
        // Restore frames and exhausted repetitions are dropped here; resumed frames returned
        // above.
        m_stack.pop_back();
    }
    return false;
}

// The negated element matched: drop its choices (undoing its captures) and the mark itself.
void CRegMatcher::UnwindNot()
{
    while (!m_stack.empty())
    {
        // Copied before pop_back, which would leave a reference dangling.
        const SFrame frame = m_stack.back();
        m_stack.pop_back();
        if (frame.kind == EFrame::NotMark)
            return;
        // The body's undo records are applied as in Backtrack, while its Choice and repetition
        // frames are dropped without being resumed.
        if (frame.kind == EFrame::RestoreOpen)
            m_open[frame.pc] = frame.a;
        else if (frame.kind == EFrame::RestoreCapture)
            m_captures[frame.pc] = SSpan{frame.a, frame.b};
        else if (frame.kind == EFrame::RestoreRegister)
            m_registers[frame.pc] = frame.a;
    }
}

// Chooses the first count for a repetition entered at pos and pushes a frame to resume with other
// counts. It moves pos past the count; false means no count can work here.
bool CRegMatcher::EnterRepeat(std::int32_t pc, std::size_t& pos)
{
    const SRegRepeat& repeat = m_program->RepeatAt(m_program->Code()[pc].x);
    // Inside a noted range, every count ends at a position of that range, because the run from pos
    // stops where the noted one did, and the rest has already failed there.
    if (InMemo(repeat, pos))
        return false;
    const std::size_t start = pos;
    std::size_t count = NoPosition;
    if (repeat.greedy)
    {
        const std::size_t run = RunLength(repeat, start);
        if (run < repeat.min)
            return false;
        count = BestGreedy(repeat, start, run);
        if (count == NoPosition)
        {
            Remember(repeat, start, start + run);
            return false;
        }
        // b keeps the run's end for the memo note made when the counts run out.
        if (!Push(EFrame::Greedy, pc, start, count, start + run))
            return false;
    }
    else
    {
        // NextLazy starts testing at start + min, so for min 1 the first character must be checked
        // here.
        if (repeat.min > 0 && !(start < m_length && m_program->SetAt(repeat.set).test(m_text[start])))
            return false;
        std::size_t reach = start;
        count = NextLazy(repeat, start, repeat.min, reach);
        if (count == NoPosition)
        {
            Remember(repeat, start, reach);
            return false;
        }
        if (!Push(EFrame::Lazy, pc, start, count))
            return false;
    }
    pos = start + count;
    return true;
}

std::size_t CRegMatcher::RunLength(const SRegRepeat& repeat, std::size_t pos)
{
    // max may be Unbounded, in which case the text end sets the limit. A set of every byte needs
    // no scan.
    const std::size_t limit = std::min(m_length - pos, repeat.max);
    const std::bitset<256>& set = m_program->SetAt(repeat.set);
    if (set.all())
        return limit;
    std::size_t run = 0;
    while (run < limit && set.test(m_text[pos + run]))
        ++run;
    m_steps += run / BytesPerStep;
    return run;
}

bool CRegMatcher::Acceptable(const SRegRepeat& repeat, std::size_t pos) const
{
    // A follower that can be empty accepts any position, the text end included; otherwise the byte
    // at pos must be able to start the rest.
    return repeat.followNullable || (pos < m_length && m_program->SetAt(repeat.followSet).test(m_text[pos]));
}

// The largest count in [min, high] after which the rest of the pattern can start.
std::size_t CRegMatcher::BestGreedy(const SRegRepeat& repeat, std::size_t start, std::size_t high)
{
    // Every count qualifies when the rest can be empty, so the highest is used and smaller ones
    // come from later backtracking.
    if (repeat.followNullable)
        return high;
    // Example: for start 10, min 0 and high 5 with the follow byte only at 12, the backward search
    // over [10, 15] stops at 12 and the count is 2.
    const std::size_t low = start + repeat.min;
    std::size_t top = start + high;
    // Position m_length cannot start a rest that is not empty, so the search tops out at the last
    // byte.
    if (top >= m_length)
    {
        if (m_length == 0)
            return NoPosition;
        top = m_length - 1;
    }
    if (top < low)
        return NoPosition;
    std::size_t p = top;
    if (repeat.followByte >= 0)
    {
        const unsigned char* found = FindLastByte(m_text + low, m_text + top + 1, repeat.followByte);
        // Not found: p falls to low, which Acceptable then rejects, so the result is NoPosition.
        p = found ? found - m_text : low;
    }
    else
    {
        const std::bitset<256>& follow = m_program->SetAt(repeat.followSet);
        while (p > low && !follow.test(m_text[p]))
            --p;
    }
    m_steps += (top - p) / BytesPerStep;
    return Acceptable(repeat, p) ? p - start : NoPosition;
}

// The smallest count from 'count' on after which the rest of the pattern can start, walking only
// over characters of the set. 'reach' gets the position where the walk stopped.
std::size_t CRegMatcher::NextLazy(const SRegRepeat& repeat, std::size_t start, std::size_t count,
                                  std::size_t& reach)
{
    const std::bitset<256>& set = m_program->SetAt(repeat.set);
    // When every byte continues the repetition and there is no upper count, stretches without a
    // follower byte can be jumped over in bulk.
    const bool fast = set.all() && repeat.max == CRegProgram::Unbounded && !repeat.followNullable;
    std::size_t p = start + count;
    while (true)
    {
        // Example: ".*?;" lazy on "ab;c" from count 0. Position 0 fails, p becomes 1, memchr jumps
        // to the ';' at 2, and the count returned is 2.
        if (Acceptable(repeat, p))
            return p - start;
        if (p - start >= repeat.max || p >= m_length || !set.test(m_text[p]))
        {
            // Out of counts, of text or of set characters. Remember turns reach into the memo
            // note.
            reach = p;
            return NoPosition;
        }
        ++p;
        if (!fast || p >= m_length)
            continue;
        const std::size_t from = p;
        if (repeat.followByte >= 0)
        {
            const void* found = std::memchr(m_text + p, repeat.followByte, m_length - p);
            // Without another follower byte p lands on m_length, where the next round fails with
            // reach at the end.
            p = found ? static_cast<const unsigned char*>(found) - m_text : m_length;
        }
        else
        {
            const std::bitset<256>& follow = m_program->SetAt(repeat.followSet);
            while (p < m_length && !follow.test(m_text[p]))
                ++p;
        }
        m_steps += (p - from) / BytesPerStep;
    }
}

bool CRegMatcher::InMemo(const SRegRepeat& repeat, std::size_t pos) const
{
    if (repeat.memo < 0)
        return false;
    const SSpan& note = m_memo[repeat.memo];
    // start == NoPosition means no note yet. Notes survive across Try calls; only Bind clears
    // them.
    return note.start != NoPosition && note.start <= pos && pos <= note.end;
}

void CRegMatcher::Remember(const SRegRepeat& repeat, std::size_t start, std::size_t reach)
{
    // A new note replaces the earlier one, so each repetition keeps only its latest range.
    if (repeat.memo >= 0)
        m_memo[repeat.memo] = SSpan{start, reach};
}
