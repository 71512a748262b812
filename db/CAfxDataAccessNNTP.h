#pragma once
#include "db/CAfxDataAccess.h"
#include "db/CCategoryFilter.h"
#include "db/CCategoryOptions.h"
#include "db/CScanStruct.h"
#include "db/CServerRecord.h"

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IArticleListener;
class IExpiryFilter;

// Header name -> value, as the article parser produces it.
using CHeaderMap = std::map<std::string, std::string>;

// Data access on the catalogue (constructed without a host) or on one newsgroup's
// article database (host, newsgroup, mode flag: 1 on-line, 0 batch).
// Operations that take a lent connection run on it when it is given (the header
// list's open connection) and on the object's own connection otherwise.
class CAfxDataAccessNNTP : public CAfxDataAccess
{
public:
    CAfxDataAccessNNTP();
    CAfxDataAccessNNTP(std::string host, std::string newsgroup, int mode);

    const std::string& Host() const { return m_host; }
    const std::string& Newsgroup() const { return m_newsgroup; }
    const std::string& DataRoot() const { return m_dataRoot; }
    // Before the first statement: another data root than the current directory.
    void SetDataRoot(std::string dataRoot) { m_dataRoot = std::move(dataRoot); }
    // From now on every commit of this object's connection tells the listener which
    // Article rows changed (nothing when listener is empty).
    void SetArticleListener(std::shared_ptr<IArticleListener> listener);
    // The article database file of the newsgroup in the object's mode, made from
    // the template (with its folder) when missing.
    std::string ArticleDatabasePath();
    // The newsgroup's folder under the data root; raises when a name would leave it.
    std::string NewsgroupFolder() const;

    // Servers
    bool GetHostID(const std::string& host, int& id);
    bool AddHost(const CServerRecord& server);
    void UpdateHost(const CServerRecord& server);
    void DeleteHostRow(const std::string& host);
    void DeleteServer(const std::string& host);
    bool GetHost(const std::string& host, CServerRecord& server);
    void GetDialUpEntry(const std::string& host, std::string& rasEntry, std::string& rasUserId,
                        std::string& rasPassword);
    void GetNNTPUserID(const std::string& host, std::string& userId, std::string& password);
    std::vector<std::string> ListServers();
    std::vector<std::string> ListAllHosts();

    // Categories
    std::vector<std::string> ListCategories(const std::string& host);
    void AddCategory(const std::string& host, const CCategoryOptions& options);
    void GetCategory(const std::string& host, const std::string& category, CCategoryOptions& options);
    void UpdateCategory(const std::string& host, const std::string& oldName, const CCategoryOptions& options);
    int DeleteCategory(const std::string& host, const std::string& category);

    // Newsgroups and subscriptions
    // One row of the server's newsgroup list, as the list download inserts it.
    void AddNewsgroup(int serverId, const std::string& newsgroup);
    std::vector<std::string> ListNewsgroups(const std::string& host);
    // How many newsgroups the server's list holds.
    int CountNewsgroups(const std::string& host);
    std::vector<std::string> ListSubscribedNewsgroups(const std::string& host, const std::string& category);
    std::vector<CScanStruct> ListAutoscanJobs();
    bool IsSubscribed(const std::string& newsgroup, const std::string& host);
    // Like IsSubscribed, but a failing statement raises instead of answering no.
    bool IsSubscribedStrict(const std::string& newsgroup, const std::string& host);
    void Subscribe(const std::string& category, const std::string& host, const std::string& newsgroup);
    void SubscribeAll(const std::string& category, const std::vector<std::string>& newsgroups,
                      const std::string& host);
    void Unsubscribe(const std::string& host, const std::string& newsgroup);
    void SaveSubscriptions(const std::string& host, std::vector<std::string>& newsgroups,
                           std::vector<std::string>& categoryIds);
    void DeleteNewsgroupsOfServer(int serverId);
    void RestoreSubscriptions(const std::string& host, const std::vector<std::string>& newsgroups,
                              const std::vector<std::string>& categoryIds);
    void GetCategoryFilter(const std::string& host, const std::string& newsgroup, CCategoryFilter& filter);
    bool FindUnknownNewsgroup(const std::string& host, const std::string& newsgroups, std::string& unknown);
    // Expiration days and filter of the newsgroup's category; false when the
    // newsgroup has no category.
    bool GetNewsgroupCategory(const std::string& host, const std::string& newsgroup,
                              CCategoryOptions& options);

    // Article store (article databases)
    // Stores the article once; with updateOnly only its Attachment text. An
    // unreadable Date header raises the date parser's error.
    void AddArticle(CHeaderMap& headers, const std::vector<std::string>& attachments,
                    const std::string& articleNumber, bool updateOnly, CADODatabase* lent = nullptr);
    void SetAttachmentForArticles(const std::vector<std::string>& articleNumbers, const std::string& fileName,
                                  CADODatabase* lent = nullptr);
    void MarkMultiPart(const std::string& articleNumber, CADODatabase* lent = nullptr);
    bool ArticleExists(const std::string& articleNumber, CADODatabase* lent = nullptr);
    void UpdateThreadCount(const std::string& articleNumber);
    bool IsZeroBased(const std::string& subject);
    bool LookupPartSet(const std::string& subject, int& setId, bool& complete, CADODatabase* lent = nullptr);
    bool AddPart(bool zeroBased, const std::string& fileName, int partNumber, const std::string& subject,
                 int totalCount, std::string& encodingType, CADODatabase* lent = nullptr);
    std::vector<std::string> GetPartFiles(const std::string& subject, CADODatabase* lent = nullptr);
    void DeletePartSet(const std::string& subject, CADODatabase* lent = nullptr);
    int GetExpiryParameters(IExpiryFilter& filter);
    void ExpireArticles(int days, std::time_t now = std::time(nullptr));
    void CountArticles(int& total, int& read);

protected:
    void BuildConnectionText() override;

private:
    bool IsZeroBasedOn(CADODatabase* lent, const std::string& subject);

    std::string m_host;
    std::string m_newsgroup;
    int m_mode = 0;
    std::string m_dataRoot;
};
