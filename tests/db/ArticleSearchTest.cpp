// The header list's search: what a condition matches, and the flags a search leaves.
#include "DbTestFixture.h"
#include "db/CADODatabase.h"
#include "db/CArticleSearch.h"
#include "db/CArticleTable.h"

#include <filesystem>
#include <fstream>

// Each case builds one condition (text, any-word flag, field, phrase flag, match-case flag) and
// tests it against the same row and body.
TEST(FilterCondition, MatchesByFieldWordsPhraseAndCase)
{
    CArticleRow row;
    // Leading spaces in the subject still allow a phrase match.
    row.subject = "  Re: Holiday PICTURES from Crete";
    row.senderInfo = "Anna Smith <anna@example.org>";
    const std::string body = "The beach at Elafonisi, and more.";
    struct SCase
    {
        const char* text;
        // false requires every word; true is satisfied by any one of them.
        bool any;
        CFilterCondition::EField field;
        // The whole text must occur as one run; "holiday crete" fails because the words are not
        // adjacent.
        bool phrase;
        bool matchCase;
        bool matches;
    } cases[] = {
        {"holiday crete", false, CFilterCondition::Subject, false, false, true},
        {"holiday rome", false, CFilterCondition::Subject, false, false, false},
        {"holiday rome", true, CFilterCondition::Subject, false, false, true},
        {"  pict  ", false, CFilterCondition::Subject, false, false, true}, // inside a word, trimmed
        {"re: holiday", false, CFilterCondition::Subject, true, false, true},
        {"holiday crete", false, CFilterCondition::Subject, true, false, false},
        {"pictures", false, CFilterCondition::Subject, false, true, false},
        {"PICTURES", false, CFilterCondition::Subject, false, true, true},
        {"anna@example", false, CFilterCondition::Sender, false, false, true},
        {"crete", false, CFilterCondition::Sender, false, false, false},
        {"beach elafonisi", false, CFilterCondition::Message, false, false, true},
        {"crete", false, CFilterCondition::Message, false, false, false},
        {"", false, CFilterCondition::Message, false, false, true},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CFilterCondition(c.text, c.any, c.field, c.phrase, c.matchCase).Matches(row, body),
                  c.matches)
            << c.text << " field " << c.field;
}

class ArticleSearch : public DbTest
{
protected:
    // Creates the group database under host/group folders and stores three articles. Only article
    // 1 starts with Filter set.
    ArticleSearch()
    {
        m_path = Path("news.example.org/alt.test/news.online.mdb");
        std::filesystem::create_directories(Path("news.example.org/alt.test"));
        CNewsSchema::CreateDatabase(m_path);
        CADODatabase writer;
        writer.Open(m_path);
        writer.Execute("INSERT INTO Article (ArticleID, Subject, Sender, SenderEMail, Filter) VALUES "
                       "(1, 'Cats and dogs', 'Ann', 'ann@x', 1), (2, 'Dogs only', 'Bob', 'bob@x', 0), "
                       "(3, 'Birds', 'Cy', 'cy@x', 0)");
        // Only article 3 is stored; its body speaks of dogs.
        std::ofstream(Path("news.example.org/alt.test/3"), std::ios::binary)
            << "Subject: Birds\r\n\r\nno cats, but dogs\r\n.\r\n";
    }
    // Shows the search results and collects the IDs on the first page of up to 10 rows. The
    // expected lists show the highest ID first.
    std::vector<int64_t> Found(CArticleTable& table)
    {
        table.SetDisplay(CArticleTable::DisplaySearchResult);
        std::vector<int64_t> ids;
        for (const CArticleRow& row : table.Page(0, 10))
            ids.push_back(row.articleId);
        return ids;
    }
    std::string m_path;
};

TEST_F(ArticleSearch, FlagsTheMatchesOnlyAndReadsBodiesOfStoredArticles)
{
    CArticleTable table(m_path);
    std::atomic<bool> stop{false};
    CArticleSearch search(table, "news.example.org", "alt.test");
    // Subjects are searched on every row, fetched or not; the old flag of 1 goes.
    EXPECT_EQ(search.Run(CFilterCondition("dogs", false, CFilterCondition::Subject), stop), 2);
    EXPECT_EQ(Found(table), (std::vector<int64_t>{2, 1}));
    // A body search can test the stored article only.
    EXPECT_EQ(search.Run(CFilterCondition("dogs cats", false, CFilterCondition::Message), stop), 1);
    EXPECT_EQ(Found(table), (std::vector<int64_t>{3}));
    // Any one word is enough: "bob" matches article 2 and "cy" matches article 3.
    EXPECT_EQ(search.Run(CFilterCondition("bob cy", true, CFilterCondition::Sender), stop), 2);
    EXPECT_EQ(Found(table), (std::vector<int64_t>{3, 2}));
    // With stop already set, Run returns 0, and the earlier search's flags are gone too.
    stop = true;
    EXPECT_EQ(search.Run(CFilterCondition("", false, CFilterCondition::Subject), stop), 0);
    EXPECT_TRUE(Found(table).empty());
}
