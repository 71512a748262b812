#include "text/CAfxRegExp.h"

#include <stdexcept>

class CRegProgramCache
{
};

CAfxRegExp::CAfxRegExp() = default;
CAfxRegExp::~CAfxRegExp() = default;

bool CAfxRegExp::FindAll(std::string_view, std::string_view, bool)
{
    m_matchCount = 0;
    return false;
}

int CAfxRegExp::Replace(std::string&, std::string_view, std::string_view, bool, bool)
{
    return ReplaceInvalid;
}

void CAfxRegExp::Split(std::vector<std::string>&, std::string_view, std::string_view, bool) {}

void CAfxRegExp::GetExtension(std::string_view, std::string&)
{
    ClearMatches();
}

void CAfxRegExp::TrimLeadingNewlines(std::string&) {}

void CAfxRegExp::TrimTrailingNewlines(std::string&) {}

void CAfxRegExp::ClearMatches()
{
    m_matchCount = 0;
}

std::size_t CAfxRegExp::GetMatchCount() const
{
    return m_matchCount;
}

std::size_t CAfxRegExp::GetGroupCount(std::size_t match) const
{
    if (match >= m_matchCount)
        throw std::invalid_argument("");
    return m_matches[match].groups.size();
}

const std::string& CAfxRegExp::GetMatch(std::size_t match, std::size_t group) const
{
    if (match >= m_matchCount || group >= m_matches[match].groups.size())
        throw std::invalid_argument("");
    return m_matches[match].groups[group];
}

const CRegProgram* CAfxRegExp::Compile(std::string_view, bool)
{
    return nullptr;
}
