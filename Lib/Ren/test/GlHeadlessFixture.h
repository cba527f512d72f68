// Tests on Mesa's llvmpipe through the headless platform: the driver chosen once per test
// program, and a platform opened with a window of the given size (the test is skipped, or under CI
// fails, when no headless OpenGL can be opened).
#pragma once

#include "Fid/Fid.h"
#include "Ren/PoWglPlatform.h"

#include "PeerSkip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class GlHeadlessFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        setenv("EGL_LOG_LEVEL", "fatal", 1);
    }

    // Opens platform over a headless window of width x height; false (the test skipped or
    // failed, platform null) when it cannot.
    bool openHeadlessPlatform(int width, int height)
    {
        FidEnableFidsInThread();
        platform = NewWglPlatform();
        RenHeadlessWindow window{width, height};
        char error[64];
        if (platform->openPlatform(&window, false, error, sizeof error, 0) == 0)
            return true;
        const std::string why = std::string("no headless OpenGL (EGL on llvmpipe): ") + error;
        delete platform;
        platform = nullptr;
        skipWithoutPeer(why);
        return false;
    }

    PoWglPlatform* platform = nullptr;

private:
    void skipWithoutPeer(const std::string& why) { ZAMTA_SKIP_WITHOUT_PEER(why); }
};
