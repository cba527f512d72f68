#include "Os/OsGlProbe.h"

#include "PeerSkip.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr unsigned kGlRenderer = 0x1F01;
using GetString = const unsigned char* (*)(unsigned);

const char* RendererOfCurrentContext()
{
    auto getString = reinterpret_cast<GetString>(OsEglGetProcAddress("glGetString"));
    if (getString == nullptr) return nullptr;
    return reinterpret_cast<const char*>(getString(kGlRenderer));
}

// A health probe runs while the renderer's context lives on the same surfaceless display: the
// context must stay usable after it, however often the probe runs.
TEST(OsGlProbe, ProbesLeaveTheProcesssContextsUsable)
{
    u32 error = 0;
    OsEglContext* context = OsEglCreateContext(&error);
    if (context == nullptr) ZAMTA_SKIP_WITHOUT_PEER("no EGL surfaceless display (Mesa's EGL)");
    ASSERT_TRUE(OsEglMakeCurrent(context));
    const char* before = RendererOfCurrentContext();
    ASSERT_NE(before, nullptr);
    const std::string renderer = before;

    for (int probe = 0; probe < 3; ++probe) {
        OsGlStrings strings;
        ASSERT_EQ(OsReadGlStrings(&strings, &error), OsGlProbeResult::Ok) << "EGL error " << error;
        EXPECT_EQ(strings.renderer, renderer);
        EXPECT_FALSE(strings.version.empty());
    }

    ASSERT_TRUE(OsEglMakeCurrent(context));
    const char* after = RendererOfCurrentContext();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(std::string(after), renderer);
    OsEglDestroyContext(context);
}

}  // namespace
