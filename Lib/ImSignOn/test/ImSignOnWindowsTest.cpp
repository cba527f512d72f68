// The messenger's windows service as the application's registry makes it.
#include "Font/FontWidgitFace.h"
#include "Im/ImServices.h"
#include "LogApi/Log.h"
#include "Wig/WidgitFont.h"

#include <gtest/gtest.h>

namespace {

LogFacilityHandle sTestLog(u"ImSignOnTest");

TEST(ImSignOnWindows, TheWidgitsDrawWithTheFontModuleWhileTheWindowsAreUp)
{
    ASSERT_NE(ImServiceFactoryOf(ImServiceWindows), nullptr);
    PiWidgitFont* before = WidgitFont();
    // The font module's face, learnt by installing it once and putting the old one back.
    PiWidgitFont* fontModule = (FontInstallWidgitFont(), WidgitSetFont(before));
    ASSERT_NE(fontModule, nullptr);
    ASSERT_NE(before, fontModule);
    {
        ImServiceSet services(sTestLog, u"AppTest");
        ASSERT_NE(services.make(ImServiceWindows), nullptr);
        // Made, the windows change nothing yet.
        EXPECT_EQ(WidgitFont(), before);
        services.configure(ImServiceWindows, ImServiceContext{});
        EXPECT_EQ(WidgitFont(), fontModule);
        services.release(ImServiceWindows);
        EXPECT_EQ(WidgitFont(), before);
    }
    EXPECT_EQ(WidgitFont(), before);
}

}  // namespace
