// The "GiveLend" service against scripted services on an in-process host: every request the
// service makes is recorded in order, answered by command from fixture XML.
#include "GiveLend/PoxGiveLendServiceFactory.h"

#include "AvManAnswerRecorder.h"
#include "AvManFakes.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "FakeOidpropNode.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "GiveLendFakes.h"
#include "HistoryCommon/PoHistory.h"
#include "Inet/InetAddr.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace givelendtest;

namespace {

// Hands out transaction ids only when the test says so.
struct HeldIds final : PixTransactionIdSource
{
    // One outstanding ask for an id. Nobody else keeps ownership once it is started: it deletes
    // itself when cancelled, and handOut deletes it when the id is given.
    struct Request final : PixTaskRequest
    {
        Request(HeldIds* o, u64* out) : owner(o), id(out) {}
        // Starting only queues the request and never completes it, so whoever asked stays waiting
        // until the test calls handOut.
        void startRequest() override { owner->pending.push_back(this); }
        // The entry leaves the pending list before the object is deleted, so a later handOut
        // cannot reach a dead request. The requester is not called back.
        void cancelRequest() override
        {
            std::erase(owner->pending, this);
            ++owner->canceled;
            delete this;
        }
        void setRequester(PixRequester* r) override { requester = r; }
        const WChar* name(Name& b) override
        {
            b.sprintf(u"HeldIds");
            return b.text();
        }
        HeldIds* owner;
        // Points into the asker's storage. handOut writes through it before reporting completion,
        // so the storage has to live until the request completes or is cancelled.
        u64* id;
        // Has to be set before handOut, which calls it without a null check.
        PixRequester* requester = nullptr;
    };
    PixTaskRequest* newTransactionIdRequest(u64* id) override { return new Request(this, id); }
    // Completes every request now waiting with the same id. The list is swapped into a local first
    // because a callback may ask for another id: that request lands in the emptied list and waits
    // for the next handOut, and the loop's iterators stay valid.
    void handOut(u64 id)
    {
        std::vector<Request*> waiting;
        waiting.swap(pending);
        for (Request* r : waiting) {
            *r->id = id;
            // The requester is copied out because the request is deleted before the callback. The
            // callback comes last, as it may carry the session on to further work.
            PixRequester* requester = r->requester;
            delete r;
            requester->onRequestComplete();
        }
    }
    std::vector<Request*> pending;
    int canceled = 0;
};

// Passes fibers on to a real scheduler, noting for each task where its stack begins.
struct RecordingScheduler final : PixScheduler
{
    explicit RecordingScheduler(PixScheduler* s) : real(s) {}
    // Wraps a task so that its first frame on the new fiber can be noted before the task's own
    // code runs.
    struct Probe final : PixTask
    {
        Probe(RecordingScheduler* o, PixTask* t) : owner(o), inner(t) {}
        void run(PixFiber* fiber) override
        {
            // This is the frame of run itself, taken before the inner task starts, so everything
            // the task calls lies below this address on the same stack.
            owner->stackTops.push_back(__builtin_frame_address(0));
            inner->run(fiber);
        }
        StringId name() override { return inner->name(); }
        // The probe takes over the lifetime of the wrapped task: the scheduler knows only the
        // probe, so deleting it has to pass on to the inner task first.
        void deleteMe() override
        {
            inner->deleteMe();
            delete this;
        }
        RecordingScheduler* owner;
        PixTask* inner;
    };
    PixTaskRequest* newFiber(PixTask* task) override
    {
        // Counts tasks asked for, whether or not they have run yet.
        ++made;
        return real->newFiber(new Probe(this, task));
    }
    void runYieldedTasks(double seconds) override { real->runYieldedTasks(seconds); }
    // Does nothing because the recorder lives on a test's stack and does not own the real
    // scheduler, which the fixture deletes in TearDown.
    void deleteMe() override {}
    // Whether the frame lies on the stack of one of the fibers (stacks grow down).
    bool onAFiber(const void* frame) const
    {
        // Compared as integers, since ordering pointers into different stacks has no defined
        // result in C++.
        const auto f = reinterpret_cast<uintptr_t>(frame);
        // Tops are never removed, so a frame address saved earlier can still be checked after its
        // task has ended.
        for (const void* top : stackTops) {
            const auto t = reinterpret_cast<uintptr_t>(top);
            // The test f <= t comes first because the subtraction is unsigned and would wrap for a
            // frame above the top. With a top at 0x9000, a frame at 0x8f00 is 0x100 below it and
            // counts; one at 0x9100 is rejected before subtracting.
            if (f <= t && t - f < FiberStackSize)
                return true;
        }
        return false;
    }
    // Not owned; it has to outlive the recorder.
    PixScheduler* real;
    int made = 0;
    std::vector<const void*> stackTops;
};

// Sets up a host on which a plain give succeeds: each scripted service has an agreeable default
// answer, and a test changes only the one it is about. Requests go through run, which pumps the
// virtual queue; the effects are then read from gCalls, histories.records, facts.sent and the
// returned recorder.
class GiveLendServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The call list is global, so entries of an earlier test in the same process would
        // otherwise show up here.
        gCalls.clear();
        // The same address serves as the host's own and as the home the home service reports, so
        // avatars count as being at home on this host.
        const u64 self = MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000);
        avMan.addresses.push_back(self);
        homes.home = self;
        clients = NewAvManClientFactory();
        clients->setEventQueue(vq.queue());
        clients->setAvMan(&avMan);
        clients->setDobHomeService(&homes);
        clients->setNullHostAddrIsLocal(true);
        clients->setDefaultAuthDoid(42);  // the host's own identity, for requests not made as the system
        // Registration comes before any request. History, Email and ZamtaDoc get no answer text in
        // this setup; the copying test scripts ZamtaDoc itself.
        for (ScriptedService* s : {&avPriv, &avPro, &pobman, &repo, &money, &message, &doc, &historySvc, &email})
            s->registerWithHost(&avMan);
        // The initiator's privileges come from this assistant, the recipient's from the AvPriv
        // answer below. CommercePrivileges clears this word to 0, and the same give is then
        // refused with code 3100003.
        privileges.bitsOf[kGiver] = u64{1} << 11;
        avPriv.answers[u"getpriv"] = std::u16string(u"<Answer><avprivbtst>") + kCommerce + u"</avprivbtst></Answer>";
        pobman.answers[u"checkpobowner"] = u"<Answer><Owner>1</Owner><Flags>0</Flags></Answer>";
        pobman.answers[u"checkdobowner"] = u"<Answer><Owner>1</Owner><Flags>0</Flags></Answer>";
        pobman.answers[u"changepobowner"] = u"<Answer><Success>1</Success></Answer>";
        pobman.answers[u"changedobowner"] = u"<Answer><Success>1</Success></Answer>";
        repo.answers[u"checkpossession"] = u"<Answer><HasPossession>1</HasPossession></Answer>";
        repo.answers[u"checkandchangepossession"] = u"<Answer><HasPossession>1</HasPossession></Answer>";
        // The balance is the boundary used by the money tests: a gift of 300 passes, one of 301 is
        // refused.
        money.answers[u"getbalance"] = u"<Answer><Balance>300</Balance></Answer>";
        money.answers[u"debitzamtabucksaccount"] = u"<Answer><Balance>0</Balance></Answer>";
        money.answers[u"creditzamtabucksaccount"] = u"<Answer><Balance>900</Balance></Answer>";
        // Result 0 is the recipient accepting. TheRecipientsAnswer replaces it with the values
        // that refuse the offer.
        message.answers[u"add"] = u"<Answer><Result>0</Result></Answer>";
        // Differs from the "Ann" in Give, so a message text shows whether the name came from the
        // query or from this lookup.
        avPro.answers[u"doidtoname"] = u"<Answer><AvatarName>Looked Up</AvatarName></Answer>";
        // Appears as "time 1000" in the history records the tests compare.
        clock.setTime(1000.0);
        factory = NewGiveLendServiceFactory();
        factory->setAvManClientFactory(clients);
        factory->setDataWarehouseFactSender(&facts);
        factory->setTimeClock(&clock);
        factory->setHistorySender(&histories);
        factory->setDocumentManager(&histories);  // any object stands for the document manager
        factory->setPrivilegeAssistant(&privileges);
        // Real platform fibers are driven by the virtual clock, so tasks truly switch stacks while
        // time stays under the test's control.
        scheduler = NewScheduler(NewPlatformFiberDriver(), &clock, nullptr);
        factory->setScheduler(scheduler);
        factory->setTransactionIdSource(&ids);
        factory->setOidpropManager(&oidprops);
    }
    void TearDown() override
    {
        // The factory goes first because it holds raw pointers to the client factory and the
        // scheduler, which would otherwise dangle while it is taken down.
        factory->deleteMe();
        clients->deleteMe();
        // Uses the fixture's own pointer, so the real scheduler is freed even when a test has
        // given the factory null or a recording wrapper.
        scheduler->deleteMe();
    }
    // Runs one request to the end; the recorder holds the answer.
    AvManAnswerRecorder& run(const char16_t* command, const char16_t* query, u64 auth = kGiver, int method = 1)
    {
        // The query and the recorder belong to the fixture, not to this call: the session keeps
        // pointers to both and may still be waiting when run returns. Each sits in its own
        // allocation, so references handed out earlier stay valid when the vectors grow.
        queries.push_back(std::make_unique<PoxHttpQuery>());
        queries.back()->setQueryString(query);
        answers.push_back(std::make_unique<AvManAnswerRecorder>());
        PixAvManSession* s = factory->sessionFactory()->newAvManSession();
        s->setAuthDoid(auth);
        s->setMethod(method);
        s->setCommand(command);
        s->setQuery(queries.back().get());
        s->setRequester(answers.back().get());
        // Everything the session needs is set before this, since the request may go a long way, or
        // even answer, inside the call.
        s->request()->startRequest();
        // The bound keeps a session that never answers from hanging the test. Such a call returns
        // a recorder with answers still 0, which ASessionWaitsOnItsOwnFiberTask relies on.
        for (int i = 0; i < 50 && answers.back()->answers == 0; ++i)
            vq.advance(0);
        return *answers.back();
    }
    // Builds a complete give from 501 to 602 around one item. The item is a bare "name=value",
    // while extra is appended at the very end and so has to begin with "&", as in
    // Give(u"poidtogive=5", u"&noask=1").
    static std::u16string Give(const char16_t* item, const char16_t* extra = u"")
    {
        return std::u16string(u"doid1=501&doid2=602&doid1name=Ann&description=a%20hat&islend=0&") + item +
               u"&TransactionId=77&initiatorTransactionType=9&recipientTransactionType=10&Application=2&"
               u"ApplicationReference=0" + extra;
    }
    // Picks the recorded calls that begin with the prefix, in call order. The result is a copy, so
    // it outlives a later gCalls.clear().
    static std::vector<std::string> CallsTo(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& c : gCalls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

    static constexpr const char* kSuccess = "<Answer><Success>1</Success><Message>All is well!</Message></Answer>";
    // Builds the refusals that come back as a normal answer with Success 0 and a code. Other
    // failures arrive through the recorder's error field instead, so tests check either text or
    // error. The line breaks are part of the compared text.
    static std::string Failure(u32 code, const std::string& text)
    {
        return "<Answer>\n<Success>0</Success><ErrorCode>" + std::to_string(code) + "</ErrorCode><Message>" + text +
               "</Message></Answer>\n";
    }

    VirtualQueue vq;
    VirtualClock clock;
    FakeAvMan avMan;
    LocalHomes homes;
    // These names are the part before the slash in the recorded calls, so CallsTo("moneyman/")
    // selects what went to money.
    ScriptedService avPriv{u"AvPriv"}, avPro{u"AvPro"}, pobman{u"pobman"}, repo{u"reposervice"}, money{u"moneyman"},
        message{u"message"}, doc{u"ZamtaDoc"}, historySvc{u"History"}, email{u"Email"};
    // Also keeps the stack frame of each ask, which the fiber test compares with the recorded
    // stacks.
    Privileges privileges;
    // Supplies 4242 as the new id, and counts how many were handed out and whether the session
    // itself did the asking.
    Ids ids;
    Histories histories;
    Facts facts;
    FakeOidpropManager oidprops;
    PoxAvManClientFactory* clients = nullptr;
    PoxGiveLendServiceFactory* factory = nullptr;
    PixScheduler* scheduler = nullptr;
    std::vector<std::unique_ptr<PoxHttpQuery>> queries;
    std::vector<std::unique_ptr<AvManAnswerRecorder>> answers;
};

// The same command serves two purposes: with an empty query it returns the input form, with
// parameters it carries out the give. Method 3 gets the index page but is refused for the command
// itself.
TEST_F(GiveLendServiceTest, PagesAndCommandErrors)
{
    AvManAnswerRecorder& index = run(u"", u"", kGiver, 3);
    EXPECT_EQ(index.type, AvManResultText);
    EXPECT_EQ(index.text, "<HTML><ul>\n<li><A HREF=/GiveLend/initiategivelend>Initiate a Give/Lend</A>\n</ul></HTML>\n");
    EXPECT_EQ(run(u"initiategivelend", u"", kGiver, 3).error, "bad method");
    EXPECT_EQ(run(u"nosuch", u"").error, "bad command");
    AvManAnswerRecorder& form = run(u"initiategivelend", u"");
    // rfind with start position 0 can match only at the beginning, so this compares the opening of
    // the page and leaves the rest free.
    EXPECT_EQ(form.text.rfind("<HTML>\n  <FORM METHOD=GET ACTION=/GiveLend/initiategivelend>\n    Doid of initiator? "
                              "    <INPUT NAME=doid1><BR>\n",
                              0),
              0u)
        << form.text;
    EXPECT_NE(form.text.find("    <input name=TransactionId value=\"0\"><br>\n"), std::string::npos);
    AvManAnswerRecorder& tipForm = run(u"givelendtipempty", u"");
    EXPECT_EQ(tipForm.text.rfind("<HTML>\n  <FORM METHOD=GET ACTION=/GiveLend/givelendtip>\n", 0), 0u) << tipForm.text;
    // Covers all the requests above: neither a page nor a command error may contact a service.
    EXPECT_TRUE(gCalls.empty());
}

// Fixes the order of the parameter checks as well as their texts. Going down the table, queries
// gain what the earlier ones lacked, and only the first failing check is reported: the
// unauthorized noask case also lacks a description, yet the authorization error is what comes
// back.
TEST_F(GiveLendServiceTest, ParameterErrors)
{
    const std::u16string tx = u"&TransactionId=77&initiatorTransactionType=9&recipientTransactionType=10&Application=2&"
                              u"ApplicationReference=0";
    struct Case
    {
        std::u16string query;
        u64 auth;
        std::string error;
    };
    const Case cases[] = {
        {u"doid1=x&doid2=602", kGiver, "Bad/No Initiator doid"},
        {u"doid1=501", kGiver, "Bad/No Recipient doid"},
        {u"doid1=501&doid2=501", kGiver, "Initiator same as recipient"},
        {u"doid1=501&doid2=602&islend=2", kGiver, "Bad/No indication of whether this is a lend or a give"},
        {u"doid1=501&doid2=602", kGiver, "Bad/No indication of whether this is a lend or a give"},
        {u"doid1=501&doid2=602&islend=0&noask=1&poidtogive=5", 99, "You are not authorized to force this operation"},
        {u"doid1=501&doid2=602&islend=0&donotsendfailuremesgs=1", kGiver,
         "You are not authorized to not send failure messages"},
        {u"doid1=501&doid2=602&islend=0", kGiver, "You must specify a thing to be Given/Lended"},
        {u"doid1=501&doid2=602&islend=0&poidtogive=5&zamtabucksamount=4", kGiver, "Only 1 thing can be given."},
        {u"doid1=501&doid2=602&islend=1&poidtogive=5", kGiver, "You can only lend world objects"},
        {u"doid1=501&doid2=602&islend=0&poidtogive=5", kGiver,
         "You must provide a description of what you are giving/lending."},
        {u"doid1=501&doid2=602&islend=0&poidtogive=5&description=d", kGiver, "Missing transaction id"},
        {u"doid1=501&doid2=602&islend=0&poidtogive=5&description=d&TransactionId=1", kGiver,
         "Missing initiator transaction type"},
        {u"doid1=501&doid2=602&islend=0&poidtogive=5&description=d&TransactionId=1&initiatorTransactionType=9", kGiver,
         "Missing recipient type"},
        {u"doid1=501&doid2=602&islend=0&poidtogive=5&description=d&TransactionId=1&initiatorTransactionType=9&"
         u"recipientTransactionType=10",
         kGiver, "Missing application"},
        {u"doid1=501&doid2=602&islend=0&poidtogive=5&description=d&TransactionId=1&initiatorTransactionType=9&"
         u"recipientTransactionType=10&Application=2",
         kGiver, "Missing application reference"},
        {u"doid1=501&doid2=602&islend=0&poidtogive=5&description=d" + tx, 99,
         "You cannot make a request for someone else!"},
        {u"doid1=501&doid2=602&islend=0&poidtogive=5&description=d" + tx, 0,
         "You cannot make a request for someone else!"},
        // "noask" other than 1 counts as not set.
        {u"doid1=501&doid2=602&islend=0&noask=2&poidtogive=5&description=d" + tx, 99,
         "You cannot make a request for someone else!"},
    };
    for (const Case& c : cases) {
        AvManAnswerRecorder& a = run(u"initiategivelend", c.query.c_str(), c.auth);
        EXPECT_EQ(a.error, c.error) << NarrowText(c.query.c_str());
        // These errors carry no specific number; the 31000xx codes appear only inside Success 0
        // answers.
        EXPECT_EQ(a.code, -1);
    }
    // The list is not cleared between cases, so this holds for the whole table: a query with bad
    // parameters is refused before any service is asked.
    EXPECT_TRUE(gCalls.empty());
}

// Follows one give from end to end. The order matters: privileges and ownership are checked before
// the recipient is asked, and the owner changes only after the acceptance.
TEST_F(GiveLendServiceTest, GivingAPob)
{
    AvManAnswerRecorder& a = run(u"initiategivelend", Give(u"poidtogive=5", u"&sysmesg=enjoy").c_str());
    EXPECT_EQ(a.text, kSuccess);
    EXPECT_EQ(a.type, AvManResultXml);
    // Entries are compared as prefixes. The two history events stop at "eventtime=" because their
    // remaining fields are checked separately below.
    const std::vector<std::string> expected = {
        "AvPriv/getpriv doid=602 [root]",
        "pobman/checkpobowner poid=5&ownerdoid=501 [root]",
        "message/add initiatordoid=501&doid=602&messagetype=5&timeout=20&text=Ann+has+offered+to+give+you+a+hat.%0a&"
        "answer0=Accept&answer1=Decline [root]",
        "pobman/changepobowner poid=5&currentownerdoid=501&newownerdoid=602",
        "History/addcommerceevent eventtime=",
        "History/addcommerceevent eventtime=",
        "message/add initiatordoid=501&doid=602&messagetype=1&text=enjoy [root]",
    };
    // Has to be an ASSERT, since the loop and the checks after it index gCalls up to the expected
    // size.
    ASSERT_EQ(gCalls.size(), expected.size()) << ::testing::PrintToString(gCalls);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(gCalls[i].rfind(expected[i], 0), 0u) << gCalls[i];
    // The initiator's side of the event: quantity -1 leaves a balance of 0, under the initiator's
    // transaction type 9.
    EXPECT_NE(gCalls[4].find("&transactionid=77&application=2&applicationreference=0&objecttype=1&objectoid=5&"
                             "quantity=-1&balance=0&primaryavatar=501&secondaryavatar=602&transactiontype=9 [root]"),
              std::string::npos)
        << gCalls[4];
    // The recipient's side mirrors it: quantity 1, balance 1, the two avatars swapped, and type
    // 10.
    EXPECT_NE(gCalls[5].find("&quantity=1&balance=1&primaryavatar=602&secondaryavatar=501&transactiontype=10"),
              std::string::npos)
        << gCalls[5];
    EXPECT_EQ(histories.records,
              std::vector<std::string>{"category 4 kind 1 from 501 to 602 transaction 77 time 1000 object 5"});
    EXPECT_EQ(facts.sent, std::vector<std::string>{"32 for 501 poid=5&initiator=501&receiver=602&accepted=1"});
}

// Flags 16384 come in and 49152 = 16384 + 32768 is written back, so one more bit is set once the
// object has been given. PobFlagsRefuseAGive shows the effect: an object with flags 49152 is
// refused.
TEST_F(GiveLendServiceTest, GivingAWorldObjectMarksAGiveOnceObjectDone)
{
    pobman.answers[u"checkdobowner"] = u"<Answer><Owner>1</Owner><Flags>16384</Flags></Answer>";
    AvManAnswerRecorder& a = run(u"initiategivelend", Give(u"doidtogive=88").c_str());
    EXPECT_EQ(a.text, kSuccess);
    // The whole list is compared, so the flags must be updated after the owner change, and exactly
    // once.
    EXPECT_EQ(CallsTo("pobman/"),
              (std::vector<std::string>{"pobman/checkdobowner doid=88&ownerdoid=501 [root]",
                                        "pobman/changedobowner doid=88&currentownerdoid=501&newownerdoid=602",
                                        "pobman/updatepob doid=88&flags=49152&notetouhost=1 [root]"}));
    // Possession moves along with ownership, in a single call that both checks the old possessor
    // and sets the new one.
    EXPECT_EQ(CallsTo("reposervice/"),
              std::vector<std::string>{
                  "reposervice/checkandchangepossession objectdoid=88&oldpossessordoid=501&newpossessordoid=602"});
    EXPECT_EQ(facts.sent, std::vector<std::string>{"32 for 501 doid=88&initiator=501&receiver=602&accepted=1"});
    EXPECT_EQ(histories.records.size(), 1u);
}

TEST_F(GiveLendServiceTest, PobFlagsRefuseAGive)
{
    struct Case
    {
        const char16_t* flags;
        const char16_t* extra;
        std::string error;
    };
    // Flag 2 forbids giving but yields to overridepobflags, as the request after the loop shows.
    // Flag 1, a transfer under way, is refused with or without the override.
    const Case cases[] = {
        {u"2", u"", "The poid 5 has PobFlags indicating that it cannot be given"},
        {u"49152", u"", "This object can no longer be given"},
        {u"1", u"", "The poid 5 has PobFlags indicating that it is in a transfer and therefore cannot be given at this time"},
        {u"1", u"&overridepobflags=1",
         "The poid 5 has PobFlags indicating that it is in a transfer and therefore cannot be given at this time"},
    };
    for (const Case& c : cases) {
        pobman.answers[u"checkpobowner"] = std::u16string(u"<Answer><Owner>1</Owner><Flags>") + c.flags + u"</Flags></Answer>";
        EXPECT_EQ(run(u"initiategivelend", Give(u"poidtogive=5", c.extra).c_str()).error, c.error);
    }
    pobman.answers[u"checkpobowner"] = u"<Answer><Owner>1</Owner><Flags>2</Flags></Answer>";
    EXPECT_EQ(run(u"initiategivelend", Give(u"poidtogive=5", u"&overridepobflags=1").c_str()).text, kSuccess)
        << "overridden: the pob is transferred";
    // With clear flags the refusal can come only from the Owner value of 0.
    pobman.answers[u"checkpobowner"] = u"<Answer><Owner>0</Owner><Flags>0</Flags></Answer>";
    EXPECT_EQ(run(u"initiategivelend", Give(u"poidtogive=5").c_str()).error, "Avatar 501 is not the owner of poid 5");
}

// A lend and a copy take different paths from a plain give. A lend moves possession and a copy
// sends a link, and each is reported under its own fact number, 33 and 190, where a give uses 32.
TEST_F(GiveLendServiceTest, LendingAndCopying)
{
    // Written out in full because Give fixes islend=0 and the transaction types 9 and 10.
    AvManAnswerRecorder& lend =
        run(u"initiategivelend",
            u"doid1=501&doid2=602&doid1name=Ann&description=a%20car&islend=1&doidtogive=88&TransactionId=0&"
            u"initiatorTransactionType=7&recipientTransactionType=8&Application=2&ApplicationReference=0");
    EXPECT_EQ(lend.text, kSuccess);
    EXPECT_TRUE(CallsTo("AvPriv/").empty()) << "a lend checks no privileges";
    EXPECT_EQ(CallsTo("reposervice/"),
              (std::vector<std::string>{
                  "reposervice/checkpossession objectdoid=88&possessordoid=501",
                  "reposervice/checkandchangepossession objectdoid=88&oldpossessordoid=501&newpossessordoid=602"}));
    EXPECT_NE(CallsTo("message/")[0].find("text=Ann+has+offered+to+lend+you+a+car.%0a"), std::string::npos);
    EXPECT_TRUE(histories.records.empty());
    EXPECT_EQ(facts.sent, std::vector<std::string>{"33 for 501 doid=88&initiator=501&receiver=602&accepted=1"});

    // Calls and facts pile up across requests, so both are emptied before the copy; otherwise the
    // first message found would be the lend's.
    gCalls.clear();
    facts.sent.clear();
    // For this command the code 2900000 counts as success, although it arrives in an ErrorCode
    // element. The last request of the test returns 7 instead and is refused.
    doc.answers[u"giveALink"] = u"<Answer><ErrorCode>2900000</ErrorCode></Answer>";
    AvManAnswerRecorder& copy = run(u"initiategivelend", Give(u"doidtogive=88&iscopy=1").c_str());
    EXPECT_EQ(copy.text, kSuccess);
    EXPECT_EQ(CallsTo("ZamtaDoc/"), std::vector<std::string>{"ZamtaDoc/giveALink doid=88&recipientdoid=602 [root]"});
    EXPECT_NE(CallsTo("message/")[0].find("text=Ann+has+offered+to+give+you+a+copy+of+a+hat.%0a"), std::string::npos);
    EXPECT_TRUE(CallsTo("History/").empty());
    EXPECT_TRUE(histories.records.empty()) << "a copy writes no history";
    EXPECT_EQ(facts.sent, std::vector<std::string>{"190 for 501 doid=88&initiator=501&receiver=602&accepted=1"});

    doc.answers[u"giveALink"] = u"<Answer><ErrorCode>7</ErrorCode></Answer>";
    EXPECT_EQ(run(u"initiategivelend", Give(u"doidtogive=88&iscopy=1").c_str()).error, "Cannot Give A copy of ZamtaDoc");
}

TEST_F(GiveLendServiceTest, GivingZamtabucks)
{
    // An equal balance passes; transaction keys go with a non-zero id.
    AvManAnswerRecorder& a = run(u"initiategivelend", Give(u"zamtabucksamount=300", u"&sendMail=1").c_str());
    EXPECT_EQ(a.text, kSuccess);
    // The debit comes before the credit, so a credit that fails has to be paid back, as the next
    // test shows. Each side uses its own transaction type, 9 or 10, and names the other party as
    // the secondary avatar.
    EXPECT_EQ(CallsTo("moneyman/"),
              (std::vector<std::string>{
                  "moneyman/getbalance avatardoid=501",
                  "moneyman/debitzamtabucksaccount avatardoid=501&purchasingdoid=501&amount=300&secondaryavatar=602&"
                  "transactionid=77&transactiontype=9&application=2&applicationreference=0",
                  "moneyman/creditzamtabucksaccount avatardoid=602&purchasingdoid=602&amount=300&secondaryavatar=501&"
                  "transactionid=77&transactiontype=10&application=2&applicationreference=0"}));
    EXPECT_EQ(CallsTo("Email/").size(), 1u);
    EXPECT_NE(CallsTo("Email/")[0].find("receiverd=602&subject="), std::string::npos);
    EXPECT_NE(CallsTo("Email/")[0].find("&fromemail=billing [root]"), std::string::npos);
    EXPECT_EQ(histories.records,
              std::vector<std::string>{"category 4 kind 3 from 501 to 602 transaction 77 time 1000 note 300 0"});
    // Money is reported twice, once for each party, where an object gives a single fact for the
    // initiator.
    EXPECT_EQ(facts.sent, (std::vector<std::string>{
                              "144 for 501 zamtabucksamount=300&initiator=501&receiver=602&accepted=1",
                              "145 for 602 zamtabucksamount=300&initiator=501&receiver=602&accepted=1"}));

    // Id 0: no transaction keys; all ones: a new id.
    gCalls.clear();
    std::u16string zero = Give(u"zamtabucksamount=10");
    // 16 is the length of "TransactionId=77". If Give changes its id, the find fails and replace
    // throws instead of quietly testing the wrong query.
    zero.replace(zero.find(u"TransactionId=77"), 16, u"TransactionId=0");
    EXPECT_EQ(run(u"initiategivelend", zero.c_str()).text, kSuccess);
    // The comparison is exact: with id 0 the call ends at the amount, so the secondary avatar is
    // left out along with the transaction keys.
    EXPECT_EQ(CallsTo("moneyman/debit"),
              std::vector<std::string>{"moneyman/debitzamtabucksaccount avatardoid=501&purchasingdoid=501&amount=10"});
    gCalls.clear();
    std::u16string ones = Give(u"zamtabucksamount=10");
    // This is 2^64 - 1, the largest u64, and asks the service to fetch an id of its own.
    ones.replace(ones.find(u"TransactionId=77"), 16, u"TransactionId=18446744073709551615");
    EXPECT_EQ(run(u"initiategivelend", ones.c_str()).text, kSuccess);
    // Counted from the start of the test, so the gifts with ids 77 and 0 asked for no new id.
    EXPECT_EQ(ids.handedOut, 1);
    EXPECT_NE(CallsTo("moneyman/debit")[0].find("transactionid=4242"), std::string::npos);

    // One above the balance of 300. The refusal is a normal answer with a code, not a session
    // error.
    EXPECT_EQ(run(u"initiategivelend", Give(u"zamtabucksamount=301").c_str()).text,
              Failure(3100008, "You don't have enough Zamtabucks"));
}

TEST_F(GiveLendServiceTest, ACreditThatFailsAfterTheDebitIsPaidBack)
{
    // Answers are keyed by command, so the credit back to 501 receives this same answer too. The
    // test therefore shows that the repayment is sent, not what happens when it succeeds.
    money.answers[u"creditzamtabucksaccount"] = u"<Answer><ErrorDetails>account locked</ErrorDetails></Answer>";
    TestLogCapture log(u"GiveLend");
    AvManAnswerRecorder& a = run(u"initiategivelend", Give(u"zamtabucksamount=300").c_str());
    EXPECT_EQ(a.error, "Error in adding Zamtabucks to account.  Error: account locked");
    const std::vector<std::string> moneyCalls = CallsTo("moneyman/");
    // The four calls are the balance, the debit, the credit that fails and the credit back to the
    // initiator.
    ASSERT_EQ(moneyCalls.size(), 4u);
    EXPECT_EQ(moneyCalls[3], "moneyman/creditzamtabucksaccount avatardoid=501&purchasingdoid=501&amount=300&"
                             "secondaryavatar=602&transactionid=77&transactiontype=9&application=2&"
                             "applicationreference=0")
        << "the initiator gets the amount back under the same transaction";
    EXPECT_TRUE(log.contains(u"credit of 300 Zamtabucks to 602 failed after the debit from 501", 2));
    // The recipient is told, with the common answer.
    const std::vector<std::string> messages = CallsTo("message/add initiatordoid=501&doid=602&messagetype=0");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("&answer0=Ok [root]"), std::string::npos) << messages[0];
    EXPECT_TRUE(histories.records.empty());
}

// A refusal by the recipient is an expected outcome and returns as an answer with a code. Only a
// failure of the message call itself, set up at the end, becomes an error.
TEST_F(GiveLendServiceTest, TheRecipientsAnswer)
{
    struct Case
    {
        const char16_t* result;
        std::string answer;
    };
    const Case cases[] = {
        {u"1", Failure(3100005, "the offer was declined")},
        {u"65534", Failure(3100007, "Sorry, that avatar is not logged in")},
        {u"2", Failure(3100006, "Sorry, that avatar could not be reached at this time, please try again later.")},
    };
    for (const Case& c : cases) {
        message.answers[u"add"] = std::u16string(u"<Answer><Result>") + c.result + u"</Result></Answer>";
        facts.sent.clear();
        EXPECT_EQ(run(u"initiategivelend", Give(u"poidtogive=5").c_str()).text, c.answer);
        // The fact is sent for refusals as well, marked accepted=0. The list is cleared for each
        // case so that exactly one is expected.
        EXPECT_EQ(facts.sent, std::vector<std::string>{"32 for 501 poid=5&initiator=501&receiver=602&accepted=0"});
    }
    // The calls of all three cases are still in the list, so none of the refusals may have moved
    // the pob.
    EXPECT_TRUE(CallsTo("pobman/changepobowner").empty());
    message.failing[u"add"] = u"down";
    EXPECT_EQ(run(u"initiategivelend", Give(u"poidtogive=5").c_str()).error,
              "Error encountered while contacting recipient, please try again");
}

TEST_F(GiveLendServiceTest, CommercePrivileges)
{
    avPriv.answers[u"getpriv"] = std::u16string(u"<Answer><avprivbtst>") + kNone + u"</avprivbtst></Answer>";
    AvManAnswerRecorder& basic = run(u"initiategivelend", Give(u"poidtogive=5").c_str());
    EXPECT_NE(basic.text.find("<ErrorCode>3100004</ErrorCode>"), std::string::npos) << basic.text;
    EXPECT_NE(basic.text.find("Basic Member, so they cannot be given the a hat."), std::string::npos) << basic.text;
    const std::vector<std::string> notices = CallsTo("message/add");
    // The single message is the notice to the recipient. No offer was sent, so the refusal came
    // before the asking.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("message/add initiatordoid=1&doid=602&timeout=15&messagetype=1&text=", 0), 0u);
    EXPECT_NE(notices[0].find("Ann+tried+to+Give+you+a+a+hat"), std::string::npos) << notices[0];

    // The recipient still lacks the privileges here, yet the code is 3100003 and no longer
    // 3100004: the initiator's side is judged first.
    privileges.bitsOf[kGiver] = 0;
    AvManAnswerRecorder& lacks = run(u"initiategivelend", Give(u"poidtogive=5").c_str());
    EXPECT_NE(lacks.text.find("<ErrorCode>3100003</ErrorCode>"), std::string::npos);
    EXPECT_NE(lacks.text.find("The initiator lacks the privileges"), std::string::npos) << lacks.text;

    // A representative on either side, or an auction, skips the rules.
    avPriv.answers[u"getpriv"] = std::u16string(u"<Answer><avprivbtst>") + kRepresentative + u"</avprivbtst></Answer>";
    // The initiator's bits are still 0, so the recipient being a representative is enough on its
    // own.
    EXPECT_EQ(run(u"initiategivelend", Give(u"poidtogive=5").c_str()).text, kSuccess);
    avPriv.answers[u"getpriv"] = std::u16string(u"<Answer><avprivbtst>") + kNone + u"</avprivbtst></Answer>";
    EXPECT_EQ(run(u"initiategivelend", Give(u"poidtogive=5", u"&auctionitemid=3").c_str()).text, kSuccess);
    // The 18 characters are just "category 4 kind 4 ". An auction is recorded as kind 4, where an
    // ordinary pob give is kind 1.
    EXPECT_EQ(histories.records.back().substr(0, 18), "category 4 kind 4 ");

    privileges.failText = u"no such avatar";
    EXPECT_NE(run(u"initiategivelend", Give(u"poidtogive=5").c_str())
                  .text.find("GiveLendService error getting AvPriv information for InitiatorDoid 501: no such avatar"),
              std::string::npos);
}

// Identity 1 and the initiator may skip the question; any other identity is refused before the
// give starts.
TEST_F(GiveLendServiceTest, NoAskOnlyForTheSystemOrTheInitiator)
{
    EXPECT_EQ(run(u"initiategivelend", Give(u"poidtogive=5", u"&noask=1").c_str(), 1).text, kSuccess);
    EXPECT_TRUE(CallsTo("message/").empty()) << "not asked";
    EXPECT_EQ(run(u"initiategivelend", Give(u"poidtogive=5", u"&noask=1").c_str(), kGiver).text, kSuccess);
    EXPECT_EQ(run(u"initiategivelend", Give(u"poidtogive=5", u"&noask=1").c_str(), 777).error,
              "You are not authorized to force this operation");
}

// Here noask=1 alone does not settle the matter. With manualGift=1 the recipient's preference is
// read too, and the value 0 brings the question back; the value 1 or no value at all leaves the
// gift unasked.
TEST_F(GiveLendServiceTest, AManualGiftIsAskedForWhenTheRecipientAcceptsOnlyWhenAsked)
{
    struct Case
    {
        const WChar* accept;
        bool asked;
    };
    const Case cases[] = {{u"0", true}, {u"1", false}, {nullptr, false}};
    for (const Case& c : cases) {
        gCalls.clear();
        // Without the reset the third case would still see the value stored by the second.
        oidprops.reset();
        if (c.accept != nullptr)
            oidprops.subtree(kTaker, u"/p_preferences")
                .root.setValueByPath(GetStringId(u"AcceptTFromAnyone"), GetStringId(c.accept));
        EXPECT_EQ(run(u"initiategivelend", Give(u"zamtabucksamount=5", u"&noask=1&manualGift=1").c_str(), 1).text,
                  kSuccess);
        EXPECT_EQ(CallsTo("message/add initiatordoid=501&doid=602&messagetype=5").size(), c.asked ? 1u : 0u)
            << (c.accept != nullptr ? NarrowText(c.accept) : "none");
        ASSERT_FALSE(oidprops.opened.empty());
        // The preference is read from the recipient's tree, not the initiator's, and also when it
        // holds no value.
        EXPECT_EQ(oidprops.opened.back(), (std::pair<u64, std::u16string>{kTaker, u"/p_preferences"}));
    }
}

TEST_F(GiveLendServiceTest, TipsAndTipJars)
{
    struct Case
    {
        const char16_t* command;
        const char16_t* extra;
        int type;
    };
    // The command and the anonymous flag choose the transaction type: 33 for a tip, 34 for an
    // anonymous one, 35 for emptying the jar.
    const Case cases[] = {
        {u"givelendtip", u"", 33},
        {u"givelendtip", u"&tipanonymously=1", 34},
        {u"givelendtipempty", u"", 35},
    };
    for (const Case& c : cases) {
        gCalls.clear();
        const std::u16string q = std::u16string(u"doid1=501&doid2=602&zamtabucksamount=5&ApplicationReference=602") + c.extra;
        EXPECT_EQ(run(c.command, q.c_str()).text, kSuccess) << c.type;
        const std::string type = std::to_string(c.type);
        // The query names neither a transaction type nor an application; both, including
        // application 18, are filled in by the service.
        EXPECT_NE(CallsTo("moneyman/debit")[0].find("&transactiontype=" + type + "&application=18&"), std::string::npos)
            << CallsTo("moneyman/debit")[0];
        EXPECT_TRUE(CallsTo("message/").empty()) << "tips are not asked";
    }
    EXPECT_EQ(ids.handedOut, 3) << "every tip gets a new transaction id";
    // The calls are cleared in each round, so this looks at the last case only, which is
    // givelendtipempty.
    EXPECT_TRUE(CallsTo("AvPriv/").empty()) << "the tip jar skips the privilege checks";
    EXPECT_EQ(histories.records.back(), "category 4 kind 3 from 501 to 602 transaction 4242 time 1000 note 5 0");
    // Tips go unasked, so the rule for noask applies: identity 9 is neither the system nor the
    // initiator 501.
    EXPECT_EQ(run(u"givelendtip", u"doid1=501&doid2=602&zamtabucksamount=5&ApplicationReference=1", 9).error,
              "You are not authorized to force this operation");
    EXPECT_EQ(run(u"givelendtip", u"doid1=501&doid2=602&ApplicationReference=1").error, "Bad/No Tip amount");
}

TEST_F(GiveLendServiceTest, FailureReportsTellTheRecipient)
{
    // The recipient has already accepted when the transfer fails, so they are owed an explanation,
    // which goes out as a message of type 0 containing the error text.
    pobman.answers[u"changepobowner"] = u"<Answer><Success>0</Success></Answer>";
    AvManAnswerRecorder& a = run(u"initiategivelend", Give(u"poidtogive=5").c_str());
    EXPECT_EQ(a.error, "Could not transfer paper object");
    const std::vector<std::string> told = CallsTo("message/add initiatordoid=501&doid=602&messagetype=0&text=");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("Ann+made+to+you+for+a+hat+cannot+be+completed"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("Could+not+transfer+paper+object"), std::string::npos) << told[0];

    // Without failure messages (system only) the error comes straight back.
    gCalls.clear();
    // Runs as identity 1 because the initiator may not switch the failure messages off;
    // ParameterErrors covers that refusal.
    EXPECT_EQ(run(u"initiategivelend", Give(u"poidtogive=5", u"&donotsendfailuremesgs=1").c_str(), 1).error,
              "Could not transfer paper object");
    EXPECT_TRUE(CallsTo("message/add initiatordoid=501&doid=602&messagetype=0").empty());

    histories.error = u"store down";
    // The transfer has to work again, or the request would stop there and never reach the failing
    // history store.
    pobman.answers[u"changepobowner"] = u"<Answer><Success>1</Success></Answer>";
    EXPECT_EQ(run(u"initiategivelend", Give(u"poidtogive=5").c_str()).error,
              "Error adding member services record: store down");
}

TEST_F(GiveLendServiceTest, TheInitiatorsNameIsLookedUpWhenMissing)
{
    std::u16string q = Give(u"poidtogive=5");
    // 14 is the length of "doid1name=Ann&", so the parameter goes together with its separator and
    // the query stays well formed.
    q.erase(q.find(u"doid1name=Ann&"), 14);
    EXPECT_EQ(run(u"initiategivelend", q.c_str()).text, kSuccess);
    EXPECT_EQ(CallsTo("AvPro/"), std::vector<std::string>{"AvPro/doidtoname avatardoid=501 [root]"});
    EXPECT_NE(CallsTo("message/")[0].find("text=Looked+Up+has+offered"), std::string::npos);
}

// The waits (transaction id, preferences, history) run as fiber tasks on the scheduler; without
// one the session waits for the requests itself.
TEST_F(GiveLendServiceTest, WaitsRunAsFiberTasksOnTheScheduler)
{
    // A tip suits this test because it always needs a new transaction id, so each run has an id to
    // wait for.
    const std::u16string tip = u"doid1=501&doid2=602&zamtabucksamount=5&ApplicationReference=3";
    EXPECT_EQ(run(u"givelendtip", tip.c_str()).text, kSuccess);
    factory->setScheduler(nullptr);
    EXPECT_EQ(run(u"givelendtip", tip.c_str()).text, kSuccess);
    // The first entry is the run with the scheduler, where a task did the asking; the second is
    // the run without it, where the session was the requester.
    EXPECT_EQ(ids.askedBySession, (std::vector<bool>{false, true}));
    EXPECT_EQ(histories.records.size(), 2u);
}

// The handler, the ask of the recipient and the history of a session run as fiber tasks: a
// session waiting in its handler for a transaction id holds up neither the host nor another
// session, goes on when the id comes, and a cancelled one stops waiting without an answer.
TEST_F(GiveLendServiceTest, ASessionWaitsOnItsOwnFiberTask)
{
    // Wraps the fixture's scheduler, so tasks still run on real fibers while their number and
    // stacks are noted.
    RecordingScheduler recording(scheduler);
    factory->setScheduler(&recording);
    HeldIds held;
    factory->setTransactionIdSource(&held);

    const std::u16string tip = u"doid1=501&doid2=602&zamtabucksamount=5&ApplicationReference=3";
    // No id is handed out, so run uses up its 50 turns and returns a recorder without an answer.
    AvManAnswerRecorder& waiting = run(u"givelendtip", tip.c_str());
    EXPECT_EQ(waiting.answers, 0);
    ASSERT_EQ(held.pending.size(), 1u);
    EXPECT_EQ(dynamic_cast<PixAvManSession*>(held.pending[0]->requester), nullptr) << "the task waits, not the session";
    // The tip has contacted no service yet: the id is needed before the balance is even asked for.
    EXPECT_TRUE(gCalls.empty());

    // A pob give with its own id runs to the end meanwhile: handler, ask and history, each a task.
    AvManAnswerRecorder& other = run(u"initiategivelend", Give(u"poidtogive=5").c_str());
    EXPECT_EQ(other.text, kSuccess);
    EXPECT_EQ(waiting.answers, 0);
    // One task for the waiting tip's handler, and three for the pob give: handler, ask and
    // history.
    EXPECT_EQ(recording.made, 4);
    ASSERT_EQ(privileges.frames.size(), 1u);
    EXPECT_TRUE(recording.onAFiber(privileges.frames[0])) << "the privileges are asked for from the handler's task";
    ASSERT_EQ(histories.frames.size(), 1u);
    EXPECT_TRUE(recording.onAFiber(histories.frames[0])) << "the history record is sent from the history task";
    // A control for the two checks above: the test's own frame lies on no recorded stack, so
    // onAFiber does not simply say yes to everything.
    EXPECT_FALSE(recording.onAFiber(__builtin_frame_address(0)));

    // The id comes: the tip goes on from where it waited.
    gCalls.clear();
    // The held request completes here, and the waiting task then goes on with 9001, the id
    // expected in the debit and the history record.
    held.handOut(9001);
    for (int i = 0; i < 50 && waiting.answers == 0; ++i)
        vq.advance(0);
    EXPECT_EQ(waiting.text, kSuccess);
    ASSERT_EQ(CallsTo("moneyman/debit").size(), 1u);
    EXPECT_NE(CallsTo("moneyman/debit")[0].find("&transactionid=9001&"), std::string::npos);
    EXPECT_EQ(histories.records.back(), "category 4 kind 3 from 501 to 602 transaction 9001 time 1000 note 5 0");

    // Cancelled while its task waits: the wait is given up and nothing answers.
    PoxHttpQuery query;
    query.setQueryString(tip.c_str());
    AvManAnswerRecorder cancelled;
    // Built by hand because run returns only the recorder, and the session itself is needed to
    // cancel it.
    PixAvManSession* s = factory->sessionFactory()->newAvManSession();
    s->setAuthDoid(kGiver);
    s->setMethod(1);
    s->setCommand(u"givelendtip");
    s->setQuery(&query);
    s->setRequester(&cancelled);
    s->request()->startRequest();
    // The queue has not been advanced since the start, so the session reaches its wait for the id
    // within startRequest.
    ASSERT_EQ(held.pending.size(), 1u);
    // Cancelling the session has to pass down to the id request its task waits for; the two checks
    // below see that request removed and counted.
    s->request()->cancelRequest();
    EXPECT_TRUE(held.pending.empty());
    EXPECT_EQ(held.canceled, 1);
    // Gives the queue one more turn, so that an answer left over from the cancelled session would
    // show before the count is checked.
    vq.advance(0);
    EXPECT_EQ(cancelled.answers, 0);
}

}  // namespace
