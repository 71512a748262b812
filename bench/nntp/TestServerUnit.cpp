// The benchmarks stream from the same scripted server the protocol tests use.
#include "tests/support/CNntpTestServer.cpp"
