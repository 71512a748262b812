/*
 * Stands in for dial-up networking on a platform without it. Dial never connects and returns 0,
 * FindConnection always reports no connection, and CheckConnected raises an error only when
 * neither a handle nor a kept connection exists, and otherwise returns false. IsEntryConnected,
 * AutoDial and HangUpEntry are built on these calls, so their results follow from them.
 * m_hConnection is the one piece of shared state, and only Dial and HangUp clear it.
 */
#include "nntp/CAfxRas.h"

#include "core/CCustomException.h"

void CAfxRas::EnumEntries(std::vector<std::string>& list)
{
    // No dial-up entries exist on this platform; the list is left as it is.
    (void)list;
}

int CAfxRas::Dial(const std::string& entry, const std::string& user, const std::string& password,
                  const std::string& domain, const std::string& phone)
{
    // A connection kept from an earlier dial is hung up before dialing again; since it is non-zero
    // here, HangUp does not raise.
    if (m_hConnection != 0)
    {
        HangUp(m_hConnection);
        m_hConnection = 0;
    }
    // The entry, credentials, domain and phone are not used; every dial reports failure.
    return 0;
}

int CAfxRas::FindConnection(const std::string& entry, HRasConn& handle)
{
    handle = 0;
    return 0;
}

bool CAfxRas::CheckConnected(HRasConn handle)
{
    // Both zero means there is nothing to check, which is reported as an error through RaiseError
    // rather than as false.
    if (handle == 0 && m_hConnection == 0)
        RaiseError("Invalid dial-up connection.");
    return false;
}

int CAfxRas::HangUp(HRasConn handle)
{
    // A zero handle with no kept connection raises, as in CheckConnected.
    if (handle == 0 && m_hConnection == 0)
        RaiseError("Invalid dial-up connection.");
    // Nothing is ever connected: the "no connection" case.
    if (handle == 0 || handle == m_hConnection)
        m_hConnection = 0;
    return 0;
}

int CAfxRas::HangUpEntry(const std::string& entry)
{
    try
    {
        HRasConn handle = 0;
        // FindConnection returns 0 here, so HangUp is not reached.
        if (FindConnection(entry, handle))
            HangUp(handle);
    }
    catch (const CCustomException&)
    {
        // A hang-up at the end of a download never stops its caller.
    }
    // The result is 1 whether or not anything was hung up or raised.
    return 1;
}

bool CAfxRas::IsEntryConnected(const std::string& entry)
{
    HRasConn handle = 0;
    // FindConnection gives 0, so the && stops before CheckConnected and the result is false.
    return FindConnection(entry, handle) && CheckConnected(handle);
}

HRasConn CAfxRas::AutoDial(const std::string& entry, const std::string& user, const std::string& password)
{
    HRasConn handle = 0;
    if (FindConnection(entry, handle))
    {
        if (CheckConnected(handle))
            return handle;
        HangUp(handle);
    }
    // Dials through the virtual DialEntry; with the base Dial returning 0, the result is 0.
    return DialEntry(entry, user, password, "*", "") ? m_hConnection : 0;
}

int CAfxRas::DialEntry(const std::string& entry, const std::string& user, const std::string& password,
                       const std::string& domain, const std::string& phone)
{
    // Forwards all five arguments unchanged to Dial.
    return Dial(entry, user, password, domain, phone);
}
