#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CRegProgram;

// The last few compiled patterns of one matcher object. Compiling is deterministic, so keeping a
// program (or the verdict "invalid") changes nothing that a caller can see.
class CRegProgramCache
{
public:
    static constexpr std::size_t Capacity = 16;

    // The compiled pattern, or nullptr when it is invalid.
    const CRegProgram* Get(std::string_view pattern, bool bCaseSensitive);

private:
    struct SEntry
    {
        std::string pattern;
        bool caseSensitive = true;
        std::shared_ptr<const CRegProgram> program;
    };

    std::vector<SEntry> m_entries;
    std::size_t m_next = 0;
};
