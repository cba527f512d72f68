// The messenger's windows service as the application's registry makes it.
#include "Font/FontWidgitFace.h"
#include "Im/ImServices.h"
#include "LogApi/Log.h"
#include "ImQt/ImWindowManager.h"
#include "ImQt/ZamtaQtApp.h"
#include "VirtualQueue.h"
#include "Wig/WidgitFont.h"

#include <QPointer>
#include <QWidget>

#include <cstdlib>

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

TEST(ImSignOnWindows, TheChatWindowsGetTheWindowManagerWhileTheWindowsAreUp)
{
    unsetenv("DISPLAY");
    ZamtaQtApp::instance();
    VirtualQueue vq;
    ImServiceSet services(sTestLog, u"AppTest");
    PixImService* windows = services.make(ImServiceWindows);
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(windows->chatWindowManager(), nullptr);
    ImServiceContext context;
    context.eventQueue = vq.queue();
    services.configure(ImServiceWindows, context);
    ASSERT_NE(windows->sessionWindows(), nullptr);
    // The same manager places the chat windows and the session's windows.
    auto* manager = static_cast<ImWindowManager*>(windows->chatWindowManager());
    ASSERT_NE(manager, nullptr);
    QPointer<QWidget> chat = new QWidget;
    manager->add(chat);
    EXPECT_TRUE(chat->isVisible());
    manager->remove(chat);
    delete chat.data();
    services.release(ImServiceWindows);
}

}  // namespace
