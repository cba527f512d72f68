// The give-lend sender against a fake "GiveLend" service on an in-process host, with a name
// directory the test answers.
#include "GiveLend/PixGiveLendManager.h"

#include "AvManFakes.h"
#include "Naming/PixAvatarDirectory.h"
#include "NarrowText.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The expected queries spell this out as 5001, and as 5002 for the pilot after the change, so they
// have to follow a new value.
constexpr u64 kPilot = 5001;

// Name lookups that wait for the test's answer.
struct HeldDirectory final : PixAvatarDirectory
{
    // A started lookup stays in running until answer() or a cancel deletes it, or until TearDown
    // clears up what is left.
    struct Lookup final : PixRequest
    {
        Lookup(HeldDirectory* o, u64 d, PixAvatarDirectoryUser* u) : owner(o), doid(d), user(u) {}
        void startRequest() override { owner->running.push_back(this); }
        void cancelRequest() override
        {
            ++owner->cancels;
            // Taken off the list before it is deleted, or answer() would later reach for a lookup
            // that no longer exists.
            std::erase(owner->running, this);
            delete this;
        }
        HeldDirectory* owner;
        u64 doid;
        PixAvatarDirectoryUser* user;
    };
    PixRequest* asynchronousGetName(u64 doid, PixAvatarDirectoryUser* user) override
    {
        // Noted when the lookup is made, so asked counts lookups that were never started or were
        // cancelled.
        asked.push_back(doid);
        return new Lookup(this, doid, user);
    }
    PixRequest* asynchronousGetDoid(const WChar*, PixAvatarDirectoryUser*) override { return nullptr; }
    // A name no test expects, so a query with the right name shows that it came from the answered
    // lookup.
    const WChar* nameOfDoid(u64) override { return u"???"; }
    // Answers the oldest running lookup.
    void answer(const WChar* name, u64 doid)
    {
        ASSERT_FALSE(running.empty());
        Lookup* l = running.front();
        running.erase(running.begin());
        // The lookup is removed and deleted before its user hears the answer, because the callback
        // may ask for a name again and so add a new lookup to running.
        PixAvatarDirectoryUser* user = l->user;
        delete l;
        // The doid is the one the test passes, not the one asked for, so a test can answer for the
        // wrong avatar.
        user->nameAndDoidResponse(nullptr, name, doid);
    }
    std::vector<u64> asked;
    std::vector<Lookup*> running;
    int cancels = 0;
};

struct RecordingUser final : PixGiveLendUser
{
    void complete(PixGiveLendRequest*) override { heard.push_back("complete"); }
    void failed(PixGiveLendRequest*, int code, const WChar* text) override
    {
        // Gives one line per failure, such as "3100005 declined".
        heard.push_back(std::to_string(code) + " " + NarrowText(text));
    }
    std::vector<std::string> heard;
};

class GiveLendProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        factory = NewAvManClientFactory();
        factory->setEventQueue(vq.queue());
        factory->setAvMan(&avMan);
        factory->setNullHostAddrIsLocal(true);
        avMan.setAvManSessionFactory(u"GiveLend", &service);
        service.answer = u"<Answer><Success>1</Success></Answer>";
        processor = NewGiveLendProcessorManager1();
        processor->setAvManClientFactory(factory);
        processor->setAvatarDirectory(&directory);
        processor->setEventQueue(vq.queue());
        processor->setRunMode(RunModeOperating);
        // Comes after the directory and the run mode because it sets off the name lookup straight
        // away; the first test finds the pilot's doid in asked without running the queue.
        processor->setPilotDoid(kPilot);
        manager = processor->giveLendManager();
    }
    void TearDown() override
    {
        // The processor goes first, as it still holds the directory and the client factory.
        // Lookups left over after that have no one else to delete them.
        processor->deleteMe();
        for (HeldDirectory::Lookup* l : std::vector<HeldDirectory::Lookup*>(directory.running))
            delete l;
        factory->deleteMe();
    }
    void named() { directory.answer(u"Pilot Name", kPilot); }
    PixGiveLendRequest* give(int kind, bool isGive, u64 amount = 0, u64 doid = 0, u64 poid = 0)
    {
        // The recipient, the description and the three flags are fixed, which is where doid2=6002,
        // noask=0, sendmail=1 and manualgift=0 in the expected queries come from.
        return manager->startGiveLend(kind, isGive, 6002, u"a gift", &user, amount, doid, poid, false, true, false);
    }
    std::string sentQuery()
    {
        // Runs what is queued without moving the time. A started request reaches the service only
        // through the queue, so without this the last call would be an older one or none.
        vq.advance(0);
        return service.calls.empty() ? "" : NarrowText(service.calls.back().query.c_str());
    }

    VirtualQueue vq;
    FakeAvMan avMan;
    FakeAvManService service{u"GiveLend"};
    HeldDirectory directory;
    RecordingUser user;
    PoxAvManClientFactory* factory = nullptr;
    PoxGiveLendProcessorManager* processor = nullptr;
    PixGiveLendManager* manager = nullptr;
};

TEST_F(GiveLendProcessorTest, NothingStartsBeforeThePilotsNameIsKnown)
{
    EXPECT_EQ(directory.asked, std::vector<u64>{kPilot});
    // The refusal leaves nothing behind: the same call works as soon as the name is there.
    EXPECT_EQ(give(GiveLendKindPob, true, 0, 0, 77), nullptr);
    named();
    EXPECT_NE(give(GiveLendKindPob, true, 0, 0, 77), nullptr);
}

TEST_F(GiveLendProcessorTest, QueriesCarryTheKeysInOrder)
{
    named();
    // The host hands services the keys in order, lower-cased, with spaces as "+".
    const std::string head = "doid1=5001&doid2=6002&doid1name=Pilot+Name&description=a+gift&";
    struct Case
    {
        int kind;
        bool isGive;
        std::string tail;
    };
    // A give carries the transaction types 9 and 10, a loan 7 and 8. The transaction id is 2^64 -
    // 1, a u64 with all bits set. The last case uses a kind outside the enum: it is still sent,
    // just without a key for an item.
    const Case cases[] = {
        {GiveLendKindPob, true,
         "islend=0&noask=0&sendmail=1&manualgift=0&transactionid=18446744073709551615&initiatortransactiontype=9&"
         "recipienttransactiontype=10&application=2&applicationreference=0&poidtogive=77"},
        {GiveLendKindZamtabucks, true,
         "islend=0&noask=0&sendmail=1&manualgift=0&transactionid=18446744073709551615&initiatortransactiontype=9&"
         "recipienttransactiontype=10&application=2&applicationreference=0&zamtabucksamount=250"},
        {GiveLendKindWorldObject, false,
         "islend=1&noask=0&sendmail=1&manualgift=0&transactionid=18446744073709551615&initiatortransactiontype=7&"
         "recipienttransactiontype=8&application=2&applicationreference=0&doidtogive=88"},
        {GiveLendKindWorldObjectCopy, true,
         "islend=0&noask=0&sendmail=1&manualgift=0&transactionid=18446744073709551615&initiatortransactiontype=9&"
         "recipienttransactiontype=10&application=2&applicationreference=0&iscopy=1&doidtogive=88"},
        {9, true,
         "islend=0&noask=0&sendmail=1&manualgift=0&transactionid=18446744073709551615&initiatortransactiontype=9&"
         "recipienttransactiontype=10&application=2&applicationreference=0"},
    };
    for (const Case& c : cases) {
        // Amount, doid and poid are passed every time, so the comparison also shows that only the
        // value belonging to the kind gets into the query.
        PixGiveLendRequest* r = give(c.kind, c.isGive, 250, 88, 77);
        ASSERT_NE(r, nullptr) << c.kind;
        r->start();
        // Running the queue here also delivers the answer, which ends the request; otherwise the
        // next round would get null.
        EXPECT_EQ(sentQuery(), head + c.tail) << c.kind;
        EXPECT_EQ(service.calls.back().command, u"initiategivelend");
        EXPECT_EQ(service.calls.back().authDoid, kPilot);
    }
    EXPECT_EQ(user.heard.size(), 5u);
}

TEST_F(GiveLendProcessorTest, LendingZamtabucksOrAPobReturnsNothing)
{
    named();
    EXPECT_EQ(give(GiveLendKindZamtabucks, false, 10), nullptr);
    EXPECT_EQ(give(GiveLendKindPob, false, 0, 0, 77), nullptr);
    vq.advance(0);
    EXPECT_TRUE(service.calls.empty());
    // A refused loan must not count as the one request in flight, or this call would return null
    // as well.
    EXPECT_NE(give(GiveLendKindWorldObject, false, 0, 88), nullptr) << "nothing was left in flight";
}

TEST_F(GiveLendProcessorTest, OneRequestAtATime)
{
    named();
    // The service now keeps its answer back until answerHeld(), which leaves the request in flight
    // for the second attempt.
    service.hold = true;
    PixGiveLendRequest* r = give(GiveLendKindPob, true, 0, 0, 77);
    ASSERT_NE(r, nullptr);
    r->start();
    vq.advance(0);
    EXPECT_EQ(give(GiveLendKindPob, true, 0, 0, 78), nullptr);
    service.answerHeld();
    vq.advance(0);
    // The refused second attempt is told by its null return alone; the user hears only about the
    // first request.
    EXPECT_EQ(user.heard, std::vector<std::string>{"complete"});
    EXPECT_NE(give(GiveLendKindPob, true, 0, 0, 78), nullptr);
}

TEST_F(GiveLendProcessorTest, AnswersReachTheUser)
{
    named();
    struct Case
    {
        std::u16string answer;
        std::u16string errorText;
        std::string heard;
    };
    // Each row is one way an answer can end. An error without a message gets a default text, an
    // answer with neither success nor an error code becomes 3100001, and a failed request becomes
    // 3100002 with the client's text.
    const Case cases[] = {
        {u"<Answer><Success>1</Success></Answer>", u"", "complete"},
        {u"<Answer><ErrorCode>3100005</ErrorCode><Message>declined</Message></Answer>", u"", "3100005 declined"},
        {u"<Answer><ErrorCode>3100006</ErrorCode></Answer>", u"", "3100006 Unknown Server Error"},
        {u"<Answer><Success>0</Success></Answer>", u"",
         "3100001 GiveLendProcessorManager1::onAvManClientXmlUserResult Bad Server XML, missing ErrorCodeTag"},
        {u"", u"host unreachable", "3100002 host unreachable"},
    };
    for (const Case& c : cases) {
        service.answer = c.answer;
        service.errorText = c.errorText;
        user.heard.clear();
        PixGiveLendRequest* r = give(GiveLendKindPob, true, 0, 0, 77);
        ASSERT_NE(r, nullptr);
        r->start();
        vq.advance(0);
        ASSERT_EQ(user.heard.size(), 1u);
        if (c.errorText.empty()) {
            EXPECT_EQ(user.heard[0], c.heard);
        } else {  // the client adds where the request went
            // Only the beginning is compared, as the text goes on after "host unreachable".
            EXPECT_EQ(user.heard[0].rfind(c.heard, 0), 0u) << user.heard[0];
        }
    }
}

TEST_F(GiveLendProcessorTest, CancelForgetsTheUser)
{
    named();
    service.hold = true;
    PixGiveLendRequest* r = give(GiveLendKindPob, true, 0, 0, 77);
    r->start();
    // Lets the request reach the service first, so that the cancel has to travel on to it and is
    // counted there.
    vq.advance(0);
    r->cancel();
    EXPECT_EQ(service.cancels, 1);
    EXPECT_TRUE(user.heard.empty());
    // The cancel also frees the place of the one request in flight.
    EXPECT_NE(give(GiveLendKindPob, true, 0, 0, 77), nullptr);
}

TEST_F(GiveLendProcessorTest, TheNameLookupRestartsWhenThePilotChanges)
{
    // SetUp has already started a lookup for the first pilot, and it is still waiting when the
    // pilot changes.
    processor->setPilotDoid(kPilot + 1);
    EXPECT_EQ(directory.cancels, 1) << "the lookup for the old pilot is cancelled";
    // The oldest waiting lookup is now the one for the new pilot, since the cancel removed the
    // other. Its answer names the old doid, so the name is not taken and a third lookup is made.
    directory.answer(u"Old Pilot", kPilot);  // answered for another doid
    EXPECT_EQ(directory.asked, (std::vector<u64>{kPilot, kPilot + 1, kPilot + 1}));
    // The name that arrived for the wrong doid must not count as known, so nothing can start yet.
    EXPECT_EQ(give(GiveLendKindPob, true, 0, 0, 77), nullptr);
    directory.answer(u"New Pilot", kPilot + 1);
    PixGiveLendRequest* r = give(GiveLendKindPob, true, 0, 0, 77);
    ASSERT_NE(r, nullptr);
    r->start();
    // Both the doid and the name have to be those of the new pilot; a mix of the two would pass
    // one pilot off under the name of another.
    EXPECT_NE(sentQuery().find("doid1=5002&doid2=6002&doid1name=New+Pilot&"), std::string::npos);
}

}  // namespace
