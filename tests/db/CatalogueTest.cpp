/*
 * Tests the catalogue side of CAfxDataAccessNNTP: servers, categories, newsgroups, subscriptions,
 * the autoscan job list, and the tree that CTreeConfig builds from them. SetUp adds three hosts
 * before every test, including one called "default" that the server list and the tree leave out.
 * Messages for the user go to the fixture's m_prompt and are checked word for word. Depending on
 * the call, a failure returns false, leaves its output arguments as they were, or throws
 * CCustomException, and the tests pin down which one each call does.
 */
#include "DbTestFixture.h"
#include "core/CCustomException.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CTreeConfig.h"

class Catalogue : public DbTest
{
protected:
    void SetUp() override
    {
        // AddHost returns false for a host that already exists, so a failed assertion here shows
        // that the fixture did not start empty.
        ASSERT_TRUE(m_data.AddHost({"news.example.org", "user", "secret", "Default", "", ""}));
        ASSERT_TRUE(m_data.AddHost({"default", "", "", "Default", "", ""}));
        ASSERT_TRUE(m_data.AddHost({"alpha.example.net", "", "", "Dial", "ru", "rp"}));
    }
    // Returns -1 and records a test failure when the host is unknown.
    int HostId(const std::string& host)
    {
        int id = -1;
        EXPECT_TRUE(m_data.GetHostID(host, id));
        return id;
    }
    void AddGroups(const std::string& host, std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            m_data.AddNewsgroup(HostId(host), name);
    }
    // Defaults give an autoscanned category that expires after 7.
    static CCategoryOptions Options(const std::string& name, bool autoScan = true, int expiration = 7)
    {
        CCategoryOptions options;
        options.name = name;
        options.autoScan = autoScan;
        options.expiration = expiration;
        return options;
    }

    CAfxDataAccessNNTP m_data;
};

// A duplicate AddHost prompts exactly once. UpdateHost replaces the stored user and password.
// ListServers is sorted and omits "default", while ListAllHosts counts all three hosts.
TEST_F(Catalogue, ServersAddReadUpdateList)
{
    EXPECT_FALSE(m_data.AddHost({"news.example.org", "other", "", "", "", ""}));
    ASSERT_EQ(m_prompt.texts.size(), 1u);
    EXPECT_EQ(m_prompt.texts[0], "news.example.org already exists.");

    CServerRecord server;
    ASSERT_TRUE(m_data.GetHost("news.example.org", server));
    EXPECT_EQ(server.userId, "user");
    EXPECT_EQ(server.password, "secret");
    m_data.UpdateHost({"news.example.org", "u2", "p2", "Default", "", ""});
    std::string user, password;
    m_data.GetNNTPUserID("news.example.org", user, password);
    EXPECT_EQ(user, "u2");
    EXPECT_EQ(password, "p2");

    std::string entry, rasUser, rasPassword;
    m_data.GetDialUpEntry("alpha.example.net", entry, rasUser, rasPassword);
    EXPECT_EQ(entry, "Dial");
    EXPECT_EQ(rasPassword, "rp");

    EXPECT_EQ(m_data.ListServers(), (std::vector<std::string>{"alpha.example.net", "news.example.org"}));
    EXPECT_EQ(m_data.ListAllHosts().size(), 3u);
    int id = 0;
    EXPECT_FALSE(m_data.GetHostID("nowhere", id));
}

// The two lookups behave differently: GetDialUpEntry leaves entry as it was, but GetNNTPUserID
// clears user. GetHost fails silently, so only two messages are shown.
TEST_F(Catalogue, UnknownServerLookupsShowTheirMessages)
{
    CServerRecord server;
    EXPECT_FALSE(m_data.GetHost("nowhere", server));
    std::string entry = "kept", rasUser, rasPassword, user = "x", password = "y";
    m_data.GetDialUpEntry("nowhere", entry, rasUser, rasPassword);
    EXPECT_EQ(entry, "kept");
    m_data.GetNNTPUserID("nowhere", user, password);
    EXPECT_EQ(user, "");
    EXPECT_EQ(m_prompt.texts, (std::vector<std::string>{"RAS entry not found", "GetNNTPUserID failed"}));
}

// DeleteServer removes the host's newsgroups and categories along with the host, and throws for an
// unknown host. DeleteHostRow removes just the host row.
TEST_F(Catalogue, DeleteServerRemovesItsRowsAndFailsForUnknownHost)
{
    AddGroups("news.example.org", {"alt.a"});
    m_data.AddCategory("news.example.org", Options("Pictures"));
    m_data.DeleteServer("news.example.org");
    EXPECT_TRUE(m_data.ListNewsgroups("news.example.org").empty());
    EXPECT_FALSE(m_data.Exists("select * from Category"));
    EXPECT_EQ(m_data.ListServers(), std::vector<std::string>{"alpha.example.net"});
    EXPECT_THROW(m_data.DeleteServer("nowhere"), CCustomException);
    m_data.DeleteHostRow("alpha.example.net");
    EXPECT_TRUE(m_data.ListServers().empty());
}

// Category options round-trip, including a CRLF inside the include text. Categories list
// alphabetically, and a category added to an unknown host is dropped without an error.
TEST_F(Catalogue, CategoriesAddGetList)
{
    CCategoryOptions options = Options("Pictures", true, 14);
    options.includeText = "cat\r\ndog";
    options.excludeBody = true;
    m_data.AddCategory("news.example.org", options);
    m_data.AddCategory("news.example.org", Options("Audio"));
    m_data.AddCategory("nowhere", Options("Lost")); // silently nothing
    EXPECT_EQ(m_data.ListCategories("news.example.org"), (std::vector<std::string>{"Audio", "Pictures"}));

    CCategoryOptions read;
    read.name = "Pictures";
    m_data.GetCategory("news.example.org", "Pictures", read);
    EXPECT_EQ(read.expiration, 14);
    EXPECT_TRUE(read.autoScan);
    EXPECT_EQ(read.includeText, "cat\r\ndog");
    EXPECT_TRUE(read.excludeBody);
    EXPECT_FALSE(read.includeBody);

    // GetCategory on a name that does not exist leaves every field of the options untouched.
    CCategoryOptions untouched = Options("x", false, 99);
    m_data.GetCategory("news.example.org", "None", untouched);
    EXPECT_EQ(untouched.expiration, 99);
    EXPECT_FALSE(m_data.Exists("select * from Category where Category = 'Lost'"));
}

// Renaming rules: keeping the same name updates the options; taking a name already used on the
// same server throws; a name used only on another server is allowed; a blank server or name
// throws.
TEST_F(Catalogue, UpdateCategoryRenameRules)
{
    m_data.AddCategory("news.example.org", Options("Pictures"));
    m_data.AddCategory("news.example.org", Options("Audio"));
    m_data.AddCategory("alpha.example.net", Options("Video"));

    m_data.UpdateCategory("news.example.org", "Pictures", Options("Pictures", false, 30)); // same name
    CCategoryOptions read;
    m_data.GetCategory("news.example.org", "Pictures", read);
    EXPECT_EQ(read.expiration, 30);

    try
    {
        m_data.UpdateCategory("news.example.org", "Pictures", Options("Audio"));
        FAIL();
    }
    catch (const CCustomException& error)
    {
        EXPECT_EQ(error.Message(), "Duplicate category name Audio found");
    }
    m_data.UpdateCategory("news.example.org", "Pictures", Options("Video")); // other server's name
    EXPECT_EQ(m_data.ListCategories("news.example.org"), (std::vector<std::string>{"Audio", "Video"}));

    for (auto [host, name] : {std::pair{"", "x"}, std::pair{"news.example.org", ""}})
    {
        try
        {
            m_data.UpdateCategory(host, "Audio", Options(name));
            FAIL();
        }
        catch (const CCustomException& error)
        {
            EXPECT_EQ(error.Message(), "Server or Category is blank");
        }
    }
}

// Only subscriptions in autoscan categories become jobs (Manual's alt.c does not), sorted by host
// and then newsgroup. DeleteCategory returns the number of categories removed, 0 for an unknown
// host, and leaves the subscription in place without a job.
TEST_F(Catalogue, SubscriptionsJobsAndDeletedCategory)
{
    AddGroups("news.example.org", {"alt.a", "alt.b", "alt.c"});
    AddGroups("alpha.example.net", {"alt.z"});
    m_data.AddCategory("news.example.org", Options("Scan", true));
    m_data.AddCategory("news.example.org", Options("Manual", false));
    m_data.AddCategory("alpha.example.net", Options("Scan", true));
    m_data.SubscribeAll("Scan", {"alt.b", "alt.a"}, "news.example.org");
    m_data.Subscribe("Manual", "news.example.org", "alt.c");
    m_data.Subscribe("Scan", "alpha.example.net", "alt.z");

    EXPECT_TRUE(m_data.IsSubscribed("alt.a", "news.example.org"));
    EXPECT_FALSE(m_data.IsSubscribed("alt.z", "news.example.org"));
    EXPECT_EQ(m_data.ListSubscribedNewsgroups("news.example.org", "Scan"),
              (std::vector<std::string>{"alt.a", "alt.b"}));
    EXPECT_EQ(m_data.ListAutoscanJobs(), (std::vector<CScanStruct>{{"alpha.example.net", "alt.z"},
                                                                   {"news.example.org", "alt.a"},
                                                                   {"news.example.org", "alt.b"}}));
    m_data.Unsubscribe("news.example.org", "alt.a");
    EXPECT_FALSE(m_data.IsSubscribed("alt.a", "news.example.org"));

    EXPECT_EQ(m_data.DeleteCategory("alpha.example.net", "Scan"), 1);
    EXPECT_EQ(m_data.DeleteCategory("nowhere", "Scan"), 0);
    // Still subscribed, but gone from the job list with its category.
    EXPECT_TRUE(m_data.IsSubscribed("alt.z", "alpha.example.net"));
    EXPECT_EQ(m_data.ListAutoscanJobs(), (std::vector<CScanStruct>{{"news.example.org", "alt.b"}}));
}

TEST_F(Catalogue, ListRefreshKeepsSubscriptionsOfListedGroups)
{
    AddGroups("news.example.org", {"alt.a", "alt.b"});
    m_data.AddCategory("news.example.org", Options("Scan"));
    m_data.SubscribeAll("Scan", {"alt.a", "alt.b"}, "news.example.org");
    std::vector<std::string> names, ids;
    m_data.SaveSubscriptions("news.example.org", names, ids);
    EXPECT_EQ(names.size(), 2u);
    m_data.DeleteNewsgroupsOfServer(HostId("news.example.org"));
    AddGroups("news.example.org", {"alt.a", "alt.new"});
    m_data.RestoreSubscriptions("news.example.org", names, ids);
    EXPECT_EQ(m_data.ListSubscribedNewsgroups("news.example.org", "Scan"), std::vector<std::string>{"alt.a"});
}

// GetCategoryFilter reads the filter of the category that the newsgroup is subscribed under.
// FindUnknownNewsgroup splits on commas and semicolons with optional spaces, returns true when
// every name is known, and otherwise returns false with the first unknown name.
TEST_F(Catalogue, CategoryFilterAndUnknownNewsgroups)
{
    AddGroups("news.example.org", {"alt.a", "alt.b", "alt.c"});
    CCategoryOptions options = Options("Scan");
    options.includeText = "x";
    options.includeSubject = true;
    m_data.AddCategory("news.example.org", options);
    m_data.Subscribe("Scan", "news.example.org", "alt.a");
    CCategoryFilter filter;
    m_data.GetCategoryFilter("news.example.org", "alt.a", filter);
    EXPECT_EQ(filter.includeText, "x");
    EXPECT_TRUE(filter.includeSubject);
    EXPECT_FALSE(filter.excludeBody);

    std::string unknown;
    EXPECT_TRUE(m_data.FindUnknownNewsgroup("news.example.org", "alt.a, alt.b;alt.c", unknown));
    EXPECT_FALSE(m_data.FindUnknownNewsgroup("news.example.org", "alt.a, alt.x;alt.y", unknown));
    EXPECT_EQ(unknown, "alt.x");
}

// Four levels: root, servers, categories, subscribed newsgroups. children[1] is the tested host
// because the sorted servers put alpha.example.net first. Categories sort by name, and only the
// one with newsgroups is expanded; images 1, 3, 4 and 5 mark a server, a selected category, and a
// newsgroup and its selected form.
TEST_F(Catalogue, TreeHasFourLevels)
{
    AddGroups("news.example.org", {"alt.a", "alt.b"});
    m_data.AddCategory("news.example.org", Options("Scan"));
    m_data.AddCategory("news.example.org", Options("Empty"));
    m_data.SubscribeAll("Scan", {"alt.b", "alt.a"}, "news.example.org");
    const CTreeItem root = CTreeConfig(m_data).ReadEx();
    EXPECT_EQ(root.text, "News Server");
    ASSERT_EQ(root.children.size(), 2u); // default hidden
    const CTreeItem& server = root.children[1];
    EXPECT_EQ(server.text, "news.example.org");
    EXPECT_EQ(server.image, 1);
    ASSERT_EQ(server.children.size(), 2u);
    EXPECT_EQ(server.children[0].text, "Empty");
    EXPECT_FALSE(server.children[0].expanded);
    const CTreeItem& scan = server.children[1];
    EXPECT_EQ(scan.selectedImage, 3);
    EXPECT_TRUE(scan.expanded);
    ASSERT_EQ(scan.children.size(), 2u);
    EXPECT_EQ(scan.children[0].text, "alt.a");
    EXPECT_EQ(scan.children[0].image, 4);
    EXPECT_EQ(scan.children[0].selectedImage, 5);
    EXPECT_TRUE(root.expanded && server.expanded);
}
