// Base definitions shared by every module: export macros, the UTF-16 character type, fixed-width
// integers.
#pragma once

#include <cstddef>
#include <cstdint>

// Symbols of the deliverables are hidden unless exported through these macros.
#define ZAMTA_KERNEL_API __attribute__((visibility("default")))
#define ZAMTA_NETCLIENT_API __attribute__((visibility("default")))
#define ZAMTA_EXPORT_C extern "C" __attribute__((visibility("default")))

// One UTF-16 code unit. System text is always UTF-16, never wchar_t (32 bits on this platform).
using WChar = char16_t;

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s8 = std::int8_t;
using s16 = std::int16_t;
using s32 = std::int32_t;
using s64 = std::int64_t;

#define ZAMTA_ARRAY_COUNT(a) (sizeof(a) / sizeof((a)[0]))

// Defined when the address sanitizer instruments this build (GCC defines __SANITIZE_ADDRESS__,
// clang answers __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define ZAMTA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAMTA_ADDRESS_SANITIZER 1
#endif
#endif

// Defined when the thread sanitizer instruments this build.
#if defined(__SANITIZE_THREAD__)
#define ZAMTA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZAMTA_THREAD_SANITIZER 1
#endif
#endif
