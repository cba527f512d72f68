// Opening URLs: http and https go from QDesktopServices to the launch function as their encoded
// text; other schemes never reach it.
#include "ImQt/ImUrlLauncher.h"
#include "ImQt/ZamtaQtApp.h"

#include "TestLogCapture.h"

#include <QDesktopServices>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> gLaunched;

void Record(const WChar* url)
{
    gLaunched.emplace_back(url);
}

class ImUrlLauncherTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        unsetenv("DISPLAY");
        ZamtaQtApp::instance();
    }
    void SetUp() override
    {
        gLaunched.clear();
        ImUrlLauncher::setLaunchFunction(Record);
    }
    void TearDown() override { ImUrlLauncher::setLaunchFunction(nullptr); }
};

TEST_F(ImUrlLauncherTest, WebUrlsReachTheLauncher)
{
    EXPECT_TRUE(ImOpenUrl(QUrl(QStringLiteral("https://example.org/a b?x=1"))));
    EXPECT_TRUE(QDesktopServices::openUrl(QUrl(QStringLiteral("http://example.org/"))));
    ASSERT_EQ(gLaunched.size(), 2u);
    EXPECT_EQ(gLaunched[0], u"https://example.org/a%20b?x=1");
    EXPECT_EQ(gLaunched[1], u"http://example.org/");
}

TEST_F(ImUrlLauncherTest, OtherSchemesAreRefused)
{
    TestLogCapture log(u"ImFunctions");
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/", ""})
        EXPECT_FALSE(ImOpenUrl(QUrl(QString::fromLatin1(url)))) << url;
    EXPECT_TRUE(gLaunched.empty());
    EXPECT_EQ(log.lines.size(), 4u);
    // The handler itself refuses too, should it be handed another scheme.
    ImUrlLauncher launcher;
    launcher.openUrl(QUrl(QStringLiteral("file:///tmp/x")));
    EXPECT_TRUE(gLaunched.empty());
}

}  // namespace
