#pragma once
#include <string>

// Passwords kept in the desktop's secret store: the Secret Service on the session
// bus (GNOME Keyring, KWallet), through libsecret. Each password is found by the
// server's name, the user's name and its kind ("nntp" or "dial-up").
// Safe to use from any thread.
class CSecretStore
{
public:
    // Whether a Secret Service answers (or can be started) on the session bus.
    // Asked once per process; TARNWICK_SECRET_STORE=off answers no without asking.
    static bool Available();
    // False with the store's reason when it refuses.
    static bool Store(const std::string& kind, const std::string& host, const std::string& user,
                      const std::string& password, std::string& error);
    // False when none is kept or the store cannot be asked.
    static bool Lookup(const std::string& kind, const std::string& host, const std::string& user,
                       std::string& password);
    static void Remove(const std::string& kind, const std::string& host, const std::string& user);
};
