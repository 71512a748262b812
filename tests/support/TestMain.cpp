#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Tests never reach the desktop's own secret store; the one test that needs a
    // store starts a private one and says so itself.
    ::setenv("TARNWICK_SECRET_STORE", "off", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
