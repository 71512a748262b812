#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A deliberately naive matcher of the pattern dialect, used only to cross-check the real engine:
// recursive descent into a tree, then plain recursive backtracking with continuations. No analysis,
// no shortcuts, no shared code with the engine.
class CRegReference
{
public:
    struct SMatch
    {
        std::size_t start = 0;
        std::size_t end = 0;
        std::vector<std::string> groups;
    };

    // Every match FindAll would report, or nothing when the pattern is invalid.
    static std::optional<std::vector<SMatch>> FindAll(const std::string& pattern, const std::string& input,
                                                      bool caseSensitive);
};
