// Entry of every test executable.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ZamtaBase/ZamtaBase.h"

#if defined(ZAMTA_ADDRESS_SANITIZER)
// The leak checker asks this at exit. A death test's child ends on purpose in the middle of its
// work, holding what it made; only whole runs are checked.
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off()
{
    return testing::internal::InDeathTestChild() ? 1 : 0;
}
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // No test opens a sound card: the applications' sound start-up finds no SDL2 audio driver of
    // that name, and tests that want a device name one ("disk") themselves.
    setenv("SDL_AUDIODRIVER", "zamta-no-device", 1);
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    return RUN_ALL_TESTS();
}
