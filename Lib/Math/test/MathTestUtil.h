// Helpers shared by the math tests.
#pragma once

#include "TestLogCapture.h"

#include "LogApi/Log.h"
#include "Math/DoubleOri.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline std::string Narrow(const std::u16string& s)
{
    std::string r;
    for (char16_t c : s)
        r.push_back(c < 128 ? static_cast<char>(c) : '?');
    return r;
}

// Copies a and b once, so an argument with side effects runs once; tol is absolute and applies per
// component.
#define EXPECT_TRIPLE_NEAR(a, b, tol)            \
    do {                                         \
        const Triple ea_ = (a), eb_ = (b);       \
        EXPECT_NEAR(ea_.x_, eb_.x_, tol);        \
        EXPECT_NEAR(ea_.y_, eb_.y_, tol);        \
        EXPECT_NEAR(ea_.z_, eb_.z_, tol);        \
    } while (0)
