// The Direct3D 8 platform fails to open on Linux with the texts the painter and the start-up log
// expect; platform names.
#include "LogApi/SysLog.h"
#include "Ren/PoDx8Platform.h"
#include "Ren/PoWglPlatform.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Opens the platform where the Direct3D library cannot be loaded and checks what the caller, the
// log and the start-up file are told. The start-up path has to be set before the open, since the
// failure is written during it. A second test checks the suffix each platform adds to a name.
TEST(PoDx8Platform, FailsToOpenWithItsTexts)
{
    const std::string path = testing::TempDir() + "r65-dx8-syslog.txt";
    std::remove(path.c_str());
    SysLogSetPath(path.c_str());
    TestLogCapture log(u"Graphics");
    PoDx8Platform* platform = NewDx8Platform();
    char error[64] = "stale";
    EXPECT_EQ(platform->openPlatform(nullptr, error, sizeof error, 0x8), 1);
    EXPECT_STREQ(error, "DirectX 8 or higher is required");
    EXPECT_TRUE(log.has(u"Failed to dynamically load the Microsoft DirectX API\n"));
    EXPECT_EQ(platform->closePlatform(), 1);
    EXPECT_EQ(platform->direct3DDevice(), nullptr);
    EXPECT_EQ(platform->makeRenderCore(nullptr), nullptr);
    delete platform;
    SysLogSetPath(nullptr);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Searched as one string, so the failure line must directly follow the one ending in ;AGP.
    EXPECT_NE(text.str().find(";AGP\nDIRECTX=failed\n"), std::string::npos) << text.str();
    std::remove(path.c_str());
}

TEST(PoDx8Platform, PlatformNames)
{
    struct Case
    {
        const char16_t* start;
        int size;
        const char16_t* expected;
    };
    // A size of 9 leaves 8 characters and the terminator, which cuts the suffix after its D.
    const Case cases[] = {
        {u"Zamta", 32, u"Zamta (DX8)"},
        {u"", 32, u" (DX8)"},
        {u"Zamta", 9, u"Zamta (D"},  // cut to the buffer, terminated
    };
    for (const Case& c : cases) {
        char16_t buffer[32] = {};
        // copy() adds no terminator; the zeroed buffer supplies it.
        std::u16string(c.start).copy(buffer, 31);
        PoDx8Platform dx8;
        dx8.appendName(buffer, c.size);
        EXPECT_EQ(std::u16string(buffer), c.expected);
    }
    char16_t gl[32] = u"Zamta";
    PoWglPlatform wgl;
    wgl.appendName(gl, 32);
    EXPECT_EQ(std::u16string(gl), u"Zamta (OGL)");
}

}  // namespace
