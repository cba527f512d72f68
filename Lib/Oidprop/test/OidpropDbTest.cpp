// The database in remote mode: loads, subscription order, node trees, users, and the life of
// subtrees and oid records.
#include "OidpropDbTestSupport.h"

#include "Causality/PixCausality.h"
#include "Counters/PixCounters.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/Fatal.h"

#include <new>

namespace {

using Strings = std::vector<std::string>;

// Follows one get from the Subscribe to the finished tree and checks the names, versions and
// parents of its nodes.
TEST_F(OidpropDbTest, GetLoadsTheSubtreeWithTheServersValues)
{
    Get get;
    startGet(get, 42, u"/p_preferences");
    EXPECT_EQ(source.take(), Strings{"Subscribe 42 /p_preferences"});
    EXPECT_EQ(get.requester.completed, 0);
    // The oid's record exists from the request on, before the server has answered.
    EXPECT_TRUE(db->knowsOid(42));
    sync(42, u"/p_preferences", {{u"ui/color", u"blue"}, {u"ui/size", u"3"}, {u"sound", u""}}, 7, 0x0C);
    ASSERT_EQ(get.requester.completed, 1);
    ASSERT_NE(get.subtree, nullptr);
    EXPECT_EQ(get.subtree->name(), Sid(u"/p_preferences"));
    EXPECT_EQ(get.subtree->flags(), 0x0Cu);
    EXPECT_EQ(get.subtree->version(), 7u);
    EXPECT_FALSE(get.subtree->isLocal());
    PixOidpropNode* root = get.subtree->rootNode();
    // Intermediate nodes such as ui carry no value and are listed by name alone.
    EXPECT_EQ(Children(root), (Strings{"sound=", "ui"}));
    PixOidpropNode* color = root->child(Sid(u"ui/color"));
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->value(), Sid(u"blue"));
    // Values that came with the sync carry the version the sync was given, here 7, the same as the
    // subtree.
    EXPECT_EQ(color->version(), 7u);
    EXPECT_EQ(color->oid(), 42u);
    EXPECT_EQ(color->name(), Sid(u"color"));
    EXPECT_EQ(color->fullName(), Sid(u"/p_preferences/ui/color"));
    EXPECT_EQ(color->nameRelativeToSubtree(), Sid(u"ui/color"));
    EXPECT_EQ(color->parent(), root->child(Sid(u"ui")));
    EXPECT_EQ(root->child(Sid(u"ui/missing")), nullptr);
    // subtree() adds a reference even though it returns the same object, so it needs a release of
    // its own besides the one from the get.
    PixOidpropSubtree* again = color->subtree();
    EXPECT_EQ(again, get.subtree);
    again->release();
    get.subtree->release();
}

// The second get joins the load already under way. Each completed get holds its own reference,
// hence the two releases at the end.
TEST_F(OidpropDbTest, TwoGetsOfOneNameSubscribeOnceAndShareTheSubtree)
{
    Get first, second;
    startGet(first, 5, u"/p_annots");
    startGet(second, 5, u"/p_annots");
    EXPECT_EQ(source.take(), Strings{"Subscribe 5 /p_annots"});
    sync(5, u"/p_annots", {{u"a", u"1"}});
    EXPECT_EQ(first.requester.completed, 1);
    EXPECT_EQ(second.requester.completed, 1);
    EXPECT_EQ(first.subtree, second.subtree);
    EXPECT_TRUE(source.take().empty());
    first.subtree->release();
    second.subtree->release();
}

TEST_F(OidpropDbTest, SubscriptionsOfOneOidGoOutOneAtATime)
{
    // Plain get requests of one oid pass one at a time; get-or-make requests are not serialised,
    // so the record's own subscription queue orders them.
    Get a, b, c;
    startGet(a, 9, u"/p_a", true);
    startGet(b, 9, u"/p_b", true);
    startGet(c, 10, u"/p_c", true);
    // /p_b waits because oid 9 already has a subscription open. Oid 10 has a queue of its own and
    // goes out right away.
    EXPECT_EQ(source.take(), (Strings{"Subscribe 9 /p_a make", "Subscribe 10 /p_c make"}));
    // A refusal ends the running subscription just as a sync does, so it also lets the next one of
    // the oid go.
    sink->oidpropSubscriptionCancelled(9, Sid(u"/p_a"), 4);
    EXPECT_EQ(a.requester.failed, 1);
    EXPECT_EQ(a.requester.code, OidpropErrorPermission);
    EXPECT_EQ(source.take(), Strings{"Subscribe 9 /p_b make"});
    sync(9, u"/p_b", {});
    EXPECT_EQ(b.requester.completed, 1);
    b.subtree->release();
    sync(10, u"/p_c", {});
    c.subtree->release();
}

// Each reason byte from the source becomes an error code and text for the waiting request, and the
// out pointer stays null.
TEST_F(OidpropDbTest, CancelReasonsFailTheLoadsWithTheirErrors)
{
    struct Case
    {
        u8 reason;
        int code;
        const char16_t* text;
    };
    const Case cases[] = {
        {4, OidpropErrorPermission, u"permission denied"},
        {5, OidpropErrorNoSubtree, u"subtree does not exist"},
        {7, OidpropErrorUnknown, u"unknown error"},
        // No subtree of that name: an error instead of a null subtree handed out as success.
        {3, OidpropErrorUnknown, u"unknown error"},
    };
    // All cases use the same oid in turn, so each one also depends on the record of the case
    // before being gone.
    for (const Case& c : cases) {
        Get get;
        startGet(get, 77, u"/p_x");
        sink->oidpropSubscriptionCancelled(77, Sid(u"/p_x"), c.reason);
        EXPECT_EQ(get.requester.failed, 1) << int(c.reason);
        EXPECT_EQ(get.requester.code, c.code);
        EXPECT_EQ(get.requester.text, c.text);
        EXPECT_EQ(get.subtree, nullptr);
        // Nothing is left of the oid.
        EXPECT_FALSE(db->knowsOid(77));
    }
}

// Reason 3 counts as success if the subtree already exists. Here the begun sync made it, although
// no end of the sync arrived.
TEST_F(OidpropDbTest, CancelReasonThreeCompletesWithTheExistingSubtree)
{
    Get get;
    startGet(get, 3, u"/p_s");
    sink->oidpropBeginSubscriptionSync(3, Sid(u"/p_s"), 0, 0);
    sink->oidpropSetValue(3, Sid(u"/p_s"), Sid(u"k"), Sid(u"v"), 1);
    // The value set above must be kept: the request completes with the tree as it stands.
    sink->oidpropSubscriptionCancelled(3, Sid(u"/p_s"), 3);
    ASSERT_EQ(get.requester.completed, 1);
    ASSERT_NE(get.subtree, nullptr);
    EXPECT_EQ(get.subtree->rootNode()->child(Sid(u"k"))->value(), Sid(u"v"));
    // The queue moved on: the next subtree of the oid is subscribed.
    Get next;
    startGet(next, 3, u"/p_n");
    EXPECT_EQ(source.take(), (Strings{"Subscribe 3 /p_s", "Subscribe 3 /p_n"}));
    sync(3, u"/p_n", {});
    next.subtree->release();
    get.subtree->release();
}

// Two gets share one load, and only the second wants the subtree made. The first subscription went
// out before that was known, so the refusal with reason 5 leads to a second try with make, not to
// an error.
TEST_F(OidpropDbTest, ReasonFiveUnderGetOrMakeSubscribesAgainWithMake)
{
    Get plain, make;
    startGet(plain, 8, u"/p_doc");
    startGet(make, 8, u"/p_doc", true);
    EXPECT_EQ(source.take(), Strings{"Subscribe 8 /p_doc"});
    sink->oidpropSubscriptionCancelled(8, Sid(u"/p_doc"), 5);
    EXPECT_EQ(source.take(), Strings{"Subscribe 8 /p_doc make"});
    EXPECT_EQ(plain.requester.failed + make.requester.failed, 0);
    sync(8, u"/p_doc", {});
    // The plain get profits as well, since it waits on the same load.
    EXPECT_EQ(plain.requester.completed, 1);
    EXPECT_EQ(make.requester.completed, 1);
    plain.subtree->release();
    make.subtree->release();
}

// A second sync of a loaded subtree: what the server sends again is kept, and what it leaves out
// is cleared when the sync ends.
TEST_F(OidpropDbTest, ResyncClearsWhatWasNotSentAgainAndTellsTheUsers)
{
    PixOidpropSubtree* s = load(1, u"/p_t", {{u"a", u"1"}, {u"b/c", u"2"}, {u"d", u"3"}});
    // Announcing x/p_child also makes the node x, which shows up as a plain child below.
    sink->oidpropChildSubtreeAdded(1, Sid(u"/p_t/x/p_child"));
    sink->oidpropChildSubtreeAdded(1, Sid(u"/p_t/p_kept"));
    RecordingUser user;
    s->addUser(&user);
    EXPECT_EQ(Children(s->rootNode()), (Strings{"a=1", "b", "d=3", "p_kept/", "x"}));
    // Nothing is cleared at the start, because values not yet sent again may still come. The
    // removals wait for oidpropSubscriptionSynced.
    sink->oidpropBeginSubscriptionSync(1, Sid(u"/p_t"), 0, 0);
    sink->oidpropSetValue(1, Sid(u"/p_t"), Sid(u"a"), Sid(u"1"), 1);
    sink->oidpropSetValue(1, Sid(u"/p_t"), Sid(u"d"), Sid(u"4"), 2);
    sink->oidpropChildSubtreeAdded(1, Sid(u"/p_t/p_kept"));
    sink->oidpropSubscriptionSynced(1, Sid(u"/p_t"), 2, 0);
    const Strings heard = user.take();
    // The changed value, the re-announced child, the synced flags; then the sweep.
    EXPECT_EQ(heard, (Strings{"value d=4@2", "added p_kept", "flags 0", "value b/c=<null>@0", "removed x/p_child"}));
    // b and x are no longer listed, since nothing with content is left below them.
    EXPECT_EQ(Children(s->rootNode()), (Strings{"a=1", "d=4", "p_kept/"}));
    s->release();
}

// Users are spared a notification only if both the value and the version are unchanged. A new
// version with the same text is still told.
TEST_F(OidpropDbTest, SameValueAndVersionTellNobody)
{
    PixOidpropSubtree* s = load(1, u"/p_t", {{u"a", u"1"}});
    RecordingUser user;
    s->addUser(&user);
    sink->oidpropSetValue(1, Sid(u"/p_t"), Sid(u"a"), Sid(u"1"), 1);
    EXPECT_TRUE(user.take().empty());
    sink->oidpropSetValue(1, Sid(u"/p_t"), Sid(u"a"), Sid(u"1"), 2);
    EXPECT_EQ(user.take(), Strings{"value a=1@2"});
    s->release();
}

TEST_F(OidpropDbTest, ContentDisappearsUpTheTreeAndChildrenComeInCodeUnitOrder)
{
    PixOidpropSubtree* s = load(1, u"/p_t", {{u"a", u"x"}, {u"B", u"y"}, {u"m/n/o", u"z"}, {u"_", u"w"}});
    PixOidpropNode* root = s->rootNode();
    // Code unit order is B (0x42), _ (0x5F), a (0x61), m (0x6D), so capitals come before small
    // letters.
    EXPECT_EQ(Children(root), (Strings{"B=y", "_=w", "a=x", "m"}));
    StringId name;
    PixOidpropNode* node = nullptr;
    // Four children have the indexes 0 to 3, so 4 is the first one refused.
    EXPECT_FALSE(root->getChild(4, &name, &node));
    EXPECT_FALSE(root->getChild(99, &name, &node));
    // Backwards after forwards walks from the start again.
    EXPECT_TRUE(root->getChild(3, &name, &node));
    EXPECT_TRUE(root->getChild(0, &name, &node));
    EXPECT_EQ(name, Sid(u"B"));
    sink->oidpropSetValue(1, Sid(u"/p_t"), Sid(u"m/n/o"), StringIdNull, 0);
    EXPECT_EQ(Children(root), (Strings{"B=y", "_=w", "a=x"}));
    // The node m still exists and can be found by path, but with nothing below it that has content
    // it reports no children and is left out of its parent's list.
    EXPECT_EQ(root->child(Sid(u"m"))->numChildren(), 0u);
    // A value deep in the tree brings its whole chain of parents back into the listing.
    sink->oidpropSetValue(1, Sid(u"/p_t"), Sid(u"m/n/o"), Sid(u"back"), 3);
    EXPECT_EQ(Children(root), (Strings{"B=y", "_=w", "a=x", "m"}));
    s->release();
}

// After the last release a persistent subtree is kept for a while in case it is wanted again, and
// a transient one is not. The source hears Unsubscribe only when the subtree really goes.
TEST_F(OidpropDbTest, PersistentSubtreeStaysSixtySecondsTransientGoesAtOnce)
{
    PixOidpropSubtree* s = load(4, u"/p_keep", {{u"a", u"1"}});
    s->release();
    vq.advance(59);
    EXPECT_TRUE(source.take().empty());
    // Taken up again within the waiting time, the same object is handed out.
    PixOidpropSubtree* again = load(4, u"/p_keep");
    EXPECT_EQ(again, s);
    again->release();
    // By now 118 seconds have passed since the first release, yet nothing is sent: the second
    // release started a new wait. Two more seconds make it 61, just past the 60.
    vq.advance(59);
    EXPECT_TRUE(source.take().empty());
    vq.advance(2);
    EXPECT_EQ(source.take(), Strings{"Unsubscribe 4 /p_keep"});
    EXPECT_FALSE(db->knowsOid(4));

    PixOidpropSubtree* t = load(4, u"/n_live", {{u"a", u"1"}});
    RecordingUser user;
    t->addUser(&user);
    t->release();
    EXPECT_EQ(source.take(), Strings{"Unsubscribe 4 /n_live"});
    // The users still registered are told before the subtree goes.
    EXPECT_EQ(user.take(), Strings{"released"});
    EXPECT_FALSE(db->knowsOid(4));
}

// The last release starts the deletion, and the callback then calls release once more. That inner
// call must not start a second deletion, so one "released" and one Unsubscribe are expected.
TEST_F(OidpropDbTest, ReleaseFromInsideOnSubtreeReleasedDeletesOnce)
{
    PixOidpropSubtree* s = load(4, u"/n_live", {{u"a", u"1"}});
    s->hold();
    RecordingUser user;
    s->addUser(&user);
    // The user gives back its own reference while it hears of the deletion.
    user.action = [&](const char* what) {
        if (std::string(what) == "released")
            s->release();
    };
    // The load and hold gave two references, so this one leaves the subtree alive and silent.
    s->release();
    EXPECT_TRUE(user.heard.empty());
    s->release();
    EXPECT_EQ(user.take(), Strings{"released"});
    EXPECT_EQ(source.take(), Strings{"Unsubscribe 4 /n_live"});
    EXPECT_FALSE(db->knowsOid(4));
}

// A get made while its subtree is being deleted must not receive the dying object. It starts a new
// load, whose Subscribe follows the Unsubscribe.
TEST_F(OidpropDbTest, AGetFromInsideOnSubtreeReleasedStartsAfresh)
{
    PixOidpropSubtree* s = load(4, u"/n_live", {{u"a", u"1"}});
    RecordingUser user;
    s->addUser(&user);
    Get get;
    user.action = [&](const char* what) {
        if (std::string(what) == "released")
            startGet(get, 4, u"/n_live");
    };
    s->release();
    EXPECT_EQ(source.take(), (Strings{"Unsubscribe 4 /n_live", "Subscribe 4 /n_live"}));
    // The old value 1 is not used to answer, and the request waits for the new sync.
    EXPECT_EQ(get.requester.completed, 0);
    sync(4, u"/n_live", {{u"a", u"2"}});
    ASSERT_EQ(get.requester.completed, 1);
    EXPECT_EQ(get.subtree->rootNode()->child(Sid(u"a"))->value(), Sid(u"2"));
    get.subtree->release();
}

TEST_F(OidpropDbTest, UsersRemovedDuringANotificationAreNotCalledAgain)
{
    PixOidpropSubtree* s = load(1, u"/p_t", {{u"a", u"1"}});
    RecordingUser first, second, third;
    OidpropUserId secondId = nullptr;
    s->addUser(&first);
    secondId = s->addUser(&second);
    const OidpropUserId thirdId = s->addUser(&third);
    // Runs on both notifications, so the second time it removes an id that is already gone, and
    // that must do no harm. In the first round it removes second before its turn has come.
    first.action = [&](const char*) { s->removeUser(secondId); };
    // A user may also remove itself from inside its own callback: it hears the first change and
    // not the second.
    third.action = [&](const char*) { s->removeUser(thirdId); };
    sink->oidpropSetValue(1, Sid(u"/p_t"), Sid(u"a"), Sid(u"2"), 2);
    sink->oidpropSetValue(1, Sid(u"/p_t"), Sid(u"a"), Sid(u"3"), 3);
    EXPECT_EQ(first.take(), (Strings{"value a=2@2", "value a=3@3"}));
    EXPECT_TRUE(second.take().empty());
    EXPECT_EQ(third.take(), Strings{"value a=2@2"});
    s->release();
}

// The requester starts another get of the same oid while the database is still going through its
// completions. The new load must be neither lost nor answered by the loop that is running.
TEST_F(OidpropDbTest, ACompletionThatStartsANewLoadIsServedAfterTheLoop)
{
    Get first, inner;
    first.requester.action = [&] { startGet(inner, 6, u"/p_other", true); };
    startGet(first, 6, u"/p_one", true);
    sync(6, u"/p_one", {});
    EXPECT_EQ(first.requester.completed, 1);
    // The new Subscribe went out without further help, so the queue is looked at again after the
    // completions.
    EXPECT_EQ(source.take(), (Strings{"Subscribe 6 /p_one make", "Subscribe 6 /p_other make"}));
    sync(6, u"/p_other", {});
    EXPECT_EQ(inner.requester.completed, 1);
    first.subtree->release();
    inner.subtree->release();
}

// Late events for an oid nobody asked for are logged and dropped. Creating a record for them would
// leave one that no release ever cleans up.
TEST_F(OidpropDbTest, EventsForUnknownOidsMakeNoRecord)
{
    TestLogCapture log(u"Oidprop");
    sync(123, u"/p_x", {{u"a", u"1"}});
    sink->oidpropSetFlags(123, Sid(u"/p_x"), 1);
    sink->oidpropSubscriptionCancelled(123, Sid(u"/p_x"), 5);
    sink->oidpropChildSubtreeAdded(123, Sid(u"/p_x/p_y"));
    EXPECT_FALSE(db->knowsOid(123));
    // The three direct calls account for three lines and the sync for the rest, one for each event
    // it sends.
    EXPECT_GE(log.count(u"has no record, event ignored", 4), 6);
}

// The containing subtree is derived from the child's full name: "/p_other/p_c" needs /p_other to
// be loaded. "p_rel" has no containing subtree in its name at all.
TEST_F(OidpropDbTest, ChildSubtreeEventsForAnUnknownParentOrMissingNodeAreLogged)
{
    PixOidpropSubtree* s = load(1, u"/p_t");
    RecordingUser user;
    s->addUser(&user);
    TestLogCapture log(u"Oidprop");
    sink->oidpropChildSubtreeAdded(1, Sid(u"/p_other/p_c"));
    sink->oidpropChildSubtreeRemoved(1, Sid(u"/p_t/p_gone"));
    sink->oidpropChildSubtreeAdded(1, Sid(u"p_rel"));
    EXPECT_EQ(log.count(u"the containing subtree /p_other should exist!", 3), 1);
    EXPECT_EQ(log.count(u"node p_gone doesn't exist in subtree /p_t!", 3), 1);
    EXPECT_EQ(log.count(u"which doesn't look like a proper subtree root", 3), 1);
    // The users still hear of the removal.
    EXPECT_EQ(user.take(), Strings{"removed p_gone"});
    s->release();
}

TEST_F(OidpropDbTest, RequestErrorsBeforeAnythingIsSent)
{
    Get tooLong;
    // Three characters plus forty make a name of 43. It is refused before anything reaches the
    // source.
    startGet(tooLong, 2, u"/p_" + std::u16string(40, u'x'));
    EXPECT_EQ(tooLong.requester.failed, 1);
    EXPECT_EQ(tooLong.requester.code, OidpropErrorUnknown);
    EXPECT_EQ(tooLong.requester.text, u"subtree name cannot be sent");
    EXPECT_TRUE(source.take().empty());

    // Without a source the request fails at once and leaves no record of the oid behind.
    db->setOidpropSource(nullptr);
    Get noSource;
    startGet(noSource, 2, u"/p_x");
    EXPECT_EQ(noSource.requester.failed, 1);
    EXPECT_EQ(noSource.requester.code, OidpropErrorNoSource);
    EXPECT_EQ(noSource.requester.text, u"not configured with an oidprop source");
    EXPECT_FALSE(db->knowsOid(2));
}

// In remote mode the server owns the data, so direct writes are refused: calls that return an
// object give null, and the others leave value and flags as they were.
TEST_F(OidpropDbTest, DirectWritesWithoutAStoreChangeNothing)
{
    PixOidpropSubtree* s = load(1, u"/p_t", {{u"a", u"1"}});
    TestLogCapture log(u"Oidprop");
    PixOidpropNode* a = s->rootNode()->child(Sid(u"a"));
    a->setValue(Sid(u"2"));
    EXPECT_EQ(s->rootNode()->setValueByPath(Sid(u"b"), Sid(u"3")), nullptr);
    s->setFlags(5);
    EXPECT_EQ(s->rootNode()->newSubtree(Sid(u"p_new"), 0), nullptr);
    EXPECT_EQ(s->rootNode()->newSubtree(Sid(u"plain"), 0), nullptr);
    EXPECT_EQ(a->value(), Sid(u"1"));
    EXPECT_EQ(s->flags(), 0u);
    // The refused path b was not created either, not even as an empty node.
    EXPECT_EQ(Children(s->rootNode()), Strings{"a=1"});
    // One line for each of the four writes, and one for the name that is no subtree root.
    EXPECT_EQ(log.count(u"/p_t", 3), 5);
    EXPECT_EQ(log.count(u"/p_t/plain is not a subtree root name", 3), 1);
    s->release();
}

// A user inside a domain of its own that faults when told of a value.
class FaultingUser final : public RecordingUser
{
public:
    // The fault is raised while the database is in the middle of telling its users, so it must
    // neither stop the loop nor reach the caller.
    void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode*) override { RaiseAccessFault(); }
};

// A faulting user sits between two healthy ones. Only its own domain may end, and the reference it
// held must be given back for it.
TEST_F(OidpropDbTest, AUserWhoseDomainEndsStopsHearingAndItsReferenceGoes)
{
    PixOidpropSubtree* s = load(1, u"/n_t", {{u"a", u"1"}});
    StdFidImpl* m = FidProcessManager();
    unsigned id;
    FaultingUser* faulty;
    {
        // The domain is made and filled under the system scope, which ends with this block, before
        // the notifications.
        FidSystemScope system;
        id = m->newFid(0x100);
        m->setFidName(id, u"faultyOidpropUser");
        // Built in memory of its own domain, so the object goes when the domain does. The test
        // must not touch or delete it afterwards.
        faulty = new (m->allocateIn(id, sizeof(FaultingUser))) FaultingUser;
    }
    RecordingUser before, after;
    s->addUser(&before);
    s->addUser(faulty);
    s->addUser(&after);
    // The faulty user's reference.
    s->hold();
    TestLogCapture log;
    // The fault happens inside this call, which returns normally. The user after the faulty one
    // still hears of the same change.
    sink->oidpropSetValue(1, Sid(u"/n_t"), Sid(u"a"), Sid(u"2"), 2);
    EXPECT_FALSE(m->isValidFid(id));
    EXPECT_EQ(before.take(), Strings{"value a=2@2"});
    EXPECT_EQ(after.take(), Strings{"value a=2@2"});
    sink->oidpropSetValue(1, Sid(u"/n_t"), Sid(u"a"), Sid(u"3"), 3);
    EXPECT_EQ(after.take(), Strings{"value a=3@3"});
    // The ended domain's reference went: the last release deletes the transient subtree.
    EXPECT_TRUE(source.take().empty());
    // The count stood at two, one from the load and one from hold. That a single release is enough
    // shows that the other was given back when the domain ended.
    s->release();
    EXPECT_EQ(source.take(), Strings{"Unsubscribe 1 /n_t"});
}

} // namespace

namespace {

TEST_F(OidpropDbTest, ConvertToXmlWritesTheTreeInNameOrder)
{
    PixOidpropSubtree* s = load(1, u"/p_t", {{u"a/c", u"w"}, {u"B", u"y"}, {u"a/b", u"z"}, {u"gone", u"1"}});
    sink->oidpropChildSubtreeAdded(1, Sid(u"/p_t/p_c"));
    // Clears the value but keeps the node, which is why it appears as an empty element below.
    sink->oidpropSetValue(1, Sid(u"/p_t"), Sid(u"gone"), StringIdNull, 0);
    PoXmlElement* element = NewXmlElement_(__FILE__, __LINE__);
    element->setTag(u"p_t");
    s->rootNode()->convertToXml(element);
    // The limit passed below is one less than the array's size, so the last unit stays zero.
    WChar text[512] = {};
    XmlElementPrintfFormat(text, 511, element, false);
    // Every node in the map is written, with or without content; the child subtree as an empty
    // element.
    EXPECT_EQ(std::u16string(text), u"<p_t><B>y</B><a><b>z</b><c>w</c></a><gone></gone><p_c></p_c></p_t>");
    element->deleteMe();
    s->release();
}

} // namespace

namespace {

// Keeps what was added to each counter.
class RecordingCounters final : public PixCounters
{
public:
    void setContext(const WChar*) override {}
    void appendContext(const WChar*) override {}
    void setParentContextIfUnset(const WChar*) override {}
    void addDouble(const WChar*, double) override {}
    // Sums per counter name. A counter seen for the first time starts at zero.
    void add(const WChar* counter, u64 value) override { added[Narrow(GetStringId(counter))] += value; }
    void setAmbient(const StringId&, u64) override {}
    void setEnabled(bool) override {}
    void deleteMe() override {}
    std::map<std::string, u64> added;
};

// Two gets of the same subtree count twice, although the second finds it loaded. The refused one
// is not counted.
TEST_F(OidpropDbTest, CompletedGetRequestsAreCounted)
{
    RecordingCounters counters;
    db->setCounters(&counters);
    PixOidpropSubtree* s = load(1, u"/p_t");
    PixOidpropSubtree* again = load(1, u"/p_t");
    Get failing;
    startGet(failing, 2, u"/p_x");
    sink->oidpropSubscriptionCancelled(2, Sid(u"/p_x"), 4);
    EXPECT_EQ(counters.added, (std::map<std::string, u64>{{"oidprops/getsubtree", 2}}));
    again->release();
    s->release();
}

} // namespace

namespace {

// A requester placed in a domain of its own, which the test ends.
struct DomainRequester
{
    // The requester is built in the domain's own memory under the system scope. After end() the
    // pointer is no longer valid and must not be read.
    DomainRequester()
    {
        StdFidImpl* m = FidProcessManager();
        FidSystemScope system;
        id = m->newFid(0x100);
        m->setFidName(id, u"oidpropRequester");
        requester = new (m->allocateIn(id, sizeof(RecordingRequester))) RecordingRequester;
    }
    void end() { FidProcessManager()->terminateFid(id); }
    unsigned id = 0;
    RecordingRequester* requester = nullptr;
};

TEST_F(OidpropDbTest, ARequesterWhoseDomainEndedIsNeverCalled)
{
    DomainRequester domain;
    PixOidpropSubtree* out = nullptr;
    // Built by hand and not with startGet, because the requester has to live in the other domain
    // while out stays with the test and can be checked afterwards.
    PixTaskRequest* r = manager->newGetOrMakeSubtreeRequest(5, Sid(u"/p_x"), StringIdNull, &out);
    r->setRequester(domain.requester);
    r->startRequest();
    // The subscription is already out, so the load carries on even though nobody waits for it.
    domain.end();
    // The request went with its requester: the load completes nobody and hands out nothing.
    sync(5, u"/p_x", {});
    EXPECT_EQ(out, nullptr);
    // Nobody holds the subtree: it goes after its 60 seconds, and the oid's record with it.
    source.take();
    // 61 seconds is just past the 60 for which an unused persistent subtree is kept.
    vq.advance(61);
    EXPECT_EQ(source.take(), Strings{"Unsubscribe 5 /p_x"});
    EXPECT_FALSE(db->knowsOid(5));
}

} // namespace

namespace {

// With a causality factory set, plain gets of one oid still pass one at a time, now with
// causalities as the means of holding them back.
TEST_F(OidpropDbTest, GetsOfOneOidRunUnderAHoldingCausality)
{
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;
    PixCausalityFactory* causalities =
        NewCausalityFactory(u"test", CausalityCompleteModePermissive, &scheduler, &report);
    SetGlobalCausalityScheduler(scheduler);
    db->setCausalityFactory(causalities);
    Get first, second;
    startGet(first, 11, u"/p_a");
    startGet(second, 11, u"/p_b");
    // One at a time: the second waits for the first.
    EXPECT_EQ(source.take(), Strings{"Subscribe 11 /p_a"});
    sync(11, u"/p_a", {});
    // The hand-over to the next get runs as an event, so the queue has to be run before the second
    // Subscribe is seen.
    vq.advance(0);
    EXPECT_EQ(first.requester.completed, 1);
    EXPECT_EQ(source.take(), Strings{"Subscribe 11 /p_b"});
    sync(11, u"/p_b", {});
    vq.advance(0);
    EXPECT_EQ(second.requester.completed, 1);
    first.subtree->release();
    second.subtree->release();
    // Lets both subtrees expire, so that the record of the oid goes while the factory still
    // exists.
    vq.advance(61);
    EXPECT_FALSE(db->knowsOid(11));
    // The database was given the factory, so it goes first. The new one takes its place for the
    // fixture, which works with db.
    db->deleteMe();
    db = NewOidpropDb();
    SetGlobalCausalityScheduler(nullptr);
    causalities->deleteMe();
}

} // namespace

namespace {

// Frozen and reboot differ: frozen leaves the source and queue in place, while a reboot drops them
// but keeps subtrees and waiting loads.
TEST_F(OidpropDbTest, RunModesStartTheDatabaseAndARebootClearsItsConfiguration)
{
    PoxOidpropDb* fresh = NewOidpropDb();
    EXPECT_EQ(fresh->runMode(), RunModeFrozen);
    fresh->deleteMe();

    EXPECT_EQ(db->runMode(), RunModeOperating);
    PixOidpropSubtree* s = load(1, u"/p_t", {{u"a", u"1"}});
    // Frozen keeps the configuration: gets still reach the source.
    db->setRunMode(RunModeFrozen);
    EXPECT_EQ(db->runMode(), RunModeFrozen);
    Get frozen;
    startGet(frozen, 2, u"/p_x");
    EXPECT_EQ(source.take(), Strings{"Subscribe 2 /p_x"});
    // A reboot clears it: no source any more.
    db->setRunMode(RunModeReboot);
    // Reboot is not a mode that lasts: the database reads as frozen right afterwards.
    EXPECT_EQ(db->runMode(), RunModeFrozen);
    Get rebooted;
    startGet(rebooted, 3, u"/p_y");
    EXPECT_EQ(rebooted.requester.failed, 1);
    EXPECT_EQ(rebooted.requester.code, 3500001);
    EXPECT_EQ(rebooted.requester.text, u"not configured with an oidprop source");
    EXPECT_TRUE(source.take().empty());
    // What the database holds survives the reboot.
    EXPECT_EQ(Narrow(s->rootNode()->child(Sid(u"a"))->value()), "1");
    // After a reboot the source and queue have to be given again before operating mode is of use.
    db->setOidpropSource(&source);
    db->setEventQueue(vq.queue());
    db->setRunMode(RunModeOperating);
    // The load started before the reboot was still waiting and completes with the sync that
    // arrives now.
    sync(2, u"/p_x", {});
    EXPECT_EQ(frozen.requester.completed, 1);
    frozen.subtree->release();
    s->release();
}

// deleteMe on a locked database is put off, and the object stays fully usable until the lock is
// given back.
TEST_F(OidpropDbTest, ALockKeepsTheDatabaseUntilItsLastUnlock)
{
    PixOidpropSubtree* s = load(1, u"/p_t", {{u"a", u"1"}});
    db->lockMe();
    db->deleteMe();
    // Still alive while locked: its subtrees and records are there.
    EXPECT_TRUE(db->knowsOid(1));
    EXPECT_EQ(Narrow(s->rootNode()->child(Sid(u"a"))->value()), "1");
    // The reference is released while the database still exists, because unlockMe ends it.
    s->release();
    // True says that this was the last unlock and that the pending deletion took place, so db must
    // not be used until it is replaced.
    EXPECT_TRUE(db->unlockMe());
    db = NewOidpropDb();
}

} // namespace

namespace {

TEST_F(OidpropDbTest, AWaitingGetHoldsTheCallersCausalityAndAnswersInIt)
{
    CallerCausality causality;
    db->setCausalityFactory(causality.factory);
    Get get;
    PixCausalityRef* answeredIn = nullptr;
    // Notes which causality is current at the moment of the answer.
    get.requester.action = [&] { answeredIn = GetCurrentCausality(); };
    {
        // Only the start of the get runs in the caller's causality. The scope ends at once, so
        // whatever is current later has to come from a reference the request kept.
        ResumeCausality in(causality.ref);
        startGet(get, 7, u"/p_c");
    }
    EXPECT_TRUE(IsGlobalCausalityAnonymous());
    // The report lists the reference held by the waiting request. Its absence after the answer
    // shows that it was given back.
    EXPECT_TRUE(causality.reportNames("OidpropDbOidInfoGetSubtreeRequest::reallyStartRequest"));
    // The sync arrives from the network, outside any causality.
    sync(7, u"/p_c", {});
    vq.advance(0);
    ASSERT_EQ(get.requester.completed, 1);
    EXPECT_EQ(answeredIn, causality.ref->causality());
    EXPECT_TRUE(IsGlobalCausalityAnonymous());
    EXPECT_FALSE(causality.reportNames("reallyStartRequest"));
    // A failed wait answers in it too and drops its reference.
    Get failing;
    failing.requester.action = [&] { answeredIn = GetCurrentCausality(); };
    // Cleared so that the value left by the first get cannot satisfy the check on the failing one.
    answeredIn = nullptr;
    {
        ResumeCausality in(causality.ref);
        startGet(failing, 7, u"/p_d");
    }
    sink->oidpropSubscriptionCancelled(7, Sid(u"/p_d"), 4);
    vq.advance(0);
    ASSERT_EQ(failing.requester.failed, 1);
    EXPECT_EQ(answeredIn, causality.ref->causality());
    EXPECT_FALSE(causality.reportNames("reallyStartRequest"));
    get.subtree->release();
    // The database was given a factory belonging to the local causality, so it has to go before
    // that local does.
    db->deleteMe();
    db = NewOidpropDb();
}

} // namespace

namespace {

// Deleting the database must answer each waiting get exactly once, whether its Subscribe was sent
// or it is still queued behind another.
TEST_F(OidpropDbTest, PendingGetsEndWhenTheDatabaseGoes)
{
    Get first, queued, other;
    startGet(first, 1, u"/p_a");
    // Queued behind the first get of oid 1, so there is no Subscribe for it in the list below.
    startGet(queued, 1, u"/p_b");
    startGet(other, 2, u"/p_c");
    EXPECT_EQ(source.take(), (Strings{"Subscribe 1 /p_a", "Subscribe 2 /p_c"}));
    // A requester that asks again from inside its callback is answered at once.
    Get again;
    // This get starts in the middle of the deletion. It must fail at once with the same error and
    // not join a load that will never finish.
    first.requester.action = [&] { startGet(again, 1, u"/p_a"); };
    db->deleteMe();
    for (Get* get : {&first, &queued, &other, &again}) {
        EXPECT_EQ(get->requester.completed, 0);
        ASSERT_EQ(get->requester.failed, 1);
        EXPECT_EQ(get->requester.code, 3500000);
        EXPECT_EQ(get->requester.text, u"oidprop database deleted");
        EXPECT_EQ(get->subtree, nullptr);
    }
    // Neither the deletion nor the get from inside it sends anything to the source.
    EXPECT_TRUE(source.take().empty());
    // Nothing is left to call back.
    vq.advance(120);
    EXPECT_EQ(first.requester.failed + queued.requester.failed + other.requester.failed, 3);
    // The fixture works with db and needs a live database there at the end of the test.
    db = NewOidpropDb();
}

} // namespace
