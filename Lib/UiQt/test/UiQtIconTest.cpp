// The six window classes and the icons: the program's icon from the installation's resources,
// the brand icon when the brand setting asks for it and its file exists, and the class icon fixed
// when the classes are registered, before the settings are read.
#include "UiQt/UiQtIcon.h"
#include "UiWin32/Win32WindowClasses.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <QColor>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(WindowClasses, TheSixClassesWithTheirProceduresAndIcons)
{
    struct Expected
    {
        const char* name;
        Win32WindowProcKind kind;
        int extra;
        bool icon;
    };
    const Expected expected[Win32WindowClassCount] = {
        {"ZamtaTopLevelWindowClass", Win32WindowProcKind::TopLevel, 0, true},
        {"ZamtaTopLevelNewThreadWindowClass", Win32WindowProcKind::DefaultOnly, 0, true},
        {"ZamtaTopLevelMdiWindowClass", Win32WindowProcKind::MdiFrame, 0, true},
        {"ZamtaSubWindowClass", Win32WindowProcKind::TopLevel, 2, false},
        {"ZamtaMdiSubWindowClass", Win32WindowProcKind::MdiChild, 2, true},
        {"ZamtaNullSubWindowClass", Win32WindowProcKind::DefaultOnly, 0, false},
    };
    const Win32WindowClass* classes = Win32WindowClasses();
    for (int i = 0; i < Win32WindowClassCount; ++i) {
        EXPECT_STREQ(classes[i].name, expected[i].name);
        EXPECT_EQ(classes[i].kind, expected[i].kind) << expected[i].name;
        EXPECT_EQ(classes[i].windowExtraBytes, expected[i].extra) << expected[i].name;
        EXPECT_EQ(classes[i].classIcon, expected[i].icon) << expected[i].name;
        EXPECT_EQ(Win32FindWindowClass(expected[i].name), &classes[i]);
    }
    EXPECT_EQ(static_cast<int>(Win32WindowProcKind::TopLevel), 0);
    EXPECT_EQ(static_cast<int>(Win32WindowProcKind::MdiChild), 1);
    EXPECT_EQ(static_cast<int>(Win32WindowProcKind::MdiFrame), 2);
    EXPECT_EQ(Win32FindWindowClass("zamtatoplevelwindowclass"), nullptr);
    EXPECT_FALSE(Win32TranslateAccelerator(nullptr, 0x0100, 'A', 0));
}

TEST(WindowClasses, BrandFlagFollowsThePromoCodeWithoutRegardToCase)
{
    EXPECT_EQ(ClientBrandFlagForPromoCode("qorv7"), 1);
    EXPECT_EQ(ClientBrandFlagForPromoCode("QORV7"), 1);
    EXPECT_EQ(ClientBrandFlagForPromoCode("QoRv7"), 1);
    EXPECT_EQ(ClientBrandFlagForPromoCode("qorv8"), 0);
    EXPECT_EQ(ClientBrandFlagForPromoCode("qorv7 "), 0);
    EXPECT_EQ(ClientBrandFlagForPromoCode(""), 0);
    EXPECT_EQ(ClientBrandFlagForPromoCode(nullptr), 0);
}

// The colour in the middle of an icon's top bar (white on the program's icon: the letter's top).
QRgb TopBar(Win32Icon icon)
{
    const QImage image = UiQtIconImage(icon);
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 8);
}

class Icons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() /
                ("zamta-icons-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "Resources" / "ui");
        // The tree's own icon file (the test data folder lies four levels below the tree).
        const fs::path tree = fs::path(ZAMTA_TEST_DATA_DIR).parent_path().parent_path().parent_path().parent_path();
        fs::copy_file(tree / "Resources" / "ui" / "zamta_app_icon.ico", root_ / "Resources" / "ui" / "zamta_app_icon.ico");
        const std::u16string wide(root_.u16string());
        previous_ = ZamtaRootPath();
        ASSERT_TRUE(SetZamtaRootPath(wide.c_str()));
        SetClientBrandFlag(0);
    }
    void TearDown() override
    {
        SetZamtaRootPath(previous_.c_str());
        SetClientBrandFlag(0);
        fs::remove_all(root_);
    }
    // A brand icon file of one red 32 x 32 image.
    void writeBrandIcon()
    {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(QColor(255, 0, 0));
        QImageWriter writer(QString::fromStdString((root_ / "Resources" / "ui" / "qorv7_logo_icon_multi.ico").string()),
                            "ico");
        ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    }

    fs::path root_;
    std::u16string previous_;
};

TEST_F(Icons, WithoutTheBrandFileTheGettersGiveTheProgramsIcon)
{
    Win32RegisterWindowClasses();
    const Win32Icon classIcon = Win32ClassIcon();
    ASSERT_NE(classIcon, nullptr);
    EXPECT_EQ(UiQtIconImage(classIcon).size(), QSize(16, 16));
    EXPECT_EQ(UiQtIconImage(Win32AppLargeIcon()).size(), QSize(32, 32));
    // The program's icon is the blue square with a white letter.
    EXPECT_EQ(TopBar(Win32AppLargeIcon()), qRgb(255, 255, 255));
    EXPECT_EQ(UiQtIconImage(Win32AppLargeIcon()).pixel(4, 16), qRgb(0x1f, 0x4e, 0xa8));

    // The setting read later, in capitals: there is no brand icon, so nothing changes.
    SetClientBrandFlag(ClientBrandFlagForPromoCode("QORV7"));
    EXPECT_EQ(Win32AppSmallIcon(), classIcon);
    EXPECT_EQ(UiQtIconImage(Win32AppLargeIcon()).size(), QSize(32, 32));
    EXPECT_EQ(TopBar(Win32AppLargeIcon()), qRgb(255, 255, 255));
}

TEST_F(Icons, WithTheBrandFileTheGettersFollowTheFlagButTheClassIconStaysFixed)
{
    writeBrandIcon();
    Win32RegisterWindowClasses();
    const Win32Icon classIcon = Win32ClassIcon();
    ASSERT_NE(classIcon, nullptr);
    EXPECT_EQ(Win32AppSmallIcon(), classIcon);

    SetClientBrandFlag(ClientBrandFlagForPromoCode("QORV7"));
    ASSERT_NE(Win32AppSmallIcon(), classIcon);
    EXPECT_EQ(UiQtIconImage(Win32AppSmallIcon()).size(), QSize(16, 16));
    EXPECT_EQ(UiQtIconImage(Win32AppLargeIcon()).size(), QSize(32, 32));
    EXPECT_EQ(TopBar(Win32AppSmallIcon()), qRgb(255, 0, 0));
    EXPECT_EQ(TopBar(Win32AppLargeIcon()), qRgb(255, 0, 0));
    // Registered before the settings were read: the class keeps the program's icon.
    EXPECT_EQ(Win32ClassIcon(), classIcon);
    EXPECT_EQ(TopBar(Win32ClassIcon()), qRgb(255, 255, 255));

    SetClientBrandFlag(2);  // only exactly 1 counts
    EXPECT_EQ(Win32AppSmallIcon(), classIcon);
    SetClientBrandFlag(ClientBrandFlagForPromoCode("other"));
    EXPECT_EQ(TopBar(Win32AppLargeIcon()), qRgb(255, 255, 255));
}

TEST_F(Icons, WithAllIconFilesMissingEveryHandleIsNull)
{
    fs::remove(root_ / "Resources" / "ui" / "zamta_app_icon.ico");
    SetClientBrandFlag(1);
    Win32RegisterWindowClasses();
    EXPECT_EQ(Win32ClassIcon(), nullptr);
    EXPECT_EQ(Win32AppSmallIcon(), nullptr);
    EXPECT_EQ(Win32AppLargeIcon(), nullptr);
}

}  // namespace
