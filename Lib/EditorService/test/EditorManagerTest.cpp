/*
 * Runs modify and delete requests of the editor manager against two in-process services and checks
 * both ends: the command, query and body a service received, and what the requester was told. A
 * typical test takes a request from the manager, sets its doid and requester, starts it and calls
 * local.settle() before it looks at results. Modify requests go to the repository service, delete
 * requests to dalloc. The recording requesters share EditOutcome, which counts reports so that a
 * missing or repeated one shows. The last test uses the HTTP edprop sink alone, without a manager.
 */
#include "EditorService/PoxEditorManager.h"

#include "Editor/EdpropFunctions.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LocalServices.h"
#include "TestEditable.h"

#include <gtest/gtest.h>

namespace {

// What an edit request reported.
struct EditOutcome
{
    // Counts as a report but not as a success, so reports minus successes is the number of errors
    // heard.
    void failed(const WChar* text)
    {
        ++reports;
        error = NarrowText(text);
    }
    void succeeded(u64 d, const WChar* s)
    {
        ++reports;
        ++successes;
        doid = d;
        // A null sclasup is stored as "(none)", which keeps it apart from an empty one and from
        // the empty string left when no success was reported.
        sclasup = s != nullptr ? NarrowText(s) : "(none)";
    }
    int reports = 0;
    int successes = 0;
    u64 doid = 0;
    std::string error;
    std::string sclasup;
};

struct RecordingModifyRequester final : PixEditorModifyRequester, EditOutcome
{
    void onEditorModifyError(PixEditorModifyRequest*, const WChar* text) override { failed(text); }
    void onEditorModifySuccess(PixEditorModifyRequest*, u64 d, const WChar* s) override { succeeded(d, s); }
};

struct RecordingDeleteRequester final : PixEditorDeleteRequester, EditOutcome
{
    void onEditorDeleteError(const WChar* text) override { failed(text); }
    void onEditorDeleteSuccess(u64 d, const WChar* s) override { succeeded(d, s); }
};

// The type selects the union member that is read, so both are set together here.
EdpropValue Integer(s32 v)
{
    EdpropValue value{};
    value.type = EdpropTypeIntegerRange;
    value.integerRange = v;
    return value;
}

class EditorManagerTest : public ::testing::Test
{
protected:
    // The services are served and the client factory is configured before the manager is set
    // operating. The default doid 321 comes back as scorse in the scompid test. Both services
    // answer with success unless a test replaces the answer.
    EditorManagerTest()
    {
        FidEnableFidsInThread();
        local.factory->setNullHostAddrIsLocal(true);
        local.factory->setDefaultAuthDoid(321);
        local.serve(&repository);
        local.serve(&dalloc);
        manager = NewEditorManager();
        manager->setAvManClientFactory(local.factory);
        manager->setRunMode(RunModeOperating);
        repository.answer = u"<Answer><Success>1</Success></Answer>";
        dalloc.answer = u"<Answer><Success>1</Success></Answer>";
    }
    // Runs before the members are destroyed, so the manager goes while the client factory, the
    // services and the requesters still exist.
    ~EditorManagerTest() override { manager->deleteMe(); }

    LocalServices local;
    FakeAvManService repository{u"dobRepository"};
    FakeAvManService dalloc{u"dalloc"};
    PoxEditorManager* manager = nullptr;
    RecordingModifyRequester modified;
    RecordingDeleteRequester deleted;
};

TEST_F(EditorManagerTest, ModifySendsTheCollectedEdpropsInOrder)
{
    PixEditorModifyRequest* request = manager->newModifyRequest();
    request->setDoid(5001);
    request->setModifyRequester(&modified);
    // The paths are deliberately out of alphabetical order: a body sorted by path would start with
    // /a and fail the comparison below, which expects /c, /a, /b.
    for (auto [path, v] : {std::pair{u"/c", 3}, std::pair{u"/a", 1}, std::pair{u"/b", 2}}) {
        EdpropValue value = Integer(v);
        request->edpropSink()->addEdprop(path, value, 0);
    }
    request->startRequest();
    local.settle();
    ASSERT_EQ(repository.calls.size(), 1u);
    EXPECT_EQ(repository.calls[0].command, u"setEdprops");
    EXPECT_EQ(repository.calls[0].query, u"homedoid=5001&doid=5001");
    EXPECT_EQ(repository.calls[0].body,
              "<edprops><WAVP><WA>/c</WA><WAT>I</WAT><WV>3</WV></WAVP><WAVP><WA>/a</WA><WAT>I</WAT><WV>1</WV></WAVP>"
              "<WAVP><WA>/b</WA><WAT>I</WAT><WV>2</WV></WAVP></edprops>");
    EXPECT_EQ(modified.successes, 1);
    EXPECT_EQ(modified.doid, 5001u);
    // The default answer has no sclasup element, so the requester gets null for it.
    EXPECT_EQ(modified.sclasup, "(none)");
}

TEST_F(EditorManagerTest, ModifyWithoutEdpropsSendsNoBodyAndWithoutErrorSucceeds)
{
    // This answer has neither Success nor Error, and the modify still succeeds: a modify is judged
    // by the absence of an Error. A delete differs, as its own test shows.
    repository.answer = u"<Answer><sclasup>s1</sclasup></Answer>";
    PixEditorModifyRequest* request = manager->newModifyRequest();
    request->setDoid(77);
    // A scompid of 0 counts as none, so the query carries neither scompid nor the scorse that goes
    // with it.
    request->setScompid(0);
    request->setModifyRequester(&modified);
    request->startRequest();
    local.settle();
    ASSERT_EQ(repository.calls.size(), 1u);
    EXPECT_TRUE(repository.calls[0].body.empty());
    EXPECT_EQ(repository.calls[0].query.find(u"scompid"), std::u16string::npos);
    EXPECT_EQ(repository.calls[0].query.find(u"scorse"), std::u16string::npos);
    EXPECT_EQ(modified.successes, 1);
    EXPECT_EQ(modified.sclasup, "s1");

    // An Error outweighs a Success in the same answer. The entity is decoded on the way, so the
    // requester reads a plain ampersand.
    repository.answer = u"<Answer><Success>1</Success><Error>locked &amp; busy</Error></Answer>";
    // A fresh requester keeps the success recorded above out of these counts.
    RecordingModifyRequester refused;
    request = manager->newModifyRequest();
    request->setDoid(77);
    request->setModifyRequester(&refused);
    request->startRequest();
    local.settle();
    EXPECT_EQ(refused.successes, 0);
    EXPECT_EQ(refused.error, "locked & busy");
}

TEST_F(EditorManagerTest, ScompidSendsItWithTheFactorysDoid)
{
    PixEditorModifyRequest* request = manager->newModifyRequest();
    request->setDoid(77);
    request->setScompid(9001);
    request->setModifyRequester(&modified);
    request->startRequest();
    local.settle();
    ASSERT_EQ(repository.calls.size(), 1u);
    // scorse is the 321 that the fixture set as the factory's default auth doid; it is sent along
    // with the scompid.
    EXPECT_EQ(repository.calls[0].query, u"homedoid=77&doid=77&scompid=9001&scorse=321");
}

TEST_F(EditorManagerTest, DeleteAnswersAndItsUnknownError)
{
    dalloc.answer = u"<Answer><Success>1</Success><sclasup>x</sclasup></Answer>";
    PixEditorDeleteRequest* request = manager->newDeleteRequest();
    request->setDoid(88);
    request->setDeleteRequester(&deleted);
    request->startRequest();
    local.settle();
    ASSERT_EQ(dalloc.calls.size(), 1u);
    EXPECT_EQ(dalloc.calls[0].command, u"deleteOid");
    // The query keeps its keys in lower case.
    EXPECT_EQ(dalloc.calls[0].query, u"homedoid=88&oid=88&isdob=1");
    EXPECT_EQ(deleted.successes, 1);
    EXPECT_EQ(deleted.doid, 88u);
    EXPECT_EQ(deleted.sclasup, "x");

    // A delete needs an explicit Success. An answer with neither Success nor Error gives the
    // generic text, while an Error element's own text is passed on unchanged.
    for (auto [answer, error] : {std::pair{u"<Answer><Result>1</Result></Answer>", "Unknown error occurred."},
                                 std::pair{u"<Answer><Error>no such oid</Error></Answer>", "no such oid"}}) {
        dalloc.answer = answer;
        RecordingDeleteRequester other;
        request = manager->newDeleteRequest();
        request->setDoid(88);
        request->setDeleteRequester(&other);
        request->startRequest();
        local.settle();
        EXPECT_EQ(other.reports, 1);
        EXPECT_EQ(other.error, error);
    }

    // The answer from the last round is still set, with "no such oid" in it. Finding "gone" in the
    // report therefore shows that the text came from the failed call and not from an answer.
    dalloc.errorText = u"gone";
    RecordingDeleteRequester failed;
    request = manager->newDeleteRequest();
    request->setDoid(88);
    request->setDeleteRequester(&failed);
    request->startRequest();
    local.settle();
    EXPECT_EQ(failed.reports, 1);
    EXPECT_NE(failed.error.find("gone"), std::string::npos) << failed.error;
}

// Without a doid the requester still hears one error for each request, with the text naming the
// kind of request, and neither service is called.
TEST_F(EditorManagerTest, NoDoidReportsAndSendsNothing)
{
    PixEditorDeleteRequest* d = manager->newDeleteRequest();
    d->setDeleteRequester(&deleted);
    d->startRequest();
    PixEditorModifyRequest* m = manager->newModifyRequest();
    m->setModifyRequester(&modified);
    m->startRequest();
    local.settle();
    EXPECT_EQ(deleted.error, "Could not start delete request because no doid was set.");
    EXPECT_EQ(modified.error, "Could not start modify request because no doid was set.");
    EXPECT_TRUE(dalloc.calls.empty());
    EXPECT_TRUE(repository.calls.empty());
}

TEST_F(EditorManagerTest, CancelWhileRunningReportsNothing)
{
    // Holding leaves the call unanswered in the service, so the cancel below meets a request that
    // is really running.
    repository.hold = true;
    PixEditorModifyRequest* request = manager->newModifyRequest();
    request->setDoid(5);
    request->setModifyRequester(&modified);
    request->startRequest();
    local.settle();
    ASSERT_EQ(repository.held.size(), 1u);
    request->cancelRequest();
    // Settling again lets the cancel reach the service and gives a late report the chance to
    // appear; none may.
    local.settle();
    EXPECT_EQ(repository.cancels, 1);
    EXPECT_EQ(modified.reports, 0);

    // A request never started is cancelled as well.
    manager->newDeleteRequest()->cancelRequest();
}

// Cancels the request it hears from, inside the report.
struct CancellingRequester final : PixEditorModifyRequester, EditOutcome
{
    void onEditorModifyError(PixEditorModifyRequest* r, const WChar* text) override
    {
        failed(text);
        r->cancelRequest();
    }
    void onEditorModifySuccess(PixEditorModifyRequest* r, u64 d, const WChar* s) override
    {
        succeeded(d, s);
        r->cancelRequest();
    }
};

// One request succeeds and the other fails for want of a doid, so the cancel is made from both
// callbacks. A total of two reports shows that cancelling inside a report does not cause another
// one.
TEST_F(EditorManagerTest, ARequesterMayCancelInsideItsReport)
{
    CancellingRequester requester;
    PixEditorModifyRequest* ok = manager->newModifyRequest();
    ok->setDoid(5);
    ok->setModifyRequester(&requester);
    ok->startRequest();
    PixEditorModifyRequest* noDoid = manager->newModifyRequest();
    noDoid->setModifyRequester(&requester);
    noDoid->startRequest();
    local.settle();
    EXPECT_EQ(requester.reports, 2);
    EXPECT_EQ(requester.successes, 1);
}

TEST_F(EditorManagerTest, PairsFlaggedLocalAreSetOnTheObjectFirst)
{
    TestEditable object(4242);
    // The flag 0x1 is EdpropFlagSetLocally; the second edprop lacks it and must keep its value.
    object.addInteger(u"local", 1, 0x1);
    object.addInteger(u"remote", 1, 0);
    PixEditorModifyRequest* request = manager->newModifyRequest();
    // No setDoid call is made: the doid 4242 in the query and in the report comes from the object.
    request->setEditableObject(&object);
    request->setModifyRequester(&modified);
    PoxHttpQuery* query = request->httpQuery();
    // The pair count tells the request how many numbered path and value keys to read, starting at
    // 0. Here 2 covers the keys 0 and 1.
    query->setValue(u"numpairskey", u"2", true);
    query->setValue(EditorModifyEdpropPathNthKey(0), u"/local", true);
    query->setValue(EditorModifyEdpropValueNthKey(0), u"5", true);
    query->setValue(EditorModifyEdpropPathNthKey(1), u"/remote", true);
    query->setValue(EditorModifyEdpropValueNthKey(1), u"6", true);
    request->startRequest();
    // Set at the start, before anything is sent; only the flagged edprop.
    EXPECT_TRUE(repository.calls.empty());
    EXPECT_EQ(object.edprop(0).value.integerRange, 5);
    EXPECT_EQ(object.edprop(1).value.integerRange, 1);
    local.settle();
    ASSERT_EQ(repository.calls.size(), 1u);
    EXPECT_NE(repository.calls[0].query.find(u"homedoid=4242"), std::u16string::npos);
    EXPECT_EQ(modified.doid, 4242u);

    // Without "numpairskey" nothing is set locally.
    TestEditable other(77);
    other.addInteger(u"local", 1, 0x1);
    request = manager->newModifyRequest();
    request->setEditableObject(&other);
    request->httpQuery()->setValue(EditorModifyEdpropPathNthKey(0), u"/local", true);
    request->httpQuery()->setValue(EditorModifyEdpropValueNthKey(0), u"5", true);
    request->startRequest();
    local.settle();
    // The edprop is flagged and its path and value keys are present, so the missing count alone
    // keeps it from being set.
    EXPECT_EQ(other.sets, 0);
}

// The first finish has nothing collected and leaves the key absent, not empty. After one edprop is
// added, a second finish on the same sink writes the whole list as XML.
TEST(EditorEdpropSinks, HttpSinkSetsTheQueryValueOnlyWhenEdpropsCame)
{
    PoxHttpQuery query;
    PoxEditorHttpEdpropSink* sink = NewEditorHttpEdpropSink();
    sink->setHttpQuery(&query);
    sink->finish();
    EXPECT_EQ(query.value(u"edprops"), nullptr);
    EdpropValue value = Integer(9);
    sink->edpropSink()->addEdprop(u"/n", value, 0);
    sink->finish();
    ASSERT_NE(query.value(u"edprops"), nullptr);
    EXPECT_EQ(std::u16string(query.value(u"edprops")), u"<edprops><WAVP><WA>/n</WA><WAT>I</WAT><WV>9</WV></WAVP></edprops>");
    sink->deleteMe();
}

}  // namespace
