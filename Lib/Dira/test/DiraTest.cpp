#include "Dira/DiraFactoryRegistrant.h"
#include "Dira/PoxSubthobMan.h"
#include "Dira/StackDiraIterator.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaCore/Fatal.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NamedFactory : PiDiraFactory
{
    explicit NamedFactory(const char16_t* n) : name(n) {}
    StringId typeName() override { return StringId(name); }
    unsigned diraHeapSize() override { return 0x20000; }
    unsigned diraLowWaterFids() override { return 0; }
    PiDira* createDira() override { return nullptr; }
    const char16_t* name;
};

int sMade = 0;
NamedFactory sAlpha(u"DiraTestAlpha");
NamedFactory sFirstBeta(u"DiraTestBeta");
NamedFactory sSecondBeta(u"DiraTestBeta");

PiDiraFactory* MakeAlpha()
{
    return ++sMade, &sAlpha;
}
PiDiraFactory* MakeFirstBeta()
{
    return ++sMade, &sFirstBeta;
}
PiDiraFactory* MakeSecondBeta()
{
    return ++sMade, &sSecondBeta;
}

// Constructed in this order: the later one is found first.
DiraFactoryRegistrant sRegAlpha(MakeAlpha);
DiraFactoryRegistrant sRegFirstBeta(MakeFirstBeta);
DiraFactoryRegistrant sRegSecondBeta(MakeSecondBeta);

}  // namespace

TEST(DiraFactoryRegistrant, ListRunsInReverseConstructionOrder)
{
    std::vector<DiraFactoryRegistrant*> ours;
    for (DiraFactoryRegistrant* r = DiraFactoryRegistrant::firstFactory(); r; r = r->nextFactory())
        if (r == &sRegAlpha || r == &sRegFirstBeta || r == &sRegSecondBeta)
            ours.push_back(r);
    EXPECT_EQ(ours, (std::vector<DiraFactoryRegistrant*>{&sRegSecondBeta, &sRegFirstBeta, &sRegAlpha}));
}

TEST(DiraFactoryRegistrant, LookupByTypeName)
{
    EXPECT_EQ(GetOrMakeDiraFactory(StringId(u"DiraTestBeta")), &sSecondBeta);
    EXPECT_EQ(GetOrMakeDiraFactory(StringId(u"DiraTestNothing")), nullptr);
    for (DiraFactoryRegistrant* r = DiraFactoryRegistrant::firstFactory(); r; r = r->nextFactory())
        EXPECT_NE(r->factory(), nullptr);
    EXPECT_EQ(sMade, 3);
    EXPECT_EQ(GetOrMakeDiraFactory(StringId(u"DiraTestAlpha")), &sAlpha);
    EXPECT_EQ(sMade, 3);
    EXPECT_EQ(sRegFirstBeta.typeName(), StringId(u"DiraTestBeta"));
}

namespace {
struct FakeDiraMan : PixDiraMan
{
    std::vector<PixDiraAdmin*> admins;
    int registered = 0;
    int fills = 0;
    PixDiraAdmin* diraAdmin(u64) override { return nullptr; }
    bool isLayerHostHere(u32, int) override { return false; }
    double timeSinceLastPilotDup() override { return 0; }
    void setNoStartSpacing(bool) override {}
    void registerIterator(StackDiraIterator*) override { ++registered; }
    void unregisterIterator(StackDiraIterator*) override { --registered; }
    void moveToFirstDira(StackDiraIterator* it) override
    {
        it->position_ = 0;
        it->currentDiraAdmin_ = admins.empty() ? nullptr : admins[0];
    }
    void moveToNextDira(StackDiraIterator* it) override
    {
        ++it->position_;
        it->currentDiraAdmin_ = it->position_ < admins.size() ? admins[it->position_] : nullptr;
    }
    void fillCurrentDira(StackDiraIterator* it) override
    {
        ++fills;
        it->currentDira_ = reinterpret_cast<PiDira*>(0x1000 + it->position_);
    }
    double readinessLoad() override { return 0; }
    void setViewOverride(bool) override {}
};
}  // namespace

TEST(StackDiraIterator, WalksAndCachesTheCurrentDira)
{
    FakeDiraMan man;
    man.admins = {reinterpret_cast<PixDiraAdmin*>(0x10), reinterpret_cast<PixDiraAdmin*>(0x20)};
    {
        StackDiraIterator it(&man);
        EXPECT_EQ(man.registered, 1);
        EXPECT_EQ(it.currentDiraAdmin(), nullptr);
        EXPECT_EQ(it.firstDiraAdmin(), man.admins[0]);
        EXPECT_EQ(it.currentDira(), it.currentDira());
        EXPECT_EQ(man.fills, 1);
        EXPECT_EQ(it.nextDiraAdmin(), man.admins[1]);
        EXPECT_EQ(it.currentDira(), reinterpret_cast<PiDira*>(0x1001));
        EXPECT_EQ(man.fills, 2);
        EXPECT_EQ(it.nextDiraAdmin(), nullptr);
    }
    EXPECT_EQ(man.registered, 0);
}

namespace {
struct FakePart : PixSubthob
{
    explicit FakePart(int mode = 1, int stepValue = 0, bool ready = true)
        : mode(mode), stepValue(stepValue), ready(ready)
    {
    }
    FakePart(const FakePart&) = default;
    // Derived parts below; vectors destroy parts by their own type.
    virtual ~FakePart() = default;
    void setRunMode(int m) override { mode = m, ++modeCalls; }
    int runMode() override { return mode; }
    void releaseSubthob() override { released = true, ++releases; }
    void setUser(PixSubthobUser* u) override { user = u; }
    void setEnvironment(PixEnvironment* e) override { env = e; }
    void setDoid(u64 d) override { doid = d; }
    void setDiraType(u32 t) override { type = t; }
    bool readyToGoOperating() override { return ++readyAsked, ready; }
    int step() override { return stepValue; }
    void* queryInterface(const StringId& name, s32 index) override
    {
        return InterfaceQueryMatches<PixSubthob>(name, index) ? static_cast<PixSubthob*>(this) : nullptr;
    }
    int mode;
    int stepValue;
    bool ready;
    int modeCalls = 0;
    int readyAsked = 0;
    bool released = false;
    int releases = 0;
    PixSubthobUser* user = nullptr;
    PixEnvironment* env = nullptr;
    u64 doid = 0;
    u32 type = 99;
};

struct Owner : PixSubthobUser
{
    void* queryInterface(const StringId& name, s32 index) override
    {
        ++queries;
        return InterfaceQueryMatches<PixSubthobUser>(name, index) ? this : nullptr;
    }
    int queries = 0;
};
}  // namespace

TEST(SubthobMan, StepReadinessAndUser)
{
    PoxSubthobMan* man = NewSubthobMan();
    EXPECT_EQ(man->step(), 0);
    EXPECT_TRUE(man->readyToGoOperating());
    FakePart a(1, 5), b(1, 2, false), c(1, 7);
    man->addSubthob(&a);
    man->addSubthob(&b);
    man->addSubthob(&c);
    EXPECT_EQ(man->step(), 7);
    EXPECT_FALSE(man->readyToGoOperating());
    EXPECT_EQ(c.readyAsked, 0);
    FakePart negative(1, -4);
    PoxSubthobMan* other = NewSubthobMan();
    other->addSubthob(&negative);
    EXPECT_EQ(other->step(), 0);
    other->release();
    EXPECT_TRUE(negative.released);

    // Parts reach the owner through the manager; without an owner the answer is 0.
    ASSERT_NE(a.user, nullptr);
    const StringId& userName = InterfaceStringId<PixSubthobUser>();
    EXPECT_EQ(a.user->queryInterface(userName, -1), nullptr);
    Owner owner;
    man->setUser(&owner);
    EXPECT_EQ(a.user->queryInterface(userName, -1), &owner);
    EXPECT_EQ(a.user->queryInterface(userName, 0), &owner);
    EXPECT_EQ(a.user->queryInterface(userName, 1), nullptr);
    EXPECT_EQ(a.user->queryInterface(InterfaceStringId<PixSubthob>(), 0), nullptr);
    EXPECT_EQ(owner.queries, 4);
    man->release();
}

TEST(SubthobMan, PartsFollowTheManagersMode)
{
    PoxSubthobMan* man = NewSubthobMan();
    PixEnvironment* env = reinterpret_cast<PixEnvironment*>(0x77);
    man->setEnvironment(env);
    man->setDoid(42);
    man->setDiraType(9);
    FakePart resting(2);
    man->addSubthob(&resting);
    EXPECT_EQ(resting.modeCalls, 0);
    EXPECT_EQ(resting.env, env);
    EXPECT_EQ(resting.doid, 42u);
    EXPECT_EQ(resting.type, 9u);

    man->setRunMode(3);
    EXPECT_EQ(man->runMode(), 3);
    EXPECT_EQ(resting.mode, 3);
    FakePart late(1);
    man->addSubthob(&late);
    EXPECT_EQ(late.mode, 3);
    FakePart already(3);
    man->addSubthob(&already);
    EXPECT_EQ(already.modeCalls, 0);

    man->setRunMode(2);
    EXPECT_EQ(man->runMode(), 1);
    EXPECT_TRUE(resting.released && late.released && already.released);
    EXPECT_EQ(man->step(), 0);
    man->release();
}

TEST(SubthobMan, ResetBeforeOperatingReleasesPartsAndClears)
{
    PoxSubthobMan* man = NewSubthobMan();
    Owner owner;
    man->setUser(&owner);
    man->setDoid(5);
    FakePart p(1, 3);
    man->addSubthob(&p);
    man->setRunMode(2);
    EXPECT_EQ(man->runMode(), 1);
    EXPECT_TRUE(p.released);
    EXPECT_EQ(man->step(), 0);
    FakePart q(1);
    man->addSubthob(&q);
    EXPECT_EQ(q.doid, 0u);
    EXPECT_EQ(q.env, nullptr);
    EXPECT_EQ(q.type, 0u);
    EXPECT_EQ(q.user->queryInterface(InterfaceStringId<PixSubthobUser>(), 0), nullptr);
    man->release();
}

TEST(SubthobMan, ThirtyThirdPartIsRefused)
{
    PoxSubthobMan* man = NewSubthobMan();
    std::vector<FakePart> parts(33);
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(man->addSubthob(&parts[i]));
    EXPECT_FALSE(man->addSubthob(&parts[32]));
    EXPECT_EQ(parts[32].user, nullptr);
    man->release();
}

namespace {
int faultingSteps = 0;

// Lives in a domain of its own, holding nothing on the heap.
struct FaultingPart final : FakePart
{
    int step() override
    {
        ++faultingSteps;
        RaiseAccessFault();
    }
};
}  // namespace

TEST(SubthobMan, HelperContractTable)
{
    // An empty manager: ready, step 0.
    PoxSubthobMan* man = NewSubthobMan();
    EXPECT_TRUE(man->readyToGoOperating());
    EXPECT_EQ(man->step(), 0);
    // Doid 0 is not passed on; the dira type always is.
    man->setDiraType(1);
    FakePart fresh(2);
    fresh.doid = 77;
    man->addSubthob(&fresh);
    EXPECT_EQ(fresh.doid, 77u);
    EXPECT_EQ(fresh.type, 1u);
    EXPECT_EQ(fresh.mode, 2);  // a Reboot manager keeps a Frozen helper Frozen
    // Operating: a helper added now goes Operating at once.
    man->setRunMode(3);
    FakePart added(1);
    man->addSubthob(&added);
    EXPECT_EQ(added.mode, 3);
    EXPECT_EQ(added.modeCalls, 1);
    // The part's own face answers index -1 and 0 only.
    EXPECT_EQ(added.queryInterface(InterfaceStringId<PixSubthob>(), -1), static_cast<PixSubthob*>(&added));
    EXPECT_EQ(added.queryInterface(InterfaceStringId<PixSubthob>(), 1), nullptr);
    // Reboot while Operating releases each helper once and leaves none.
    man->setRunMode(1);
    EXPECT_EQ(fresh.releases, 1);
    EXPECT_EQ(added.releases, 1);
    EXPECT_EQ(man->step(), 0);
    man->release();
    EXPECT_EQ(fresh.releases, 1);
    EXPECT_EQ(added.releases, 1);
}

TEST(SubthobMan, AFaultInAHelpersStepEndsOnlyItsDomain)
{
    FidEnableFidsInThread();
    FaultingPart* bad = nullptr;
    {
        FidSystemScope system;
        const unsigned fid = FidProcessManager()->newFid(0x10000);
        bad = new (FidProcessManager()->allocateIn(fid, sizeof(FaultingPart))) FaultingPart();
    }
    PoxSubthobMan* man = NewSubthobMan();
    FakePart good(1, 5);
    man->addSubthob(bad);
    man->addSubthob(&good);
    faultingSteps = 0;
    TestLogCapture log(u"Dira");
    EXPECT_EQ(man->step(), 5);
    EXPECT_EQ(faultingSteps, 1);
    EXPECT_TRUE(log.has(u"SubthobMan: part 0 faulted in step; dropped\n", 3));
    EXPECT_EQ(man->step(), 5);
    EXPECT_EQ(faultingSteps, 1);
    man->release();
    EXPECT_TRUE(good.released);
}
