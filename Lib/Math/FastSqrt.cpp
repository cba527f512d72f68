/*
 * Fills the two tables that FastSqrt::sqrt and invSqrt index, so initialize must run before
 * either.
 */
#include "Math/FastSqrt.h"

#include <cmath>
#include <mutex>

u32 FastSqrt::sqrtTab_[1024];
u32 FastSqrt::invSqrtTab_[1024];

void FastSqrt::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (u32 i = 0; i < 1024; ++i) {
            const float value = std::bit_cast<float>(0x3F000000u + i * 0x4000u);
            const float root = static_cast<float>(std::sqrt(static_cast<double>(value)));
            const float inv = static_cast<float>(1.0 / std::sqrt(static_cast<double>(value)));
            sqrtTab_[i] = root == 1.0f ? 0u : (std::bit_cast<u32>(root) & 0x7FE000u);
            // For an input of exactly 1, invSqrt computes the exponent of 0.5, so an all-ones
            // mantissa gives the nearest result, 0.9995.
            invSqrtTab_[i] = inv == 1.0f ? 0x7FE000u : (std::bit_cast<u32>(inv) & 0x7FE000u);
        }
    });
}
