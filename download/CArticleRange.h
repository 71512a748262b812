#pragma once
#include <cstdint>
#include <string>

// The article numbers first..last of a newsgroup, walked one at a time: a group
// of a billion articles costs no more memory than a group of one. Empty when
// last is below first.
class CArticleRange
{
public:
    CArticleRange(long long first, long long last) : m_first(first), m_last(last) {}
    static CArticleRange Single(long long number) { return CArticleRange(number, number); }

    uint64_t Count() const;
    // The i-th number, i below Count().
    long long At(uint64_t index) const { return m_first + static_cast<long long>(index); }
    long long First() const { return m_first; }
    long long Last() const { return m_last; }

private:
    long long m_first;
    long long m_last;
};
