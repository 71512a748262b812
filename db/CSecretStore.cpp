/*
 * Talks to the Secret Service through libsecret when built with it, and otherwise answers that
 * there is no store. Available checks once per process whether the session bus has the service or
 * can start it. Store, Lookup and Remove name each password by the same schema of three attributes
 * (server, user and kind), so a stored password is found and cleared by the same three values.
 */
#include "db/CSecretStore.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#ifdef TW_HAVE_LIBSECRET
#include <libsecret/secret.h>

namespace
{
const char* const ServiceName = "org.freedesktop.secrets";
// How long a question to the bus may take before the store counts as absent.
constexpr int BusWaitMs = 3000;

const SecretSchema* Schema()
{
    // Built once, on first use; because made starts zeroed, the attribute slots after the three
    // named ones stay empty, which ends libsecret's list.
    static const SecretSchema schema = []
    {
        SecretSchema made{};
        made.name = "org.tarnwick.Password";
        made.flags = SECRET_SCHEMA_NONE;
        const char* const names[] = {"server", "user", "kind"};
        for (size_t i = 0; i < 3; ++i)
            made.attributes[i] = {names[i], SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

bool CallReturnsTrue(GDBusConnection* bus, const char* method, GVariant* arguments)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, BusWaitMs, nullptr, &error);
    if (!reply)
    {
        // A failed call counts as no store rather than raising.
        g_error_free(error);
        return false;
    }
    bool answer = false;
    // Only two methods are asked: NameHasOwner answers one boolean, and ListActivatableNames
    // answers a list of names that is searched for the service.
    if (std::strcmp(method, "NameHasOwner") == 0)
        g_variant_get(reply, "(b)", &answer);
    else
    {
        GVariantIter* names = nullptr;
        const char* name = nullptr;
        g_variant_get(reply, "(as)", &names);
        while (!answer && g_variant_iter_next(names, "&s", &name))
            answer = std::strcmp(name, ServiceName) == 0;
        g_variant_iter_free(names);
    }
    g_variant_unref(reply);
    return answer;
}

// A session bus that has the service running or can start it. Without a bus
// (cron, a server) the answer comes at once.
bool AskBus()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string socket = runtime ? std::string(runtime) + "/bus" : std::string();
    // With neither a bus address nor a bus socket under the runtime folder there is no bus to
    // reach, so the answer is false without the wait of a connection attempt.
    if ((!address || !*address) && (socket.empty() || !g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)))
        return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus)
    {
        g_error_free(error);
        return false;
    }
    // A running service is enough; otherwise a service the bus could start on demand counts as
    // well.
    const bool found = CallReturnsTrue(bus, "NameHasOwner", g_variant_new("(s)", ServiceName)) ||
                       CallReturnsTrue(bus, "ListActivatableNames", nullptr);
    g_object_unref(bus);
    return found;
}
} // namespace

bool CSecretStore::Available()
{
    static std::once_flag asked;
    static bool available = false;
    // call_once makes the check once for all threads; later calls return the kept answer.
    std::call_once(asked,
                   []
                   {
                       const char* setting = std::getenv("TARNWICK_SECRET_STORE");
                       available = !(setting && std::strcmp(setting, "off") == 0) && AskBus();
                   });
    return available;
}

bool CSecretStore::Store(const std::string& kind, const std::string& host, const std::string& user,
                         const std::string& password, std::string& error)
{
    GError* failure = nullptr;
    const std::string label = "Tarnwick " + kind + " password for " + user + "@" + host;
    // The attribute pairs end with nullptr, as the variadic call requires.
    const gboolean stored = secret_password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(), nullptr, &failure, "server",
        host.c_str(), "user", user.c_str(), "kind", kind.c_str(), nullptr);
    if (stored)
        return true;
    // The message is copied into error before the GError is freed.
    error = failure ? failure->message : "the secret store refused the password";
    if (failure)
        g_error_free(failure);
    return false;
}

bool CSecretStore::Lookup(const std::string& kind, const std::string& host, const std::string& user,
                          std::string& password)
{
    GError* failure = nullptr;
    gchar* found = secret_password_lookup_sync(Schema(), nullptr, &failure, "server", host.c_str(), "user",
                                               user.c_str(), "kind", kind.c_str(), nullptr);
    if (failure)
        g_error_free(failure);
    // A failed lookup and an absent password both end here, leaving password unchanged.
    if (!found)
        return false;
    password = found;
    secret_password_free(found);
    return true;
}

void CSecretStore::Remove(const std::string& kind, const std::string& host, const std::string& user)
{
    GError* failure = nullptr;
    secret_password_clear_sync(Schema(), nullptr, &failure, "server", host.c_str(), "user", user.c_str(),
                               "kind", kind.c_str(), nullptr);
    if (failure)
        g_error_free(failure);
}

#else // built without libsecret: there is never a store

bool CSecretStore::Available()
{
    return false;
}

bool CSecretStore::Store(const std::string&, const std::string&, const std::string&, const std::string&,
                         std::string& error)
{
    error = "built without a secret store";
    return false;
}

bool CSecretStore::Lookup(const std::string&, const std::string&, const std::string&, std::string&)
{
    return false;
}

void CSecretStore::Remove(const std::string&, const std::string&, const std::string&) {}

#endif
