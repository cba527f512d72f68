// The services that read zones, over real zones of the manager: the permission manager asking the
// zones at a position (also for a state machine's check), and the sector-map edit helper reading a
// zone's polygon.
#include "ZoneFixture.h"

#include "Dswob/DswobStateMachine.h"
#include "Dswob/DswobStateMachineDasp.h"
#include "Perm/PermMan.h"
#include "Sec/SectorMapEditHelper.h"

#include "DswobToggleOwner.h"
#include "ScriptedZsAvInfoManager.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingChecker final : public PixPermChecker
{
public:
    explicit RecordingChecker(int answer) : answer_(answer) {}
    ScriptValue checkPerm(const WChar* action, const Triple&, int count, const PermissionBinding* bindings) override
    {
        asked.emplace_back(action);
        zone = nullptr;
        for (int i = 0; i < count; ++i)
            if (std::string(bindings[i].name) == "zone")
                zone = static_cast<void*>(bindings[i].binding);
        return ScriptValue(answer_);
    }
    std::vector<std::u16string> asked;
    void* zone = nullptr;  // the binding "zone" of the last check

private:
    int answer_;
};

class ZonePermissionTest : public ZoneFixture
{
protected:
    ZonePermissionTest()
    {
        perm_->setZoneMan(man_.zoneMan());
        perm_->setRunMode(RunModeOperating);
    }
    ~ZonePermissionTest() override { perm_->deleteMe(); }

    int Check(const Triple& where, int fallback)
    {
        const ScriptValue answer =
            perm_->pixPermMan()->checkPerm(u"ObjectDrop", where, 0, nullptr, ScriptValue(fallback), false);
        return answer.isNumber() ? static_cast<int>(answer) : -100;
    }

    PoxPermMan* perm_ = NewPermMan();
};

const EdpropNamedAttribute kUseChecker{2, Leaky(u"ObjectDrop"), Leaky(u"checker")};

class CountingSender final : public PixDswobStateMachineSender
{
public:
    void sendDeve(const u8*, u32) override {}
    void sendDanim(const u8*, u32) override { ++danims; }
    int danims = 0;
};

DswobStateMachineDeve TransitionRequest(u8 state, s64 step)
{
    DswobStateMachineDeve d{};
    d.code = 16;
    d.transitionRequest = {3, static_cast<u32>(step & 0xFFF), state, 7};
    return d;
}

}  // namespace

// The highest-priority zone at the position has the first word; an action it configures nothing
// for falls through to the next zone there, whose checker then answers.
TEST_F(ZonePermissionTest, ThePermissionManagerAsksTheZonesAtThePositionInPriorityOrder)
{
    Zone* inner = MakeZone(Square(1000, 5), 41);
    Zone* outer = MakeZone(Square(4000, 3), 42);
    RecordingChecker denying(0);
    outer->setPermissionChecker(&denying);
    ASSERT_EQ(outer->setNamedAttribute(kUseChecker), EdpropSetResultOk);

    EXPECT_EQ(Check(At(6000, 0), 1), 1) << "outside every zone the default stands";
    EXPECT_TRUE(denying.asked.empty());
    EXPECT_EQ(Check(At(2000, 0), 1), 0) << "the outer zone's own checker";
    EXPECT_EQ(denying.asked.size(), 1u);
    EXPECT_EQ(Check(At(0, 0), 1), 0) << "the inner zone configures nothing: the outer zone's checker";
    EXPECT_EQ(denying.asked.size(), 2u);
    EXPECT_EQ(denying.asked.back(), u"ObjectDrop");

    // Once the inner zone names a checker itself, it decides; it has none, so the default stands.
    ASSERT_EQ(inner->setNamedAttribute(kUseChecker), EdpropSetResultOk);
    EXPECT_EQ(Check(At(0, 0), 1), 1);
    EXPECT_EQ(denying.asked.size(), 2u);
    // Its own checker answers first once it has one.
    RecordingChecker allowing(1);
    inner->setPermissionChecker(&allowing);
    EXPECT_EQ(Check(At(0, 0), 0), 1);
    EXPECT_EQ(allowing.asked.size(), 1u);
    EXPECT_EQ(Check(At(2000, 0), 1), 0) << "the outer zone beyond the inner one is unchanged";
    inner->setPermissionChecker(nullptr);
    outer->setPermissionChecker(nullptr);
}

// The edit helper takes a real zone's polygon bounding box in level-17 cells (shifted by 13 bits).
TEST_F(ZoneFixture, TheSectorMapEditHelperReadsARealZonesPolygon)
{
    ZoneDaspCommon c = Square(1000);
    c.zonePoly.cubeFace = 0;
    c.zonePoly.numPoints = 3;
    c.zonePoly.zonePolyPoint[0] = {8192, 16384};
    c.zonePoly.zonePolyPoint[1] = {24576, 16384};
    c.zonePoly.zonePolyPoint[2] = {24576, 40960};
    Zone* z = MakeZone(c, 43);
    u32 box[4] = {};
    ASSERT_EQ(PixSectorMapEditHelper::getZoneExtents(z, &box[0], &box[1], &box[2], &box[3]), Ok);
    EXPECT_EQ(std::vector<u32>(box, box + 4), (std::vector<u32>{1, 2, 3, 5}));

    // A zone whose polygon was cleared has no extent.
    z->clearZonePoly();
    z->step();
    u32 kept[4] = {9, 9, 9, 9};
    EXPECT_NE(PixSectorMapEditHelper::getZoneExtents(z, &kept[0], &kept[1], &kept[2], &kept[3]), Ok);
    EXPECT_EQ(std::vector<u32>(kept, kept + 4), (std::vector<u32>{9, 9, 9, 9}));
}

// A state machine's source of truth asks the permission manager where the requester stands: the
// real zone there, handed to the check as "zone", refuses through its checker; outside every zone
// the entry's default allows.
TEST_F(ZonePermissionTest, AStateMachinesCheckFollowsTheZoneWhereTheRequesterStands)
{
    Zone* z = MakeZone(Square(1000, 5), 44);
    RecordingChecker denying(0);
    z->setPermissionChecker(&denying);
    TestWobClock clock;
    clock.currentStepNumber = 5000;
    DswobToggleOwner owner;
    owner.requester().current = At(0, 0);
    ScriptedZsAvInfoManager infos;
    CountingSender sender;
    DswobStateMachine m{&owner, &clock};
    m.setPresenceLookup(&owner);
    m.setDiraType(DswobStateMachine::DiraSourceOfTruth);
    m.setOperating(true);
    m.setSender(&sender);
    m.setPermMan(perm_->pixPermMan());
    m.setZoneMan(man_.zoneMan());
    m.setAvInfoMan(&infos);
    DswobPermissionEntry entry;
    entry.state = 1;
    entry.permission = u"ObjectCarry";
    entry.defaultResult = 1;
    m.setStatePermission(entry);

    m.receiveDeve(7, TransitionRequest(1, 5010));
    EXPECT_EQ(sender.danims, 0) << "refused in the zone";
    EXPECT_EQ(denying.asked, std::vector<std::u16string>{u"ObjectCarry"});
    EXPECT_EQ(denying.zone, static_cast<void*>(static_cast<PixZone*>(z)));

    owner.requester().current = At(6000, 0);
    m.receiveDeve(7, TransitionRequest(1, 5020));
    EXPECT_EQ(sender.danims, 1) << "allowed by the default outside every zone";
    EXPECT_EQ(denying.asked.size(), 1u);
    z->setPermissionChecker(nullptr);
}
