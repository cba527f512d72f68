// Table-driven square root and inverse square root of positive normal floats, with ten mantissa
// bits (relative error about 0.2 %).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <bit>

class ZAMTA_KERNEL_API FastSqrt
{
public:
    // Builds both tables once; further calls do nothing.
    static void initialize();

    static float sqrt(float v)
    {
        const u32 a = std::bit_cast<u32>(v);
        const u32 bits = ((((a & 0x7F800000u) + 0x3F800000u) >> 1) & 0x7F800000u) | sqrtTab_[(a >> 14) & 0x3FF];
        return std::bit_cast<float>(bits);
    }

    static float invSqrt(float v)
    {
        const u32 a = std::bit_cast<u32>(v);
        const u32 bits = ((0xBE000000u - (a & 0x7F800000u)) >> 1 & 0x7F800000u) | invSqrtTab_[(a >> 14) & 0x3FF];
        return std::bit_cast<float>(bits);
    }

private:
    static const u32* getSqrtTab() { return sqrtTab_; }
    static const u32* getInvSqrtTab() { return invSqrtTab_; }

    static u32 sqrtTab_[1024];
    static u32 invSqrtTab_[1024];
};
