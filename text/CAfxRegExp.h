#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CRegMatcher;
class CRegProgramCache;

// The pattern matcher every text recognition of the program runs through. One object is used by one
// thread at a time; the match list of the last FindAll stays valid until the next FindAll or
// ClearMatches on the same object.
//
// Input ends at its first NUL character. An invalid pattern never raises: FindAll reports no match,
// Replace returns ReplaceInvalid.
class CAfxRegExp
{
public:
    // Results of Replace.
    static constexpr int ReplaceDone = 0;
    static constexpr int ReplaceInvalid = 2;
    static constexpr int ReplaceNotFound = 3;

    CAfxRegExp();
    virtual ~CAfxRegExp();
    CAfxRegExp(const CAfxRegExp&) = delete;
    CAfxRegExp& operator=(const CAfxRegExp&) = delete;

    // Empties the match list, then collects every non-overlapping match of the pattern in the input.
    // True when at least one match was found.
    bool FindAll(std::string_view pattern, std::string_view input, bool bCaseSensitive);

    // Replaces the first match (every match with bAll) by the replacement, inserted unchanged.
    // Returns ReplaceDone, ReplaceNotFound or ReplaceInvalid; the text is unchanged unless
    // ReplaceDone. Leaves the match list alone.
    int Replace(std::string& text, std::string_view pattern, std::string_view replacement, bool bAll,
                bool bCaseSensitive);

    // Appends to pieces the text before each occurrence of the delimiter pattern. With
    // bAppendDelimiter the delimiter is appended to the text first, so the last piece is found too.
    void Split(std::vector<std::string>& pieces, std::string_view text, std::string_view delimiter,
               bool bAppendDelimiter);

    // Sets extension to the text after the last dot of the name; a name without a dot leaves it as
    // it was. Empties the match list.
    void GetExtension(std::string_view fileName, std::string& extension);

    // Remove the CR and LF characters before the first / after the last other character. A text made
    // only of CR and LF stays as it is.
    static void TrimLeadingNewlines(std::string& text);
    static void TrimTrailingNewlines(std::string& text);

    void ClearMatches();

    // Match list access. GetGroupCount and GetMatch raise std::invalid_argument for a match or
    // group that does not exist.
    std::size_t GetMatchCount() const;
    std::size_t GetGroupCount(std::size_t match) const;
    const std::string& GetMatch(std::size_t match, std::size_t group) const;

protected:
    // For a derived parser whose scanner finds exactly the matches of one of its patterns: appends a
    // record of groupCount groups to the match list and returns them; the caller assigns every one.
    std::vector<std::string>& AppendMatch(std::size_t groupCount);

private:
    struct SMatch
    {
        std::vector<std::string> groups;
    };

    // Binds the matcher to the input (cut at its first NUL, lowered without the case setting) and
    // gives the length it sees. False when the pattern is invalid.
    bool Prepare(std::string_view pattern, std::string_view input, bool bCaseSensitive, std::size_t& length);
    int ReplaceMatches(std::string& text, std::string_view pattern, std::string_view replacement, bool bAll,
                       bool bCaseSensitive);
    void ReleaseLargeCopy();
    // Appends the groups of the matcher's last match, taken from the input itself.
    void RecordMatch(std::string_view input);

    // Records are reused between calls so that repeated FindAll calls do not allocate.
    std::vector<SMatch> m_matches;
    std::size_t m_matchCount = 0;
    std::unique_ptr<CRegProgramCache> m_cache;
    std::unique_ptr<CRegMatcher> m_matcher;
    std::string m_lowered;
};
