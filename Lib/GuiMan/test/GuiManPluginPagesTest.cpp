// The GUI manager's pages as plug-in windows of the real window manager over recording movies:
// each page is one listed plug-in window that plays the page's movie, is placed, sized, ranked,
// named and shown as asked; the movie's commands and resizes reach the page's user, its close asks
// the user first; a closed page's window goes 0.1 s later; pages outlive their maker.
#include "GuiMan/GuiManPluginPages.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "NarrowText.h"

#include "Gui/PluginWindowRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

struct RecordingPageUser final : PixGuiManPageUser
{
    void onPageCommand(PixGuiManPage* page, const StringId& command, PoxHttpQuery* query) override
    {
        pages.push_back(page);
        calls.push_back(NarrowText(command.chars()) + " " + NarrowText(query->queryString()));
    }
    bool requestPageClose(PixGuiManPage* page) override
    {
        pages.push_back(page);
        calls.push_back("close?");
        if (closesWhenAsked)
            page->close();
        return mayClose;
    }
    void onPageResized(PixGuiManPage* page) override
    {
        pages.push_back(page);
        calls.push_back("resized " + std::to_string(page->pageHeight()));
    }
    Strings calls;
    std::vector<PixGuiManPage*> pages;
    bool mayClose = false;
    bool closesWhenAsked = false;
};

struct PagesFixture : ::testing::Test
{
    PiGuiWindow* window(size_t index = 0) { return rig.listed.at(index); }
    Strings variables(size_t movie = 0)
    {
        Strings out;
        for (const auto& [key, value] : rig.movie(movie).variables)
            out.push_back(key + "=" + value);
        return out;
    }

    PluginWindowRig rig;
    std::unique_ptr<GuiManPluginPages> pages = std::make_unique<GuiManPluginPages>(rig.manager());
    RecordingPageUser user;
};

TEST_F(PagesFixture, APageIsAPluginWindowOfTheManagerPlayingItsMovieWhereAndAsItIsAsked)
{
    PixGuiManPage* page = pages->createNewGuiWindowPlugin();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(rig.listed.size(), 1u);
    page->setPageUser(&user);
    // Variables before the movie's name wait for the movie.
    page->setFlashVariables(u"Zamta_Hint=Look%20up&Zamta_Line=2");
    EXPECT_TRUE(rig.viewport.movies.made.empty());
    page->setPluginName(u"MessageBar");
    ASSERT_EQ(rig.viewport.movies.made.size(), 1u);
    EXPECT_EQ(rig.movie().url, "MessageBar");
    EXPECT_EQ(variables(), (Strings{"Zamta_Hint=Look up", "Zamta_Line=2"}));
    page->setFlashVariable(u"Zamta_Open", u"1");
    EXPECT_EQ(variables().back(), "Zamta_Open=1");

    page->setSize(640, 54);
    page->setPosition(0, 491);
    EXPECT_EQ(PluginWindowRig::Place(window()), (std::vector<int>{0, 491, 640, 54}));
    EXPECT_EQ((std::vector<int>{rig.movie().x, rig.movie().y, rig.movie().width, rig.movie().height}),
              (std::vector<int>{0, 491, 640, 54}));
    EXPECT_EQ(page->pageHeight(), 54);
    page->setRenderedDepthRank(4);
    EXPECT_EQ(window()->guiWindowBasicAttributes()->renderedWindowDepthRank(), 4);
    page->setWindowName(u"Zamta_MessageBar");
    EXPECT_EQ(rig.manager()->guiWindowName(u"Zamta_MessageBar"), window());
    page->setWindowName(u"Zamta_Other");
    EXPECT_EQ(rig.manager()->guiWindowName(u"Zamta_MessageBar"), nullptr);
    EXPECT_EQ(rig.manager()->guiWindowName(u"Zamta_Other"), window());
    page->setVisible(false);
    EXPECT_FALSE(window()->guiWindowBasicAttributes()->guiWindowVisible());
    page->setVisible(true);
    EXPECT_TRUE(window()->guiWindowBasicAttributes()->guiWindowVisible());
    // Kept on screen: inside the viewport (800 x 600), 24 pixels above its foot.
    page->setPosition(0, 580);
    page->setKeepOnScreen(true);
    EXPECT_EQ(PluginWindowRig::Place(window()), (std::vector<int>{0, 600 - 24 - 54, 640, 54}));
    // The user's own sizes are not news to it.
    EXPECT_EQ(user.calls, Strings{});

    // The page's frame is drawn as the window's quad.
    rig.manager()->render();
    EXPECT_EQ(rig.renderer.quads.size(), 1u);

    page->close();
    EXPECT_EQ(pages->pageCount(), 0);
    EXPECT_FALSE(window()->guiWindowBasicAttributes()->guiWindowVisible());
    rig.vq.advance(0.2);
    EXPECT_TRUE(rig.listed.empty());
    EXPECT_TRUE(rig.movie().released);
    EXPECT_EQ(rig.manager()->guiWindowName(u"Zamta_Other"), nullptr);
}

TEST_F(PagesFixture, TheMoviesCommandsAndResizesReachTheUserAndItsCloseAsksTheUserFirst)
{
    PixGuiManPage* page = pages->createNewGuiWindowPlugin();
    page->setPageUser(&user);
    page->setPluginName(u"Veil");
    PixUiFlashMovieUser* movie = rig.movie().user;
    ASSERT_NE(movie, nullptr);
    movie->onFlashMessage(u"messageBarResponse", u"i=3&b=0");
    movie->onFlashMessage(u"setWidthHeight", u"width=300&height=40");
    EXPECT_EQ(user.calls, (Strings{"messageBarResponse i=3&b=0", "resized 40"}));
    EXPECT_EQ(user.pages, (std::vector<PixGuiManPage*>{page, page}));
    EXPECT_EQ(PluginWindowRig::Place(window()), (std::vector<int>{100, 100, 300, 40}));

    // A user that refuses keeps the page and its window.
    movie->closeWindow(u"");
    EXPECT_EQ(user.calls.back(), "close?");
    rig.vq.advance(0.2);
    EXPECT_EQ(rig.listed.size(), 1u);
    EXPECT_EQ(pages->pageCount(), 1);
    EXPECT_FALSE(rig.movie().released);

    // One that allows it lets the window go, and the page with it.
    user.mayClose = true;
    movie->closeWindow(u"");
    EXPECT_EQ(pages->pageCount(), 0);
    rig.vq.advance(0.2);
    EXPECT_TRUE(rig.listed.empty());
    EXPECT_TRUE(rig.movie().released);
}

// A user that closes the page while it is asked about the movie's close: the page and its window go
// (the address sanitizer sees no use of the freed page).
TEST_F(PagesFixture, AUserThatClosesThePageWhileAskedAboutTheMoviesCloseClosesIt)
{
    PixGuiManPage* page = pages->createNewGuiWindowPlugin();
    page->setPageUser(&user);
    page->setPluginName(u"ChangeMe");
    user.closesWhenAsked = true;
    rig.movie().user->closeWindow(u"");
    EXPECT_EQ(user.calls, Strings{"close?"});
    EXPECT_EQ(pages->pageCount(), 0);
    rig.vq.advance(0.2);
    EXPECT_TRUE(rig.listed.empty());
    EXPECT_TRUE(rig.movie().released);
}

TEST_F(PagesFixture, PagesOutliveTheirMakerAndAWindowThatClosedByItselfLeavesAnInertPage)
{
    PixGuiManPage* kept = pages->createNewGuiWindowPlugin();
    kept->setPageUser(&user);
    kept->setPluginName(u"EmotionsBar");
    // The movie asks to close at logout: the window goes, the page stays with its user.
    PixGuiManPage* logout = pages->createNewGuiWindowPlugin();
    logout->setPageUser(&user);
    logout->setPluginName(u"Communicator");
    rig.movie(1).user->onFlashMessage(u"requestCloseOnLogout", u"");
    rig.logins.tell(0, u"", 0);
    rig.vq.advance(0.2);
    ASSERT_EQ(rig.listed.size(), 1u);
    EXPECT_TRUE(rig.movie(1).released);
    logout->setVisible(true);
    EXPECT_EQ(logout->pageHeight(), 0);

    pages.reset();
    rig.vq.advance(0.2);
    EXPECT_TRUE(rig.listed.empty());
    EXPECT_TRUE(rig.movie(0).released);
    // Without their windows the pages do nothing.
    kept->setPosition(5, 5);
    kept->setFlashVariable(u"a", u"b");
    EXPECT_EQ(kept->pageHeight(), 0);
    EXPECT_TRUE(rig.movie(0).variables.empty());
    kept->close();
    logout->close();
    EXPECT_EQ(user.calls, Strings{});
}

TEST(GuiManPluginPages, WithoutAWindowManagerNoPageIsMade)
{
    GuiManPluginPages pages(nullptr);
    EXPECT_EQ(pages.createNewGuiWindowPlugin(), nullptr);
}

}  // namespace
