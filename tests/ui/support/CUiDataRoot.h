#pragma once
#include "support/CTempDir.h"

#include <string>

// A data root for widget tests (the current directory, with its own first-run settings):
// the catalogue with one server, and newsgroups whose articles are stored as the
// engine stores them, the article file beside its Article row.
class CUiDataRoot
{
public:
    static constexpr const char* Host = "news.example.org";

    CUiDataRoot();
    const std::string& Path() const { return m_dir.Path(); }

    // Stores one article (file and row with its thread count) in the newsgroup's
    // database of the mode (1 on-line, 0 batch); returns the database path.
    std::string AddArticle(const std::string& newsgroup, int mode, int number, const std::string& subject,
                           const std::string& from, const std::string& date, const std::string& body);
    // A few threads of plausible articles, some read; returns the database path.
    std::string FillNewsgroup(const std::string& newsgroup, int mode);
    // The newsgroup in the server's catalogue, subscribed under the category "Reading",
    // so the server tree lists it.
    static void Subscribe(const std::string& newsgroup);
    static void SetReadTag(const std::string& database, int number, const char* tag);
    static std::string ReadTag(const std::string& database, int number);

private:
    CTempDir m_dir;
};
