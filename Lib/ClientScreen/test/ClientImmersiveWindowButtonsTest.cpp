// The restore button of full screen: its rectangle, drawing rectangle and layout element, the looks
// it draws, presses that restore and presses that leave, its helper tag, and its absence without a
// helper-tag manager.
#include "ClientScreen/ClientImmersiveWindowButtons.h"

#include "Layout/LayoutManager.h"
#include "Twodui/TwoduiButtonManager.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Its handles are load numbers cast to pointers and never dereferenced: the first loaded texture
// is 1, the second 2. nameOf turns a handle back into its name, so the logs and the overlay can
// speak of textures by file name.
struct Textures final : PixClientButtonTextures
{
    ClientButtonTexture* loadTexture(const char* name, int width, int height) override
    {
        log.push_back(std::string("load ") + name + " " + std::to_string(width) + "x" + std::to_string(height));
        names.push_back(name);
        // Taken after the push, so the count is at least 1 and no handle is null.
        return reinterpret_cast<ClientButtonTexture*>(names.size());
    }
    // A name counts as loaded by being a key of the map, whatever bool stands beside it.
    bool textureLoaded(ClientButtonTexture* texture) override { return loaded.count(nameOf(texture)) != 0; }
    PixRenTexture* renTexture(ClientButtonTexture* texture) override
    {
        return reinterpret_cast<PixRenTexture*>(texture);
    }
    void textureUsed(ClientButtonTexture* texture, float amount) override
    {
        // to_string gives six decimals, and the cut keeps three characters: 1.0 is logged as
        // "1.0", not "1.000000".
        log.push_back("used " + nameOf(texture) + " " + std::to_string(amount).substr(0, 3));
    }
    void releaseTexture(ClientButtonTexture* texture) override { log.push_back("release " + nameOf(texture)); }
    template <class Texture>
    std::string nameOf(Texture* texture)
    {
        const size_t i = reinterpret_cast<size_t>(texture);
        // Number 1 is names[0]. Null and numbers beyond the last load give "?" instead of an index
        // outside the list.
        return i >= 1 && i <= names.size() ? names[i - 1] : "?";
    }
    void loadAll()
    {
        for (const std::string& n : names)
            loaded[n] = true;
    }
    Log log;
    std::vector<std::string> names;
    std::map<std::string, bool> loaded;
};

struct Registry final : PixClientButtonRegistry
{
    // Keeps the listener so that a test can send pointer and button events straight to it. The
    // fixed id 7 is what the tests expect back in later moves, removals and tooltip queries.
    u32 addButton(PixClientButtonListener* l, int left, int top, int right, int bottom, float depth) override
    {
        listener = l;
        log.push_back("add " + Rect(left, top, right, bottom, depth));
        return 7;
    }
    void moveButton(u32 id, int left, int top, int right, int bottom, float depth) override
    {
        log.push_back("move " + std::to_string(id) + " " + Rect(left, top, right, bottom, depth));
    }
    void removeButton(u32 id) override { log.push_back("remove " + std::to_string(id)); }
    static std::string Rect(int l, int t, int r, int b, float depth)
    {
        // The depth is cut to four characters, so 0.99f, which to_string writes as 0.990000,
        // compares as "0.99".
        return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b) +
               " @" + std::to_string(depth).substr(0, 4);
    }
    PixClientButtonListener* listener = nullptr;
    Log log;
};

struct HelperTags final : PixClientHelperTags
{
    // The fixed id 3 lets the tests see that the tag placed and removed is the one shown here. The
    // text is copied, so it can be read after the call.
    s32 showHelperTag(const WChar* text) override
    {
        shown.push_back(std::u16string(text));
        log.push_back("show");
        return 3;
    }
    void placeHelperTag(s32 id, int x, int y) override
    {
        log.push_back("place " + std::to_string(id) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    void removeHelperTag(s32 id, bool userNotice) override
    {
        log.push_back("remove " + std::to_string(id) + (userNotice ? " user" : ""));
    }
    Log log;
    std::vector<std::u16string> shown;
};

struct User final : PixClientImmersiveWindowButtonsUser
{
    void onCloseButton() override { ++closes; }
    void onRestoreButton() override { ++restores; }
    int closes = 0;
    int restores = 0;
};

struct Overlay final : PixTwodButtonOverlay
{
    explicit Overlay(Textures* t) : textures(t) {}
    float aspect() override { return 0.75f; }
    void setColorRgb(u8 r, u8 g, u8 b) override
    {
        log.push_back("colour " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b));
    }
    void drawTexturedRect(PixRenTexture* texture, float left, float top, float right, float bottom, float depth) override
    {
        log.push_back("draw " + textures->nameOf(texture));
        rect = {left, top, right, bottom, depth};
    }
    Textures* textures;
    Log log;
    std::vector<float> rect;
};

// Wires the buttons to the recording fakes. The buttons are declared last and so destroyed first,
// while the fakes they were given are still alive; the overlay follows the textures whose address
// it takes.
struct Fixture
{
    Textures textures;
    Registry registry;
    HelperTags tags;
    User user;
    Overlay overlay{&textures};
    PoxLayoutManager* layout = NewLayoutManager();
    ClientImmersiveWindowButtons buttons;

    // Leaves out the helper-tag manager and does not start the buttons: each test sets the manager
    // itself, before or after the start, because the button's existence depends on it.
    explicit Fixture(int width = 800)
    {
        layout->setRunMode(RunModeOperating);
        layout->setScreenSize(width, 600);
        buttons.setTextureAssetManager(&textures);
        buttons.setButtonManager(&registry);
        buttons.setUser(&user);
        buttons.setViewportWidth(width);
        buttons.setLayoutRoot(layout->layoutManager());
    }
    ~Fixture()
    {
        // Stopping comes before the layout is deleted because operating buttons still have an
        // element in it. In a test that has stopped them already this is a second stop, which must
        // do no harm.
        buttons.stopOperating();
        layout->deleteMe();
    }
    // Sends a left-button event under the buttons' own id. The registry has a listener only after
    // the button was added, so a test must set the helper-tag manager and start before it presses.
    void press(s32 state)
    {
        UiEvent e;
        e.type = UiEventTypeLeftMouseButton;
        e.value0 = state;
        registry.listener->onButtonEvent(e, buttons.buttonId());
    }
};

TEST(ClientImmersiveWindowButtons, SetUpPlacesTheButtonInTheTopRightCorner)
{
    Fixture f(800);
    f.buttons.setHelperTagManager(&f.tags);
    f.buttons.startOperating();
    EXPECT_EQ((Log{"load Ui/restore-up.png 32x32", "load Ui/restore-down.png 32x32", "load Ui/restore-over.png 32x32"}),
              f.textures.log);
    // The button is 19 pixels wide and ends at the right edge: 800 - 19 = 781.
    EXPECT_EQ((Log{"add 781,0,800,17 @0.99"}), f.registry.log);
    EXPECT_EQ(7u, f.buttons.buttonId());
    // The 32 x 32 image starts at (w - 19, 0): only its left 19 columns fall inside the view.
    EXPECT_FLOAT_EQ(781.0f / 800.0f, f.buttons.drawLeft());
    EXPECT_FLOAT_EQ(0.0f, f.buttons.drawTop());
    EXPECT_FLOAT_EQ(813.0f / 800.0f, f.buttons.drawRight());
    // Vertical values are divided by the viewport's width too, not by its height: 32 / 800,
    // although the view is 600 high.
    EXPECT_FLOAT_EQ(32.0f / 800.0f, f.buttons.drawBottom());
    EXPECT_EQ((Log{"show", "place 3 700,20"}), f.tags.log);
    ASSERT_EQ(1u, f.tags.shown.size());
    EXPECT_NE(std::u16string::npos, f.tags.shown[0].find(u"Click this button to make the view window smaller."));
    EXPECT_EQ(std::u16string(u"Restore Window"), f.registry.listener->tooltipText(7));
}

TEST(ClientImmersiveWindowButtons, WithoutAHelperTagManagerThereIsNoButtonUntilOneIsSet)
{
    Fixture f;
    f.buttons.startOperating();
    // Everything but the helper-tag manager is set by the fixture, so its absence alone holds back
    // the textures and the button.
    EXPECT_TRUE(f.textures.log.empty());
    EXPECT_TRUE(f.registry.log.empty());
    EXPECT_EQ(0u, f.buttons.buttonId());
    f.textures.loadAll();
    f.buttons.draw(&f.overlay);
    EXPECT_TRUE(f.overlay.log.empty());
    // Set while operating: set up at once.
    f.buttons.setHelperTagManager(&f.tags);
    EXPECT_EQ(7u, f.buttons.buttonId());
    EXPECT_EQ(3u, f.textures.log.size());
}

TEST(ClientImmersiveWindowButtons, DrawsTheLookOfItsStateOnceAllThreeTexturesAreLoaded)
{
    Fixture f(640);
    f.buttons.setHelperTagManager(&f.tags);
    f.buttons.startOperating();
    // Drops the three load lines, so the log compared at the end holds only the uses.
    f.textures.log.clear();
    f.buttons.draw(&f.overlay);
    EXPECT_TRUE(f.overlay.log.empty());
    f.textures.loaded["Ui/restore-up.png"] = true;
    f.textures.loaded["Ui/restore-down.png"] = true;
    // The look to draw now, restore-up, is loaded, yet nothing is drawn while restore-over is not:
    // the button waits for the whole set.
    f.buttons.draw(&f.overlay);
    EXPECT_TRUE(f.overlay.log.empty());
    f.textures.loadAll();

    f.buttons.draw(&f.overlay);
    f.registry.listener->onPointerEnter(7);
    f.buttons.draw(&f.overlay);
    // The pointer is still over the button here, so the pressed look wins over the hover look.
    f.press(UiButtonStateDown);
    f.buttons.draw(&f.overlay);
    EXPECT_EQ((Log{"colour 255,255,255", "draw Ui/restore-up.png", "colour 255,255,255", "draw Ui/restore-over.png",
                   "colour 255,255,255", "draw Ui/restore-down.png"}),
              f.overlay.log);
    EXPECT_EQ((Log{"used Ui/restore-up.png 1.0", "used Ui/restore-over.png 1.0", "used Ui/restore-down.png 1.0"}),
              f.textures.log);
    // The overlay keeps the rectangle of its last draw only. For a width of 640 the left edge is
    // 640 - 19 = 621 and the right edge 621 + 32 = 653.
    EXPECT_EQ((std::vector<float>{621.0f / 640.0f, 0.0f, 653.0f / 640.0f, 32.0f / 640.0f, 0.99f}), f.overlay.rect);
}

TEST(ClientImmersiveWindowButtons, APressAndReleaseOnTheButtonRestores)
{
    Fixture f;
    f.buttons.setHelperTagManager(&f.tags);
    f.buttons.startOperating();
    f.tags.log.clear();
    // A release without a press does nothing.
    f.press(UiButtonStateUp);
    EXPECT_EQ(0, f.user.restores);
    f.press(UiButtonStateDown);
    EXPECT_TRUE(f.buttons.pressed());
    f.press(UiButtonStateUp);
    EXPECT_FALSE(f.buttons.pressed());
    EXPECT_EQ(1, f.user.restores);
    EXPECT_EQ(0, f.user.closes);
    // Using the button takes its helper tag away. The line has no " user", so userNotice was
    // false, and the tag's id goes back to -1.
    EXPECT_EQ((Log{"remove 3"}), f.tags.log);
    EXPECT_EQ(-1, f.buttons.helperTagId());
}

TEST(ClientImmersiveWindowButtons, ADoubleClickCountsAsThePressAndTheReleaseActivates)
{
    Fixture f;
    f.buttons.setHelperTagManager(&f.tags);
    f.buttons.startOperating();
    // Windows sends a double-click message in place of the second button-down, so without this
    // case the second of two quick clicks would be lost.
    f.press(UiButtonStateDoubleClick);
    EXPECT_TRUE(f.buttons.pressed());
    f.press(UiButtonStateUp);
    EXPECT_EQ(1, f.user.restores);
}

TEST(ClientImmersiveWindowButtons, APressThatLeavesTheButtonDoesNotRestore)
{
    Fixture f;
    f.buttons.setHelperTagManager(&f.tags);
    f.buttons.startOperating();
    f.registry.listener->onPointerEnter(7);
    f.press(UiButtonStateDown);
    // Leaving drops the press as well as the hover, so the release that follows finds nothing to
    // complete.
    f.registry.listener->onPointerLeave(7);
    EXPECT_FALSE(f.buttons.pressed());
    EXPECT_FALSE(f.buttons.hover());
    f.press(UiButtonStateUp);
    EXPECT_EQ(0, f.user.restores);
    // Another button's events are not this one's.
    f.press(UiButtonStateDown);
    UiEvent up;
    up.type = UiEventTypeLeftMouseButton;
    up.value0 = UiButtonStateUp;
    // Built by hand because press() always sends the button's own id, 7. A release under id 8 must
    // neither end the press nor restore.
    f.registry.listener->onButtonEvent(up, 8);
    EXPECT_TRUE(f.buttons.pressed());
    EXPECT_EQ(0, f.user.restores);
}

TEST(ClientImmersiveWindowButtons, ANewViewportWidthMovesTheButton)
{
    Fixture f(800);
    f.buttons.setHelperTagManager(&f.tags);
    f.buttons.startOperating();
    f.registry.log.clear();
    // Only the layout is told the new size; the buttons learn it through their layout element. The
    // new left edge is 1024 - 19 = 1005, and the button is moved under its old id rather than
    // added again.
    f.layout->setScreenSize(1024, 768);
    EXPECT_EQ(1024, f.buttons.viewportWidth());
    EXPECT_EQ((Log{"move 7 1005,0,1024,17 @0.99"}), f.registry.log);
    EXPECT_FLOAT_EQ(1005.0f / 1024.0f, f.buttons.drawLeft());
    EXPECT_FLOAT_EQ(1037.0f / 1024.0f, f.buttons.drawRight());
    EXPECT_FLOAT_EQ(32.0f / 1024.0f, f.buttons.drawBottom());
}

TEST(ClientImmersiveWindowButtons, StopReleasesEverything)
{
    Fixture f;
    f.buttons.setHelperTagManager(&f.tags);
    f.buttons.startOperating();
    f.textures.log.clear();
    f.registry.log.clear();
    f.tags.log.clear();
    f.buttons.stopOperating();
    EXPECT_EQ((Log{"release Ui/restore-up.png", "release Ui/restore-down.png", "release Ui/restore-over.png"}),
              f.textures.log);
    EXPECT_EQ((Log{"remove 7"}), f.registry.log);
    EXPECT_EQ((Log{"remove 3"}), f.tags.log);
    EXPECT_EQ(0u, f.buttons.buttonId());
    // The layout no longer moves it.
    f.layout->setScreenSize(900, 600);
    // Still the single removal: a layout element left behind would have added a move line here.
    EXPECT_EQ((Log{"remove 7"}), f.registry.log);
}

}  // namespace
