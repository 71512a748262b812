/*
 * Counts first..last inclusive in 64-bit unsigned arithmetic; zero when last is below first.
 */
#include "download/CArticleRange.h"

uint64_t CArticleRange::Count() const
{
    if (m_last < m_first)
        return 0;
    return static_cast<uint64_t>(m_last) - static_cast<uint64_t>(m_first) + 1;
}
