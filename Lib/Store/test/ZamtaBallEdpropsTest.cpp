// The ball's fifteen edprops: their descriptors and defaults, the bounds of the physical values,
// placements (mode 2 taken as 3, modes above 3 refused), the parts the ball's own values become,
// and the owner's answers for the values it keeps.
#include "Store/ZamtaBallEdprops.h"

#include "Store/ZamtaBallPhysics.h"

#include "NarrowText.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Values go one at a time through ZamtaBallSetEdprop into a fresh ZamtaBallPartStore, with test
// doubles standing in for the ball's owner and its part handler. What the ball keeps itself is
// read back from the store. What the owner keeps shows up in the owner's recorded placements and
// calls, and its answer comes back as the result of the set. The descriptor table and defaults are
// checked on their own, without a store.
class RecordingOwner final : public PixZamtaBallEdpropOwner
{
public:
    void placeBall(const EdpropPosOrDel& p) override { placements.push_back(p); }
    bool setProductId(u64 id) override
    {
        calls.push_back("productId " + std::to_string(id));
        return yes;
    }
    bool setOwnerDoid(u64 doid) override
    {
        calls.push_back("ownerDoid " + std::to_string(doid));
        return yes;
    }
    EdpropSetResult setVisClass(u32 v) override
    {
        // Answers with a denial even though the value is recorded, so a test can tell that the
        // owner's own result is handed back and not replaced by Ok.
        calls.push_back("visClass " + std::to_string(v));
        return EdpropSetResultDeniedByUserRequest;
    }
    bool setRetrieveStep(u64 s) override
    {
        calls.push_back("retrieveStep " + std::to_string(s));
        return yes;
    }
    EdpropSetResult setRetainOldStep(s32 r) override
    {
        calls.push_back("retainOldStep " + std::to_string(r));
        return EdpropSetResultOk;
    }
    bool setDroppedStep(u64 s) override
    {
        calls.push_back("droppedStep " + std::to_string(s));
        return yes;
    }
    std::vector<EdpropPosOrDel> placements;
    // One text per call, in call order; a value refused before it reaches the owner leaves no
    // entry.
    std::vector<std::string> calls;
    // The answer of the setters that return bool; a test clears it to see how a refusal is
    // reported.
    bool yes = true;
};

class Handler final : public PixZamtaBallPartHandler
{
public:
    // Keeps only the part's code, which is enough to tell which parts were applied and in what
    // order.
    void applyPart(const ZamtaBallDasp& part) override { applied.push_back(part.code); }
    bool mayMarshalPart(u32) override { return true; }
    std::vector<u32> applied;
};

EdpropValue Float(float v)
{
    EdpropValue e;
    e.type = EdpropTypeFloatRange;
    e.floatRange = v;
    return e;
}

EdpropValue Int(s32 v)
{
    EdpropValue e;
    e.type = EdpropTypeIntegerRange;
    e.integerRange = v;
    return e;
}

// Builds a placement as its mode requires: modes 0 and 1 carry the position (1, 2, 3), higher ones
// the delegate 99. Modes past the valid range can be built too, for the refusal cases.
EdpropValue Place(u8 mode, u8 layer)
{
    EdpropValue e;
    e.type = EdpropTypePosOrDel;
    e.posOrDel.posMode = mode;
    e.posOrDel.layer = layer;
    if (mode < 2)
        e.posOrDel.position = Triple(1, 2, 3);
    else
        e.posOrDel.posDelegate = 99;
    return e;
}

class ZamtaBallEdpropsTest : public ::testing::Test
{
protected:
    // Clears sendSoon first, so that after each call the flag speaks for that call alone. The doid
    // 0x42 is the 66 that appears in the log lines.
    EdpropSetResult set(u32 index, const EdpropValue& v, bool operating = false)
    {
        sendSoon = false;
        return ZamtaBallSetEdprop(index, v, &store, operating, &handler, &owner, 0x42, &sendSoon);
    }
    ZamtaBallPartStore store;
    Handler handler;
    RecordingOwner owner;
    bool sendSoon = false;
};

TEST(ZamtaBallEdpropTable, FifteenInTheirOrderWithTheirDefaults)
{
    struct Row
    {
        const char* name;
        const char* category;
        EdpropType type;
        u64 flags;
    };
    // Indexed by edprop number up to ZamtaBallEdpropCount, so a new edprop needs its row here at
    // the same index.
    const Row rows[] = {
        {"objectName", "Standard", EdpropTypeString, 0},
        {"posOrDel", "Standard", EdpropTypePosOrDel, 1},
        {"addBall", "Uncategorized", EdpropTypeIntegerRange, 0},
        {"color", "Uncategorized", EdpropTypeRgb8BitColor, 0},
        {"radius", "Uncategorized", EdpropTypeFloatRange, 0},
        {"mass", "Uncategorized", EdpropTypeFloatRange, 0},
        {"restitution", "Uncategorized", EdpropTypeFloatRange, 0},
        {"dynamicSurfaceFriction", "Uncategorized", EdpropTypeFloatRange, 0},
        {"staticSurfaceFriction", "Uncategorized", EdpropTypeFloatRange, 0},
        {"productId", "Product", EdpropTypeDoid, 0},
        {"ownerDoid", "Owner", EdpropTypeDoid, 4},
        {"visClass", "Standard", EdpropTypeIntegerRange, 0},
        {"retrieveStep", "Standard", EdpropTypeUint64, 0},
        {"retainOldStep", "Standard", EdpropTypeIntegerRange, 0},
        {"droppedStep", "Standard", EdpropTypeUint64, 0},
    };
    const EdpropTypeDesc* t = ZamtaBallEdpropTable();
    for (u32 i = 0; i < ZamtaBallEdpropCount; ++i) {
        EXPECT_EQ(NarrowText(t[i].editableId), rows[i].name) << i;
        EXPECT_EQ(NarrowText(t[i].name), rows[i].name) << i;
        EXPECT_EQ(NarrowText(t[i].category), rows[i].category) << i;
        EXPECT_EQ(t[i].type, rows[i].type) << i;
        EXPECT_EQ(t[i].flags, rows[i].flags) << i;
    }
    EXPECT_EQ(t[4].floatRange.minimum, 0.01f);
    EXPECT_EQ(t[4].floatRange.maximum, 5.0f);
    EXPECT_EQ(t[5].floatRange.minimum, 50.0f);
    EXPECT_EQ(t[5].floatRange.maximum, 300.0f);
    EXPECT_EQ(t[5].floatRange.step, 0.1f);
    EXPECT_EQ(NarrowText(ZamtaBallEdpropDefault(0).string.chars()), "ZamtaBall");
    // Starts at black, so the white default can only come from the conversion.
    u32 rgb = 0;
    SetRgb8BitColorFromEdpropValue(&rgb, ZamtaBallEdpropDefault(3));
    EXPECT_EQ(rgb, 0xFFFFFFu);
    // Defaults of edprops 4 to 8, hence the i - 4: index 5, the mass, is compared with floats[1],
    // 100.
    const float floats[] = {0.3f, 100.0f, 0.2f, 0.2f, 0.3f};
    for (u32 i = 4; i <= 8; ++i)
        EXPECT_EQ(ZamtaBallEdpropDefault(i).floatRange, floats[i - 4]) << i;
    EXPECT_EQ(ZamtaBallEdpropDefault(11).integerRange, 2);
    EXPECT_EQ(ZamtaBallEdpropDefault(2).integerRange, 0);
    EXPECT_EQ(ZamtaBallEdpropDefault(12).uint64, 0u);
}

TEST_F(ZamtaBallEdpropsTest, PhysicalValuesWithinTheirBoundsBecomeThePhysicalPart)
{
    struct Case
    {
        u32 index;
        float value;
        EdpropSetResult result;
    };
    // The order matters, as all cases write to one store: radius 5.0 is accepted, then 0.01, then
    // 5.01 is refused, which leaves 0.01. Both ends of the radius range are themselves accepted.
    const Case cases[] = {
        {4, 5.0f, EdpropSetResultOk},   {4, 0.01f, EdpropSetResultOk},  {4, 5.01f, EdpropSetResultUnusableValue},
        {6, 0.99f, EdpropSetResultOk},  {6, 1.0f, EdpropSetResultUnusableValue},
        {5, 300.0f, EdpropSetResultOk}, {5, 300.1f, EdpropSetResultUnusableValue},
        {7, 2.0f, EdpropSetResultOk},   {8, 0.0f, EdpropSetResultUnusableValue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(set(c.index, Float(c.value)), c.result) << c.index << " " << c.value;
    const ZamtaBallDaspPhys& p = store.values().phys;
    // The tolerance is tighter than a float's rounding: 0.01f widened to double is about 2.2e-10
    // off, so a plain widening would fail here.
    EXPECT_NEAR(p.radius, 0.01, 1e-12);
    EXPECT_NEAR(p.restitution, 0.99, 1e-12);
    EXPECT_NEAR(p.mass, 300.0, 1e-9);
    EXPECT_NEAR(p.dynamicSurfaceFriction, 2.0, 1e-12);
    EXPECT_NEAR(p.staticSurfaceFriction, 0.3, 1e-12);  // still its default
    EXPECT_TRUE(store.toSend(ZamtaBallPartPhys));
    // The wrong type, and an index past the table.
    EXPECT_EQ(set(4, Int(1)), EdpropSetResultUnusableValue);
    EXPECT_EQ(set(15, Float(1.0f)), EdpropSetResultUnidentifiableEdprop);
}

TEST_F(ZamtaBallEdpropsTest, OwnValuesAreAppliedAtOnceWhileOperating)
{
    EdpropValue color;
    color.type = EdpropTypeRgb8BitColor;
    SetEdpropValueFromRgb8BitColor(&color, 0x102030);
    EXPECT_EQ(set(3, color, true), EdpropSetResultOk);
    EXPECT_TRUE(sendSoon);
    // Only the colour's part, code 32, has gone to the handler, within the call itself.
    EXPECT_EQ(handler.applied, std::vector<u32>{32});
    EXPECT_EQ(store.values().color.color, 0x102030u);
    EXPECT_EQ(set(2, Int(1), false), EdpropSetResultOk);
    EXPECT_FALSE(sendSoon);
    // When not operating, an accepted value is left in the store marked as still to be applied.
    EXPECT_TRUE(store.toApply(ZamtaBallPartHackBall));
    EXPECT_EQ(set(2, Int(2)), EdpropSetResultUnusableValue);
    EdpropValue name;
    name.type = EdpropTypeString;
    name.string = StringIdToStringIdLeaky(GetStringId(u"Red ball"));
    EXPECT_EQ(set(0, name, true), EdpropSetResultOk);
    EXPECT_EQ(NarrowText(store.values().name.name.chars()), "Red ball");
    // Still just the colour: the name was set while operating too, yet it is stored without a call
    // to the handler.
    EXPECT_EQ(handler.applied, std::vector<u32>{32});
}

TEST_F(ZamtaBallEdpropsTest, Placements)
{
    // Has to exist before the sets below, whose log lines are looked up at the end.
    TestLogCapture log(u"ZamtaBall");
    EXPECT_EQ(set(1, Place(0, 7)), EdpropSetResultOk);
    EXPECT_EQ(set(1, Place(2, 8)), EdpropSetResultOk);
    EXPECT_EQ(set(1, Place(4, 9)), EdpropSetResultUnusableValue);
    EXPECT_EQ(set(1, Place(255, 9)), EdpropSetResultUnusableValue);
    // Stops the test here on a mismatch, since the lines below index both entries. The two refused
    // placements must not have reached the owner.
    ASSERT_EQ(owner.placements.size(), 2u);
    EXPECT_EQ(owner.placements[0].posMode, 0);
    EXPECT_EQ(owner.placements[0].position.z(), 3.0);
    EXPECT_EQ(owner.placements[1].posMode, 3);
    EXPECT_EQ(owner.placements[1].posDelegate, 99u);
    // The layer of the last accepted placement; the refused ones carried 9 and must leave it
    // alone.
    EXPECT_EQ(store.values().global.globalLayer, 8u);
    // The layer is written to the store without marking the global part for sending.
    EXPECT_FALSE(store.toSend(ZamtaBallPartGlobal));
    EXPECT_TRUE(log.has(u"ZamtaBall does not support being carriedAndOut. It is assuming carriedAndHidden.", 4));
    EXPECT_TRUE(log.has(u"ZamtaBall::setEdpropPosOrDel: doid 66, bad posMode 4\n", 4));
    EXPECT_TRUE(log.has(u"ZamtaBall::setEdpropPosOrDel: doid 66, bad posMode 255\n", 4));
}

TEST_F(ZamtaBallEdpropsTest, TheOwnersValuesTakeItsAnswers)
{
    EdpropValue doid;
    doid.type = EdpropTypeDoid;
    doid.doid = 5;
    EdpropValue step;
    step.type = EdpropTypeUint64;
    step.uint64 = 1234;
    EXPECT_EQ(set(9, doid), EdpropSetResultOk);
    EXPECT_EQ(set(10, doid), EdpropSetResultOk);
    EXPECT_EQ(set(11, Int(3)), EdpropSetResultDeniedByUserRequest);
    // Refused by the value's own bounds, before the owner is asked.
    EXPECT_EQ(set(11, Int(128)), EdpropSetResultUnusableValue);
    EXPECT_EQ(set(12, step), EdpropSetResultOk);
    EXPECT_EQ(set(13, Int(1)), EdpropSetResultOk);
    EXPECT_EQ(set(13, Int(2)), EdpropSetResultUnusableValue);
    owner.yes = false;
    // A false from the owner becomes UnusableValue, although the value itself was acceptable a
    // moment ago for edprop 12.
    EXPECT_EQ(set(14, step), EdpropSetResultUnusableValue);
    // Eight sets, six calls: visClass 128 and retainOldStep 2 are absent, while droppedStep is
    // listed because the owner was asked and said no.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"productId 5", "ownerDoid 5", "visClass 3", "retrieveStep 1234",
                                                     "retainOldStep 1", "droppedStep 1234"}));
}

}  // namespace
