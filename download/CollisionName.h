#pragma once
#include <ctime>
#include <string>

// The collision rule for decoded files: name + "." + local "%Y%m%d-%H%M%S" + "." +
// the extension of name (the text after its last dot; empty without one).
std::string TimeStampedName(const std::string& name, std::time_t moment);
std::string TimeStampedName(const std::string& name);
