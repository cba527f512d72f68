// The restore button's services over the environment: helper tags of its helper-tag manager,
// textures of the interface texture asset manager drawn with what the asset holds at drawing time,
// and button rectangles picked as 2-D hot spots with the pointer's entering and leaving.
#include "ClientScreen/ClientScreenButtonServices.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Label/PixLabelHelperTagManager.h"
#include "Tex/PixTexAsset.h"
#include "DomainRun.h"
#include "TexAssetDoubles.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records each call as one line of text in the order received, so a test can compare the whole
// conversation with the manager in a single check.
struct Tags final : PixLabelHelperTagManager
{
    int addHelperTag(const WChar* text) override
    {
        // Each 16-bit character is narrowed to a char, which keeps plain ASCII such as "Click"
        // readable but would garble other text.
        log.push_back("add " + std::string(text, text + std::char_traits<WChar>::length(text)));
        return 5;
    }
    void placeHelperTag(int id, float x, float y) override
    {
        // The cast drops the fraction, so 700.0 is logged as "700" and not as "700.000000".
        log.push_back("place " + std::to_string(id) + " " + std::to_string(static_cast<int>(x)) + "," +
                      std::to_string(static_cast<int>(y)));
    }
    // Mode changes leave no trace in the log, so the expected lists hold only adds, places and
    // removes.
    void setHelperTagMode(int, int) override {}
    void removeHelperTag(int id, bool immediately) override
    {
        log.push_back("remove " + std::to_string(id) + (immediately ? " now" : ""));
    }
    std::vector<std::string> log;
};

// Makes a distinct pointer value out of a number. It points at no object, so it may be compared
// but never dereferenced.
PixRenTexture* Fake(size_t n)
{
    return reinterpret_cast<PixRenTexture*>(n);
}

// A file texture: the placeholder until it is loaded.
struct Textures final : TexAssetManagerDouble
{
    Textures()
    {
        preset = TexSettings{256, 256, 5, 1, 0x101, 0};
        asset.texture = Fake(1);
    }
    // Every request gets the same asset, so its name and settings are those of the last call. The
    // settings are copied because the caller's object need not outlive the call.
    PixTexAsset* getOrMakeTexAsset(const WChar* name, const TexSettings* settings) override
    {
        asset.named = name;
        asset.made = *settings;
        return &asset;
    }
    // Swaps the texture inside the asset already handed out. Code that had kept the pointer from
    // request time would still show Fake(1) instead of Fake(100).
    void load()
    {
        asset.loaded = true;
        asset.texture = Fake(100);
    }
    TexAssetDouble asset;
};

// Logs what a button's owner is told, with the id it is told it for, so that the order of enter,
// event and leave can be checked.
struct Listener final : PixClientButtonListener
{
    void onButtonEvent(const UiEvent& event, u32 id) override
    {
        log.push_back("event " + std::to_string(event.type) + "/" + std::to_string(event.value0) + " " +
                      std::to_string(id));
    }
    void onPointerEnter(u32 id) override { log.push_back("enter " + std::to_string(id)); }
    void onPointerLeave(u32 id) override { log.push_back("leave " + std::to_string(id)); }
    const WChar* tooltipText(u32) override { return u"Restore Window"; }
    std::vector<std::string> log;
};

// Owns the hashing environment for one test; env is borrowed from it. Objects local to a test body
// are destroyed before this destructor runs, so services built on env never outlive it.
struct ButtonServicesFixture : ::testing::Test
{
    ButtonServicesFixture()
    {
        henv = NewHashingEnvironment();
        henv->setRunMode(RunModeOperating);
        env = henv->environment();
    }
    ~ButtonServicesFixture() override { henv->deleteMe(); }
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
};

TEST_F(ButtonServicesFixture, HelperTagsGoToTheEnvironmentsManagerWhileThereIsOne)
{
    ClientScreenButtonServices services(env);
    // Without a manager there is no tag, reported as -1, and the placing that follows is simply
    // dropped: it does not turn up in the log later.
    EXPECT_EQ(services.showHelperTag(u"Click"), -1);
    services.placeHelperTag(5, 700, 20);
    Tags tags;
    // The manager is set after the services were built, so they have to look it up when called and
    // not in their constructor.
    SetLabelHelperTagManager(env, &tags);
    EXPECT_EQ(services.showHelperTag(u"Click"), 5);
    services.placeHelperTag(5, 700, 20);
    services.removeHelperTag(5, false);
    services.removeHelperTag(5, true);
    // The flag arrives reversed: false given to the services reaches the manager as immediately =
    // true ("now"), and true as false.
    EXPECT_EQ(tags.log, (std::vector<std::string>{"add Click", "place 5 700,20", "remove 5 now", "remove 5"}));
    // Tags is a local of this test, so the environment must let go of it before it is destroyed.
    SetLabelHelperTagManager(env, nullptr);
}

TEST_F(ButtonServicesFixture, ATextureIsTheInterfaceAssetsAndIsDrawnWithWhatItHoldsOnceLoaded)
{
    ClientScreenButtonServices services(env);
    EXPECT_EQ(services.loadTexture("Ui/restore-up.png", 32, 32), nullptr);
    Textures textures;
    env->setVariable(StringId(u"interfaceTexAssetManager"), static_cast<PixTexAssetManager*>(&textures), true);
    ClientButtonTexture* up = services.loadTexture("Ui/restore-up.png", 32, 32);
    ASSERT_NE(up, nullptr);
    // The default options at 32 x 32 without flags.
    EXPECT_EQ(textures.asset.named, u"Ui/restore-up.png");
    // The size comes from the request, replacing the preset's 256 x 256, while format 5 and
    // mipmapped 1 are taken over from the preset.
    EXPECT_EQ(textures.asset.made.width, 32);
    EXPECT_EQ(textures.asset.made.height, 32);
    EXPECT_EQ(textures.asset.made.format, 5);
    EXPECT_EQ(textures.asset.made.mipmapped, 1);
    EXPECT_EQ(textures.asset.made.flags, 0);
    EXPECT_FALSE(services.textureLoaded(up));
    EXPECT_EQ(services.renTexture(up), Fake(1));
    textures.load();
    EXPECT_TRUE(services.textureLoaded(up));
    EXPECT_EQ(services.renTexture(up), Fake(100));
    services.textureUsed(up, 1.0f);
    EXPECT_EQ(textures.asset.touches, 1);
    services.releaseTexture(up);
    EXPECT_EQ(textures.asset.releases, 1);
    env->setVariable(StringId(u"interfaceTexAssetManager"), nullptr, true);
}

TEST_F(ButtonServicesFixture, TheFrontmostButtonUnderThePointerIsPickedAndTakesOnlyMouseButtons)
{
    ClientScreenButtonServices services(env);
    Listener back, front;
    // The numbers are left, top, right and bottom, then the depth. The second button lies within
    // the first one's area, so x from 790 and y below 10 belong to both.
    const u32 a = services.addButton(&back, 781, 0, 800, 17, 0.5f);
    const u32 b = services.addButton(&front, 790, 0, 800, 10, 0.99f);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_NE(a, b);
    // Starts at a value other than 0 so that the 0 expected after a hit must have been written by
    // the call.
    float distance = 7.0f;
    // Right and bottom edges lie outside.
    EXPECT_EQ(services.hotSpotAt(800, 5, &distance), nullptr);
    EXPECT_EQ(services.hotSpotAt(785, 17, &distance), nullptr);
    // The left edge 781 and the last row 16 are still inside, and the other button begins only at
    // 790.
    PixClientScreenPickable* picked = services.hotSpotAt(781, 16, &distance);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(distance, 0.0f);
    EXPECT_FLOAT_EQ(picked->prioritizedElement()->twodPriority(), 0.5f);
    // The lookup itself sends the enter; the two misses before it sent nothing.
    EXPECT_EQ(back.log, (std::vector<std::string>{"enter " + std::to_string(a)}));
    // Where both lie, the one at the higher depth.
    picked = services.hotSpotAt(795, 5, &distance);
    ASSERT_NE(picked, nullptr);
    EXPECT_FLOAT_EQ(picked->prioritizedElement()->twodPriority(), 0.99f);
    EXPECT_EQ(back.log.back(), "leave " + std::to_string(a));
    EXPECT_EQ(front.log.back(), "enter " + std::to_string(b));
    UiEvent press;
    press.type = UiEventTypeLeftMouseButton;
    press.value0 = UiButtonStateDown;
    picked->pickedUiEventSink()->onUiEvent(press);
    UiEvent wheel;
    wheel.type = UiEventTypeMouseWheel;
    picked->pickedUiEventSink()->onUiEvent(wheel);
    // The press is logged as type 7, value 2. It is still the last entry after the wheel event, so
    // the wheel never reached the listener.
    EXPECT_EQ(front.log.back(), "event 7/2 " + std::to_string(b));
    // Nothing under the pointer any more.
    services.clearHotSpotUnderMouse();
    EXPECT_EQ(front.log.back(), "leave " + std::to_string(b));
    services.clearHotSpotUnderMouse();
    // Enter, press and leave make three: clearing again with nothing under the pointer sends no
    // second leave.
    EXPECT_EQ(front.log.size(), 3u);

    // A moved button is found at its new place; a removed one is not, nor told anything.
    services.moveButton(a, 0, 0, 19, 17, 0.5f);
    EXPECT_EQ(services.hotSpotAt(785, 16, &distance), nullptr);
    // This hit also makes the button the one under the pointer, so the removal below happens while
    // it is hovered.
    ASSERT_NE(services.hotSpotAt(10, 10, &distance), nullptr);
    services.removeButton(a);
    // Counted after the removal, so only messages sent later, by the lookup or the clearing, would
    // fail the check.
    const size_t told = back.log.size();
    EXPECT_EQ(services.hotSpotAt(10, 10, &distance), nullptr);
    services.clearHotSpotUnderMouse();
    EXPECT_EQ(back.log.size(), told);
    EXPECT_EQ(services.buttonCount(), 1u);
    // A button without a listener is refused with id 0, which is why valid ids must differ from 0.
    EXPECT_EQ(services.addButton(nullptr, 0, 0, 1, 1, 0.5f), 0u);
}

// A full-screen switch may run inside a caller's domain (a dialog's answer, a movie's command): what
// the services keep outlives that domain.
TEST_F(ButtonServicesFixture, WhatIsMadeInsideACallersDomainOutlivesTheDomain)
{
    ClientScreenButtonServices services(env);
    Textures textures;
    env->setVariable(StringId(u"interfaceTexAssetManager"), static_cast<PixTexAssetManager*>(&textures), true);
    Listener listener;
    ClientButtonTexture* texture = nullptr;
    std::vector<u32> ids;
    // Room for all nine ids is taken before the domain starts, so the vector does not allocate
    // inside it and stays valid afterwards.
    ids.reserve(9);
    {
        DomainRun caller;
        caller([&] {
            texture = services.loadTexture("Ui/restore-up.png", 32, 32);
            for (int i = 0; i < 9; ++i)
                ids.push_back(services.addButton(&listener, 10 * i, 0, 10 * i + 5, 5, 0.99f));
        });
        // From here on, the texture and the nine buttons are used after the domain they were made
        // in has ended.
        caller.end();
    }
    ASSERT_NE(texture, nullptr);
    textures.load();
    EXPECT_TRUE(services.textureLoaded(texture));
    float distance = 1.0f;
    // The ninth button (i = 8) spans x 80 to 85, so a hit at 81 shows that the last one added is
    // still there.
    EXPECT_NE(services.hotSpotAt(81, 1, &distance), nullptr);
    for (u32 id : ids)
        services.removeButton(id);
    services.releaseTexture(texture);
    EXPECT_EQ(textures.asset.releases, 1);
    env->setVariable(StringId(u"interfaceTexAssetManager"), nullptr, true);
}

}  // namespace
