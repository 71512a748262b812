#pragma once
#include "text/IArticleSource.h"

#include <memory>

class CADODatabase;

// The page renderer's view of an article database, on a connection the caller
// holds (the header list's, in synchronization mode).
class CStoredArticleSource : public IArticleSource
{
public:
    explicit CStoredArticleSource(std::shared_ptr<CADODatabase> connection)
        : m_connection(std::move(connection))
    {
    }

    std::string GetSubject(const std::string& articleNumber) override;
    std::vector<std::string> GetThread(const std::string& subject, const std::string& otherSubject) override;
    bool IsMHT(const std::string& articleNumber) override;
    std::string GetAttachment(const std::string& articleNumber) override;
    bool IsMultiPart(const std::string& articleNumber) override;

private:
    std::shared_ptr<CADODatabase> m_connection;
};
