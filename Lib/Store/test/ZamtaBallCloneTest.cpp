// A ball and its clone joined by a two-copy loopback: the source of truth sends its parts and its
// body's records as its own state records, and the clone, fed only those, holds the same body states
// bit for bit inside the step window, with and without latency and a lost record.
#include "Store/ZamtaBall.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Roviv/RovivSimpleObject.h"
#include "Store/ZamtaBallDasp.h"
#include "Store/ZamtaBallEdprops.h"
#include "Store/ZamtaBallPartStore.h"
#include "Store/ZamtaBallPhysics.h"
#include "Tbuf/PoTbuf.h"

#include "RecordingDiraEntry.h"
#include "RecordingSoundManager3.h"
#include "RovivTestTesters.h"
#include "StubDiraMan.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr u64 kDoid = 0x91;
// Where the ball lies: on a ground far from the world's centre, as a real zone is.
constexpr double kGround = 2990.0;
const Triple kPlace(500, kGround + 2, 200);

// What the source of truth's host entry sends: every state record onto the loopback.
class LoopbackEntry final : public StubDiraAdmin, public PiDobDaspSink
{
public:
    explicit LoopbackEntry(TwoCopyHost* host) : host_(host) {}
    bool takeDasp(PoTbuf* buffer, u32, u32) override
    {
        const std::vector<u8> bytes = RecordingDiraEntry::Take(buffer);
        codes.push_back(bytes.at(0));
        host_->send(TwoCopyRecordKind::Dasp, host_->clock().currentStepNumber, bytes);
        return true;
    }
    PiDobDaspSink* daspSink() override { return this; }

    std::vector<u8> codes;

private:
    TwoCopyHost* host_;
};

// One copy: its own environment, host records and ground, the shared clock.
struct Copy
{
    Copy(TwoCopyHost* host, u32 diraType, PixDiraAdmin* admin)
    {
        PixEnvironment* e = env->environment();
        e->setVariable(WobClockEnvName, static_cast<WobClock*>(&host->clock()));
        e->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&diraMan));
        SetSoundManager3(e, &sounds);
        diraMan.admins[kDoid] = admin;
        ground.offset = kGround;
        ground.fillsMedia = true;
        ground.doid = 4;
        directory.shapes = {&ground};
        ball = NewZamtaBall();
        ball->body()->setPresenceDirectory(&directory);
        ball->body()->setCollisionClass(1);
        ball->dira()->setEnvironment(e);
        ball->dira()->setDoid(kDoid);
        ball->dira()->setDiraType(diraType);
        ball->dira()->setRunMode(RunModeOperating);
    }
    ~Copy()
    {
        ball->release();
        env->deleteMe();
    }
    const RovivBallState* stateAt(s64 step) { return ball->body()->ball()->stateAt(step); }

    PoxHashingEnvironment* env = NewHashingEnvironment();
    StubDiraMan diraMan;
    RecordingSoundManager3 sounds;
    RovivTestPlane ground;
    RovivTestDirectory directory;
    PoxZamtaBall* ball = nullptr;
};

TEST(ZamtaBallClone, FollowsItsSourceOfTruthBitForBit)
{
    FidEnableFidsInThread();
    for (s64 latency : {0, 3}) {
        TwoCopyHost host(latency);
        host.clock().currentStepNumber = 100;
        host.clock().stateWindowLow = -20;
        host.clock().stateWindowHigh = 19;
        LoopbackEntry sobEntry(&host);
        RecordingDiraEntry cloneEntry;
        Copy sob(&host, 1, &sobEntry);
        Copy clone(&host, 2, &cloneEntry);
        host.setSob([&](s64) {
            sob.ball->dira()->step();
            sob.ball->frameUpdate();
        });
        host.setClone(
            [&](s64) {
                clone.ball->dira()->step();
                clone.ball->frameUpdate();
            },
            [&](const TwoCopyRecord& r) {
                PoTbuf* buffer = NewTbuf();
                std::memcpy(buffer->extend(u32(r.bytes.size()), TBUF_HERE), r.bytes.data(), r.bytes.size());
                ASSERT_TRUE(clone.ball->dira()->daspSink()->takeDasp(buffer, 0, u32(r.bytes.size())));
            });

        EdpropPosOrDel placement{};
        placement.position = kPlace;
        sob.ball->setEdpropDefaults(placement);
        host.step();
        EdpropValue radius;
        radius.type = EdpropTypeFloatRange;
        radius.floatRange = 0.45f;
        ASSERT_EQ(sob.ball->setEdprop(ZamtaBallEdpropRadius, radius), EdpropSetResultOk);
        int compared = 0;
        for (int i = 0; i < 120; ++i) {
            if (i == 10)
                sob.ball->body()->setPosVel(host.clock().currentStepNumber, Triple(500, kGround + 1, 200), Triple(2.5, 3, -1));
            if (i == 50)
                host.dropNext();
            host.step();
            if (i < 40)
                continue;
            const s64 oldest = host.clock().currentStepNumber + host.clock().stateWindowLow;
            for (s64 t = oldest; t <= oldest + 2; ++t) {
                const RovivBallState* x = sob.stateAt(t);
                const RovivBallState* y = clone.stateAt(t);
                ASSERT_NE(x, nullptr);
                ASSERT_NE(y, nullptr);
                ASSERT_EQ(x->active, y->active) << "latency " << latency << " step " << t;
                ASSERT_EQ(std::memcmp(&x->position, &y->position, sizeof(Triple)), 0)
                    << "latency " << latency << " step " << t;
                ASSERT_EQ(std::memcmp(&x->velocity, &y->velocity, sizeof(Triple)), 0)
                    << "latency " << latency << " step " << t;
                ++compared;
            }
        }
        EXPECT_EQ(compared, 80 * 3);
        EXPECT_EQ(host.dropped(), 1);
        // The ball travelled, and the clone took the source's parts: its size and colour.
        EXPECT_GT(sob.stateAt(host.clock().currentStepNumber - 20)->position.x(), 501.0);
        EXPECT_NEAR(clone.ball->radius(), 0.45, 1e-12);
        EXPECT_EQ(clone.ball->color(), 0xFFFFFFu);
        // The body's records went out as the ball's global and local parts.
        EXPECT_NE(std::find(sobEntry.codes.begin(), sobEntry.codes.end(), ZamtaBallPartLocal), sobEntry.codes.end());
        // The clone sends nothing.
        EXPECT_TRUE(cloneEntry.sent.empty());
    }
}

// A clone fed nothing has no ball in the world and is not ready to operate: only the records
// place it.
TEST(ZamtaBallClone, WithoutRecordsTheCloneHasNoBall)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    host.clock().currentStepNumber = 100;
    host.clock().stateWindowLow = -20;
    host.clock().stateWindowHigh = 19;
    LoopbackEntry sobEntry(&host);
    RecordingDiraEntry cloneEntry;
    Copy sob(&host, 1, &sobEntry);
    Copy clone(&host, 2, &cloneEntry);
    host.setSob([&](s64) { sob.ball->dira()->step(); });
    host.setClone([&](s64) { clone.ball->dira()->step(); }, [](const TwoCopyRecord&) {});
    EdpropPosOrDel placement{};
    placement.position = kPlace;
    sob.ball->setEdpropDefaults(placement);
    for (int i = 0; i < 40; ++i)
        host.step();
    const s64 t = host.clock().currentStepNumber + host.clock().stateWindowLow;
    ASSERT_NE(sob.stateAt(t), nullptr);
    EXPECT_TRUE(sob.stateAt(t)->active);
    const RovivBallState* y = clone.stateAt(t);
    EXPECT_TRUE(y == nullptr || !y->active);
    EXPECT_FALSE(clone.ball->dira()->readyToGoOperating());
}

}  // namespace
