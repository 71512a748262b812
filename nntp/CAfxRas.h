#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A dial-up connection handle; 0 is none.
using HRasConn = intptr_t;

// Dial-up networking. This platform has no dial-up service: there are no
// entries, dialing fails and nothing is ever connected, so servers whose entry
// is "Default" (no dialing) are the only ones reached - directly.
class CAfxRas
{
public:
    virtual ~CAfxRas() = default;

    void EnumEntries(std::vector<std::string>& list);
    // 1 with the handle kept, or 0.
    int Dial(const std::string& entry, const std::string& user, const std::string& password,
             const std::string& domain, const std::string& phone);
    // 1 and the handle when the entry has an active connection, else 0.
    int FindConnection(const std::string& entry, HRasConn& handle);
    bool CheckConnected(HRasConn handle = 0);
    // 1 when hung up, 0 when there was no such connection.
    int HangUp(HRasConn handle = 0);
    // Swallows every error; always 1.
    int HangUpEntry(const std::string& entry);
    bool IsEntryConnected(const std::string& entry);
    // The connection of the entry, dialed when needed; 0 on failure.
    HRasConn AutoDial(const std::string& entry, const std::string& user, const std::string& password);

    HRasConn Connection() const { return m_hConnection; }

protected:
    // The dial that AutoDial uses; CRasSN publishes its outcome.
    virtual int DialEntry(const std::string& entry, const std::string& user, const std::string& password,
                          const std::string& domain, const std::string& phone);

    HRasConn m_hConnection = 0;
};
