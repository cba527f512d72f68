// Runs a scenario (a callable returning an empty string on success, else the failure) in a death
// test's child process: the child reports a failure on standard error and exits 1, else 0.
#pragma once

#include "Os/OsProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#define ZAMTA_RUN_IN_CHILD(scenario)                                                                           \
    EXPECT_EXIT(                                                                                               \
        {                                                                                                      \
            const std::string failure = (scenario)();                                                          \
            if (!failure.empty()) {                                                                            \
                std::fputs(("FAILED: " + failure + "\n").c_str(), stderr);                                    \
                std::fflush(stderr);                                                                           \
                OsTerminateProcess(1);                                                                         \
            }                                                                                                  \
            OsTerminateProcess(0);                                                                             \
        },                                                                                                     \
        ::testing::ExitedWithCode(0), "")
