#pragma once
#include <string>
#include <vector>

// Paths and helpers for the encoded fixtures that the build makes with real encoders.
std::string FixturePath(const std::string& name);
std::string ReadFixture(const std::string& name);
// The report split at its "\r\n" line ends (the last, empty piece dropped).
std::vector<std::string> ReportLines(const std::string& report);
// The names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
