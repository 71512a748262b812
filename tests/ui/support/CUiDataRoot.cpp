/*
 * Builds a throwaway data root for widget tests. The constructor makes a temporary directory
 * current with its own settings, lays down the data root and first-run settings, and registers the
 * one host that every other method addresses through Host. AddArticle writes each article twice:
 * as a raw file under the host and newsgroup folders, and as a row in that newsgroup's article
 * database. FillNewsgroup runs AddArticle over the sample list and marks two articles read. The
 * static methods reach the catalogue or an article database directly, and Subscribe depends on the
 * host the constructor added.
 */
#include "CUiDataRoot.h"

#include "core/CFirstRunSettings.h"
#include "core/FileOps.h"
#include "db/CADODatabase.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CCategoryOptions.h"
#include "db/CNewsSchema.h"

#include <algorithm>
#include <filesystem>
#include <sqlite3.h>

namespace
{
// One canned article; each field is raw header or body text passed unchanged to AddArticle.
struct SSample
{
    const char* subject;
    const char* from;
    const char* date;
    const char* body;
};

// Eight articles whose "Re:" entries follow the post they answer, so numbering in list order puts
// replies after their originals.
const SSample Samples[] = {
    {"Best budget telescope for a beginner?", "Mira Holt <mira.holt@example.net>",
     "Mon, 3 Jun 2024 09:12:44 +0200",
     "I have about 300 to spend. Dobsonian or a small refractor?\nThanks in advance."},
    {"Re: Best budget telescope for a beginner?", "Tom Ashby <tash@example.org>",
     "Mon, 3 Jun 2024 11:40:02 +0100",
     "Mira Holt wrote:\n> Dobsonian or a small refractor?\n\nAn 8-inch Dob, every time. Aperture wins."},
    {"Re: Best budget telescope for a beginner?", "Ken Ward <kward@example.com>",
     "Tue, 4 Jun 2024 07:03:19 -0400",
     "Tom Ashby wrote:\n> An 8-inch Dob, every time.\n\nUnless you live up four flights of stairs."},
    {"Collimating a Newtonian without a laser", "Ines Duarte <ines@example.pt>",
     "Wed, 5 Jun 2024 22:15:00 +0100",
     "A Cheshire eyepiece and patience. Notes from last night attached below."},
    {"Re: Collimating a Newtonian without a laser", "Mira Holt <mira.holt@example.net>",
     "Thu, 6 Jun 2024 08:30:10 +0200", "Thanks, the Cheshire did it."},
    {"Jupiter season report", "Paul Graves <pgraves@example.co.uk>", "Fri, 7 Jun 2024 05:55:55 +0000",
     "Seeing 7/10, GRS well placed, Io transit at 04:10 UT."},
    {"FS: 2\" diagonal, barely used", "Olaf Brenner <olaf@example.de>", "Sat, 8 Jun 2024 14:00:00 +0200",
     "Dielectric, 99%. Collection only."},
    {"Light pollution filters - worth it?", "Sandra Lee <slee@example.com>", "Sun, 9 Jun 2024 19:20:30 -0700",
     "UHC for nebulae, yes. For galaxies, not really."},
};
} // namespace

// The directory is made current and given its own settings, so the first-run settings and the
// catalogue host below go into it.
CUiDataRoot::CUiDataRoot() : m_dir(CTempDir::MakeCurrent | CTempDir::OwnSettings)
{
    CNewsSchema::EnsureDataRoot(m_dir.Path());
    CFirstRunSettings::EnsureAll();
    CAfxDataAccessNNTP catalogue;
    // The single server of the catalogue; its remaining fields are left empty.
    catalogue.AddHost({Host, "", "", "Default", "", ""});
}

std::string CUiDataRoot::AddArticle(const std::string& newsgroup, int mode, int number,
                                    const std::string& subject, const std::string& from,
                                    const std::string& date, const std::string& body)
{
    // Host, newsgroup and mode together select the article database; its path is taken before
    // anything is written so it can be returned.
    CAfxDataAccessNNTP store(Host, newsgroup, mode);
    const std::string database = store.ArticleDatabasePath();
    // Splits a "Name <address>" value: for "A B <a@b>", open is 4, the name is the first three
    // characters "A B" (the space before '<' is dropped), and the email is the three characters
    // between '<' and '>', "a@b". Without a '<', the whole value is the name and the email is
    // empty.
    const size_t open = from.find('<');
    const std::string name = open == std::string::npos ? from : from.substr(0, open > 0 ? open - 1 : 0);
    const std::string email =
        open == std::string::npos ? "" : from.substr(open + 1, from.find('>') - open - 1);
    // The raw article has CRLF line ends, a blank line between headers and body, and the number as
    // its file name; its Message-ID is the same one given to the row below.
    CTempDir::WriteFile(JoinPath({m_dir.Path(), Host, newsgroup, std::to_string(number)}),
                        "From: " + from + "\r\nNewsgroups: " + newsgroup + "\r\nSubject: " + subject +
                            "\r\nDate: " + date + "\r\nMessage-ID: <" + std::to_string(number) +
                            "@example.org>\r\n\r\n" + body + "\r\n");
    // Sender and SenderEMail come from the split above; Lines is a fixed value and is not counted
    // from the body.
    CHeaderMap headers{{"Subject", subject},
                       {"Date", date},
                       {"Sender", name},
                       {"SenderEMail", email},
                       {"Newsgroups", newsgroup},
                       {"Lines", "3"},
                       {"Message-ID", "<" + std::to_string(number) + "@example.org>"}};
    store.AddArticle(headers, {}, std::to_string(number), false);
    // Given the same number as the row just added, so it runs after AddArticle.
    store.UpdateThreadCount(std::to_string(number));
    return database;
}

std::string CUiDataRoot::FillNewsgroup(const std::string& newsgroup, int mode)
{
    std::string database;
    // The eight samples take 3001 to 3008 in order; every call uses the same newsgroup and mode,
    // so keeping the last returned path is enough.
    int number = 3001;
    for (const SSample& sample : Samples)
        database =
            AddArticle(newsgroup, mode, number++, sample.subject, sample.from, sample.date, sample.body);
    // 3001 and 3004 are the numbers the first and fourth samples received.
    SetReadTag(database, 3001, "1");
    SetReadTag(database, 3004, "1");
    return database;
}

void CUiDataRoot::Subscribe(const std::string& newsgroup)
{
    CAfxDataAccessNNTP catalogue;
    // Filled by GetHostID from the host the constructor registered.
    int serverId = 0;
    catalogue.GetHostID(Host, serverId);
    catalogue.Execute("INSERT INTO news (ServerID, News_Group) VALUES (?, ?)", {serverId, newsgroup});
    const std::vector<std::string> categories = catalogue.ListCategories(Host);
    // The category is added only when absent, so subscribing a second newsgroup in one test reuses
    // "Reading".
    if (std::find(categories.begin(), categories.end(), "Reading") == categories.end())
    {
        CCategoryOptions options;
        options.name = "Reading";
        catalogue.AddCategory(Host, options);
    }
    catalogue.Subscribe("Reading", Host, newsgroup);
}

void CUiDataRoot::SetReadTag(const std::string& database, int number, const char* tag)
{
    CADODatabase connection;
    connection.Open(database);
    // Placeholders bind in order: the tag, then the ArticleID.
    connection.Execute("UPDATE Article SET ReadTag = ? WHERE ArticleID = ?", {tag, number});
}

std::string CUiDataRoot::ReadTag(const std::string& database, int number)
{
    CADODatabase connection;
    connection.Open(database);
    const std::string statement = "SELECT ReadTag FROM Article WHERE ArticleID = ?";
    sqlite3_stmt* prepared = connection.Acquire(statement, {number});
    std::string tag = "<none>";
    if (sqlite3_step(prepared) == SQLITE_ROW)
        tag = sqlite3_column_text(prepared, 0)
                  ? reinterpret_cast<const char*>(sqlite3_column_text(prepared, 0))
                  : "NULL";
    // Released with the same statement text it was acquired with, after the column text has
    // already been copied into tag.
    connection.Release(statement, prepared);
    return tag;
}
