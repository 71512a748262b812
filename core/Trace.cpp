/*
 * Reads the switch once, on the first call, and writes each line under one lock, so lines from
 * several threads never interleave.
 */
#include "core/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

void Trace(const std::string& text)
{
    static const bool enabled = std::getenv("TARNWICK_TRACE") != nullptr;
    if (!enabled)
        return;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::fprintf(stderr, "%s\n", text.c_str());
}
