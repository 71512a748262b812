#pragma once

// The system's report that it has no connection: no network interface other
// than loopback is up.
bool IsInternetOffline();
