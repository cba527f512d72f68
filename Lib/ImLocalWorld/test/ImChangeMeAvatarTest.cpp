/*
 * Drives the change-me avatar and its pilot against recording doubles of the world, the avatar and
 * the wardrobe. In the first half a look arrives through onEdprops, and the world double notes
 * each call in order, which tells an avatar being made from one being given a new look. In the
 * second half an avatar double goes in through setPilotDira, and the name of its skeleton settles
 * the gender and the wardrobe tabs. Log captures are made before the call whose message they
 * check.
 */
#include "ImLocalWorld/ImChangeMeAvatar.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Keeps what it is told by doid, plus one call list shared by the different kinds of call, so a
// test can compare their order as well as their presence.
struct World final : PixImChangeMeWorld
{
    bool hasObject(u64 doid) override { return objects.count(doid) != 0; }
    // Succeeds even for a doid it already holds and overwrites the entry, so a second add shows in
    // the duplicates counter and the call list, not in the result.
    bool addObject(const WChar* objectClass, u64 doid, const Triple& position, const std::u16string& edprops) override
    {
        calls.push_back("add");
        if (objects.count(doid) != 0)
            duplicates++;
        objects[doid] = edprops;
        objectClasses[doid] = objectClass;
        positions[doid] = position;
        return true;
    }
    bool applyEdprops(u64 doid, const std::u16string& edprops) override
    {
        calls.push_back("apply");
        objects[doid] = edprops;
        return true;
    }
    void setView(int code) override { calls.push_back("view " + std::to_string(code)); }
    void repaint() override { calls.push_back("repaint"); }
    std::map<u64, std::u16string> objects;
    std::map<u64, std::u16string> objectClasses;
    std::map<u64, Triple> positions;
    std::vector<std::string> calls;
    int duplicates = 0;
};

// The order matters here: the repaint comes before the avatar is added, and the view is set last,
// when there is something to look at.
TEST(ImChangeMeAvatar, TheFirstLookMakesTheAvatarAtTheCentre)
{
    World world;
    ImChangeMeAvatar avatar(&world, 99);
    TestLogCapture log(u"ImChangeMeWindow");
    avatar.onEdprops(99, u"<edprops/>");
    EXPECT_EQ(world.calls, (std::vector<std::string>{"repaint", "add", "view 0"}));
    EXPECT_EQ(world.objectClasses.at(99), u"Avatar3");
    EXPECT_EQ(world.positions.at(99).x(), 0.0);
    EXPECT_EQ(world.positions.at(99).y(), 6000000.0);
    EXPECT_EQ(world.positions.at(99).z(), 0.0);
    EXPECT_TRUE(log.has(u"::onAvMapClientXmlUserResult: edprops fetched for avatar 99\n"));
}

TEST(ImChangeMeAvatar, ALaterLookIsPutOnTheAvatarThatIsThere)
{
    World world;
    ImChangeMeAvatar avatar(&world, 99);
    avatar.onEdprops(99, u"<edprops>first</edprops>");
    avatar.setViewReady();
    // Clearing leaves just the second look's calls to compare. With the view ready there is no
    // repaint this time, and "apply" stands where the first look had "add".
    world.calls.clear();
    avatar.onEdprops(99, u"<edprops>second</edprops>");
    EXPECT_EQ(world.calls, (std::vector<std::string>{"apply", "view 0"}));
    EXPECT_EQ(world.duplicates, 0);
    EXPECT_EQ(world.objects.at(99), u"<edprops>second</edprops>");
}

// The avatar is made for 99 and the look is for 98, so the world hears nothing at all, not even a
// repaint.
TEST(ImChangeMeAvatar, LooksOfOtherAvatarsAreIgnored)
{
    World world;
    ImChangeMeAvatar avatar(&world, 99);
    avatar.onEdprops(98, u"<edprops/>");
    EXPECT_TRUE(world.calls.empty());
}

}  // namespace

#include "Av3/PixAvatarLooks.h"
#include "HostApi/PiWobAvatar.h"
#include "ObjectInOwnDomain.h"
#include "Zamta/InterfaceStringId.h"

#include <stdexcept>
#include <typeinfo>

namespace {

// Only the skeleton's name matters to these tests; the other answers are inert. A null skeleton
// becomes an empty StringId, which is how an avatar with unusable looks is played. The pointer is
// kept, not copied, so the text must outlive this object; the tests pass literals.
struct Looks final : PixAvatarLooks
{
    explicit Looks(const WChar* s) : skeleton(s) {}
    StringId skeletonName() override { return skeleton != nullptr ? StringId(skeleton) : StringId(); }
    double siblingWeight(const WChar*) override { return 0; }
    int nearestSkinShade(u32) override { return 1; }
    double phenomorphWeight(const WChar*) override { return 0; }
    PoXmlDocument* looksAsXml() override { return nullptr; }
    void addAvatarLooksListener(PixAvatarLooksListener*) override {}
    void removeAvatarLooksListener(PixAvatarLooksListener*) override {}
    PixRequest* newAvatarLooksChangeRequest() override { return nullptr; }
    void setSkeletonName(PixRequest*, const WChar*) override {}
    void setSiblingWeight(PixRequest*, const WChar*, double) override {}
    void setPhenomorphWeight(PixRequest*, const WChar*, double) override {}
    void setSkinShade(PixRequest*, int) override {}
    void setFactCode(PixRequest*, int) override {}
    u64 spaDoid() override { return 0; }
    void setSpaDoid(u64) override {}
    void setBodyFocus(u32) override {}
    const WChar* skeleton;
};

struct Dira : PiWobAvatar
{
    explicit Dira(const WChar* skeleton) : looks(skeleton) {}
    u64 doid() override { return 99; }
    // Casts to the interface type before the pointer loses its type, because the caller can only
    // cast back to that same type. Every other interface is refused with null, the editable one
    // included, and the applyOutfit test relies on that.
    void* getInterface(const StringId& name, int) override
    {
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixAvatarLooks)))
            return static_cast<PixAvatarLooks*>(&looks);
        return nullptr;
    }
    void onActivePobRequestsActionSobHack(u64 poid, const WChar* action) override { actions.push_back({poid, action}); }
    Looks looks;
    std::vector<std::pair<u64, std::u16string>> actions;
};

// Throws for whichever interface is asked for, so reading its looks fails as well as reading its
// edprops.
struct BrokenDira final : Dira
{
    BrokenDira() : Dira(u"m") {}
    void* getInterface(const StringId&, int) override { throw std::runtime_error("broken"); }
};

// Genders and tabs are recorded apart because a gender can be set without any tabs being built.
struct Wardrobe final : PixImChangeMeWardrobe
{
    void setPilot(PiWobAvatar* avatar) override { pilots.push_back(avatar); }
    void setAvatarGender(int gender) override { genders.push_back(gender); }
    void buildWardrobeTabs(int gender) override { tabs.push_back(gender); }
    void updateEdprops(u64, PoXmlElement*, bool) override { ++saved; }
    std::vector<PiWobAvatar*> pilots;
    std::vector<int> genders, tabs;
    int saved = 0;
};

TEST(ImChangeMePilot, TheSkeletonDecidesTheGenderOnce)
{
    struct Case
    {
        const WChar* skeleton;
        int gender;
        std::vector<int> tabs;
    };
    // "m_body" gives gender 2 and "female" gives 1, each with its tabs. "x_body" gives 0, which is
    // still passed to setAvatarGender but builds no tabs.
    for (const Case& c : {Case{u"m_body", 2, {2}}, Case{u"female", 1, {1}}, Case{u"x_body", 0, {}}}) {
        Wardrobe wardrobe;
        ImChangeMePilot pilot(&wardrobe, 99);
        Dira dira(c.skeleton);
        pilot.setPilotDira(&dira);
        EXPECT_EQ(pilot.gender(), c.gender);
        EXPECT_EQ(wardrobe.genders, (std::vector<int>{c.gender}));
        EXPECT_EQ(wardrobe.tabs, c.tabs);
        EXPECT_EQ(wardrobe.pilots, (std::vector<PiWobAvatar*>{&dira}));
        // A second avatar (after the first went) does not decide again once decided.
        Dira other(u"m_other");
        pilot.setPilotDira(nullptr);
        pilot.setPilotDira(&other);
        // After "m_body" the gender is decided, so "m_other" adds nothing and the list stays at
        // one entry. After "x_body" the 0 counts as undecided, so "m_other" is examined too and
        // makes a second entry.
        EXPECT_EQ(wardrobe.genders.size(), c.gender != 0 ? 1u : 2u);
    }
}

// Differs from the unknown skeleton "x_body": with no name at all the wardrobe is not even told
// gender 0.
TEST(ImChangeMePilot, AnAvatarWithoutASkeletonIsLogged)
{
    Wardrobe wardrobe;
    ImChangeMePilot pilot(&wardrobe, 99);
    Dira dira(nullptr);
    TestLogCapture log(u"ImChangeMeWindow");
    pilot.setPilotDira(&dira);
    EXPECT_TRUE(log.has(u"Avatar 99 has corrupted or unknown edprops!\n"));
    EXPECT_TRUE(wardrobe.genders.empty());
    EXPECT_TRUE(wardrobe.tabs.empty());
}

TEST(ImChangeMePilot, ApplyNeedsAnAvatarWhoseEdpropsCanBeRead)
{
    Wardrobe wardrobe;
    ImChangeMePilot pilot(&wardrobe, 99);
    TestLogCapture log(u"ImChangeMeWindow");
    EXPECT_FALSE(pilot.applyOutfit());
    EXPECT_TRUE(log.has(u"applyOutfit: attempted to apply outfit with no pilot dira\n"));
    // Without an editable face nothing is saved.
    Dira plain(u"m");
    pilot.setPilotDira(&plain);
    EXPECT_FALSE(pilot.applyOutfit());
    // A fault while reading the edprops is logged.
    ObjectInOwnDomain<BrokenDira> broken;
    pilot.setPilotDira(broken.object);
    EXPECT_FALSE(pilot.applyOutfit());
    EXPECT_TRUE(log.has(u"applyOutfit: failed to extract edprops from PiWobAvatar\n"));
    EXPECT_EQ(wardrobe.saved, 0);
}

TEST(ImChangeMePilot, ItemActionsGoToTheAvatarOnceItIsThere)
{
    Wardrobe wardrobe;
    ImChangeMePilot pilot(&wardrobe, 99);
    // This action comes before there is an avatar and is dropped, not queued: after the avatar
    // arrives, only item 6 is found.
    pilot.onInventoryItemAction(5, u"putOn");
    Dira dira(u"f");
    pilot.setPilotDira(&dira);
    pilot.onInventoryItemAction(6, u"takeOff");
    // Stops the test here if the list is empty, since the next lines index its first entry.
    ASSERT_EQ(dira.actions.size(), 1u);
    EXPECT_EQ(dira.actions[0].first, 6u);
    EXPECT_EQ(dira.actions[0].second, u"takeOff");
}

}  // namespace
