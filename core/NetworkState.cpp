/*
 * Answers offline only when getifaddrs succeeds and lists no interface that is up, running, not
 * loopback and carrying an address; a failed query counts as online.
 */
#include "core/NetworkState.h"

#include <ifaddrs.h>
#include <net/if.h>

bool IsInternetOffline()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false; // cannot tell: do not refuse the user's command
    bool online = false;
    for (ifaddrs* item = list; item && !online; item = item->ifa_next)
        online = (item->ifa_flags & IFF_UP) && (item->ifa_flags & IFF_RUNNING) &&
                 !(item->ifa_flags & IFF_LOOPBACK) && item->ifa_addr != nullptr;
    ::freeifaddrs(list);
    return !online;
}
