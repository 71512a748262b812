#pragma once
#include <string>

class CAfxDataAccessNNTP;

// The checks every command of the tool makes before it touches the catalogue.

// Creates the data root's catalogue and template when missing (first run).
void PrepareDataRoot();
// The server's catalogue id; raises "Unknown server <host>" when it has none.
int RequireServerId(CAfxDataAccessNNTP& catalogue, const std::string& host);
[[noreturn]] void RaiseUnknownServer(const std::string& host);
