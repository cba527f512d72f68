// Tests that need an outside program as their peer (dnsmasq, BIND, nginx, curl...): without it
// they skip on a developer's machine, but with CI set a missing peer fails the test, so that a
// skip never passes for a pass there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#define ZAMTA_SKIP_WITHOUT_PEER(why)                                                     \
    do {                                                                                 \
        if (std::getenv("CI") != nullptr)                                                \
            FAIL() << (why) << " (CI is set: the test's peer must be installed)";       \
        GTEST_SKIP() << (why);                                                           \
    } while (0)
