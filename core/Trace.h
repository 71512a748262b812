#pragma once
#include <string>

// Short diagnostic texts for the developer; they carry no behaviour. They go to
// standard error when TARNWICK_TRACE is set and are dropped otherwise.
void Trace(const std::string& text);
