// The 2-D buttons: rows by placement with overflow, the centred place, hot spots in window pixels,
// the three looks of text buttons, clicks only while the pointer stays on an enabled button, the
// states, and drawing through the overlay.
#include "Twodui/TwoduiButtonManager.h"

#include "Fid/Fid.h"
#include "Font/test/FontTestFonts.h"
#include "Gra/GraColor.h"
#include "Gra/GraPixels.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/ImageCompare.h"
#include "Gui/RasterMap.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementFaces.h"
#include "Ren/PixRenderCore.h"
#include "Tex/PixTexTextureFactory.h"
#include "Twodui/TwoduiManager.h"
#include "ViewWindow.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Textures that keep a copy of what they were made from; each making is a line.
class CopyingTextureFactory final : public PixTexTextureFactory
{
public:
    // Each texture owns its raster copy and reports its release to the factory that made it, so
    // the factory must outlive its textures. In the fixture it does: it is a member, and TearDown
    // removes the remaining buttons first.
    class Texture final : public PixRenTexture
    {
    public:
        Texture(CopyingTextureFactory* owner, const GrasterDesc& source, u8 wrap)
            : owner_(owner), wrap(wrap), raster(NewGraster(source.width, source.height, source.format, StringId(u"texture")))
        {
            // The pixels are copied during construction, so later checks on a look do not depend
            // on the source raster still being there.
            GraBlit(source, raster->desc(), 0, 0);
        }
        void releaseRenTexture() override
        {
            // The count goes to the owner before the object deletes itself; no member may be
            // touched after the delete.
            ++owner_->released;
            raster->deleteMe();
            delete this;
        }
        void setFilterMode(u8) override {}
        void upload(const GrasterDesc*, int, int, int, int, int, int) override {}
        void setUserFlag(bool) override {}
        bool userFlag() override { return false; }
        int levelCount() override { return 1; }
        void setMaxLevel(int) override {}
        void uploadLevel(const GrasterDesc*, int, int, int, int, int, int, int) override {}
        void uploadCompressed(const void*, int, int, int, int, int) override {}
        int bitsPerPixel() override { return 16; }
        int byteSize() override { return 0; }
        void prepare(int) override {}
        void bind(u8) override {}
        bool isCompressed() override { return false; }

        CopyingTextureFactory* owner_;
        u8 wrap;
        PoGraster* raster;
    };
    // A null image gives a null texture and leaves no line in calls, so buttons made without
    // pictures do not disturb the recorded list.
    PixRenTexture* makeTextureFromImage(const GrasterDesc* image, int argument) override
    {
        if (image == nullptr)
            return nullptr;
        calls.push_back("image " + std::to_string(image->width) + "x" + std::to_string(image->height) + " argument " +
                        std::to_string(argument));
        // The argument is logged as a decimal int but kept as a byte: 0x11 shows up as "argument
        // 17" and as wrap 0x11.
        return new Texture(this, *image, static_cast<u8>(argument));
    }
    // Unlike the image path this one has no null case: both the raster and the parameters must be
    // given.
    PixRenTexture* makeTextureFromRaster(const GrasterDesc* raster, const TexSettings* p) override
    {
        calls.push_back("raster " + std::to_string(raster->width) + "x" + std::to_string(raster->height) +
                        " parameters " + std::to_string(p->width) + "," + std::to_string(p->height) + "," +
                        std::to_string(p->format) + "," + std::to_string(p->mipmapped) + "," +
                        std::to_string(p->flags));
        return new Texture(this, *raster, static_cast<u8>(p->mipmapped));
    }
    const TexSettings* defaultTextureParameters() override { return &defaults; }

    // The width and height of 64 differ from the 128 and 32 a text button is expected to pass, so
    // a caller that forwarded the defaults unchanged would be noticed. The last value is not part
    // of the logged line.
    TexSettings defaults{64, 64, 8, 1, 1, 0};
    std::vector<std::string> calls;
    int released = 0;
};

// Stands in for the renderer: calls keeps the colour and draw requests as text in the order they
// came, draws keeps just the texture pointers for comparing with a button's looks.
class RecordingOverlay final : public PixTwodButtonOverlay
{
public:
    float aspect() override { return ratio; }
    // The channels are added as ints, so white gives 255 + 255 + 255 = 765 without wrapping.
    // Colours with equal sums look the same in the log.
    void setColorRgb(u8 r, u8 g, u8 b) override { calls.push_back("color " + std::to_string(r + g + b)); }
    void drawTexturedRect(PixRenTexture* texture, float l, float t, float r, float b, float depth) override
    {
        draws.push_back(texture);
        // All four edges are fractions of the view's width, the vertical ones too, hence 640
        // throughout. Adding 0.5 before the cast rounds to the nearest unit for edges that are not
        // negative.
        calls.push_back("draw " + std::to_string(static_cast<int>(l * 640 + 0.5f)) + "," +
                        std::to_string(static_cast<int>(t * 640 + 0.5f)) + "," +
                        std::to_string(static_cast<int>(r * 640 + 0.5f)) + "," +
                        std::to_string(static_cast<int>(b * 640 + 0.5f)) + " " + std::to_string(depth));
    }
    // Height over width: 0.75 makes the 640 wide view 480 high. Tests may change it before adding
    // a button.
    float ratio = 0.75f;
    std::vector<std::string> calls;
    std::vector<PixRenTexture*> draws;
};

// Keeps one entry per click, so a button clicked twice would appear twice and the size is the
// number of clicks.
class ClickCounter final : public PixTwodButtonUser
{
public:
    void onTwodButtonClicked(TwodButtonDesc* button) override { clicked.push_back(button); }
    std::vector<TwodButtonDesc*> clicked;
};

// Runs the real button manager on the real hot-spot manager; the window, focus distributor,
// overlay and texture factory are test objects held as members, so they outlive both managers.
class TwoduiButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        PinTestFonts();
        // The hot-spot manager is made and operating before the button manager is given it, and
        // each manager receives its services before it is switched to mode 3.
        twodui = NewTwoduiManager();
        twodui->setUiWindow(&window);
        twodui->setUiFocusDistributor(&focus);
        twodui->setRunMode(3);
        buttons = NewTwoduiButtonManager();
        buttons->setTwoduiManager(twodui);
        buttons->setTwodRenderer(&overlay);
        buttons->setTextureFactory(&textures);
        buttons->setRunMode(3);
    }
    void TearDown() override
    {
        // The manager leaves its buttons to their makers.
        for (TwodButtonDesc* b : made)
            buttons->removeTwodButton(b);
        // The button manager goes first because its buttons' hot spots are registered with the
        // other manager.
        buttons->deleteMe();
        twodui->deleteMe();
    }

    // Passes no pictures, so layout and click tests get buttons of an exact size without depending
    // on fonts or textures.
    TwodButtonDesc* image(int w, int h, int placement, PixTwodButtonUser* user = nullptr)
    {
        return keep(buttons->addTwodImageButton(w, h, nullptr, nullptr, nullptr, 0, 0, placement, user));
    }
    TwodButtonDesc* text(const WChar* label, u32 colour, int placement)
    {
        return keep(buttons->addTwodTextButton(label, colour, placement, nullptr));
    }
    // Every button made through the helpers is noted here so that TearDown can remove it, even
    // when a test ends early.
    TwodButtonDesc* keep(TwodButtonDesc* b)
    {
        made.push_back(b);
        return b;
    }
    void drop(TwodButtonDesc* b)
    {
        // The button leaves the list before it is removed; otherwise TearDown would remove it a
        // second time.
        made.erase(std::remove(made.begin(), made.end(), b), made.end());
        buttons->removeTwodButton(b);
    }
    std::vector<TwodButtonDesc*> made;
    static int X(const TwodButtonDesc* b) { return static_cast<int>(b->left * 640 + 0.5f); }
    // Scaled by 640 and not by the view's height, since top is also a fraction of the width: a top
    // of 25 / 640 gives 25.
    static int Y(const TwodButtonDesc* b) { return static_cast<int>(b->top * 640 + 0.5f); }
    // The host's delivery: pick, then the event to the presence found.
    bool deliver(UiEvent e, int x, int y)
    {
        // The pick does more than find the presence: it also settles which hot spot the manager
        // regards as under the pointer, so it must come before the event.
        PiUiPresence* presence = twodui->nearestUiPresence(x, y, nullptr);
        if (presence == nullptr)
            return false;
        e.target = reinterpret_cast<PiUiEventTarget*>(presence);
        static_cast<PiUiEventSink*>(presence->getInterface(GuiElementEventSinkName(), 0))->onUiEvent(e);
        return true;
    }
    // While a hot spot is pressed, events go to the holder of the mouse focus without a new pick,
    // even outside the button. Call this only after a delivered press has set that focus.
    void captured(UiEvent e) { focus.mouseFocus()->uiEventSink()->onUiEvent(e); }

    // 800 pixels against 640 virtual units gives a scale of 1.25, so a mix-up of units shows in
    // the hot-spot positions.
    ViewWindow window{800, 600};
    FakeFocusDistributor focus;
    PixTwoduiManager* twodui = nullptr;
    PixTwoduiButtonManager* buttons = nullptr;
    RecordingOverlay overlay;
    CopyingTextureFactory textures;
};

TEST_F(TwoduiButtonTest, RowsByPlacementWithOverflow)
{
    struct Case
    {
        const char* what;
        int placement;
        // Sizes are in the order the buttons are added. The expected place can be worked out by
        // passing the mates newest first. With 100x20, 200x22, 300x20 and a new 300x20: start at
        // 5, pass the 300 to reach 310; passing the 200 gives 515, and 515 + 300 exceeds 640, so
        // return to 5 and go down 22 + 4; passing the 100 gives 110.
        std::vector<std::pair<int, int>> sizes;
        std::pair<int, int> last;  // where the last button lands
    };
    // 4:3 view: H = 480.
    const Case cases[] = {
        {"top left row", 3, {{100, 20}, {200, 20}, {300, 20}}, {315, 25}},
        {"top left overflow at the oldest mate", 3, {{300, 30}, {200, 20}, {100, 20}, {300, 20}}, {5, 25 + 30 + 4}},
        {"top left overflow at a newer mate, then past the older ones", 3,
         {{100, 20}, {200, 22}, {300, 20}, {300, 20}}, {110, 25 + 22 + 4}},
        {"bottom left row", 1, {{100, 20}, {50, 30}}, {110, 480 - 30 - 5}},
        {"bottom left overflow goes up", 1, {{400, 20}, {300, 30}}, {5, 480 - 30 - 5 - 20 - 4}},
        {"top right row", 4, {{100, 20}, {50, 20}}, {635 - 50 - 105, 25}},
        {"top right overflow", 4, {{400, 20}, {300, 26}}, {635 - 300, 25 + 20 + 4}},
        {"centre", 7, {{100, 40}}, {270, (480 - 40) / 2}},
        {"centre ignores others", 7, {{100, 40}, {200, 50}}, {220, (480 - 50) / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TwodButtonDesc*> row;
        // Buttons are added one at a time because each place depends on the mates already there.
        for (auto [w, h] : c.sizes)
            row.push_back(image(w, h, c.placement));
        // A button elsewhere does not join the row.
        TwodButtonDesc* other = image(10, 10, c.placement == 3 ? 1 : 3);
        EXPECT_EQ(X(row.back()), c.last.first);
        EXPECT_EQ(Y(row.back()), c.last.second);
        EXPECT_EQ(static_cast<int>(row.back()->right * 640 + 0.5f), c.last.first + c.sizes.back().first);
        // The placement must be empty again before the next case, or these buttons would count as
        // its mates.
        for (TwodButtonDesc* b : row)
            drop(b);
        drop(other);
    }
    // A 16:9 view is 360 high.
    overlay.ratio = 0.5625f;
    // The height is now 0.5625 * 640 = 360, so a button 40 high is expected at 160.
    TwodButtonDesc* b = image(100, 40, 7);
    EXPECT_EQ(Y(b), (360 - 40) / 2);
}

TEST_F(TwoduiButtonTest, HotSpotIsTheEdgesTimesTheWindowWidth)
{
    ClickCounter user;
    TwodButtonDesc* b = image(100, 20, 3, &user);  // (5, 25)-(105, 45) of 640
    ASSERT_NE(b->hotSpot, nullptr);
    // 800 pixels wide: 6.25 -> 6, 31.25 -> 31, 131.25 -> 131, 56.25 -> 56, on both axes.
    struct Case
    {
        int x, y;
        bool hit;
    };
    // The first two points are opposite corners and both hit, so the right and bottom edge pixels
    // belong to the hot spot. The other four lie one pixel beyond the left, right, top and bottom
    // edges.
    for (const Case& c : {Case{6, 31, true}, Case{131, 56, true}, Case{5, 40, false}, Case{132, 40, false},
                          Case{50, 30, false}, Case{50, 57, false}}) {
        EXPECT_EQ(twodui->nearestUiPresence(c.x, c.y, nullptr) != nullptr, c.hit) << c.x << "," << c.y;
    }
    PiUiPresence* presence = twodui->nearestUiPresence(50, 40, nullptr);
    ASSERT_NE(presence, nullptr);
    // The interface is fetched once and kept: its priority is that of the last pick, so the same
    // pointer gives a new answer after another pick.
    auto* prioritized = static_cast<PixRenTwodPrioritizedElement*>(
        presence->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixRenTwodPrioritizedElement)), 0));
    ASSERT_NE(prioritized, nullptr);
    EXPECT_EQ(prioritized->twodPriority(), 0.51f);
    // A window at priority 1 over it wins.
    class Other final : public PixTwodHotSpotUser
    {
        void onTwodHotSpotUiEvent(UiEvent&, TwodHotSpot*, bool, TwodHotSpotHit&) override {}
        void onTwodHotSpotEnter(TwodHotSpot*) override {}
        void onTwodHotSpotLeave(TwodHotSpot*) override {}
        const WChar* twodHotSpotTooltipText(TwodHotSpot*, void*, int*, int) override { return nullptr; }
    } other;
    twodui->addTwodRectangleHotSpot(&other, 0, 0, 799, 599, 1.0f);
    // Called for its effect on the last picked hot spot; without this pick the priority would
    // still be that of the button.
    twodui->nearestUiPresence(50, 40, nullptr);
    EXPECT_EQ(prioritized->twodPriority(), 1.0f);
    // Removing the button removes its hot spot and releases its textures.
    drop(text(u"X", 0x808080, 1));
    // The three are the looks of the text button just dropped. The image button is still there and
    // was made without pictures.
    EXPECT_EQ(textures.released, 3);
}

TEST_F(TwoduiButtonTest, ClickOnlyWhileArmedAndEnabled)
{
    ClickCounter user;
    TwodButtonDesc* b = image(100, 20, 3, &user);
    // Press and release on the button: pressed look, then normal and one click.
    deliver(UiEventBuilder::move(50, 40), 50, 40);
    // Moving onto the button is enough to arm it; no press is needed.
    EXPECT_TRUE(b->armed);
    deliver(UiEventBuilder::press(50, 40), 50, 40);
    EXPECT_EQ(b->look, TwodButtonLookPressed);
    captured(UiEventBuilder::release(50, 40));
    EXPECT_EQ(b->look, TwodButtonLookNormal);
    EXPECT_EQ(user.clicked, std::vector<TwodButtonDesc*>{b});

    // Dragged off before the release: no click, normal look again.
    deliver(UiEventBuilder::press(50, 40), 50, 40);
    // This move reaches the button's hot spot through the mouse focus although the point is
    // outside, which is how the button learns that the pointer has left before the release.
    captured(UiEventBuilder::move(400, 300));
    captured(UiEventBuilder::release(400, 300));
    EXPECT_EQ(b->look, TwodButtonLookNormal);
    EXPECT_EQ(user.clicked.size(), 1u);
    deliver(UiEventBuilder::move(400, 300), 400, 300);  // nothing there: the host clears the hover
    twodui->clearHover();
    EXPECT_FALSE(b->armed);

    // Highlighted and hidden buttons ignore clicks; right buttons never count.
    for (int state : {TwodButtonStateHighlighted, TwodButtonStateHidden}) {
        buttons->setTwodButtonState(b, state);
        deliver(UiEventBuilder::press(50, 40), 50, 40);
        captured(UiEventBuilder::release(50, 40));
        // Press and release must both leave the look alone: it stays the one that belongs to the
        // state.
        EXPECT_EQ(b->look, state == TwodButtonStateHidden ? TwodButtonLookHidden : TwodButtonLookHighlighted);
    }
    buttons->setTwodButtonState(b, TwodButtonStateEnabled);
    EXPECT_EQ(b->look, TwodButtonLookNormal);
    deliver(UiEventBuilder::press(50, 40, true), 50, 40);
    EXPECT_EQ(b->look, TwodButtonLookNormal);
    // Still the single click from the start: the drag, the highlighted and hidden states and the
    // right button added none.
    EXPECT_EQ(user.clicked.size(), 1u);

    // Without a user the looks still follow the button.
    TwodButtonDesc* lonely = image(100, 20, 1);
    // The button's top is 480 - 20 - 5 = 455 units, or 568.75 window pixels, cut to 568; 5 more
    // gives 573, well inside its 25 pixel height. An x of 100 lies between its sides at about 6
    // and 131.
    const int x = 100, y = static_cast<int>(lonely->top * 800) + 5;
    deliver(UiEventBuilder::press(x, y), x, y);
    EXPECT_EQ(lonely->look, TwodButtonLookPressed);
    captured(UiEventBuilder::release(x, y));
    EXPECT_EQ(lonely->look, TwodButtonLookNormal);
}

TEST_F(TwoduiButtonTest, DrawsNewestFirstInTheLookOfItsState)
{
    TwodButtonDesc* older = text(u"Older", 0x3366CC, 3);
    TwodButtonDesc* newer = text(u"Newer", 0x3366CC, 3);
    buttons->renderTwodButtons();
    ASSERT_EQ(overlay.draws.size(), 2u);
    // White is set before the first draw, 765 being the sum of its channels.
    EXPECT_EQ(overlay.calls.front(), "color 765");
    EXPECT_EQ(overlay.draws[0], newer->normalTexture);
    EXPECT_EQ(overlay.draws[1], older->normalTexture);
    // Both buttons share the top row, so y is 25, and the newer one stands to the right of the
    // older. The depth has the same value as the priority of a button's hot spot.
    EXPECT_EQ(overlay.calls[1], "draw " + std::to_string(X(newer)) + ",25," +
                                    std::to_string(X(newer) + newer->width) + "," + std::to_string(25 + newer->height) +
                                    " 0.510000");
    overlay.draws.clear();
    buttons->setTwodButtonState(newer, TwodButtonStateHidden);
    buttons->setTwodButtonState(older, TwodButtonStateHighlighted);
    buttons->renderTwodButtons();
    // One draw remains: the hidden button is skipped entirely and the older one uses its
    // highlighted texture.
    EXPECT_EQ(overlay.draws, std::vector<PixRenTexture*>{older->highlightedTexture});
    // Stopping clears the services: nothing is drawn.
    buttons->setRunMode(1);
    overlay.draws.clear();
    buttons->renderTwodButtons();
    EXPECT_TRUE(overlay.draws.empty());
    EXPECT_EQ(buttons->textureFactory(), nullptr);
}

TEST_F(TwoduiButtonTest, LooksAreMadeByTheTextureFactory)
{
    // A text button's three looks come from its raster with the default parameters whose first
    // two are 128 and 32.
    TwodButtonDesc* t = text(u"Go", 0x3366CC, 1);
    // Only 128 and 32 are set by the button; 8, 1 and 1 come through from the factory's defaults.
    const std::string made = "raster " + std::to_string(t->width) + "x" + std::to_string(t->height) +
                             " parameters 128,32,8,1,1";
    EXPECT_EQ(textures.calls, (std::vector<std::string>{made, made, made}));

    // An image button's looks come from its three images with the texture argument.
    PoGraster* pictures[3];
    const u32 colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < 3; ++i) {
        pictures[i] = NewGraster(16, 8, GraFormat1555, StringId(u"picture"));
        GraFill(pictures[i]->desc(), colours[i]);
    }
    // The text button above left three lines, which would spoil the exact comparison below.
    textures.calls.clear();
    TwodButtonDesc* b = keep(buttons->addTwodImageButton(40, 20, &pictures[0]->desc(), &pictures[1]->desc(),
                                                        &pictures[2]->desc(), 0x11, 7, 1, nullptr));
    EXPECT_EQ(textures.calls, std::vector<std::string>(3, "image 16x8 argument 17"));
    const std::pair<PixRenTexture*, u32> looks[] = {
        {b->normalTexture, 0xF80000}, {b->pressedTexture, 0x00F800}, {b->highlightedTexture, 0x0000F8}};
    for (const auto& [texture, rgb] : looks) {
        ASSERT_NE(texture, nullptr);
        // The cast holds because every texture in this fixture comes from the copying factory.
        const auto* copy = static_cast<CopyingTextureFactory::Texture*>(texture);
        EXPECT_EQ(copy->wrap, 0x11);
        // The format keeps five bits a channel, so the low three bits are masked off: a full
        // channel compares as 0xF8 whichever way it is widened to eight bits.
        EXPECT_EQ(GraGetPixel(copy->raster->desc(), 3, 3) & 0xF8F8F8, rgb);
    }
    EXPECT_EQ(b->tag, 7);
    for (PoGraster* p : pictures)
        p->deleteMe();
}

TEST_F(TwoduiButtonTest, TextButtonLooks)
{
    int tw = 0, th = 0;
    FontStringWidthHeight(u"Go", false, "Lucinda Console", 0, 18, 1, &tw, &th);
    // Each channel is a multiple of 8, so the face colour loses nothing in a five-bit format.
    const u32 colour = 0x3870B8;
    TwodButtonDesc* b = text(u"Go", colour, 7);
    EXPECT_EQ(b->width, tw + 10);
    EXPECT_EQ(b->height, th + 6);
    // Returns a reference into the texture's own copy, which is valid until that texture is
    // released with its button.
    auto rasterOf = [](PixRenTexture* t) -> GrasterDesc& {
        return static_cast<CopyingTextureFactory::Texture*>(t)->raster->desc();
    };
    const u32 shadow = GraBlendRgb(colour, 0, 128);
    RasterMap map(GraFormat1555);
    map.rgb('c', colour).rgb('W', 0xFFFFFF).rgb('K', 0x000000).rgb('s', shadow);
    const int w = b->width, h = b->height;
    const std::vector<std::string> normal = map.map(rasterOf(b->normalTexture));
    EXPECT_EQ(normal[0], std::string(static_cast<size_t>(w), 'W'));
    EXPECT_EQ(normal[1].front(), 'W');
    // Inside the black right column runs a column of the shadow colour, so the bevel is two pixels
    // thick on that side.
    EXPECT_EQ(normal[1].substr(static_cast<size_t>(w - 2)), "sK");
    EXPECT_EQ(normal[static_cast<size_t>(h - 2)], "W" + std::string(static_cast<size_t>(w - 2), 's') + "K");
    // The white left column reaches the bottom corner; black starts one pixel in.
    EXPECT_EQ(normal[static_cast<size_t>(h - 1)], "W" + std::string(static_cast<size_t>(w - 1), 'K'));
    const std::vector<std::string> pressed = map.map(rasterOf(b->pressedTexture));
    EXPECT_EQ(pressed[0], std::string(static_cast<size_t>(w), 'K'));
    EXPECT_EQ(pressed[1], "K" + std::string(static_cast<size_t>(w - 1), 's'));
    // In the pressed look the black and shadow columns on the left both run down to the last row,
    // so white starts at the third pixel.
    EXPECT_EQ(pressed[static_cast<size_t>(h - 1)], "Ks" + std::string(static_cast<size_t>(w - 2), 'W'));
    EXPECT_EQ(pressed[2].back(), 'W');
    // The highlighted label is in the shadow colour: no black inside the bevel.
    const std::vector<std::string> highlighted = map.map(rasterOf(b->highlightedTexture));
    // The scan leaves out two pixels on each side, since the bevel itself holds black and shadow.
    // Both flags are needed: a missing label would also leave no black, and only the shadow pixels
    // prove that it was drawn.
    bool black = false, shaded = false;
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x) {
            black = black || highlighted[static_cast<size_t>(y)][static_cast<size_t>(x)] == 'K';
            shaded = shaded || highlighted[static_cast<size_t>(y)][static_cast<size_t>(x)] == 's';
        }
    EXPECT_FALSE(black);
    EXPECT_TRUE(shaded);

    // The three looks side by side.
    PoGraster* page = NewGraster(3 * w + 8, h + 4, GraFormat1555, StringId(u"page"));
    GraFill(page->desc(), 0x202020);
    GraBlit(rasterOf(b->normalTexture), page->desc(), 2, 2);
    GraBlit(rasterOf(b->pressedTexture), page->desc(), w + 4, 2);
    GraBlit(rasterOf(b->highlightedTexture), page->desc(), 2 * w + 6, 2);
    // Written before the comparison, so the picture is there to look at when the comparison fails.
    ImageCompare::WritePng("/tmp/h72-text-button.png", page->desc().width, page->desc().height,
                           ImageCompare::ToRgb(page->desc()));
    EXPECT_EQ(ImageCompare::CompareWithGolden(page->desc(), std::string(ZAMTA_TEST_DATA_DIR) + "/text-button.png"), "");
    page->deleteMe();
}

}  // namespace
