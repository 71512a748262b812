/*
 * Returns the compiled program for a pattern and case setting, compiling only on a miss. Each
 * result is kept, including a null program for an invalid pattern, in at most Capacity entries
 * that are searched one by one.
 */
#include "text/CRegProgramCache.h"

#include "text/CRegProgram.h"

namespace
{
// Without the case setting the pattern is lowered (A to Z only) before it is compiled.
std::string Lowered(std::string_view pattern)
{
    std::string text(pattern);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}
} // namespace

const CRegProgram* CRegProgramCache::Get(std::string_view pattern, bool bCaseSensitive)
{
    for (const SEntry& entry : m_entries)
        if (entry.caseSensitive == bCaseSensitive && entry.pattern == pattern)
            return entry.program.get();

    SEntry entry;
    entry.pattern = std::string(pattern);
    entry.caseSensitive = bCaseSensitive;
    auto program = std::make_shared<CRegProgram>();
    // Without the case setting the lowered text is compiled, but the entry keeps the pattern as
    // given, so later lookups still compare the caller's text.
    if (program->Compile(bCaseSensitive ? std::string(pattern) : Lowered(pattern)))
        entry.program = std::move(program);
    const CRegProgram* result = entry.program.get();
    if (m_entries.size() < Capacity)
        m_entries.push_back(std::move(entry));
    else
    {
        // Once full, m_next cycles through the slots, so the entry stored longest ago is replaced
        // first.
        m_entries[m_next] = std::move(entry);
        m_next = (m_next + 1) % Capacity;
    }
    return result;
}
