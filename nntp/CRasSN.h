#pragma once
#include "nntp/CAfxRas.h"

#include <atomic>

// Dial-up that publishes the connection it opened in the main window's dial-up
// connection handle, so that stopping a download can hang it up.
class CRasSN : public CAfxRas
{
public:
    explicit CRasSN(std::atomic<HRasConn>* published = nullptr) : m_published(published) {}
    void SetPublishedHandle(std::atomic<HRasConn>* published) { m_published = published; }

protected:
    int DialEntry(const std::string& entry, const std::string& user, const std::string& password,
                  const std::string& domain, const std::string& phone) override;

private:
    std::atomic<HRasConn>* m_published;
};
