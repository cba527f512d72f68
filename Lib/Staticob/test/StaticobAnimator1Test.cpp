// The static-object animator on a virtual step clock: the four modes (flag in the wind, windmill,
// constant rotation, none), the medium read from the fifth step on, its limits, the tick phase, the
// mode record and property, and two copies on the two-copy host turning alike.
#include "StaticobAnimatorRig.h"

#include "Editor/PixEditableObject.h"
#include "Edprop/EdpropTypeDesc.h"

#include "EdpropValues.h"
#include "NarrowText.h"
#include "RecordCodec.h"
#include "TestLogCapture.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each test gets a fresh animator whose user and step source are both the one owner object, so a
// test steers wind, direction and clock by writing the owner's fields and reads sent records back
// from it. The animator holds plain pointers to the owner, which is a member here and so is still
// alive when the destructor body releases the animator.
class StaticobAnimatorTest : public ::testing::Test
{
protected:
    StaticobAnimatorTest()
    {
        a = NewStaticobAnimator1();
        a->setAnimatorUser(&owner);
        a->setStepSource(&owner);
        a->setPosition(Triple(0, 2, 0));
    }
    // The animator ends through releaseSubthob, which deletes the object itself, so a delete here
    // as well would free it twice.
    ~StaticobAnimatorTest() override { a->releaseSubthob(); }
    // Advances the clock before each call, so the animator sees a new step number every time.
    // Velocities are in degrees per second and a step lasts a thirtieth of a second, which is
    // where the divisions by 30 in the expected values come from.
    void steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            ++owner.step;
            a->step();
        }
    }

    AnimatorOwner owner;
    StaticobAnimator1* a = nullptr;
};

TEST_F(StaticobAnimatorTest, ConstantRotationTurnsItsDegreesEveryStepAndWraps)
{
    a->setAnimationMode(StaticobAnimator1AnimationModeConstantRotation, Triple(0, 1, 0));
    a->setConstantRotation(10);
    steps(1);
    EXPECT_DOUBLE_EQ(a->angle(), 10.0);
    // 10 degrees a step at 30 steps a second is 300 degrees per second; this mode reports the
    // velocity that matches its fixed turn.
    EXPECT_DOUBLE_EQ(a->angularVelocity(), 300.0);
    // The orientation is the base turned by the angle about the axis.
    FastOri expected;
    expected.setAxisAngle(Triple(0, 1, 0), 10.0);
    EXPECT_NEAR(a->currentOrientation().front().x(), expected.front().x(), 1e-6);
    EXPECT_NEAR(a->currentOrientation().front().z(), expected.front().z(), 1e-6);
    // 175 + 10 = 185 passes the half turn and comes back as 185 - 360 = -175. The negative turn
    // below crosses the same seam the other way, from -185 to 175.
    a->setAngle(175);
    steps(1);
    EXPECT_DOUBLE_EQ(a->angle(), -175.0);
    a->setConstantRotation(-10);
    a->setAngle(-175);
    steps(1);
    EXPECT_DOUBLE_EQ(a->angle(), 175.0);
    // The value rounds onto 11 bits over -10..10.47.
    EXPECT_NEAR(RoundStaticobAnimatorConstantRotation(11), 10.47, 1e-9);
    // 11 bits give 2048 values, so the spacing is 20.47 / 2047 = 0.01. Input outside the range is
    // held at its nearer end, and 0.004 lies less than half a spacing from 0, so it rounds to 0.
    EXPECT_NEAR(RoundStaticobAnimatorConstantRotation(-11), -10.0, 1e-9);
    EXPECT_NEAR(RoundStaticobAnimatorConstantRotation(0.004), 0.0, 1e-9);
}

TEST_F(StaticobAnimatorTest, AWindmillIsDrivenByTheWindAlongItsAxisFromTheFifthStep)
{
    Windy air(Triple(6, 0, 0));
    owner.space = &air.space;
    a->setAnimationMode(StaticobAnimator1AnimationModeWindmill, Triple(1, 0, 0));
    // Stops one step short of the first medium reading, so the zeros checked next come from the
    // start delay although the wind is already blowing.
    steps(4);
    EXPECT_EQ(a->medium().velocity.x(), 0.0) << "no medium for the first four steps";
    EXPECT_EQ(a->angularVelocity(), 0.0);
    steps(1);
    EXPECT_EQ(a->medium().velocity.x(), 6.0);
    // (d . wind) x inverse inertia (2) / 30.
    EXPECT_DOUBLE_EQ(a->angularVelocity(), 6.0 * 2.0 / 30.0);
    // Inertia 4 is stored as 0.25, so this step adds 6 x 0.25 / 30 = 0.05 to the 0.4 already
    // reached. The velocity accumulates; a new inertia affects later steps and does not rescale
    // what was gained before.
    a->setInertia(4);
    steps(1);
    EXPECT_DOUBLE_EQ(a->angularVelocity(), 6.0 * 2.0 / 30.0 + 6.0 * 0.25 / 30.0);
}

TEST_F(StaticobAnimatorTest, FrictionWithoutWindDecaysAThirtiethEachStep)
{
    a->setAnimationMode(StaticobAnimator1AnimationModeWindmill, Triple(1, 0, 0));
    // Friction takes velocity x friction / 30 each step: 300 loses 10, then 290 loses 9.67. The
    // inverse inertia is still at its default of 2 and does not enter the expected loss.
    a->setFriction(1);
    a->setAngularVelocity(300);
    steps(1);
    EXPECT_DOUBLE_EQ(a->angularVelocity(), 290.0);
    steps(1);
    EXPECT_DOUBLE_EQ(a->angularVelocity(), 290.0 - 290.0 / 30.0);
}

TEST_F(StaticobAnimatorTest, TheAngularVelocityIsHeldAt5400)
{
    Windy gale(Triple(30000, 0, 0));
    owner.space = &gale.space;
    a->setAnimationMode(StaticobAnimator1AnimationModeWindmill, Triple(1, 0, 0));
    // 2,000 degrees per second more each step from the fifth: 6,000 at the seventh is held.
    steps(6);
    EXPECT_EQ(a->angularVelocity(), 4000.0);
    steps(1);
    EXPECT_EQ(a->angularVelocity(), 5400.0);
    Windy backwards(Triple(-30000, 0, 0));
    owner.space = &backwards.space;
    // The opposite wind takes 2,000 off per step at once, as changing the space does not restart
    // the four-step delay. From 5,400 the sixth step would reach -6,600, which is held at the
    // lower limit; five steps would end at -4,600.
    steps(6);
    EXPECT_EQ(a->angularVelocity(), -5400.0);
}

TEST_F(StaticobAnimatorTest, AFlagTurnsWithTheWindAcrossItAndHangsByGravity)
{
    // Pole upright, cloth behind it (+z): wind along +z pushes it; wind along x does not.
    Windy across(Triple(6, 0, 0));
    owner.space = &across.space;
    a->setAnimationMode(StaticobAnimator1AnimationModeFlag, Triple(0, 1, 0));
    // Five steps are needed for the check to mean something: the fifth is the first that reads the
    // wind, so the zero shows that wind along x has no turning effect on the cloth.
    steps(5);
    EXPECT_EQ(a->angularVelocity(), 0.0);
    Windy along(Triple(0, 0, 6));
    owner.space = &along.space;
    steps(1);
    EXPECT_NEAR(a->angularVelocity(), 6.0 * 2.0 / 30.0, 1e-6);
    // Still air, the owner's direction along the cloth: gravity 9.8 pulls the other way.
    Windy still(Triple(0, 0, 0));
    owner.space = &still.space;
    owner.direction = Triple(0, 0, 1);
    a->setAngularVelocity(0);
    // The wind step has already turned the flag a little. Resetting the base orientation clears
    // angle and velocity, so the cloth points along +z again and the whole pull of 9.8 counts.
    a->setBaseOrientation(FastOri::identity());
    steps(1);
    // Unlike the wind term, the expected gravity term has no factor for the inverse inertia of 2.
    EXPECT_NEAR(a->angularVelocity(), -9.8 / 30.0, 1e-6);
}

TEST_F(StaticobAnimatorTest, ModeNoneStandsStill)
{
    Windy air(Triple(6, 0, 6));
    owner.space = &air.space;
    a->setAngularVelocity(50);
    // Ten steps go well past the four-step delay, so the unread medium is due to the mode. The
    // velocity of 50 is kept but not added to the angle.
    steps(10);
    EXPECT_EQ(a->angle(), 0.0);
    EXPECT_EQ(a->angularVelocity(), 50.0);
    EXPECT_EQ(a->medium().velocity.z(), 0.0) << "not read while standing";
}

TEST_F(StaticobAnimatorTest, TheTickPhaseFollowsTheDoidAndWorkIndex)
{
    a->setDoid(5);
    EXPECT_EQ(a->tickPhase(), 5u);
    a->setWorkIndex(6);
    // 5 + 8 x 6 + 3 = 56, the extra 3 applying above index 4; index 4 itself gives 5 + 32 = 37.
    EXPECT_EQ(a->tickPhase(), 56u);
    a->setWorkIndex(4);
    EXPECT_EQ(a->tickPhase(), 37u);
    // Setting the doid starts the phase over without the work index, so the index has to be set
    // after the doid.
    a->setDoid(5);
    EXPECT_EQ(a->tickPhase(), 5u);
}

TEST_F(StaticobAnimatorTest, TheModeRecordAndItsProperty)
{
    const RecordCodec<StaticobAnimator1Dasp> codec = ZAMTA_RECORD_CODEC(StaticobAnimator1Dasp);
    StaticobAnimator1Dasp r{};
    r.code = 32;
    r.mode = 3;
    // Code 32, mode in 3 bits, 5 zero bits.
    EXPECT_EQ(PackRecord(codec, r), (std::vector<u8>{0x20, 0x60}));
    std::vector<char> text(128);
    codec.print(text.data(), 128, &r);
    EXPECT_STREQ(text.data(), "StaticobAnimator1Dasp={code=32 mode=3}\n");
    const u8 bad[] = {33, 0x60};
    StaticobAnimator1Dasp back{};
    unsigned used = 0;
    TestLogCapture log(u"daspc");
    EXPECT_NE(codec.demarshal(bad, 2, &back, &used), Ok);
    EXPECT_TRUE(log.has(u"bad union selector: 33\n"));

    EXPECT_FALSE(a->readyToGoOperating());
    EXPECT_EQ(a->setModeProperty(1, 2), 0);
    // A mode of 4 is refused without being stored, so the animator still does not count as having
    // a mode.
    EXPECT_EQ(a->setModeProperty(0, 4), 1);
    EXPECT_FALSE(a->readyToGoOperating());
    EXPECT_EQ(a->setModeProperty(0, 2), 3);
    EXPECT_TRUE(a->readyToGoOperating());
    // Starts from a value that is no mode, so the 2 read back must have been written by the call.
    u32 mode = 9;
    EXPECT_TRUE(a->modeProperty(0, &mode));
    EXPECT_EQ(mode, 2u);
    EXPECT_FALSE(a->modeProperty(1, &mode));
    // Only the source of truth sends; with its code base.
    steps(1);
    EXPECT_TRUE(owner.sent.empty());
    a->setDiraType(StaticobSourceOfTruthDiraType);
    a->setDaspCodeBase(136);
    a->setModeProperty(0, 1);
    // The second step shows that a change is sent once and not repeated.
    steps(2);
    ASSERT_EQ(owner.sent.size(), 1u);
    // The code is 136 x 256 + 32 = 0x8820, written as two bytes; mode 1 fills the top three bits
    // of the last byte, giving 0x20.
    EXPECT_EQ(owner.sent[0], (std::vector<u8>{0x88, 0x20, 0x20}));
    EXPECT_EQ(std::u16string(StaticobAnimator1AnimationModeName(2)), u"Windmill");
    EXPECT_EQ(StaticobAnimator1AnimationModeName(4), nullptr);

    EdpropTypeDesc desc{};
    InitStaticobAnimatorInertiaEdpropTypeDesc(&desc);
    EXPECT_FLOAT_EQ(desc.floatRange.minimum, 0.1f);
    EXPECT_FLOAT_EQ(desc.floatRange.maximum, 20.0f);
    EXPECT_FLOAT_EQ(desc.floatRange.step, 19.9f / 255.0f);
    InitStaticobAnimatorFrictionEdpropTypeDesc(&desc);
    EXPECT_FLOAT_EQ(desc.floatRange.step, 1.0f / 255.0f);
}

TEST_F(StaticobAnimatorTest, TheEditableFaceOffersTheModeByItsShortNames)
{
    a->setDoid(12);
    PixEditableObject* ed = a->editableObject();
    ASSERT_NE(ed, nullptr);
    WChar kind[EditableObjectKindTextSize] = {};
    EXPECT_EQ(NarrowText(ed->kindText(kind)), "StaticobAnimator1");
    EXPECT_EQ(ed->doid(), 12u);
    ASSERT_EQ(ed->numEdprops(), 1u);
    const EdpropTypeDesc& d = ed->edpropTypeDescs()[0];
    EXPECT_EQ(NarrowText(d.name), "mode");
    EXPECT_EQ(NarrowText(ed->category(0)), "Animator");
    ASSERT_EQ(d.type, EdpropTypeEnumeration);
    ASSERT_EQ(d.enumeration.count, 4u);
    const char* const names[] = {"None", "Flag", "Windmill", "ConstantRotation"};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(NarrowText(d.enumeration.names[i]), names[i]);
    struct Case
    {
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
    };
    // One case each for an unknown index, a value of the wrong type and an enumeration value past
    // the last name. None of them may make the mode known, which is checked after the loop.
    for (const Case& c : {Case{1, enumValue(2), EdpropSetResultUnidentifiableEdprop},
                          Case{0, intValue(2), EdpropSetResultUnusableValue},
                          Case{0, enumValue(4), EdpropSetResultUnusableValue}})
        EXPECT_EQ(ed->setEdpropValue(c.index, c.value), c.result) << c.index;
    EXPECT_FALSE(a->readyToGoOperating());
    EXPECT_EQ(ed->setEdpropValue(0, enumValue(3)), EdpropSetResultOk);
    EXPECT_TRUE(a->readyToGoOperating());
    EXPECT_EQ(a->animationMode(), static_cast<u32>(StaticobAnimator1AnimationModeConstantRotation));
    EdpropValue v;
    ASSERT_TRUE(ed->getEdpropValue(0, &v));
    EXPECT_EQ(v.type, EdpropTypeEnumeration);
    EXPECT_EQ(v.enumeration, 3u);
    EXPECT_FALSE(ed->getEdpropValue(1, &v));
    // The edited mode is sent by the source of truth.
    a->setDiraType(StaticobSourceOfTruthDiraType);
    // The edit was made before the animator became the source of truth and is still waiting, so
    // the first step sends it. With the code base at 0 the code takes a single byte.
    steps(1);
    ASSERT_EQ(owner.sent.size(), 1u);
    EXPECT_EQ(owner.sent[0], (std::vector<u8>{0x20, 0x60}));
}

TEST(StaticobAnimatorTwoCopies, TheCloneTakesTheModeAndTurnsAlike)
{
    Windy air(Triple(3, 0, 1));
    TwoCopyHost host(2);
    AnimatorOwner sobOwner, cloneOwner;
    sobOwner.space = cloneOwner.space = &air.space;
    StaticobAnimator1* sob = NewStaticobAnimator1();
    StaticobAnimator1* clone = NewStaticobAnimator1();
    // Both copies get the same doid, position, axis, friction and wind, since the record carries
    // just the mode and any other difference would make the angles drift apart.
    for (auto [animator, owner] : {std::pair{sob, &sobOwner}, std::pair{clone, &cloneOwner}}) {
        animator->setAnimatorUser(owner);
        animator->setStepSource(owner);
        animator->setPosition(Triple(0, 2, 0));
        animator->setDoid(9);
        // The axis is the owner's; the mode comes with the record.
        animator->setAnimationMode(StaticobAnimator1AnimationModeNone, Triple(1, 0, 0));
        animator->setFriction(0.5);
    }
    sob->setDiraType(StaticobSourceOfTruthDiraType);
    sob->setModeProperty(0, StaticobAnimator1AnimationModeWindmill);
    std::vector<double> sobAngles, cloneAngles;
    host.setSob([&](s64 now) {
        sobOwner.step = now;
        sob->step();
        sobAngles.push_back(sob->angle());
        for (std::vector<u8>& bytes : sobOwner.sent)
            host.send(TwoCopyRecordKind::Dasp, now, bytes);
        // Emptied after each step so that a record is handed to the host once.
        sobOwner.sent.clear();
    });
    host.setClone(
        [&](s64 now) {
            cloneOwner.step = now;
            clone->step();
            cloneAngles.push_back(clone->angle());
        },
        [&](const TwoCopyRecord& r) {
            EXPECT_EQ(clone->receiveAnimatorDaspBytes(r.bytes.data(), static_cast<u32>(r.bytes.size())), Ok);
        });
    // Setting mode None directly, as done above, does not count as knowing the mode; the clone
    // becomes ready when the record arrives on the third host step.
    EXPECT_FALSE(clone->readyToGoOperating());
    host.step();
    host.step();
    EXPECT_FALSE(clone->readyToGoOperating());
    host.step();
    EXPECT_TRUE(clone->readyToGoOperating());
    EXPECT_EQ(clone->animationMode(), static_cast<u32>(StaticobAnimator1AnimationModeWindmill));
    for (int i = 0; i < 90; ++i)
        host.step();
    EXPECT_TRUE(cloneOwner.sent.empty()) << "a clone never sends";
    // The clone turns as the source of truth did two steps (the latency) earlier, bit for bit.
    ASSERT_EQ(sobAngles.size(), cloneAngles.size());
    // Guards the comparison below, which would also hold if neither copy had turned at all.
    EXPECT_NE(sobAngles.back(), 0.0);
    // The match at an offset of exactly two steps also requires the clone's medium delay to run
    // from the arrival of the mode and not from its first step. Writing the bound as t + 2 avoids
    // an unsigned subtraction that would wrap on a short list.
    for (size_t t = 0; t + 2 < sobAngles.size(); ++t)
        ASSERT_EQ(cloneAngles[t + 2], sobAngles[t]) << t;
    sob->releaseSubthob();
    clone->releaseSubthob();
}

}  // namespace
