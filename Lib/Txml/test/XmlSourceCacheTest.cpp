/*
 * Exercises two wrappers around an XML source, one that keeps results for a lifetime and one that
 * merges overlapping requests for the same key, against a fake inner source that the test
 * controls. A test configures a request with a key and a destination, sets a requester, starts it,
 * and then completes or fails the inner request by hand. What reached the inner source is read
 * from the fake's key list and counters, what reached the caller from the requester's events and a
 * dump of the destination. Both fixtures set the inner source before switching the wrapper to
 * operating mode, and release the wrapper while the fake still exists.
 */
#include "TxmlSources/XmlSourceCache.h"
#include "TxmlSources/XmlSourceCoalesce.h"

#include "XmlSourceFakes.h"

#include <gtest/gtest.h>

namespace {

// Gives the dump of the document that FillDoc builds, in the two forms a destination can receive.
// With attributes it shows k=1 on the first item and s=2 on its sub; without them it stands for a
// copy, in which tags, values and child order are the same but both attributes are missing.
std::string Expected(bool attributes)
{
    std::string out = attributes ? "E(doc)[E(item){k=1}[E(sub){s=2}=x]E(note)E(item)=BE(item)=C]"
                                 : "E(doc)[E(item)[E(sub)=x]E(note)E(item)=BE(item)=C]";
    return out;
}

// The name is written into a local buffer, so it has to be turned into a std::string before this
// function returns.
std::string NameOf(PixTaskRequest* r)
{
    Name name;
    return U8(r->name(name));
}

// Member order matters: the queue is built first, so its virtual clock is already the default when
// the cache is created, and it is destroyed last. The destructor body releases the cache before
// the members go, so the fake and the clock are still there at that point.
struct Cache
{
    Cache(int lifetime)
    {
        cache->setXmlSource(lifetime, &inner);
        cache->setRunMode(RunModeOperating);
    }
    ~Cache() { cache->releaseXmlSource(); }
    VirtualClockQueue queue;
    FakeSource inner;
    XmlSourceCache* cache = NewXmlSourceCache();
};

TEST(XmlSourceCache, ServesACopyWhileTheEntryIsGood)
{
    Cache c(30);
    PoXmlElement* first = NewXmlElement_(__FILE__, __LINE__);
    TreeGuard g1(first);
    RecordingRequester r1;
    PixTaskRequest* t1 = c.cache->xmlSource()->configure(GetStringId(u"cfg.xml"), first);
    // The inner request already exists after configure, before the caller starts anything. ASSERT
    // ends the test here if it does not, since pending[0] is used below.
    ASSERT_EQ(1u, c.inner.pending.size());
    EXPECT_EQ("HookRequester(Fake):Unstarted", NameOf(t1));
    t1->setRequester(&r1);
    t1->startRequest();
    // The fake is not in sync mode, so starting only leaves the request waiting; the result
    // arrives when the test calls complete().
    EXPECT_TRUE(r1.events.empty());
    c.inner.pending[0]->complete();
    EXPECT_EQ(std::vector<std::string>{"complete"}, r1.events);
    EXPECT_EQ(Expected(true), Dump(first));

    // A hit: filled during configure, without attributes, and completes when started.
    c.queue.clock.setTime(129.9);
    // The clock stood at 100 when the result was stored and the lifetime is 30, so the entry runs
    // out at 130. At 129.9 it is still good.
    PoXmlElement* second = NewXmlElement_(__FILE__, __LINE__);
    TreeGuard g2(second);
    PixTaskRequest* t2 = c.cache->configure(GetStringId(u"cfg.xml"), second);
    EXPECT_EQ(Expected(false), Dump(second));
    EXPECT_EQ("EmptyRequest(XmlSourceCache(cfg.xml):cached):synchronous", NameOf(t2));
    RecordingRequester r2;
    t2->setRequester(&r2);
    t2->startRequest();
    EXPECT_EQ(std::vector<std::string>{"complete"}, r2.events);
    // Still one key: the hit did not ask the inner source.
    EXPECT_EQ(std::vector<std::string>{"cfg.xml"}, c.inner.keys);

    // The entry is stale at its stored time plus the lifetime: fetched again.
    c.queue.clock.setTime(130.0);
    PoXmlElement* third = NewXmlElement_(__FILE__, __LINE__);
    TreeGuard g3(third);
    PixTaskRequest* t3 = c.cache->configure(GetStringId(u"cfg.xml"), third);
    // At exactly 130.0 the entry no longer counts, so the limit itself lies outside the lifetime.
    EXPECT_EQ((std::vector<std::string>{"cfg.xml", "cfg.xml"}), c.inner.keys);
    // The cancel is passed down to the fake, which deletes its request; otherwise the request
    // would stay pending and leak.
    t3->cancelRequest();
    EXPECT_EQ(1, c.inner.cancelled);
}

TEST(XmlSourceCache, SynchronousResultsFailuresAndInvalidation)
{
    // The clock is not moved in this test, so entries disappear through invalidation and not
    // through age.
    Cache c(60);
    c.inner.sync = true;
    // A result reported inside the inner start is stored and passed on at the caller's start.
    for (const char16_t* key : {u"a.xml", u"b.xml"}) {
        PoXmlElement* e = NewXmlElement_(__FILE__, __LINE__);
        TreeGuard g(e);
        RecordingRequester r;
        PixTaskRequest* t = c.cache->configure(GetStringId(key), e);
        // The name shows that the inner request has finished before startRequest() is called here:
        // the cache starts it during configure and holds the result until the caller has set a
        // requester and started.
        EXPECT_EQ("HookRequester(CompletedRequest):SyncComplete", NameOf(t));
        t->setRequester(&r);
        t->startRequest();
        EXPECT_EQ(std::vector<std::string>{"complete"}, r.events);
    }
    c.inner.sync = false;
    // A failure stores nothing and passes code and text on.
    {
        PoXmlElement* e = NewXmlElement_(__FILE__, __LINE__);
        TreeGuard g(e);
        RecordingRequester r;
        PixTaskRequest* t = c.cache->configure(GetStringId(u"bad.xml"), e);
        t->setRequester(&r);
        t->startRequest();
        // pending[0] is the bad.xml request, because the two synchronous ones removed themselves
        // when they completed.
        c.inner.pending[0]->fail(7, u"broken");
        EXPECT_EQ(std::vector<std::string>{"error 7 broken"}, r.events);
    }
    // Invalidating one key text, then everything.
    struct Step
    {
        const StringId* key;
        // The keys the inner source is asked for again after the invalidation, in the order of the
        // lookups below.
        std::vector<std::string> refetched;
    };
    const StringId aKey = GetStringId(u"a.xml");
    // After a.xml is dropped, b.xml is still a hit, so a.xml and bad.xml are fetched; bad.xml is
    // in both lists because its failure was not stored. StringIdEmpty drops both stored entries,
    // so the three keys are all fetched.
    const Step steps[] = {{&aKey, {"a.xml", "bad.xml"}}, {&StringIdEmpty, {"a.xml", "b.xml", "bad.xml"}}};
    for (const Step& step : steps) {
        c.cache->invalidateXmlSource(*step.key);
        // Cleared after the invalidation, so the list holds just what this step's lookups cause.
        c.inner.keys.clear();
        for (const char16_t* key : {u"a.xml", u"b.xml", u"bad.xml"}) {
            PoXmlElement* e = NewXmlElement_(__FILE__, __LINE__);
            TreeGuard g(e);
            PixTaskRequest* t = c.cache->configure(GetStringId(key), e);
            // A cancelled fetch cannot complete, so these lookups store nothing and leave the
            // fake's pending list empty.
            t->cancelRequest();
        }
        EXPECT_EQ(step.refetched, c.inner.keys);
        c.cache->invalidateXmlSource(StringIdNull);
        // Fetches a.xml and b.xml again so that the next step starts with both of them stored.
        c.inner.sync = true;
        for (const char16_t* key : {u"a.xml", u"b.xml"}) {
            PoXmlElement* e = NewXmlElement_(__FILE__, __LINE__);
            TreeGuard g(e);
            RecordingRequester r;
            PixTaskRequest* t = c.cache->configure(GetStringId(key), e);
            t->setRequester(&r);
            t->startRequest();
        }
        c.inner.sync = false;
    }
}

TEST(XmlSourceCache, InnerSourceWithoutRequestGivesNone)
{
    Cache c(60);
    // The fake records the key but hands out no request, and the cache passes the null on to its
    // caller.
    c.inner.returnNull = true;
    PoXmlElement* e = NewXmlElement_(__FILE__, __LINE__);
    TreeGuard g(e);
    EXPECT_EQ(nullptr, c.cache->configure(GetStringId(u"x"), e));
}

TEST(XmlSourceCache, StoppingReleasesTheInnerSourceOnce)
{
    // Built without the Cache fixture, whose destructor would release the cache a second time.
    FakeSource inner;
    XmlSourceCache* cache = NewXmlSourceCache();
    cache->setXmlSource(5, &inner);
    cache->setRunMode(RunModeOperating);
    cache->setRunMode(RunModeFrozen);
    // Going from operating to frozen is enough to release the inner source. The later release of
    // the cache must notice this and not release it twice.
    EXPECT_EQ(1, inner.released);
    cache->releaseXmlSource();
    EXPECT_EQ(1, inner.released);
}

// --- coalesce ---

struct Coalesce
{
    Coalesce()
    {
        source->setXmlSource(&inner);
        source->setRunMode(RunModeOperating);
    }
    // The check runs for each test that uses this fixture: releasing the wrapper must release the
    // inner source exactly once. inner can still be read here, because members are destroyed after
    // this body.
    ~Coalesce()
    {
        source->releaseXmlSource();
        EXPECT_EQ(1, inner.released);
    }
    FakeSource inner;
    XmlSourceCoalesce* source = NewXmlSourceCoalesce();
};

TEST(XmlSourceCoalesce, OverlappingRequestsShareOneInnerRequest)
{
    Coalesce c;
    PoXmlElement* d1 = NewXmlElement_(__FILE__, __LINE__);
    PoXmlElement* d2 = NewXmlElement_(__FILE__, __LINE__);
    TreeGuard g1(d1), g2(d2);
    std::vector<std::string> order;
    // Both requesters append to one vector, which is what shows the order between them; separate
    // event lists could not.
    struct Ordered final : PixRequester
    {
        Ordered(std::vector<std::string>& o, std::string n) : order(o), name(std::move(n)) {}
        void onRequestComplete() override { order.push_back(name); }
        void onRequestError(int, const WChar*) override { order.push_back(name + " error"); }
        std::vector<std::string>& order;
        std::string name;
    } r1(order, "first"), r2(order, "second");
    PixTaskRequest* t1 = c.source->xmlSource()->configure(GetStringId(u"k"), d1);
    PixTaskRequest* t2 = c.source->configure(GetStringId(u"k"), d2);
    // The second configure joined the open request for k, so the fake saw the key once.
    EXPECT_EQ(std::vector<std::string>{"k"}, c.inner.keys);
    EXPECT_EQ("GateRequester::PayloadRequest(Fake):Unstarted", NameOf(t2));
    t1->setRequester(&r1);
    t2->setRequester(&r2);
    t1->startRequest();
    t2->startRequest();
    c.inner.pending[0]->complete();
    // One completion answers both callers, in the order in which they asked. The first destination
    // gets the attributes, the second a copy without them.
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), order);
    EXPECT_EQ(Expected(true), Dump(d1));
    EXPECT_EQ(Expected(false), Dump(d2));
    // The gate is gone: the next request asks the inner source again.
    PixTaskRequest* t3 = c.source->configure(GetStringId(u"k"), d1);
    EXPECT_EQ((std::vector<std::string>{"k", "k"}), c.inner.keys);
    t3->cancelRequest();
}

TEST(XmlSourceCoalesce, FailureReachesEveryWaiter)
{
    Coalesce c;
    PoXmlElement* d = NewXmlElement_(__FILE__, __LINE__);
    TreeGuard g(d);
    RecordingRequester r[3];
    // The three requests can use the same destination because the failure writes nothing to it;
    // the dump below is that of a new element without a tag.
    for (auto& rr : r) {
        PixTaskRequest* t = c.source->configure(GetStringId(u"k"), d);
        t->setRequester(&rr);
        t->startRequest();
    }
    ASSERT_EQ(1u, c.inner.pending.size());
    c.inner.pending[0]->fail(-3, u"gone");
    for (auto& rr : r)
        EXPECT_EQ(std::vector<std::string>{"error -3 gone"}, rr.events);
    EXPECT_EQ("E((null))", Dump(d));
    // A failure is not kept for later callers: asking again makes a new inner request, seen as the
    // second key.
    PixTaskRequest* t = c.source->configure(GetStringId(u"k"), d);
    EXPECT_EQ(2u, c.inner.keys.size());
    t->cancelRequest();
}

TEST(XmlSourceCoalesce, CancellingTheLastWaiterCancelsTheInnerRequest)
{
    Coalesce c;
    PoXmlElement* d1 = NewXmlElement_(__FILE__, __LINE__);
    TreeGuard g1(d1);
    PixTaskRequest* t1 = c.source->configure(GetStringId(u"k"), d1);
    PixTaskRequest* t2 = c.source->configure(GetStringId(u"k"), d1);
    t1->startRequest();
    // t1 was started and t2 was not, yet t2 alone keeps the inner request open. Once t2 is
    // cancelled too, nobody is waiting and the cancel goes down.
    t1->cancelRequest();
    EXPECT_EQ(0, c.inner.cancelled);
    t2->cancelRequest();
    EXPECT_EQ(1, c.inner.cancelled);
    EXPECT_TRUE(c.inner.pending.empty());
    PixTaskRequest* t3 = c.source->configure(GetStringId(u"k"), d1);
    EXPECT_EQ(2u, c.inner.keys.size());
    t3->cancelRequest();
}

TEST(XmlSourceCoalesce, CancelledFirstDestinationIsNeverWritten)
{
    Coalesce c;
    PoXmlElement* d1 = NewXmlElement_(__FILE__, __LINE__);
    PoXmlElement* d2 = NewXmlElement_(__FILE__, __LINE__);
    // d1 gets no guard, because the test deletes it by hand before the result arrives.
    TreeGuard g2(d2);
    PixTaskRequest* t1 = c.source->configure(GetStringId(u"k"), d1);
    PixTaskRequest* t2 = c.source->configure(GetStringId(u"k"), d2);
    RecordingRequester r2;
    t2->setRequester(&r2);
    t2->startRequest();
    t1->cancelRequest();
    d1->deleteMe();  // its owner is free to drop it once the request is cancelled
    // d1 is freed by now, so writing the result to it would touch dead memory. The remaining
    // waiter still gets the form without attributes, although it is alone.
    c.inner.pending[0]->complete();
    EXPECT_EQ(std::vector<std::string>{"complete"}, r2.events);
    EXPECT_EQ(Expected(false), Dump(d2));
}

TEST(XmlSourceCoalesce, ResultInsideTheInnerStartReachesTheCaller)
{
    Coalesce c;
    c.inner.sync = true;
    PoXmlElement* d = NewXmlElement_(__FILE__, __LINE__);
    TreeGuard g(d);
    RecordingRequester r;
    PixTaskRequest* t = c.source->configure(GetStringId(u"k"), d);
    // The inner request finished during configure, before a requester was set, so the result has
    // to wait for the caller's start.
    EXPECT_EQ("GateRequester::PayloadRequest(CompletedRequest):SyncComplete", NameOf(t));
    EXPECT_TRUE(r.events.empty());
    t->setRequester(&r);
    t->startRequest();
    EXPECT_EQ(std::vector<std::string>{"complete"}, r.events);
    EXPECT_EQ(Expected(true), Dump(d));
}

TEST(XmlSourceCoalesce, InnerSourceWithoutRequestGivesNone)
{
    Coalesce c;
    c.inner.returnNull = true;
    PoXmlElement* d = NewXmlElement_(__FILE__, __LINE__);
    TreeGuard g(d);
    // The null must not leave an entry for k behind. The next configure reaches the inner source
    // again, which makes two recorded keys, because the fake notes a key before it returns null.
    EXPECT_EQ(nullptr, c.source->configure(GetStringId(u"k"), d));
    c.inner.returnNull = false;
    PixTaskRequest* t = c.source->configure(GetStringId(u"k"), d);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(2u, c.inner.keys.size());
    t->cancelRequest();
    // The key is handed to the inner source as it stands, including the part after the exclamation
    // mark.
    c.source->invalidateXmlSource(GetStringId(u"k!x"));
    EXPECT_EQ(std::vector<std::string>{"k!x"}, c.inner.invalidated);
}

} // namespace
