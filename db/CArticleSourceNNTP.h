#pragma once
#include "db/CAfxDataAccessNNTP.h"
#include "text/IArticleSource.h"

// The page renderer's view of one newsgroup's article database: on the connection
// the header list lends (synchronization mode), or on an own connection.
class CArticleSourceNNTP : public CAfxDataAccessNNTP, public IArticleSource
{
public:
    CArticleSourceNNTP(std::string host, std::string newsgroup, int mode, CADODatabase* lent = nullptr);

    std::string GetSubject(const std::string& articleNumber) override;
    std::vector<std::string> GetThread(const std::string& subject, const std::string& otherSubject) override;
    bool IsMHT(const std::string& articleNumber) override;
    std::string GetAttachment(const std::string& articleNumber) override;
    bool IsMultiPart(const std::string& articleNumber) override;

private:
    // The column of the article's row; empty or false when there is none.
    std::string ReadText(const std::string& statement, const std::string& column,
                         const std::string& articleNumber);
    bool ReadFlag(const std::string& statement, const std::string& column, const std::string& articleNumber);

    CADODatabase* m_lent;
};
