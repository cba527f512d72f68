// The questions of the automatic return to the owner's inventory, and the extra test ball: idle
// time from the skill reward at 1800 steps a minute; postponed inside an activity zone that lets
// the owner manipulate the ball; in use while carried and for 3600 steps after being handled; the
// extra ball made once, a metre off along each axis, held to the ball by a spring.
#include "Store/ZamtaBall.h"

#include "HostApi/PixWobHostFaces.h"
#include "HostApi/PiWobInteractable.h"
#include "Roviv/RovivBall.h"
#include "SkillsCommon/SkillsCommon.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixZoneMan.h"
#include "Store/ZamtaBallEdprops.h"

#include "NarrowText.h"
#include "ZamtaBallCopies.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace zamta_ball_test;

constexpr u64 kOwner = 0x4444;

// An activity zone over the whole world that lets one avatar manipulate what lies in it.
struct OwnersZone final : PixActivityZone
{
    u64 doid() override { return 77; }
    u64 ownerDoid() override { return allowed; }
    bool canManipulate(u64 doid) override
    {
        asked.push_back(doid);
        return doid == allowed;
    }
    int name(WChar* buffer, u32 size) override { return SnprintfU(buffer, size, u"%s", u"Yard"); }
    void registerParticipantUser(PixActivityParticipantUser*) override {}
    void unregisterParticipantUser(PixActivityParticipantUser*) override {}
    bool containsPoint(const Triple&) override { return true; }
    u64 allowed = kOwner;
    std::vector<u64> asked;
};

struct Zones final : ZoneManDouble
{
    void* interfaceAt(const Triple& p, const char* name) override
    {
        positions.push_back(p);
        return zone && std::string(name) == "PixActivityZone" ? static_cast<PixActivityZone*>(zone) : nullptr;
    }
    OwnersZone* zone = nullptr;
    std::vector<Triple> positions;
};

class ZamtaBallAutoReturnTest : public ::testing::Test
{
protected:
    ZamtaBallAutoReturnTest()
    {
        EdpropPosOrDel placement{};
        placement.position = kPlace;
        ball()->setEdpropDefaults(placement);
        EdpropValue owner;
        owner.type = EdpropTypeDoid;
        owner.doid = kOwner;
        EXPECT_EQ(ball()->setEdprop(ZamtaBallEdpropOwnerDoid, owner), EdpropSetResultOk);
        p.run(40);
    }
    PoxZamtaBall* ball() { return p.sob->ball; }
    PixWobAutoRepossessable* face()
    {
        return static_cast<PixWobAutoRepossessable*>(
            ball()->dira()->getInterface(StringId(u"PixWobAutoRepossessable"), -1));
    }
    PiWobInteractable* interactable()
    {
        return static_cast<PiWobInteractable*>(ball()->dira()->getInterface(InterfaceStringId<PiWobInteractable>(), -1));
    }

    Pair p;
};

TEST_F(ZamtaBallAutoReturnTest, IdleTimeIsTheSkillRewardInMinutesOf1800Steps)
{
    ASSERT_NE(face(), nullptr);
    int reward = -1, multiplier = -1;
    face()->retrieveParameters(&reward, &multiplier);
    // The reward the object host declares: its id is the question's portable hash.
    EXPECT_EQ(u32(reward), StringHashPortable(u"Zaruv idle return to inventory (minutes)", -1));
    EXPECT_EQ(GetSkillRewardReturnType(u32(reward)), SkillRewardReturnTypeInteger);
    int again = -1;
    face()->retrieveParameters(&again, &multiplier);
    EXPECT_EQ(again, reward);
    EXPECT_EQ(multiplier, 1800);
    EXPECT_TRUE(face()->flag());
}

TEST_F(ZamtaBallAutoReturnTest, PostponedWhereTheOwnerMayManipulateIt)
{
    OwnersZone zone;
    Zones zones;
    p.sob->env->environment()->setVariable(ZoneManEnvName, static_cast<PixZoneMan*>(&zones));
    StringId name;
    s64 delay = 0;
    // No activity zone where it lies: returned.
    EXPECT_FALSE(face()->postpone(&delay, &name));
    EXPECT_EQ(NarrowText(name.chars()), "ZamtaBall");
    ASSERT_FALSE(zones.positions.empty());
    EXPECT_NEAR(zones.positions.back().x(), 500.0, 1e-3);
    EXPECT_NEAR(zones.positions.back().y(), kGround + 0.3, 0.05);
    zones.zone = &zone;
    EXPECT_TRUE(face()->postpone(&delay, &name));
    EXPECT_EQ(zone.asked.back(), kOwner);
    zone.allowed = 9;
    EXPECT_FALSE(face()->postpone(&delay, &name));
}

TEST_F(ZamtaBallAutoReturnTest, InUseWhileCarriedAndForAWhileAfter)
{
    // Never handled: not in use.
    EXPECT_FALSE(face()->inUse());
    DswobGrabOwner::Avatar& avatar = p.sob->avatars.owner.first;
    ASSERT_TRUE(interactable()->executeNthInteraction(0, &avatar));
    p.run(30);
    EXPECT_TRUE(face()->inUse());
    ASSERT_TRUE(interactable()->executeNthInteraction(1, &avatar));
    p.run(30);
    const s64 dropped = p.now();
    EXPECT_TRUE(face()->inUse());
    while (p.now() < dropped + 3600 - 40)
        p.run(1);
    EXPECT_TRUE(face()->inUse());
    p.run(40);
    EXPECT_FALSE(face()->inUse());
}

TEST_F(ZamtaBallAutoReturnTest, TheExtraBallIsMadeOnceOnASpring)
{
    EXPECT_EQ(ball()->extraBall(), nullptr);
    EdpropValue add;
    add.type = EdpropTypeIntegerRange;
    add.integerRange = 0;
    ASSERT_EQ(ball()->setEdprop(ZamtaBallEdpropAddBall, add), EdpropSetResultOk);
    EXPECT_EQ(ball()->extraBall(), nullptr);
    add.integerRange = 1;
    const s64 at = p.now();
    ASSERT_EQ(ball()->setEdprop(ZamtaBallEdpropAddBall, add), EdpropSetResultOk);
    PoxRovivBall* extra = ball()->extraBall();
    ASSERT_NE(extra, nullptr);
    ASSERT_EQ(ball()->setEdprop(ZamtaBallEdpropAddBall, add), EdpropSetResultOk);
    EXPECT_EQ(ball()->extraBall(), extra);
    EXPECT_EQ(ball()->body()->root()->componentAt(2), nullptr);
    EXPECT_NE(ball()->body()->root()->componentAt(1), nullptr);
    const RovivBallState* start = extra->stateAt(at);
    ASSERT_NE(start, nullptr);
    EXPECT_NEAR(start->position.x(), 501.0, 1e-3);
    EXPECT_NEAR(start->position.y(), kGround + 1.3, 0.05);
    EXPECT_NEAR(start->position.z(), 201.0, 1e-3);
    p.run(200);
    // The spring keeps it near the ball; it fell to the ground.
    Triple b;
    ball()->body()->posVelSource()->positionAt(&b, p.now());
    const RovivBallState* now = extra->stateAt(p.now());
    ASSERT_NE(now, nullptr);
    Triple d = now->position;
    d.subtract(b);
    EXPECT_LT(std::sqrt(d.lengthSquared()), 3.0);
    EXPECT_NEAR(now->position.y(), kGround + 0.2, 0.02);  // resting on the ground
}

}  // namespace
