// Version numbers fixed at build time and the resource number read from the installation.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

enum class BuildMode
{
    Debug = 0,
    Release = 1,
    Final = 2,
};

constexpr int ZamtaVersionMajor = 2;
constexpr int ZamtaVersionMinor = 0;

ZAMTA_KERNEL_API unsigned ZamtaVersionBuildNumber();
// "trunk".
ZAMTA_KERNEL_API const WChar* ZamtaVersionMajorString();
// The build number formatted "%03u".
ZAMTA_KERNEL_API const WChar* ZamtaVersionBuildNumberString();
// The first word of "Resources\version.txt" below the root (at most 9 characters), else "00".
ZAMTA_KERNEL_API const WChar* ZamtaVersionResourceNumberString();
// "2.0.9240r" followed by the resource number.
ZAMTA_KERNEL_API const WChar* ZamtaVersionString();
ZAMTA_KERNEL_API BuildMode ZamtaVersionBuildMode();
// "Debug", "Release" or "Final" (any other value is named "Final").
ZAMTA_KERNEL_API const char* ZamtaBuildModeName(BuildMode mode = ZamtaVersionBuildMode());
