#pragma once
#include <string>

// Opens a file with the program the desktop registered for it (xdg-open).
class CAfxShellExecute
{
public:
    // Raises the program error with the text of the failure's result code.
    void Open(const std::string& file) const;
    // The text for a result code of 32 or less.
    static std::string ResultText(int result);
};
