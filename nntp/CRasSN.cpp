/*
 * Dials through the base class, then publishes the opened connection handle, or 0 when dialing
 * failed, to the shared atomic.
 */
#include "nntp/CRasSN.h"

int CRasSN::DialEntry(const std::string& entry, const std::string& user, const std::string& password,
                      const std::string& domain, const std::string& phone)
{
    int dialed = Dial(entry, user, password, domain, phone);
    if (m_published)
        m_published->store(dialed ? m_hConnection : 0);
    return dialed;
}
