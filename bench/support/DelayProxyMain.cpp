// The benchmarks' delay proxy as a program of its own, so that another client can be
// measured through the same relay: prints its port, then relays until stdin closes.
#include "bench/support/CDelayProxy.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s UPSTREAM_PORT ROUND_TRIP_MS\n", argv[0]);
        return 2;
    }
    CDelayProxy proxy(std::atoi(argv[1]), std::atoi(argv[2]));
    std::printf("%d\n", proxy.Port());
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);)
    {
    }
    return 0;
}
