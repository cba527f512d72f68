// An obstacle that is an activity flag, on a source of truth and its clone: the source of truth runs
// the flag's assistant (its host's listing, its end through "dalloc") while the flag's record has a
// start time, and ends the flag for its host at once and for anyone else whom "AvPriv" gives
// privilege 0 or 1.
#include "Obstacle/Obstacle.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Naming/PixAvatarDirectory.h"

#include "FakeOidpropNode.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "ObstacleServicesFixture.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr u64 kFlag = 9100;
constexpr u64 kHost = 7000001;
constexpr u64 kNewHost = 7000004;
constexpr u64 kStranger = 7000003;
constexpr u64 kAdmin = 7000005;
const std::u16string kListing = u"/p_activityflags";

std::vector<u8> EndFlagEvent()
{
    ObstacleDeve d{};
    d.code = 22;
    u8 bytes[64];
    const unsigned n = ObstacleDeveMarshal(d, bytes, sizeof bytes);
    return std::vector<u8>(bytes, bytes + n);
}

// The avatar directory's name lookups, kept by the test: which doid, started, cancelled.
class HostDirectory final : public PixAvatarDirectory
{
public:
    struct Lookup final : PixRequest
    {
        void startRequest() override { started = true; }
        void cancelRequest() override { cancelled = true; }
        u64 doid = 0;
        PixAvatarDirectoryUser* user = nullptr;
        bool started = false;
        bool cancelled = false;
    };
    PixRequest* asynchronousGetName(u64 doid, PixAvatarDirectoryUser* user) override
    {
        lookups.push_back(std::make_unique<Lookup>());
        lookups.back()->doid = doid;
        lookups.back()->user = user;
        return lookups.back().get();
    }
    PixRequest* asynchronousGetDoid(const WChar*, PixAvatarDirectoryUser*) override { return nullptr; }
    const WChar* nameOfDoid(u64) override { return u"???"; }
    std::vector<std::unique_ptr<Lookup>> lookups;
};

class ObstacleActivityFlagTest : public ObstacleServicesFixture
{
protected:
    void SetUp() override
    {
        ObstacleServicesFixture::SetUp();
        for (u64 doid : {kFlag, kHost, kNewHost, kStranger, kAdmin})
            homeHere(doid);
        serve(&avPriv, u"AvPriv");
        serve(&dalloc, u"dalloc");
        dalloc.answer = u"<Answer><Success>1</Success></Answer>";
        sob = std::make_unique<ObstacleRig>(&host, kFlag, ObstacleSob);
        clone = std::make_unique<ObstacleRig>(&host, kFlag, ObstacleClob);
        for (auto [rig, props] : {std::pair{sob.get(), &sobProps}, std::pair{clone.get(), &cloneProps}}) {
            PixEnvironment* e = rig->env->environment();
            e->setVariable(EventQueueEnvName, vq.queue());
            // The application publishes the factory under both names.
            e->setVariable(GetStringId(u"avManClientFactory"), clients);
            SetAvManClientFactory(e, clients);
            SetOidpropManager(e, props);
            SetAvatarDirectory(e, &directory);
            rig->connect();
            rig->obstacle->setRunMode(RunModeOperating);
        }
        host.setSob([this](s64) { sob->obstacle->step(); });
        host.setClone([this](s64) { clone->obstacle->step(); },
                      [this](const TwoCopyRecord& r) {
                          if (r.kind == TwoCopyRecordKind::Dasp) {
                              ASSERT_TRUE(clone->receive(r.bytes));
                          }
                      });
    }
    void TearDown() override
    {
        host.setSob(nullptr);
        host.setClone(nullptr, nullptr);
        sob.reset();
        clone.reset();
        ObstacleServicesFixture::TearDown();
    }
    // The flag's record on both copies, digested in the next step.
    void flag(u64 startTime, u64 hostDoid)
    {
        ObstacleDasp d = Arm(40);
        d.activityFlag.startTime = startTime;
        d.activityFlag.hostDoid = hostDoid;
        d.activityFlag.radius = 20.0;
        d.activityFlag.lifespan = 36000.0;
        for (ObstacleRig* r : {sob.get(), clone.get()})
            EXPECT_TRUE(r->receive(d));
        host.step();
    }
    // Seconds of the event queue, the world stepping once a second.
    void runFor(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            vq.advance(1.0);
            host.step();
            pollFor(0.02);
        }
    }
    FakeOidpropSubtree& listing(u64 hostDoid) { return sobProps.subtree(hostDoid, kListing); }

    TestLogCapture log;
    FakeAvManService avPriv{u"AvPriv"};
    FakeAvManService dalloc{u"dalloc"};
    FakeOidpropManager sobProps;
    FakeOidpropManager cloneProps;
    HostDirectory directory;
    TwoCopyHost host;
    std::unique_ptr<ObstacleRig> sob;
    std::unique_ptr<ObstacleRig> clone;
};

// The flag's record makes the assistant on the source of truth only: it asks for the host's
// listing at once and lists the flag there at its first check; a new host is asked for its own
// listing; a record without a start time lets the assistant go, and nothing is listed after.
TEST_F(ObstacleActivityFlagTest, TheSourceOfTruthRunsTheAssistantWhileTheRecordHasAStartTime)
{
    flag(1234, kHost);
    EXPECT_EQ(sobProps.made, (std::vector<std::pair<u64, std::u16string>>{{kHost, kListing}}));
    runFor(1);
    EXPECT_EQ(listing(kHost).updates, (std::vector<std::u16string>{u"2 flagdoid=9100", u"2 flagstarttime=1234"}));
    EXPECT_TRUE(cloneProps.made.empty()) << "a clone runs no assistant";
    flag(1234, kNewHost);
    ASSERT_EQ(sobProps.made.size(), 2u);
    EXPECT_EQ(sobProps.made[1], (std::pair<u64, std::u16string>{kNewHost, kListing}));
    runFor(1);
    EXPECT_EQ(listing(kNewHost).updates, (std::vector<std::u16string>{u"2 flagdoid=9100", u"2 flagstarttime=1234"}));
    flag(0, 0);
    EXPECT_FALSE(sob->obstacle->activityFlag()->isActivityFlag());
    // The host changes while the flag is gone: nobody asks, lists or checks any more.
    listing(kNewHost).change(u"flagdoid", u"0");
    runFor(16);
    EXPECT_EQ(sobProps.made.size(), 2u);
    EXPECT_EQ(listing(kNewHost).updates.size(), 2u);
    EXPECT_TRUE(avPriv.calls.empty());
    EXPECT_TRUE(dalloc.calls.empty());
    EXPECT_TRUE(cloneProps.made.empty());
}

// The source of truth watches the flag's host in the avatar directory and shows the name it
// learns in text slot 5: a new host replaces the watch, a text slot read again does not, and the
// flag's end drops it.
TEST_F(ObstacleActivityFlagTest, TheSourceOfTruthWatchesTheHost)
{
    flag(1234, kHost);
    ASSERT_EQ(directory.lookups.size(), 1u) << "the clone watches nobody";
    EXPECT_EQ(directory.lookups[0]->doid, kHost);
    EXPECT_TRUE(directory.lookups[0]->started);
    // The participant slot digests the flag again; the host stays.
    ObstacleDasp slot = Arm(56);
    slot.textSlot.text = Leaky(u"3");
    for (ObstacleRig* r : {sob.get(), clone.get()})
        EXPECT_TRUE(r->receive(slot));
    host.step();
    EXPECT_EQ(directory.lookups.size(), 1u);
    flag(1234, kNewHost);
    ASSERT_EQ(directory.lookups.size(), 2u);
    EXPECT_TRUE(directory.lookups[0]->cancelled);
    EXPECT_EQ(directory.lookups[1]->doid, kNewHost);
    EXPECT_TRUE(directory.lookups[1]->started);
    // An answered lookup has ended: it is not cancelled after. The name is the flag's text slot 5.
    directory.lookups[1]->user->nameAndDoidResponse(directory.lookups[1].get(), u"Ann", kNewHost);
    host.step();
    host.step();
    for (ObstacleRig* r : {sob.get(), clone.get()}) {
        ASSERT_TRUE(r->obstacle->warehouse().textSlotPresent[5]) << (r == sob.get() ? "sob" : "clone");
        EXPECT_EQ(std::u16string(r->obstacle->warehouse().textSlot[5].text.chars()), u"Ann");
    }
    flag(0, 0);
    EXPECT_FALSE(directory.lookups[1]->cancelled);
    flag(1234, kHost);
    ASSERT_EQ(directory.lookups.size(), 3u);
    flag(0, 0);
    EXPECT_TRUE(directory.lookups[2]->cancelled);
}

// The assistant rests while the obstacle does, and an obstacle that goes away takes its assistant
// with it (its timer would otherwise run on a flag that no longer exists).
TEST_F(ObstacleActivityFlagTest, TheAssistantFollowsTheObstaclesRunModeAndGoesWithIt)
{
    flag(1234, kHost);
    sob->obstacle->setRunMode(RunModeFrozen);
    runFor(2);
    EXPECT_TRUE(listing(kHost).updates.empty()) << "no checks while frozen";
    sob->obstacle->setRunMode(RunModeOperating);
    runFor(2);
    EXPECT_EQ(listing(kHost).updates.size(), 2u);
    sob->obstacle->deleteMe();
    sob->obstacle = nullptr;
    host.setSob(nullptr);
    runFor(16);
    EXPECT_EQ(listing(kHost).updates.size(), 2u);
    EXPECT_TRUE(avPriv.calls.empty());
}

// A reboot lets the flag go as its record without a start time does: the host watch is dropped,
// a pending privilege check is cancelled (its answer ends nothing), no listing or check follows,
// and the obstacle, its records cleared, answers as no flag; its next flag makes a new assistant
// and watch.
TEST_F(ObstacleActivityFlagTest, ARebootLetsTheFlagGo)
{
    flag(1234, kHost);
    runFor(1);
    ASSERT_EQ(listing(kHost).updates.size(), 2u);
    ASSERT_EQ(directory.lookups.size(), 1u);
    avPriv.answer = u"<Answer><avprivbtst>AQAAAAAAAAA=</avprivbtst></Answer>";
    avPriv.hold = true;
    ASSERT_TRUE(sob->receiveDeve(kStranger, EndFlagEvent()));
    ASSERT_TRUE(pollUntil([&] { return !avPriv.calls.empty(); }));

    sob->obstacle->setRunMode(RunModeReboot);
    EXPECT_TRUE(directory.lookups[0]->cancelled);
    PixActivityFlag* f = sob->obstacle->activityFlag();
    EXPECT_FALSE(f->isActivityFlag());
    EXPECT_EQ(f->hostDoid(), 0u);
    EXPECT_EQ(f->startTime(), 0.0);
    EXPECT_EQ(f->radius(), 0.0);
    avPriv.answerHeld();
    listing(kHost).change(u"flagdoid", u"0");
    runFor(16);
    EXPECT_TRUE(dalloc.calls.empty());
    EXPECT_EQ(listing(kHost).updates.size(), 2u);
    EXPECT_EQ(sobProps.made.size(), 1u);

    sob->obstacle->setRunMode(RunModeOperating);
    flag(1234, kNewHost);
    ASSERT_EQ(directory.lookups.size(), 2u);
    EXPECT_EQ(directory.lookups[1]->doid, kNewHost);
    ASSERT_EQ(sobProps.made.size(), 2u);
    EXPECT_EQ(sobProps.made[1], (std::pair<u64, std::u16string>{kNewHost, kListing}));
}

// Event 22 ends the flag for its host at once; anyone else is asked after ("getpriv" for the
// sender) and ends it only with privilege 0 or 1. The bits come as 8 bytes in base 64, privilege n
// being bit n % 8 of byte n / 8: AQ.. is privilege 0, Ag.. 1, BA.. 2, and AAAAAAE... 32.
TEST_F(ObstacleActivityFlagTest, TheHostOrAPrivilegedAvatarEndsTheFlag)
{
    struct Case
    {
        const char* name;
        u64 sender;
        const char16_t* bits;  // null: "AvPriv" fails (an answer without bits)
        bool asked;
        bool ends;
    };
    const Case cases[] = {
        {"the host", kHost, u"", false, true},
        {"privilege 0", kStranger, u"AQAAAAAAAAA=", true, true},
        {"privilege 1", kStranger, u"AgAAAAAAAAA=", true, true},
        {"privilege 2", kStranger, u"BAAAAAAAAAA=", true, false},
        {"privilege 32", kStranger, u"AAAAAAEAAAA=", true, false},
        {"no privileges", kStranger, u"AAAAAAAAAAA=", true, false},
        {"no answer", kStranger, nullptr, true, false},
    };
    u64 start = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        avPriv.calls.clear();
        dalloc.calls.clear();
        // Each case a flag of its own start.
        flag(++start, kHost);
        avPriv.answer = c.bits != nullptr ? std::u16string(u"<Answer><avprivbtst>") + c.bits + u"</avprivbtst></Answer>"
                                          : u"";
        avPriv.errorText = c.bits != nullptr ? u"" : u"no such avatar";
        ASSERT_TRUE(sob->receiveDeve(c.sender, EndFlagEvent()));
        pollFor(0.3);
        ASSERT_EQ(avPriv.calls.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(avPriv.calls[0].command, u"getpriv");
            EXPECT_EQ(Value(avPriv.calls[0], u"doid"), u"7000003");
        }
        ASSERT_EQ(dalloc.calls.size(), c.ends ? 1u : 0u);
        if (c.ends) {
            EXPECT_EQ(dalloc.calls[0].command, u"deleteOid");
            EXPECT_EQ(Value(dalloc.calls[0], u"Oid"), u"9100");
        }
        flag(0, 0);
    }
}

// A second request replaces the pending check: the first asker's answer, privileged as it is,
// ends nothing once the second asker's has said no.
TEST_F(ObstacleActivityFlagTest, ANewRequestReplacesThePendingCheck)
{
    flag(1234, kHost);
    avPriv.reply = [](const FakeServiceCall& call) {
        const bool admin = Value(call, u"doid") == u"7000005";
        return FakeAvManService::Reply{std::u16string(u"<Answer><avprivbtst>") +
                                       (admin ? u"AQAAAAAAAAA=" : u"BAAAAAAAAAA=") + u"</avprivbtst></Answer>"};
    };
    avPriv.hold = true;
    ASSERT_TRUE(sob->receiveDeve(kAdmin, EndFlagEvent()));
    ASSERT_TRUE(pollUntil([&] { return avPriv.calls.size() == 1; }));
    ASSERT_TRUE(sob->receiveDeve(kStranger, EndFlagEvent()));
    ASSERT_TRUE(pollUntil([&] { return avPriv.calls.size() == 2; }));
    EXPECT_EQ(Value(avPriv.calls[1], u"doid"), u"7000003");
    // The first check was cancelled: its connection is gone, so the service drops its session.
    ASSERT_TRUE(pollUntil([&] { return server->closed == 1; })) << "the first check still runs";
    ASSERT_EQ(avPriv.held.size(), 2u);
    avPriv.held.front()->cancelRequest();
    avPriv.answerHeld();
    pollFor(0.3);
    EXPECT_TRUE(dalloc.calls.empty());
    EXPECT_TRUE(sob->obstacle->activityFlag()->isActivityFlag());
}

// Only a source of truth that is an activity flag hears the request: the clone and an obstacle whose
// record has no start time ask nobody and end nothing; an answer that comes after the flag went
// ends nothing either.
TEST_F(ObstacleActivityFlagTest, OnlyTheSourceOfTruthOfAFlagHearsTheRequest)
{
    avPriv.answer = u"<Answer><avprivbtst>AQAAAAAAAAA=</avprivbtst></Answer>";
    ASSERT_TRUE(sob->receiveDeve(kHost, EndFlagEvent()));
    ASSERT_TRUE(sob->receiveDeve(kStranger, EndFlagEvent()));
    flag(1234, kHost);
    ASSERT_TRUE(clone->receiveDeve(kHost, EndFlagEvent()));
    ASSERT_TRUE(clone->receiveDeve(kStranger, EndFlagEvent()));
    pollFor(0.3);
    EXPECT_TRUE(avPriv.calls.empty());
    EXPECT_TRUE(dalloc.calls.empty());
    // The privileged answer arrives once the flag has gone.
    avPriv.hold = true;
    ASSERT_TRUE(sob->receiveDeve(kStranger, EndFlagEvent()));
    ASSERT_TRUE(pollUntil([&] { return !avPriv.calls.empty(); }));
    flag(0, 0);
    avPriv.answerHeld();
    pollFor(0.3);
    EXPECT_TRUE(dalloc.calls.empty());
}

}  // namespace
