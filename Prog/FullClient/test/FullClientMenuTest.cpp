// The full client's main menu bar against the local test world, under Xvfb with Mesa's llvmpipe:
// once the pilot has signed on, the bar lies along the foot of the client window over the view;
// a click on its Views menu opens the menu's choices, and choosing First Person hands the view
// command to the GUI command handler, which puts the pilot's camera in first person, so that the
// menu, opened again, marks First Person instead of Standard View.
#include "ZamtaBase/ZamtaBase.h"

#include "FullClientHarness.h"
#include "GoldenImage.h"
#include "StationChild.h"
#include "StationDesktop.h"

#include "Os/OsQuitSignals.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

namespace {

using namespace station_test;
using namespace full_client_test;

// The bar: the client window's lowest 24 rows across its width (800 by 600).
const QRect kBar(0, 576, 800, 24);
// The Views menu as it opens above its opener, frame included (as wide as its widest row:
// "Standard View" with its mark, else "First Person" with its mark), and the points clicked: the
// middle of the Views opener on the bar and of the menu's First Person row.
const QRect kViewsMenu(510, 435, 108, 142);
const QRect kNarrowViewsMenu(510, 435, 96, 142);
const QPoint kViewsOpener(533, 588);
const QPoint kFirstPerson(552, 563);
// Two openers of the bar, the width of a label each: Views and Help.
const QRect kViewsLabel(512, 576, 40, 24);
const QRect kHelpLabel(578, 576, 40, 24);

// Empty when the picture matches the golden, else what differs.
std::string Differs(const QImage& picture, const char* golden)
{
    return CompareWithGolden(Rgba(picture), picture.width(), picture.height(), golden);
}

class MenuBarClient
{
public:
    explicit MenuBarClient(XvfbServer& xvfb)
        : xvfb_(xvfb), world_(worldRoot_), desktop_(xvfb.display(), [this](double seconds) {
              world_.child.ended();
              if (client_ != nullptr)
                  client_->ended();
              Sleep(seconds);
          })
    {
    }

    // Signs Ann on and waits until her camera follows her avatar and her main menu bar is made.
    void signOn()
    {
        FillRoot(root_);
        // The GUI commands are logged (priority 5 of their facility, to the file).
        std::ofstream(root_.path() / "logservice.cfg") << "GuiMan 2 2 2 2 1 1\n";
        ASSERT_TRUE(desktop_.until([&] { return !world_.value("ca").empty() || world_.child.ended(); }, kWaitSeconds))
            << world_.child.err();
        JoinCluster(root_, world_);
        SeedSettings(root_);
        child_ = StartClient(root_, xvfb_.display(), world_.value("address"), world_.value("ca"), "ann");
        ASSERT_TRUE(child_->started());
        client_ = child_.get();
        ASSERT_TRUE(desktop_.until(
            [&] {
                const std::string ids = desktop_.xdotool({"search", "--onlyvisible", "--name", "Client Title Bar"});
                window_ = ids.substr(0, ids.find('\n'));
                return !window_.empty() || client_->ended();
            },
            kWaitSeconds))
            << client_->err();
        ASSERT_FALSE(window_.empty()) << client_->err();
        desktop_.xdotool({"windowfocus", "--sync", window_});
        ASSERT_TRUE(desktop_.until([&] { return !SignedOnDoid(root_, "ann").empty(); }, kWaitSeconds)) << root_.log();
        ASSERT_TRUE(desktop_.until(
            [&] {
                const std::string log = root_.log();
                return Contains(log, "StartControlling for: Default Avatar Cam\n") &&
                       Contains(log, "GuiMenu2::createWindow, setting pos to 0, 576\n");
            },
            kWaitSeconds))
            << root_.log();
    }

    // Waits until the part of the client window has shown the same pixels for two seconds and
    // matches the golden; gives back what differs ("" once it matched) and the last capture.
    std::string untilAtRest(const QRect& part, const char* golden, QImage* frame)
    {
        QImage previous;
        auto since = std::chrono::steady_clock::now();
        std::string failure = "no frame";
        desktop_.until(
            [&] {
                *frame = Capture(root_, xvfb_.display(), window_, golden);
                if (!frame->rect().contains(part)) {
                    failure = "no frame: the capture is " + std::to_string(frame->width()) + " x " +
                              std::to_string(frame->height());
                    return false;
                }
                const QImage now = frame->copy(part);
                if (previous.isNull() || now != previous) {
                    previous = now;
                    since = std::chrono::steady_clock::now();
                }
                if (std::chrono::steady_clock::now() - since < std::chrono::seconds(2)) {
                    failure = "the window has not come to rest";
                    return false;
                }
                failure = Differs(now, golden);
                return failure.empty();
            },
            2 * kWaitSeconds);
        if (!failure.empty() && !frame->isNull()) {
            std::error_code ignored;
            fs::create_directories("golden-out", ignored);
            frame->save(QString::fromStdString("golden-out/" + std::string(golden) + "-last.png"));
        }
        return failure;
    }

    // A press and release of the pointer's first button at the point of the client window.
    void click(const QPoint& at)
    {
        desktop_.xdotool({"mousemove", "--window", window_, std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
    }

    // The GUI commands the handler logged, one "action query" per line, in order.
    std::string commands() const
    {
        std::string out;
        const std::string log = root_.log();
        const std::regex line("handleGuiCommand called action:([^ \n]*) querystring:([^\n]*)\n");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
            out += (*it)[1].str() + " " + (*it)[2].str() + "\n";
        return out;
    }

    template <class F>
    bool until(F done, double seconds)
    {
        return desktop_.until(done, seconds);
    }

    void quit()
    {
        QuitClients(desktop_, {{client_, &root_}});
        ASSERT_TRUE(OsSendTerminate(world_.child.pid()));
        ASSERT_TRUE(world_.child.waitExit());
        EXPECT_EQ(world_.child.status(), 0) << world_.child.err();
    }

    const TempRoot& root() const { return root_; }

private:
    XvfbServer& xvfb_;
    TempRoot worldRoot_, root_;
    LocalWorldChild world_;
    Station* client_ = nullptr;
    std::unique_ptr<Station> child_;
    Desktop desktop_;
    std::string window_;
};

TEST(FullClientMenu, TheSignedOnClientShowsItsMainMenuBarAndAViewsChoiceReachesTheCommandHandler)
{
    ZAMTA_START_XVFB(xvfb, "1280x1024x24");
    MenuBarClient client(xvfb);
    client.signOn();
    if (HasFatalFailure())
        return;
    const bool updating = std::getenv("ZAMTA_UPDATE_GOLDENS") != nullptr;

    // The bar with its menus, Zamta to Windows, and the availability button at its right end,
    // over the view's foot. Updating the golden takes the first bar at rest: look at it.
    QImage frame;
    EXPECT_EQ(client.untilAtRest(kBar, "full_client_menu_bar", &frame), "") << client.root().log();
    ASSERT_TRUE(frame.rect().contains(kBar));
    if (!updating) {
        // Neither the bar one pixel higher nor the bar with Help's label where Views' is matches.
        EXPECT_NE(Differs(frame.copy(kBar.translated(0, -1)), "full_client_menu_bar"), "");
        QImage otherItem = frame.copy(kBar).convertToFormat(QImage::Format_RGB32);
        const QImage help = frame.copy(kHelpLabel);
        for (int y = 0; y < help.height(); ++y)
            for (int x = 0; x < help.width(); ++x)
                otherItem.setPixel(kViewsLabel.x() + x, y, help.pixel(x, y));
        EXPECT_NE(Differs(otherItem, "full_client_menu_bar"), "");
    }

    // A press on Views opens its choices above it: Map, Aerial View, and the four views of the
    // pilot's camera, Standard View marked (the camera's view when it starts).
    client.click(kViewsOpener);
    EXPECT_EQ(client.untilAtRest(kViewsMenu, "full_client_views_menu_standard", &frame), "") << client.root().log();

    // Choosing First Person hands the handler the view command with the first-person view id, and
    // nothing else; the query holds its keys folded to lower case.
    client.click(kFirstPerson);
    EXPECT_TRUE(client.until([&] { return Contains(client.commands(), "setView "); }, kWaitSeconds))
        << client.root().log();
    EXPECT_EQ(client.commands(), "setView action=setView&viewid=1stPerson\n");

    // The view changed: opened again, the menu marks First Person, no longer Standard View.
    client.click(kViewsOpener);
    EXPECT_EQ(client.untilAtRest(kNarrowViewsMenu, "full_client_views_menu_first_person", &frame), "")
        << client.root().log();
    if (!updating && frame.rect().contains(kViewsMenu))
        EXPECT_NE(Differs(frame.copy(kViewsMenu), "full_client_views_menu_standard"), "");
    client.click(kViewsOpener);

    client.quit();
}

}  // namespace
