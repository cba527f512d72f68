// The messenger's resource tree: every image and font name resolves under ":/im-ui/" once the
// program has loaded, with the fixed sizes; unregistering takes it away and registering brings it back.
#include "ImQt/ImResources.h"
#include "ImQt/ZamtaQtApp.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Holds the resource tree to a fixed list of names and reads them back through Qt's own file and
// image classes. The first two tests register nothing themselves and rely on the tree being there
// once the program has loaded. The last test takes the tree away and must put it back before it
// ends, or tests running after it would find nothing. Names are relative to ":/im-ui/", and fonts
// sit in a subfolder.
const char* const kNames[] = {
    "ZamtaIM_TitleBar_Logo.png",
    "border.png",
    "bot-right_resize_grip.png",
    "button_background.png",
    "button_border.png",
    "button_border_disabled.png",
    "button_border_down.png",
    "button_light_border.png",
    "button_light_border_disabled.png",
    "button_light_border_down.png",
    "cbox_disabled.png",
    "cbox_disabled_checked.png",
    "cbox_disabled_checked_over.png",
    "cbox_disabled_over.png",
    "cbox_enabled.png",
    "cbox_enabled_checked.png",
    "cbox_enabled_checked_over.png",
    "cbox_enabled_over.png",
    "changeme_slider_bar.png",
    "changeme_slider_knob.png",
    "close_circle_down.png",
    "close_circle_normal.png",
    "close_circle_over.png",
    "folder_arrow_closed_normal.png",
    "folder_arrow_open_normal.png",
    "folder_arrow_pressed1.png",
    "folder_arrow_pressed2.png",
    "folder_arrow_pressed3.png",
    "folder_arrow_pressed4.png",
    "folder_small_arrow_closed_normal.png",
    "folder_small_arrow_open_normal.png",
    "fonts/MtBdEp__.ttf",
    "fonts/MtBdLFRo.ttf",
    "fonts/MtBdRo__.ttf",
    "fonts/MtMeEp__.ttf",
    "fonts/MtMeLFRo.ttf",
    "fonts/MtMeRo__.ttf",
    "lineedit_border.png",
    "scroll_down-arrow_disabled.png",
    "scroll_down-arrow_down.png",
    "scroll_down-arrow_normal.png",
    "scroll_down-arrow_over.png",
    "scroll_handle_horiz_normal.png",
    "scroll_handle_vert_normal.png",
    "scroll_left-arrow_disabled.png",
    "scroll_left-arrow_down.png",
    "scroll_left-arrow_normal.png",
    "scroll_left-arrow_over.png",
    "scroll_right-arrow_disabled.png",
    "scroll_right-arrow_down.png",
    "scroll_right-arrow_normal.png",
    "scroll_right-arrow_over.png",
    "scroll_up-arrow_disabled.png",
    "scroll_up-arrow_down.png",
    "scroll_up-arrow_normal.png",
    "scroll_up-arrow_over.png",
    "shade_handle.png",
    "shade_handle_short.png",
    "shadow_border.png",
    "status_available.png",
    "status_away.png",
    "status_buddys_only.png",
    "status_combo-box_arrow.png",
    "status_combo_box_arrow_down.png",
    "status_dnd.png",
    "status_dnd_alt.png",
    "status_idle.png",
    "status_invisible.png",
    "status_offline.png",
    "title_close_disabled.png",
    "title_close_down.png",
    "title_close_normal.png",
    "title_close_over.png",
    "title_maximize_disabled.png",
    "title_maximize_down.png",
    "title_maximize_normal.png",
    "title_maximize_over.png",
    "title_minimize_disabled.png",
    "title_minimize_down.png",
    "title_minimize_normal.png",
    "title_minimize_over.png",
    "title_unmaximize_disabled.png",
    "title_unmaximize_down.png",
    "title_unmaximize_normal.png",
    "title_unmaximize_over.png",
    "titlebar_background.png",
    "titlebar_background_disabled.png",
    "veil_logo.png",
    "zamtaim_exe_16_trans.png",
};

TEST(ImResourcesTest, EveryNameResolves)
{
    // Guards the list itself: a forgotten comma would silently join two neighbouring names into
    // one and leave 88. Adding or removing a resource means changing this number too.
    EXPECT_EQ(std::size(kNames), 89u);
    for (const char* name : kNames) {
        const QString path = QStringLiteral(":/im-ui/") + QString::fromLatin1(name);
        EXPECT_TRUE(QFile::exists(path)) << name;
        // An image must really decode, since QImage is null when the data cannot be read. Fonts
        // are not parsed, only required to be larger than 1000 bytes.
        if (path.endsWith(QStringLiteral(".png")))
            EXPECT_FALSE(QImage(path).isNull()) << name;
        else
            EXPECT_GT(QFile(path).size(), 1000) << name;
    }
}

TEST(ImResourcesTest, FixedSizes)
{
    // Comes before instance(), so that no X display is named when the application object is made.
    unsetenv("DISPLAY");
    ZamtaQtApp::instance();
    const struct
    {
        const char* name;
        QSize size;
    } sizes[] = {
        {"border.png", {30, 30}},          {"title_close_normal.png", {18, 18}}, {"title_maximize_over.png", {18, 18}},
        {"title_minimize_down.png", {18, 18}}, {"title_unmaximize_disabled.png", {18, 18}},
        {"close_circle_normal.png", {12, 12}}, {"close_circle_down.png", {12, 12}}, {"close_circle_over.png", {12, 12}},
        {"shade_handle_short.png", {34, 13}}, {"status_available.png", {16, 16}}, {"status_offline.png", {16, 16}},
        {"folder_arrow_closed_normal.png", {12, 12}}, {"folder_arrow_pressed4.png", {12, 12}},
        {"zamtaim_exe_16_trans.png", {16, 16}},
    };
    // An image that fails to load has size 0 by 0, so it fails here as well.
    for (const auto& s : sizes)
        EXPECT_EQ(QImage(QStringLiteral(":/im-ui/") + QString::fromLatin1(s.name)).size(), s.size) << s.name;
    // The border's frame is 4 pixels thick around a clear middle.
    const QImage border(QStringLiteral(":/im-ui/border.png"));
    // Columns 0 to 3 are the left side of the frame, so column 3 is its last opaque pixel and
    // column 4 the first clear one. Row 15 is halfway down the 30 rows, away from the corners.
    EXPECT_EQ(qAlpha(border.pixel(3, 15)), 255);
    EXPECT_EQ(qAlpha(border.pixel(4, 15)), 0);
}

TEST(ImResourcesTest, RegisterAgainAndUnregister)
{
    // The tree is already registered at this point, and registering again still reports 1.
    EXPECT_EQ(ImRegisterResources(), 1);
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/im-ui/border.png")));
    EXPECT_EQ(ImUnregisterResources(), 1);
    // One call is enough although the tree was registered twice: registrations do not add up.
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/im-ui/border.png")));
    // Also restores the tree for the other tests, whatever order they run in.
    EXPECT_EQ(ImRegisterResources(), 1);
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/im-ui/border.png")));
}

}  // namespace
