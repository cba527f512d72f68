// The buggy's editor face: its edprops read from and written into the state record, checked and
// quantised, the kinds and indexes it refuses, the defaults, the reset to defaults at a carried and
// hidden placement, and its children with their counts.
#include "Buggy/Buggy.h"

#include "Editor/EdpropFunctions.h"
#include "Editor/NullEditableObjects.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Parts/PartsFramework.h"
#include "Tbuf/PoTbuf.h"

#include "Buggy/test/BuggyTestMember.h"
#include "Buggy/test/BuggyTestSource.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "StubDiraAdmin.h"
#include "StubHostMan.h"
#include "TestWobClock.h"

#include "Buggy/test/BuggyTestValues.h"

#include <gtest/gtest.h>

#include <string>

namespace {

EdpropValue Float(float f) { return BuggyTestFloat(f); }
EdpropValue Int(s32 i) { return BuggyTestInt(i); }

EdpropValue NameValue(const WChar* text)
{
    EdpropValue v{};
    v.type = EdpropTypeString;
    v.string = StringIdToStringIdLeaky(GetStringId(text));
    return v;
}

EdpropValue Placement(u8 mode, const Triple& position)
{
    EdpropValue v{};
    v.type = EdpropTypePosOrDel;
    v.posOrDel.posMode = mode;
    v.posOrDel.position = position;
    return v;
}

std::u16string TextOf(const StringIdLeaky& id)
{
    return id.chars() != nullptr ? std::u16string(id.chars()) : std::u16string();
}

// The host's record of the buggy: it takes the values it owns and hands them to the buggy's
// record, as the host does; refuse turns every value down.
struct HostRecord final : StubDiraAdmin
{
    bool setProductId(u64 v) override { return take([&] { buggy->state().dStatic.productId = v; }); }
    bool setOwnerDoid(u64 v) override { return take([&] { buggy->state().dStatic.ownerDoid = v; }); }
    bool setVisClass(u32 v) override { return take([&] { buggy->state().dStatic.visClass = v; }); }
    bool setRetrieveStep(u64 v) override { return take([&] { buggy->state().retrieve.step = v; }); }
    bool setRetain(bool v) override { return take([&] { buggy->state().retrieve.retain = v ? 1 : 0; }); }
    bool setDroppedStep(u64 v) override { return take([&] { buggy->state().retrieve.droppedStep = v; }); }
    template <class F>
    bool take(F f)
    {
        ++calls;
        if (refuse)
            return false;
        f();
        return true;
    }

    Buggy* buggy = nullptr;
    bool refuse = false;
    int calls = 0;
};

struct Host final : StubHostMan
{
    PixDiraAdmin* findDiraAdmin(u64 doid) override { return doid == 0x40000003 ? record : nullptr; }
    PixDiraAdmin* record = nullptr;
};

struct BuggyEditable : ::testing::Test
{
    BuggyEditable()
    {
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        clock.currentStepNumber = 5000;
        buggy.setEnvironment(env->environment());
        buggy.setDoid(0x40000003);
        buggy.setDiraType(1);
        for (u32 code : {32u, 33u, 34u, 35u, 36u, 37u, 38u}) {
            PoTbuf* t = BuggyDaspMarshal(BuggyTestMember(code));
            buggy.daspSink()->takeDasp(t, 0, t->length());
        }
        buggy.step();
        record.buggy = &buggy;
        host.record = &record;
        e = static_cast<PixEditableObject*>(buggy.getInterface(InterfaceStringId<PixEditableObject>(), -1));
    }
    ~BuggyEditable() override
    {
        buggy.setRunMode(BuggyFrozen);
        env->deleteMe();
    }
    EdpropValue get(u32 index)
    {
        EdpropValue v{};
        EXPECT_TRUE(e->getEdpropValue(index, &v)) << index;
        return v;
    }

    // The host is published in the environment by each test that needs it.
    void publishHost() { env->environment()->setVariable(GetStringId(u"hostMan"), static_cast<PixHostMan*>(&host)); }

    TestWobClock clock;
    PoxHashingEnvironment* env;
    Buggy buggy;
    HostRecord record;
    Host host;
    PixEditableObject* e = nullptr;
};

TEST_F(BuggyEditable, TheFaceNamesTheBuggyAndItsSeventySevenEdprops)
{
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, buggy.editable());
    EXPECT_EQ(std::u16string(e->name()), u"Buggy");
    EXPECT_EQ(e->numEdprops(), 77u);
    EXPECT_EQ(std::u16string(e->edpropTypeDescs()[43].editableId), u"length");
    EXPECT_EQ(e->edpropWord(5), 0u);
    EXPECT_EQ(e->editHint(), 1);
}

TEST_F(BuggyEditable, LengthIsCheckedQuantisedAndStoredInTheRecord)
{
    ASSERT_NE(e, nullptr);
    buggy.state().physPropsToSend = 0;
    EXPECT_EQ(e->setEdpropValue(43, Float(52.0f)), EdpropSetResultUnusableValue);
    EXPECT_EQ(buggy.state().physProps.length, 2.2);
    EXPECT_EQ(buggy.state().physPropsToSend, 0);
    EXPECT_EQ(e->setEdpropValue(43, Float(2.204f)), EdpropSetResultOk);
    EXPECT_NEAR(buggy.state().physProps.length, 2.2, 1e-12);
    EXPECT_EQ(buggy.state().physPropsToSend, 1);
    // The buggy is re-tuned from the member.
    EXPECT_NEAR(buggy.tuning().physProps.length, 2.2, 1e-12);
    EXPECT_EQ(get(43).floatRange, 2.2f);

    EXPECT_EQ(e->setEdpropValue(40, Float(650.0f)), EdpropSetResultOk);
    EXPECT_EQ(buggy.state().engine.inertia, 650.0);
    EXPECT_EQ(buggy.tuning().engine.inertia, 650.0);
}

TEST_F(BuggyEditable, KindsAndIndexesItRefuses)
{
    ASSERT_NE(e, nullptr);
    const u32 timeout = buggy.state().ui.keyReleaseTimeout;
    struct Case
    {
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
    };
    const Case cases[] = {
        {19, Float(7.0f), EdpropSetResultUnusableValue},  // a float into an integer edprop
        {43, Int(3), EdpropSetResultUnusableValue},       // an integer into a float one
        {0, Int(3), EdpropSetResultUnusableValue},        // an integer as the name
        {77, Int(1), EdpropSetResultUnidentifiableEdprop},
        {1000, Float(1.0f), EdpropSetResultUnidentifiableEdprop},
        {66, Placement(0, Triple(0, 0, 1)), EdpropSetResultUnusableValue},  // at the origin
        {66, Placement(9, Triple(0, 0, 0)), EdpropSetResultUnusableValue},  // no such posMode
        {67, Int(1), EdpropSetResultOk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(e->setEdpropValue(c.index, c.value), c.result) << c.index;
    EXPECT_EQ(buggy.state().ui.keyReleaseTimeout, timeout);
    EXPECT_EQ(buggy.state().physProps.isLocked, 1u);
    EdpropValue v{};
    EXPECT_FALSE(e->getEdpropValue(77, &v));
    // The host owns the owner: refused without a host record or when the record refuses it, and
    // left as it was; taken by the record otherwise.
    const u64 ownerBefore = buggy.state().dStatic.ownerDoid;
    EdpropValue owner{};
    owner.type = EdpropTypeDoid;
    owner.doid = 77;
    EXPECT_EQ(e->setEdpropValue(72, owner), EdpropSetResultUnusableValue);
    publishHost();
    record.refuse = true;
    EXPECT_EQ(e->setEdpropValue(72, owner), EdpropSetResultUnusableValue);
    EXPECT_EQ(buggy.state().dStatic.ownerDoid, ownerBefore);
    record.refuse = false;
    EXPECT_EQ(e->setEdpropValue(72, owner), EdpropSetResultOk);
    EXPECT_EQ(get(72).doid, 77u);
    // A visibility class outside its enumeration and a retain flag other than 0 or 1 never reach it.
    const int calls = record.calls;
    EdpropValue vis{};
    vis.type = EdpropTypeEnumeration;
    vis.enumeration = 1000;
    EXPECT_EQ(e->setEdpropValue(73, vis), EdpropSetResultUnusableValue);
    EXPECT_EQ(e->setEdpropValue(75, Int(7)), EdpropSetResultUnusableValue);
    EXPECT_EQ(record.calls, calls);

    // Own edprops: the name and the chassis model go into their members.
    EXPECT_EQ(e->setEdpropValue(0, NameValue(u"Red buggy")), EdpropSetResultOk);
    EXPECT_EQ(TextOf(buggy.state().name.name), u"Red buggy");
    EXPECT_EQ(TextOf(get(0).string), u"Red buggy");
    WChar kind[EditableObjectKindTextSize];
    EXPECT_EQ(std::u16string(e->kindText(kind)), u"Red buggy");
}

TEST_F(BuggyEditable, Defaults)
{
    ASSERT_NE(e, nullptr);
    EdpropValue v{};
    ASSERT_TRUE(e->defaultEdpropValue(44, &v));  // chassisRadius: 0.48 quantised to 0.5
    EXPECT_EQ(v.type, EdpropTypeFloatRange);
    EXPECT_EQ(v.floatRange, 0.5f);
    ASSERT_TRUE(e->defaultEdpropValue(0, &v));
    EXPECT_EQ(TextOf(v.string), u"Buggy");
    ASSERT_TRUE(e->defaultEdpropValue(1, &v));
    EXPECT_EQ(TextOf(v.filename), u"bg/buggy.zs");
    ASSERT_TRUE(e->defaultEdpropValue(42, &v));
    EXPECT_EQ(TextOf(v.filename), u"bg/m001bg.model");
    ASSERT_TRUE(e->defaultEdpropValue(69, &v));
    EXPECT_EQ(v.type, EdpropTypeCartesianPos);
    EXPECT_EQ(v.cartesianPos.x(), -256101.67);
    EXPECT_EQ(v.cartesianPos.y(), 6620.57);
    EXPECT_EQ(v.cartesianPos.z(), 5996345.2);
    ASSERT_TRUE(e->defaultEdpropValue(73, &v));
    EXPECT_EQ(v.type, EdpropTypeEnumeration);
    EXPECT_EQ(v.enumeration, 2u);
    ASSERT_TRUE(e->defaultEdpropValue(19, &v));
    EXPECT_EQ(v.integerRange, 5);
    ASSERT_TRUE(e->defaultEdpropValue(76, &v));
    EXPECT_EQ(v.uint64, 0u);
    EXPECT_FALSE(e->defaultEdpropValue(66, &v));
    EXPECT_FALSE(e->defaultEdpropValue(77, &v));
}

TEST_F(BuggyEditable, ResetWithACarriedAndHiddenPositionHidesItAndLeavesEveryEdpropAtItsDefault)
{
    ASSERT_NE(e, nullptr);
    publishHost();
    ASSERT_EQ(e->setEdpropValue(43, Float(3.0f)), EdpropSetResultOk);
    ASSERT_EQ(e->setEdpropValue(19, Int(9)), EdpropSetResultOk);
    ASSERT_EQ(e->setEdpropValue(0, NameValue(u"Other")), EdpropSetResultOk);
    EdpropValue vis{};
    vis.type = EdpropTypeEnumeration;
    vis.enumeration = 4;
    ASSERT_EQ(e->setEdpropValue(73, vis), EdpropSetResultOk);
    EdpropValue reset{};
    reset.type = EdpropTypeCartesianPos;
    reset.cartesianPos = Triple(1, 2, 3);
    ASSERT_EQ(e->setEdpropValue(69, reset), EdpropSetResultOk);

    EdpropPosOrDel hidden{};
    hidden.posMode = 3;
    hidden.posDelegate = 0x77001;
    e->resetToDefaults(&hidden);

    const EdpropValue at = get(66);
    EXPECT_EQ(at.posOrDel.posMode, 3);
    EXPECT_EQ(at.posOrDel.posDelegate, 0x77001u);
    for (u32 i = 0; i < 77; ++i) {
        EdpropValue d{};
        if (!e->defaultEdpropValue(i, &d))
            continue;
        EXPECT_TRUE(EdpropValuesEqual(get(i), d)) << i;
    }
    EXPECT_EQ(buggy.state().ui.keyReleaseTimeout, 5u);
    EXPECT_EQ(buggy.state().physProps.resetPos.zPos, 5996345.2);
    EXPECT_EQ(TextOf(buggy.state().name.name), u"Buggy");

    // A placed position afterwards shows the buggy again at its presence.
    EXPECT_EQ(e->setEdpropValue(66, Placement(0, Triple(10, 20, 6000000))), EdpropSetResultOk);
    EXPECT_EQ(get(66).posOrDel.posMode, 0);
}

TEST_F(BuggyEditable, ChildrenAndTheirCounts)
{
    ASSERT_NE(e, nullptr);
    // No chassis model: the three fixed children, the version the change counter alone.
    EXPECT_EQ(e->numChildren(), 3u);
    EXPECT_EQ(buggy.edpropChanges(), 0u);
    EXPECT_EQ(e->objectWord(), 0);
    const char16_t* labels[] = {u"Override Data", u"Grab Helper", u"Parts Framework"};
    const char16_t* ids[] = {u"largeDaspMan", u"grabHelper", u"parts"};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(std::u16string(e->childDescription(i)), labels[i]);
        EXPECT_EQ(std::u16string(e->childEditableName(i)), ids[i]);
        // The buggy has no large records nor grab helper, and parts are off.
        EXPECT_EQ(e->child(i), GetNullEditableObject()) << i;
    }
    // With parts in use the framework answers, made on demand.
    ASSERT_EQ(e->setEdpropValue(68, Int(1)), EdpropSetResultOk);
    PixEditableObject* parts = e->child(2);
    ASSERT_NE(buggy.partsFramework(), nullptr);
    EXPECT_EQ(parts, buggy.partsFramework()->editableObject());
    EXPECT_EQ(e->numChildren(), 3u);
    ASSERT_EQ(e->setEdpropValue(68, Int(0)), EdpropSetResultOk);
    EXPECT_EQ(e->child(2), GetNullEditableObject());
}

// The editor calls from outside the buggy's domain; what the buggy makes for it (the parts
// framework, made on demand) is allocated in the buggy's domain all the same.
TEST(BuggyEditableDomainTest, TheEditorsCallsRunInTheBuggysDomain)
{
    FidEnableFidsInThread();
    PiDiraFactory* f = GetOrMakeDiraFactory(GetStringId(u"Buggy"));
    ASSERT_NE(f, nullptr);
    const unsigned fid = DefaultFidManager_->newFid(f->diraHeapSize());
    ASSERT_NE(fid, 0u);
    BuggyTestDomainStore storeScope;
    TestWobClock clock;
    clock.currentStepNumber = 5000;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
    Buggy* buggy = nullptr;
    const bool ran = FidGuardedCall(nullptr, [&] {
        void* token = FidPushEntry(fid);
        buggy = static_cast<Buggy*>(f->createDira());
        if (buggy != nullptr) {
            buggy->setEnvironment(env->environment());
            buggy->setDoid(0x40000003);
            buggy->setDiraType(1);
        }
        FidPopEntry(token);
    });
    ASSERT_TRUE(ran);
    ASSERT_NE(buggy, nullptr);

    PixEditableObject* e = buggy->editable();
    // Bytes in use in the domain (what it committed less what is free there).
    auto used = [&] { return DefaultFidManager_->fidCommittedBytes(fid) - DefaultFidManager_->fidFreeBytes(fid); };
    const unsigned before = used();
    ASSERT_EQ(e->setEdpropValue(68, BuggyTestInt(1)), EdpropSetResultOk);
    PixEditableObject* parts = e->child(2);
    ASSERT_NE(buggy->partsFramework(), nullptr);
    EXPECT_EQ(parts, buggy->partsFramework()->editableObject());
    EXPECT_GT(used(), before);
    EdpropPosOrDel hidden{};
    hidden.posMode = 3;
    e->resetToDefaults(&hidden);
    EdpropValue v{};
    ASSERT_TRUE(e->getEdpropValue(66, &v));
    EXPECT_EQ(v.posOrDel.posMode, 3);
    {
        void* token = FidPushEntry(fid);
        buggy->setRunMode(BuggyFrozen);
        delete buggy;
        FidPopEntry(token);
    }
    DefaultFidManager_->terminateFid(fid);
    env->deleteMe();
}

}  // namespace
