// The fault-isolation reference counter: counts per domain, tags, and the owner told when the
// last reference goes or a domain dies.
#include "Fid/test/FidTestSupport.h"

#include "FidRefCounter/PoxFidRefCounter.h"

#include <vector>

namespace {

struct Owner final : PixFidRefCounterOwner
{
    void onNoFidRefs() override { events.push_back(0); }
    void onFidRefsTerminated(unsigned fidId) override { events.push_back(fidId); }
    std::vector<unsigned> events;
};

class FidRefCounterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Manager();
        counter = NewFidRefCounter();
        counter->setOwner(&owner);
    }
    void TearDown() override { counter->deleteMe(); }
    Owner owner;
    PoxFidRefCounter* counter = nullptr;
};

TEST_F(FidRefCounterTest, CountsPerDomainAndKeepsTheLatestTag)
{
    TestDomain d(u"holder");
    counter->addRef(d.id, StringId(u"a"));
    counter->addRef(d.id, StringId(u"a"));
    counter->release(d.id);
    EXPECT_EQ(counter->totalRefs(), 1);
    unsigned fid = 0;
    StringId tag;
    counter->nthRef(0, &fid, &tag);
    EXPECT_EQ(fid, d.id);
    EXPECT_EQ(tag, StringId(u"a"));
    EXPECT_TRUE(owner.events.empty());
    counter->addRef(d.id, StringId(u"b"));
    counter->nthRef(1, &fid, &tag);
    EXPECT_EQ(tag, StringId(u"b"));
    counter->release(d.id);
    counter->release(d.id);
    EXPECT_EQ(owner.events, std::vector<unsigned>{0});
    EXPECT_EQ(counter->totalRefs(), 0);
}

TEST_F(FidRefCounterTest, SystemReferencesNeedNoRegistration)
{
    TestDomain d(u"user");
    counter->addRef(1, StringId(u"sys"));
    counter->addRef(d.id, StringId(u"usr"));
    EXPECT_EQ(counter->totalRefs(), 2);
    EXPECT_EQ(counter->userFidRefs(), 1);
    counter->release(d.id);
    EXPECT_EQ(counter->userFidRefs(), 0);
    counter->release(1);
    EXPECT_EQ(owner.events, std::vector<unsigned>{0});
    // A lazy id gives no registration and counts nothing.
    counter->addRef(0, StringId(u"none"));
    EXPECT_EQ(counter->totalRefs(), 0);
}

TEST_F(FidRefCounterTest, DyingDomainDropsItsReferences)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"dies");
    counter->addRef(d.id, StringId(u"x"));
    counter->addRef(d.id, StringId(u"x"));
    m->terminateFid(d.id);
    EXPECT_EQ(owner.events, (std::vector<unsigned>{d.id, 0}));
    EXPECT_EQ(counter->totalRefs(), 0);
}

// References taken by code running inside a domain (an object counting itself in) outlive that
// domain's heap: when it dies the counter still walks its list, past the dead domain's entry,
// and keeps the other domain's reference.
TEST_F(FidRefCounterTest, AReferenceTakenInsideTheDyingDomainIsDroppedWithIt)
{
    StdFidImpl* m = Manager();
    TestDomain dies(u"dies", 16), stays(u"stays");
    // Allocations inside a domain go to its heap through the process store.
    PixStore* previous = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    for (unsigned id : {dies.id, stays.id}) {
        void* token = FidPushEntry(dies.id);
        counter->addRef(id, StringId(u"inside"));
        FidPopEntry(token);
    }
    SetDefaultStore(previous);
    m->terminateFid(dies.id);
    EXPECT_EQ(owner.events, std::vector<unsigned>{dies.id});
    EXPECT_EQ(counter->totalRefs(), 1);
    unsigned fid = 0;
    StringId tag;
    counter->nthRef(0, &fid, &tag);
    EXPECT_EQ(fid, stays.id);
    EXPECT_EQ(tag, StringId(u"inside"));
    counter->release(stays.id);
    EXPECT_EQ(owner.events, (std::vector<unsigned>{dies.id, 0}));
}

TEST_F(FidRefCounterTest, ReleaseOfAnUnknownDomainChangesNothing)
{
    counter->release(9);
    EXPECT_EQ(counter->totalRefs(), 0);
    EXPECT_TRUE(owner.events.empty());
}

TEST_F(FidRefCounterTest, NthRefWalksCountsFromTheHead)
{
    TestDomain a(u"four");
    TestDomain b(u"seven");
    counter->addRef(b.id, StringId(u"b"));
    counter->addRef(a.id, StringId(u"a"));
    counter->addRef(a.id, StringId(u"a"));  // head: a (count 2), then b (count 1)
    const unsigned expected[] = {a.id, a.id, b.id, 0};
    for (unsigned i = 0; i < 4; ++i) {
        unsigned fid = 99;
        counter->nthRef(i, &fid, nullptr);
        EXPECT_EQ(fid, expected[i]) << i;
    }
    StringId tag(u"left");
    unsigned fid = 99;
    counter->nthRef(3, &fid, &tag);
    EXPECT_EQ(tag, StringId());
    counter->release(a.id);
    counter->release(a.id);
    counter->release(b.id);
}

TEST(FidRefCounter, DeleteMeWithReferencesDropsItsRegistrations)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"outlives");
    PoxFidRefCounter* counter = NewFidRefCounter();
    Owner owner;
    counter->setOwner(&owner);
    counter->addRef(d.id, StringId(u"kept"));
    counter->deleteMe();
    // The domain's death no longer reaches the freed counter.
    TestLogCapture log;
    m->terminateFid(d.id);
    EXPECT_FALSE(log.hasPrefix(u"catch while telling"));
    EXPECT_TRUE(owner.events.empty());
}

}  // namespace
