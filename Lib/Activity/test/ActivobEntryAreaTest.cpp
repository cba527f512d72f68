// An activity zone's entry area as the world sees it: its presence (the zone's doid, the door and
// trigger radius only while registered, the faces it answers) and its interactions for an avatar
// outside and inside the zone, with and without a door: the words, which apply, the requests sent
// and the about page.
#include "Activity/ActivobEntryArea.h"

#include "Dira/PoxSubthobMan.h"
#include "GuiConstants/GuiConstantsCommonWord.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 kZone = 900;

class Owner final : public PixActivobEntryAreaOwner
{
public:
    u64 zoneDoid() override { return kZone; }
    const ActivobEntryAreaGeometry& areaGeometry(u32 index) override { return areas.at(index); }
    FastOri zoneOrientation() override { return turned; }
    bool objectIsInside(u64 doid) override { return doid == insideDoid; }
    void sendAreaRequest(bool entry, u64 requester, u32 area) override
    {
        requests.push_back((entry ? "entry " : "exit ") + std::to_string(requester) + " " + std::to_string(area));
    }
    void showAboutPage(u64 doid) override { aboutPages.push_back(doid); }
    StringId zoneName() override { return GetStringId(u"Fun Spot"); }

    std::vector<ActivobEntryAreaGeometry> areas = std::vector<ActivobEntryAreaGeometry>(4);
    FastOri turned = FastOri::identity();
    u64 insideDoid = 0;
    std::vector<std::string> requests;
    std::vector<u64> aboutPages;
};

class Avatar final : public PiWobAvatar
{
public:
    explicit Avatar(u64 d) : doid_(d) {}
    u64 doid() override { return doid_; }

private:
    u64 doid_;
};

ActivobEntryAreaGeometry Door(const Triple& centre, double radius)
{
    ActivobEntryAreaGeometry g;
    g.centre = centre;
    g.reference = centre;
    g.radius = radius;
    g.hasDoor = true;
    g.registered = true;
    return g;
}

TEST(ActivobEntryArea, PresenceOnlyWhileRegistered)
{
    Owner owner;
    ActivobEntryArea area(&owner, 2);
    EXPECT_EQ(area.presenceDoid(), kZone);
    Triple p(9, 9, 9);
    double r = 9;
    FastOri o;
    EXPECT_EQ(area.presencePositionAt(0, &p, &r), 1);
    EXPECT_EQ(p.x(), 0.0);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(area.presenceOrientationAt(0, &o), 1);
    owner.areas[2] = Door(Triple(1, 6000000, 3), 4.0);
    owner.turned.setHpr(90.0, 0.0, 0.0);
    EXPECT_EQ(area.presencePositionAt(0, &p, &r), 0);
    EXPECT_EQ(p.y(), 6000000.0);
    EXPECT_EQ(p.z(), 3.0);
    EXPECT_EQ(r, 4.0);
    EXPECT_EQ(area.presenceOrientationAt(0, &o), 0);
    EXPECT_EQ(o.w, owner.turned.w);
    EXPECT_EQ(area.presencePosition().x(), 1.0);
    // The faces: the presence for index 0 only, the interactable for 0 or less.
    EXPECT_EQ(area.presenceQueryInterface(InterfaceStringId<PiWobPresence>(), 0), static_cast<PiWobPresence*>(&area));
    EXPECT_EQ(area.presenceQueryInterface(InterfaceStringId<PiWobPresence>(), 1), nullptr);
    EXPECT_EQ(area.presenceQueryInterface(InterfaceStringId<PiWobInteractable>(), -1),
              static_cast<PiWobInteractable*>(&area));
    EXPECT_EQ(area.presenceQueryInterface(InterfaceStringId<PiWobInteractable>(), 1), nullptr);
    EXPECT_EQ(area.objectName(false), GetStringId(u"Fun Spot"));
    EXPECT_EQ(area.objectName(true), StringId());
}

// Words and applicability for an avatar outside (doid 5) and inside (doid 6), with a door.
TEST(ActivobEntryArea, InteractionsFollowWhereTheAvatarStands)
{
    Owner owner;
    owner.areas[1] = Door(Triple(0, 0, 0), 4.0);
    owner.insideDoid = 6;
    ActivobEntryArea area(&owner, 1);
    Avatar outside(5), in(6);
    EXPECT_EQ(area.numInteractions(&outside), 3);
    const struct
    {
        int number;
        Avatar* avatar;
        GuiConstantsCommonWord* word;
        bool applicable;
    } rows[] = {{0, &outside, &GuiConstantsCommonWordEnter, true},  {1, &outside, &GuiConstantsCommonWordExit, false},
                {2, &outside, &GuiConstantsCommonWordAbout, false}, {0, &in, &GuiConstantsCommonWordEnter, false},
                {1, &in, &GuiConstantsCommonWordExit, true},        {2, &in, &GuiConstantsCommonWordAbout, false},
                {3, &in, &GuiConstantsCommonWordUnknown, false},    {-1, &outside, &GuiConstantsCommonWordUnknown, false}};
    for (const auto& row : rows) {
        bool applicable = !row.applicable;
        EXPECT_EQ(area.interaction(row.number, row.avatar, &applicable), row.word->stringId()) << row.number;
        EXPECT_EQ(applicable, row.applicable) << row.number << " " << row.avatar->doid();
    }
    EXPECT_EQ(area.defaultInteraction(&outside), 0);
    EXPECT_EQ(area.defaultInteraction(&in), 1);
    // The four words differ.
    EXPECT_NE(GuiConstantsCommonWordEnter.stringId(), GuiConstantsCommonWordExit.stringId());
    EXPECT_NE(GuiConstantsCommonWordAbout.stringId(), GuiConstantsCommonWordUnknown.stringId());
}

// Enter only from outside, Exit only from inside, each for this area's index; About opens the
// zone's page; other numbers and named interactions are not taken.
TEST(ActivobEntryArea, ExecutingSendsTheAreasRequests)
{
    Owner owner;
    owner.areas[3] = Door(Triple(0, 0, 0), 4.0);
    owner.insideDoid = 6;
    ActivobEntryArea area(&owner, 3);
    Avatar outside(5), in(6);
    EXPECT_TRUE(area.executeNthInteraction(0, &outside));
    EXPECT_TRUE(area.executeNthInteraction(0, &in));    // inside already: nothing sent
    EXPECT_TRUE(area.executeNthInteraction(1, &outside));  // outside: nothing sent
    EXPECT_TRUE(area.executeNthInteraction(1, &in));
    EXPECT_EQ(owner.requests, (std::vector<std::string>{"entry 5 3", "exit 6 3"}));
    EXPECT_TRUE(area.executeNthInteraction(2, &in));
    EXPECT_EQ(owner.aboutPages, std::vector<u64>{kZone});
    EXPECT_FALSE(area.executeNthInteraction(3, &in));
    EXPECT_FALSE(area.executeNthInteraction(0, nullptr));
    TestLogCapture log;
    EXPECT_FALSE(area.executeNamedInteraction(GetStringId(u"Enter"), &outside));
    EXPECT_EQ(log.count(std::u16string(u"ActivobEntryArea::executeNamedInteraction does not know how to handle "
                                       u"interaction Enter")),
              1);
    EXPECT_EQ(owner.requests.size(), 2u);
}

// Without a door every interaction is Unknown and none applies or is the default.
TEST(ActivobEntryArea, WithoutADoorEveryInteractionIsUnknown)
{
    Owner owner;
    owner.areas[0] = Door(Triple(0, 0, 0), 4.0);
    owner.areas[0].hasDoor = false;
    ActivobEntryArea area(&owner, 0);
    Avatar outside(5);
    for (int n = 0; n < 3; ++n) {
        bool applicable = true;
        EXPECT_EQ(area.interaction(n, &outside, &applicable), GuiConstantsCommonWordUnknown.stringId()) << n;
        EXPECT_FALSE(applicable) << n;
    }
    EXPECT_EQ(area.defaultInteraction(&outside), -1);
}

}  // namespace
