#pragma once
#include <ctime>
#include <string>

// The stored date text "%m/%d/%Y %I:%M:%S %p" of a moment, in local time.
std::string FormatStoredTime(std::time_t moment);
std::string FormatStoredTimeNow();
