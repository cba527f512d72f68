// The pob directory against an in-process "pobman" service, test live-pob factories for types 2
// and 10, and channel messages: synchronisation with answers, stale removal, construction states,
// named-lock waits, the 60 s report and notification sinks.
#include "Pob/PobDirectory.h"

#include "ParseText.h"
#include "PobServices.h"
#include "Fiber/FiberLock.h"
#include "Fid/StdFidImpl.h"
#include "Pob/PobFactory.h"
#include "PobMessage/PixLivePob.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "WireRecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// A request the test completes or fails.
class HeldRequest final : public PixTaskRequest
{
public:
    // The request stays open after this until the test calls complete() or fail(), which lets a
    // test look at the directory while a start is pending. The starts counter is never reset, so a
    // second start would show as 2.
    void startRequest() override
    {
        started = true;
        ++starts;
    }
    void cancelRequest() override { started = false; }
    void setRequester(PixRequester* r) override { requester = r; }
    const WChar* name(Name&) override { return u"HeldRequest"; }
    // Clears started before calling the requester, so that isReady() already answers true if the
    // callback asks. It needs a requester, so the directory must have set one first.
    void complete()
    {
        started = false;
        requester->onRequestComplete();
    }
    void fail()
    {
        started = false;
        requester->onRequestError(5, u"start failed");
    }
    bool started = false;
    int starts = 0;
    PixRequester* requester = nullptr;
};

// State of one live pob, shared between the test and the object the directory owns. It holds the
// start and stop requests themselves, so these stay valid for inspection after the live pob has
// deleted itself.
struct LiveRecord
{
    u64 poid = 0;
    PobHostContext context = PobHostContextNull;
    HeldRequest start;
    HeldRequest stop;
    bool ready = false;
    bool gone = false;
};

// One entry per live pob built, in order of construction, so tests address them by index. The list
// is static and outlives each test; the fixtures clear it in SetUp.
std::vector<std::shared_ptr<LiveRecord>>& Lives()
{
    static std::vector<std::shared_ptr<LiveRecord>> lives;
    return lives;
}

class TestLivePob final : public PixLivePob
{
public:
    explicit TestLivePob(std::shared_ptr<LiveRecord> record) : record_(std::move(record)) {}
    void setPobHostContext(PobHostContext context) override { record_->context = context; }
    void init(PiPob* pob, PixEnvironment*, PixScheduler*, PixOidpropManager*, PixTaskRequestAdapter*,
              PixPobDirectory*) override
    {
        record_->poid = pob->poid();
    }
    PixTaskRequest* newStartOperatingRequest() override { return &record_->start; }
    PixTaskRequest* newStopOperatingRequest() override { return &record_->stop; }
    // Derived from the start request: true once a start was asked for and is no longer held.
    // Before the first start it is false, because starts is 0.
    bool isReady() override { return record_->start.starts > 0 && !record_->start.started; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    PixLivePob* addReference() override
    {
        ++references_;
        return this;
    }
    void dropReference() override
    {
        if (--references_ == 0) {
            // The mark must be set before the delete, since record_ is a member of the object. The
            // record itself survives through the other shared pointer in Lives().
            record_->gone = true;
            delete this;
        }
    }

private:
    std::shared_ptr<LiveRecord> record_;
    int references_ = 1;
};

class TestFactory final : public PixLivePobFactory
{
public:
    explicit TestFactory(u64 type) : type_(type) {}
    u64 pobType() override { return type_; }
    PixLivePob* newLivePob() override
    {
        // Each call adds a fresh record, so a second construction of the same poid appears as a
        // new entry at the end and leaves the earlier one unchanged.
        Lives().push_back(std::make_shared<LiveRecord>());
        return new TestLivePob(Lives().back());
    }
    LivePobLifeCycleType lifeCycleType() override
    {
        // Deeds are built on demand and story kits live as long as the host runs. The service host
        // tests depend on this difference: it decides which type is loaded at start-up and which
        // messages are applied.
        return type_ == PobTypeDeed ? LivePobLifeCycleTypeUponDemandOnly : LivePobLifeCycleTypeWhileAvManRunning;
    }

private:
    u64 type_;
};

// Registration takes a function, not an object. The function-local static makes repeated calls
// return the same factory.
PixLivePobFactory* MakeDeedFactory()
{
    static TestFactory f(PobTypeDeed);
    return &f;
}
PixLivePobFactory* MakeStoryFactory()
{
    static TestFactory f(PobTypeStoryKitPob);
    return &f;
}

struct Notice
{
    s32 type;
    u64 poid;
    bool fromDirectory;
    u64 details;
};

class RecordingSink final : public PixPobNotificationSink
{
public:
    void onPobNotification(PobMessage* m, bool fromDirectory) override
    {
        // Copies the fields out of the message, so the later checks do not depend on how long the
        // message lives.
        notices.push_back({m->type, m->poid, fromDirectory, m->details});
    }
    std::vector<Notice> notices;
};

// A sink without heap state, for a domain that ends without running destructors.
class CountingSink final : public PixPobNotificationSink
{
public:
    void onPobNotification(PobMessage*, bool) override { ++count; }
    int count = 0;
};

// Builds the XML of one pob. Digits and tags are ASCII, so widening char by char yields valid
// UTF-16. No product id is written, which matches the "product id 0" expected in the slow start
// report.
std::u16string PobXml(u64 poid, u64 type, u64 details = 0)
{
    const std::string t = "<Pob><Poid>" + std::to_string(poid) + "</Poid><Type>" + std::to_string(type) +
                          "</Type><Details>" + std::to_string(details) + "</Details></Pob>";
    return std::u16string(t.begin(), t.end());
}

// The caller releases the returned document. A parse failure is recorded with EXPECT because
// ASSERT cannot be used in a function that returns a value.
PoXmlDocument* Parse(const std::u16string& text)
{
    PoXmlDocument* document = ParseXmlText(text);
    EXPECT_NE(document, nullptr);
    return document;
}

PobMessage Message(s32 type, u64 poid, u64 pobType, u64 details = 0)
{
    PobMessage m;
    m.type = type;
    m.poid = poid;
    m.pobType = pobType;
    m.details = details;
    return m;
}

// Directory in the Uhost context, running for pilot 77, with one sink registered. Time and queued
// work advance when a test calls pump() or vq.advance(), so the states between two steps can be
// checked.
class PobDirectoryTest : public ::testing::Test, public PobServices
{
protected:
    void SetUp() override
    {
        Lives().clear();
        directory = NewPobDirectory();
        // The context is set before init and is handed on to each live pob, which the first test
        // checks through its record.
        directory->setPobHostContext(PobHostContextUhost);
        directory->init(nullptr, fibers, nullptr, nullptr, vq.queue());
        directory->setAvManClientFactory(factory);
        directory->setTimeClock(&vq.clock);
        directory->setRunMode(RunModeOperating);
        directory->setPilotDoid(77);
        directory->directory()->notificationSource()->addPobNotificationSink(&sink);
    }
    void TearDown() override
    {
        directory->deleteMe();
        // Runs what is still queued while the sink, the outcome and the factory registrations
        // exist; they are members and are destroyed after TearDown.
        pump();
    }
    // Returns when no more work can run now, which may be before the request has finished. The
    // outcome is shared by all runs of a test, so its counts add up from one call to the next.
    void run(PixTaskRequest* request)
    {
        request->setRequester(&outcome);
        request->startRequest();
        pump();
    }
    void instantiate(const std::u16string& answer)
    {
        PoXmlDocument* doc = Parse(answer);
        run(directory->instantiatePobsFromXml(doc->rootElement()));
        // The document is released even when the instantiation is still waiting on a live pob, so
        // the request must not rely on the caller's reference.
        doc->release();
    }
    // Completes every live pob start still waiting.
    void completeStarts()
    {
        // Completes the starts waiting now. Pumping is left until after the loop, because resumed
        // work may build live pobs and grow Lives() during the iteration. A start that begins in
        // that pump needs another call.
        for (auto& live : Lives()) {
            if (live->start.started)
                live->start.complete();
        }
        pump();
    }
    int adds() const
    {
        int n = 0;
        for (const Notice& notice : sink.notices)
            n += notice.type == PobMessageTypeAdd;
        return n;
    }
    PixPobDirectory* face() { return directory->directory(); }

    // Members are constructed before SetUp runs, so both factories are registered by the time the
    // directory is created.
    PobFactoryRegistration deedRegistration{&MakeDeedFactory};
    PobFactoryRegistration storyRegistration{&MakeStoryFactory};
    PoxPobDirectory* directory = nullptr;
    RecordingSink sink;
    RecordingOutcome outcome;
};

TEST_F(PobDirectoryTest, AnswerAddsEachPobOnceAndBuildsLivePobsForTypes2And10)
{
    instantiate(u"<Answer><Success>1</Success>" + PobXml(1, PobTypeZamtabucks, 500) + PobXml(2, PobTypeDeed) +
                PobXml(3, PobTypeStoryKitPob) + PobXml(4, PobTypeAvAccoutrement) + PobXml(1, PobTypeZamtabucks, 600) +
                u"</Answer>");
    // The deed's live pob is starting: the instantiation waits for it in the same fiber.
    EXPECT_FALSE(directory->allLivePobsReady());
    // A poid under construction is already Pending although the directory does not yet offer its
    // pob as ready.
    EXPECT_EQ(face()->pobStatus(2), static_cast<u32>(PobDirectoryPobStatusPending));
    // Two calls are needed because this context builds one pob at a time: the first completes the
    // start of poid 2, and its pump brings the instantiation to poid 3, whose start the second
    // completes.
    completeStarts();
    completeStarts();
    EXPECT_EQ(outcome.completes, 1) << outcome.error;
    EXPECT_TRUE(directory->allLivePobsReady());
    ASSERT_EQ(face()->numPobs(), 4u);
    EXPECT_EQ(adds(), 4);  // the second listing of poid 1 updates without a notice
    for (const Notice& n : sink.notices)
        EXPECT_TRUE(n.fromDirectory);
    // The later listing wins: 500 from the first is overwritten by 600.
    EXPECT_EQ(face()->pob(1)->details(), 600u);
    ASSERT_EQ(Lives().size(), 2u);
    EXPECT_EQ(Lives()[0]->poid, 2u);
    EXPECT_EQ(Lives()[1]->poid, 3u);
    EXPECT_EQ(Lives()[0]->context, PobHostContextUhost);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(face()->nthPob(i)->poid(), static_cast<u64>(i + 1));
    // Valid indexes run from 0 to numPobs() - 1; with four pobs, index 4 gives null.
    EXPECT_EQ(face()->nthPob(4), nullptr);
    EXPECT_EQ(face()->pobStatus(4), static_cast<u32>(PobDirectoryPobStatusReady));  // in the table
    EXPECT_EQ(face()->pobStatus(9), static_cast<u32>(PobDirectoryPobStatusNull));
}

TEST_F(PobDirectoryTest, UnlistedPobsGoOnlyAtANormalEnd)
{
    instantiate(u"<Answer><Success>1</Success>" + PobXml(1, 1) + PobXml(2, PobTypeDeed) + PobXml(5, 5) + u"</Answer>");
    completeStarts();
    ASSERT_EQ(face()->numPobs(), 3u);

    // No true Success: an error, nothing removed.
    instantiate(u"<Answer><Success>0</Success>" + PobXml(1, 1) + u"</Answer>");
    // The error count tells a refused answer apart from an empty one. An answer that lists just
    // poid 1 would otherwise have removed 2 and 5.
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(face()->numPobs(), 3u);

    // A pilot change while an add waits stops the instantiation: nothing removed.
    instantiate(u"<Answer><Success>1</Success>" + PobXml(6, PobTypeStoryKitPob) + PobXml(7, 7) + u"</Answer>");
    // The instantiation is suspended on the start of poid 6 here. Once that start completes, 6 is
    // still added, giving 3 + 1 = 4, and the changed pilot is noticed before 7.
    directory->setPilotDoid(78);
    completeStarts();
    EXPECT_EQ(face()->numPobs(), 4u);  // 6 was added; 7 never reached
    EXPECT_EQ(face()->pob(7), nullptr);

    // The same with a generation bump.
    directory->setPilotDoid(77);
    instantiate(u"<Answer><Success>1</Success>" + PobXml(8, PobTypeStoryKitPob) + PobXml(9, 9) + u"</Answer>");
    directory->bumpGeneration();
    completeStarts();
    // The table now holds 1, 2, 5, 6 and 8; poid 9 was not reached.
    EXPECT_EQ(face()->numPobs(), 5u);

    // A normal end removes what the answer no longer lists and stops the deed's live pob.
    instantiate(u"<Answer><Success>1</Success>" + PobXml(1, 1) + PobXml(6, PobTypeStoryKitPob) + u"</Answer>");
    // Poids 2, 5 and 8 are dropped. No start has to be completed, because 6 is already in the
    // table.
    EXPECT_EQ(face()->numPobs(), 2u);
    EXPECT_NE(face()->pob(1), nullptr);
    EXPECT_NE(face()->pob(6), nullptr);
    EXPECT_EQ(face()->pob(2), nullptr);
    // The test never completes the stop request, yet the live pob is gone: removal starts the stop
    // and releases its reference without needing the completion.
    EXPECT_EQ(Lives()[0]->stop.starts, 1);
    EXPECT_TRUE(Lives()[0]->gone);
}

TEST_F(PobDirectoryTest, FailedStartIsAnErrorAndIsConstructedAgain)
{
    TestLogCapture log(u"PobDirectory");
    instantiate(u"<Answer><Success>1</Success>" + PobXml(2, PobTypeDeed) + PobXml(3, 3) + u"</Answer>");
    ASSERT_EQ(Lives().size(), 1u);
    // Poid 3 waits behind this start, so failing it also shows that the instantiation continues
    // after an error.
    Lives()[0]->start.fail();
    pump();
    EXPECT_EQ(face()->pob(2), nullptr);
    // The failure leaves a status of its own, distinct from Null, so a later attempt can report
    // that the last one went wrong.
    EXPECT_EQ(face()->pobStatus(2), static_cast<u32>(PobDirectoryPobStatusError));
    EXPECT_EQ(Lives()[0]->stop.starts, 1);
    EXPECT_TRUE(Lives()[0]->gone);
    EXPECT_NE(face()->pob(3), nullptr);  // the failure is logged and the rest goes on
    EXPECT_TRUE(log.contains(u"PobDirectory could not instantiate pob (error: ", 3));

    // An add message for the failed poid constructs it again.
    const PobMessage add = Message(PobMessageTypeAdd, 2, PobTypeDeed, 9);
    directory->updatePobFromPobMessage(&add);
    pump();
    EXPECT_TRUE(log.contains(u"last attempt was an error (PobDirectoryPobStatusError)", 3));
    // The failed live pob is not reused; a second one is built and must be started in turn.
    ASSERT_EQ(Lives().size(), 2u);
    completeStarts();
    ASSERT_NE(face()->pob(2), nullptr);
    // The value 9 comes from the message; the failed attempt from the answer carried 0.
    EXPECT_EQ(face()->pob(2)->details(), 9u);
    EXPECT_EQ(face()->pobStatus(2), static_cast<u32>(PobDirectoryPobStatusReady));
    ASSERT_FALSE(sink.notices.empty());
    EXPECT_EQ(sink.notices.back().type, PobMessageTypeAdd);
    // An add caused by a message is marked false, while adds made from an answer are marked true,
    // as the first test checks.
    EXPECT_FALSE(sink.notices.back().fromDirectory);
}

TEST_F(PobDirectoryTest, MessagesAddChangeRemoveAndPassThrough)
{
    TestLogCapture log(u"PobDirectory");
    const PobMessage unknown = Message(PobMessageTypeChange, 40, 5, 1);
    // A change does not create a pob. For an unknown poid it is logged, and no sink hears of it.
    directory->updatePobFromPobMessage(&unknown);
    pump();
    EXPECT_TRUE(sink.notices.empty());
    EXPECT_TRUE(log.has(u"PobDirectory::updatePob - got an update but I don't know about Poid: 40.\n"));

    const PobMessage add = Message(PobMessageTypeAdd, 40, 5, 1);
    directory->updatePobFromPobMessage(&add);
    pump();
    ASSERT_NE(face()->pob(40), nullptr);
    EXPECT_TRUE(Lives().empty());  // type 5 has no factory

    // An add for a known poid is applied as a change and notified.
    const PobMessage again = Message(PobMessageTypeAdd, 40, 5, 2);
    directory->updatePobFromPobMessage(&again);
    pump();
    EXPECT_EQ(face()->numPobs(), 1u);
    EXPECT_EQ(face()->pob(40)->details(), 2u);

    // The next three messages are sent without pumping in between, so the notices below also check
    // that they take effect in the order sent.
    const PobMessage change = Message(PobMessageTypeChange, 40, 5, 3);
    directory->updatePobFromPobMessage(&change);
    // Poid 1 is not in the table. A balance message is passed to the sinks all the same, without
    // needing a pob.
    const PobMessage balance = Message(PobMessageTypeZamtabucksBalance, 1, 1, 99);
    directory->updatePobFromPobMessage(&balance);
    const PobMessage remove = Message(PobMessageTypeRemove, 40, 5);
    directory->updatePobFromPobMessage(&remove);
    pump();
    EXPECT_EQ(face()->pob(40), nullptr);
    // Six messages give five notices, because the change for the unknown poid gave none. The
    // repeated add keeps its type Add in the notice although it was applied as a change.
    ASSERT_EQ(sink.notices.size(), 5u);
    const s32 kinds[] = {PobMessageTypeAdd, PobMessageTypeAdd, PobMessageTypeChange, PobMessageTypeZamtabucksBalance,
                         PobMessageTypeRemove};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(sink.notices[i].type, kinds[i]) << i;
        EXPECT_FALSE(sink.notices[i].fromDirectory);
    }
    EXPECT_EQ(sink.notices[2].details, 3u);
}

TEST_F(PobDirectoryTest, ChangeDuringConstructionWaitsForTheNamedLock)
{
    const PobMessage add = Message(PobMessageTypeAdd, 50, PobTypeDeed, 1);
    directory->updatePobFromPobMessage(&add);
    pump();
    EXPECT_EQ(face()->pobStatus(50), static_cast<u32>(PobDirectoryPobStatusPending));
    const PobMessage change = Message(PobMessageTypeChange, 50, PobTypeDeed, 7);
    // If this change did not wait, it would find no pob 50 and be dropped as unknown, and the pob
    // would end with details 1 instead of 7.
    directory->updatePobFromPobMessage(&change);
    pump();
    EXPECT_TRUE(sink.notices.empty());  // still waiting
    completeStarts();
    ASSERT_NE(face()->pob(50), nullptr);
    EXPECT_EQ(face()->pob(50)->details(), 7u);
    ASSERT_EQ(sink.notices.size(), 2u);
    EXPECT_EQ(sink.notices[0].type, PobMessageTypeAdd);
    EXPECT_EQ(sink.notices[1].type, PobMessageTypeChange);
}

// Every add of a poid, and every fill that names it, waits for the process-wide lock of its
// name, the first time and every later time alike; another poid's lock does not hold it up.
TEST_F(PobDirectoryTest, EachAddOfAPoidWaitsForTheLockOfItsName)
{
    // The name must match the one the directory forms from its table name and the poid, otherwise
    // the test would hold an unrelated lock. A result of 0 from tryLock means the lock was taken.
    PixFiberLock* named = NamedFiberLock(GetStringId(u"PobDirectory.pobTable_.60"));
    ASSERT_EQ(named->tryLock(true, __FILE__, __LINE__), 0);
    const PobMessage add = Message(PobMessageTypeAdd, 60, 5, 1);
    directory->updatePobFromPobMessage(&add);
    pump();
    EXPECT_EQ(face()->pob(60), nullptr);
    EXPECT_TRUE(sink.notices.empty());
    named->unlock();
    pump();
    ASSERT_NE(face()->pob(60), nullptr);
    EXPECT_EQ(face()->pob(60)->details(), 1u);

    for (u64 details = 2; details <= 3; ++details) {
        // Taking the lock again in the second round succeeds only if the directory released it
        // after the first.
        ASSERT_EQ(named->tryLock(true, __FILE__, __LINE__), 0);
        // Poid 61 is listed before 60, so its new details show that the fill has run up to 60 and
        // is held there.
        instantiate(u"<Answer><Success>1</Success>" + PobXml(61, 5, details) + PobXml(60, 5, details) + u"</Answer>");
        ASSERT_NE(face()->pob(61), nullptr);
        EXPECT_EQ(face()->pob(61)->details(), details);
        EXPECT_EQ(face()->pob(60)->details(), details - 1) << "the fill waits for the lock of 60";
        // Completions add up over the rounds: with details 2 the count is 0 before the unlock and
        // 1 after, with details 3 it is 1 and then 2.
        EXPECT_EQ(outcome.completes, static_cast<int>(details) - 2);
        named->unlock();
        pump();
        EXPECT_EQ(face()->pob(60)->details(), details);
        EXPECT_EQ(outcome.completes, static_cast<int>(details) - 1);
    }
}

TEST_F(PobDirectoryTest, SlowStartIsReportedAfter60SecondsAndStillAwaited)
{
    TestLogCapture log(u"PobDirectory");
    instantiate(u"<Answer><Success>1</Success>" + PobXml(2, PobTypeDeed) + u"</Answer>");
    vq.advance(59.9);
    EXPECT_FALSE(log.has(u"tag=fb1cfc2b"));
    // The two steps add up to 60.1 seconds, so the report is tied to the 60 second limit from both
    // sides.
    vq.advance(0.2);
    EXPECT_TRUE(log.has(u"tag=fb1cfc2b A timeout of 60 seconds was reached while loading pob 2 with product id 0. "
                        u"This pob is probably bad.",
                        2));
    // The report does not end the wait. The pob is still missing here and is added once the start
    // completes, and the request then ends normally.
    EXPECT_EQ(face()->pob(2), nullptr);
    completeStarts();
    EXPECT_NE(face()->pob(2), nullptr);
    EXPECT_EQ(outcome.completes, 1);
}

TEST_F(PobDirectoryTest, InvalidPobXmlIsSkippedWithItsReport)
{
    TestLogCapture log(u"PobDirectory");
    instantiate(u"<Answer><Success>1</Success>" + PobXml(0, 5) + PobXml(3, 0) + PobXml(4, 5) + u"</Answer>");
    // Poid 0 and type 0 are each invalid by themselves. Both entries are reported and skipped, the
    // valid poid 4 is added, and the request still completes.
    EXPECT_EQ(face()->numPobs(), 1u);
    EXPECT_EQ(log.count(u"tag=bef5187b Invalid Pob XML: ", 2), 2);
    EXPECT_EQ(log.count(u"could not instantiate pob for XML", 3), 2);
    EXPECT_EQ(outcome.completes, 1);
}

TEST_F(PobDirectoryTest, LoadsAskPobman)
{
    pobman.answer = u"<Answer><Success>1</Success>" + PobXml(11, 5) + PobXml(12, 5) + u"</Answer>";
    run(directory->loadAvatarsPobs(77));
    EXPECT_EQ(outcome.completes, 1) << outcome.error;
    EXPECT_EQ(face()->numPobs(), 2u);
    pobman.answer = u"<Answer><Success>1</Success>" + PobXml(13, 5) + u"</Answer>";
    // A request for a single poid uses getpobs, whereas the pilot's load uses getavatarspobs with
    // the doid.
    run(face()->newLoadPobRequest(13));
    run(directory->loadPobsOfType(PobTypeStoryKitPob));
    ASSERT_EQ(pobman.calls.size(), 3u);
    EXPECT_EQ(pobman.calls[0].command, u"getavatarspobs");
    EXPECT_EQ(pobman.calls[0].query, u"doid=77");
    EXPECT_EQ(pobman.calls[1].command, u"getpobs");
    EXPECT_EQ(pobman.calls[1].query, u"poid=13");
    EXPECT_EQ(pobman.calls[2].command, u"allpoidsoftype");
    EXPECT_EQ(pobman.calls[2].query, u"type=10");
    // The answer from the previous step is still set and lists poid 13 alone, so 11 and 12 are
    // removed.
    EXPECT_EQ(face()->numPobs(), 1u);  // the type load is a full synchronisation
    // A Ready pob is not asked for again.
    run(face()->newLoadPobRequest(13));
    EXPECT_EQ(pobman.calls.size(), 3u);
}

StdFidImpl* Manager()
{
    // Fids are enabled for the calling thread before the process manager is handed out.
    FidEnableFidsInThread();
    return FidProcessManager();
}

TEST_F(PobDirectoryTest, SinkWhoseDomainEndedIsDropped)
{
    unsigned id;
    {
        FidSystemScope system;
        id = Manager()->newFid(0x100);
        Manager()->setFidName(id, u"sink");
    }
    // Placed in memory owned by the domain, so terminating the domain takes the sink away without
    // a call to removePobNotificationSink. The pointer must not be read after that.
    CountingSink* doomed = new (Manager()->allocateIn(id, sizeof(CountingSink))) CountingSink();
    face()->notificationSource()->addPobNotificationSink(doomed);
    const PobMessage balance = Message(PobMessageTypeZamtabucksBalance, 1, 1, 5);
    directory->updatePobFromPobMessage(&balance);
    pump();
    EXPECT_EQ(doomed->count, 1);
    Manager()->terminateFid(id);
    TestLogCapture log(u"PobDirectory");
    directory->updatePobFromPobMessage(&balance);
    pump();
    EXPECT_TRUE(log.has(u"Removing NULL safepointer from PobDirectory users list\n", 4));
    // The fixture's own sink received both balance messages, so dropping the dead sink does not
    // disturb the others. After its removal below the count stays at 2.
    EXPECT_EQ(sink.notices.size(), 2u);
    face()->notificationSource()->removePobNotificationSink(&sink);
    directory->updatePobFromPobMessage(&balance);
    pump();
    EXPECT_EQ(sink.notices.size(), 2u);
}

} // namespace

namespace {

// The directory in the service host: start-up loads, ten adds at once, retries every 10 seconds,
// and which channel messages it applies.
class PobDirectoryAvManTest : public ::testing::Test, public PobServices
{
protected:
    // The run mode is left to the tests, because setting it to operating triggers the start-up
    // load and the pobman answer must be in place first.
    void SetUp() override
    {
        Lives().clear();
        directory = NewPobDirectory();
        directory->setPobHostContext(PobHostContextAvMan);
        directory->init(nullptr, fibers, nullptr, nullptr, vq.queue());
        directory->setAvManClientFactory(factory);
        directory->setTimeClock(&vq.clock);
    }
    void TearDown() override
    {
        directory->deleteMe();
        pump();
    }
    // Counts starts that are held at this moment, leaving out those completed or failed.
    int startsWaiting() const
    {
        int n = 0;
        for (const auto& live : Lives())
            n += live->start.started;
        return n;
    }

    PobFactoryRegistration deedRegistration{&MakeDeedFactory};
    PobFactoryRegistration storyRegistration{&MakeStoryFactory};
    PoxPobDirectory* directory = nullptr;
    RecordingSink sink;
    RecordingOutcome outcome;
};

TEST_F(PobDirectoryAvManTest, TenAddsAtOnceAndFailedOnesRetriedEvery10Seconds)
{
    // Start-up loads the types whose factories live while the host runs (the story kit, type 10).
    pobman.answer = u"<Answer><Success>1</Success></Answer>";
    directory->setRunMode(RunModeOperating);
    pump();
    // The deed type is registered too but is built on demand, so it causes no second command.
    ASSERT_EQ(commands(), std::vector<std::u16string>{u"allpoidsoftype"});
    EXPECT_EQ(pobman.calls[0].query, u"type=10");

    std::u16string answer = u"<Answer><Success>1</Success>";
    for (u64 poid = 1; poid <= 12; ++poid)
        answer += PobXml(poid, PobTypeStoryKitPob);
    answer += u"</Answer>";
    PoXmlDocument* doc = ParseXmlText(answer);
    ASSERT_NE(doc, nullptr);
    PixTaskRequest* request = directory->instantiatePobsFromXml(doc->rootElement());
    // Released before the request is even started, so the request has to keep what it needs from
    // the XML by itself.
    doc->release();
    request->setRequester(&outcome);
    request->startRequest();
    pump();
    // Of the twelve pobs, ten are being started; for 11 and 12 no live pob has been built yet.
    EXPECT_EQ(startsWaiting(), 10);
    ASSERT_EQ(Lives().size(), 10u);
    EXPECT_EQ(Lives()[0]->context, PobHostContextAvMan);
    Lives()[0]->start.fail();  // poid 1
    for (size_t i = 1; i < 10; ++i)
        Lives()[i]->start.complete();
    pump();
    // A failed start frees its place just as a completed one does, otherwise one of the last two
    // would still be waiting.
    EXPECT_EQ(startsWaiting(), 2);  // 11 and 12
    for (auto& live : Lives()) {
        if (live->start.started)
            live->start.complete();
    }
    pump();
    // Twelve listed minus the failed poid 1.
    EXPECT_EQ(directory->directory()->numPobs(), 11u);
    EXPECT_EQ(outcome.completes, 0);  // still retrying poid 1
    vq.advance(9.9);
    // Twelve records are the ten first starts plus 11 and 12. The retry must not appear at 9.9
    // seconds; at 10.1 it adds the thirteenth.
    EXPECT_EQ(Lives().size(), 12u);
    vq.advance(0.2);
    pump();
    ASSERT_EQ(Lives().size(), 13u);
    EXPECT_EQ(Lives().back()->poid, 1u);
    Lives().back()->start.complete();
    pump();
    EXPECT_EQ(directory->directory()->numPobs(), 12u);
    // The request completes once, after the retry succeeded, and reports no earlier end for the
    // failure.
    EXPECT_EQ(outcome.completes, 1) << outcome.error;
}

TEST_F(PobDirectoryAvManTest, AppliesOnlyMessagesOfHostLifeTypes)
{
    pobman.answer = u"<Answer><Success>1</Success></Answer>";
    directory->setRunMode(RunModeOperating);
    // Added after the run mode is set; the empty start-up answer lists no pobs, so the notices
    // counted below come from the three messages.
    directory->directory()->notificationSource()->addPobNotificationSink(&sink);
    pump();
    const PobMessage accoutrement = Message(PobMessageTypeAdd, 20, PobTypeAvAccoutrement);
    const PobMessage deed = Message(PobMessageTypeAdd, 21, PobTypeDeed);
    const PobMessage story = Message(PobMessageTypeAdd, 22, PobTypeStoryKitPob);
    for (const PobMessage* m : {&accoutrement, &deed, &story})
        directory->updatePobFromPobMessage(m);
    pump();
    for (auto& live : Lives())
        live->start.complete();
    pump();
    // The accoutrement type has no factory and the deed's factory builds on demand; neither
    // belongs to the host's life, so neither enters the table.
    EXPECT_EQ(directory->directory()->pob(20), nullptr);
    EXPECT_EQ(directory->directory()->pob(21), nullptr);
    EXPECT_NE(directory->directory()->pob(22), nullptr);
    ASSERT_EQ(sink.notices.size(), 3u);  // the two not applied are passed on as they came
    for (const Notice& n : sink.notices)
        EXPECT_FALSE(n.fromDirectory);
}

} // namespace
