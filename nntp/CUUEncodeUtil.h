#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Turns one large attachment into numbered part files for a multi-part post.
class CUUEncodeUtil
{
public:
    // counter: the form's part-file counter, never reset, so names keep counting up.
    CUUEncodeUtil(std::string postFolder, unsigned& counter);

    // Uuencodes the file into "<name>.uu" in the post folder, then cuts that text
    // into part files named by the counter ("%u"): a part ends after the line that
    // takes its line content beyond splitBytes. An empty last part is removed.
    // Appends the part paths; false (and no parts) when encoding fails.
    bool SplitIntoParts(const std::string& attachment, uint64_t splitBytes, std::vector<std::string>& parts);

private:
    std::string NextPartPath();

    std::string m_postFolder;
    unsigned& m_counter;
};
