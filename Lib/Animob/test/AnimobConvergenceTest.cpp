// A source of truth and a clone of one animated object, each with its own physics state log, joined
// by a loopback with latencies 0 to 6: a product whose "custom" state counts steps and mixes random
// draws, and whose private counter it advances each step, with a late change on the source. The
// clone's blocks inside the window equal the source's, bit for bit, and the source's 600-step state
// hash is the value an independent model computes. The same product on a body of two balls joined
// by a spring, over the physics root's own state log and records: the clone's balls and slices
// equal the source's inside the window.
#include "Animob/AnimobObjectStates.h"
#include "Animob/AnimobRovivMass.h"
#include "Animob/AnimobSimulator.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"

#include "AnimobCountingProduct.h"
#include "RecordingAnimalRoot.h"
#include "RovivRecordLink.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using CountingProduct = AnimobCountingProduct;

class LogRoot final : public PixRovivStateManRoot
{
public:
    u64 rovivDoid() override { return 0x42; }
    bool acceptsOutOfWindowPosition() override { return false; }
    void recordValues(s64, u32 values[4]) override { std::memset(values, 0, 16); }
    void setCarrierRecord(s64, const u32[4]) override {}
    void onStepComputed(s64) override {}
};

struct Copy
{
    Copy(PixEnvironment* env, u32 diraType, PixMarshaller* customFormat, PixMarshaller* privateFormat)
    {
        product.customFormat = customFormat;
        product.privateFormat = privateFormat;
        root.product = &product;
        log = NewRovivStateManImpl();
        log->setName(diraType == 1 ? "Sob" : "Clone");
        log->setEnvironment(env);
        log->setRoot(&logRoot);
        log->setDiraType(diraType);
        manager = std::make_unique<AnimobComponentManager>(&root, log->stateMan());
        sim = std::make_unique<AnimobSimulator>(&root, &privateState);
        sim->preinitialize();
        manager->openRegistration();
        sim->registerWith(manager.get());
        privateState.registerWith(manager.get());
        EXPECT_TRUE(manager->closeRegistration());
        sim->initialize();
        sim->startOperating(nullptr);
        log->setRunMode(RunModeOperating);
    }
    ~Copy() { log->deleteMe(); }

    const u8* block(s64 step)
    {
        return static_cast<const u8*>(log->stateMan()->stateAt("test", manager->stateHandle(), step));
    }

    CountingProduct product;
    RecordingAnimalRoot root;
    LogRoot logRoot;
    AnimobPrivateState privateState;
    PixRovivStateManImpl* log = nullptr;
    std::unique_ptr<AnimobComponentManager> manager;
    std::unique_ptr<AnimobSimulator> sim;
};

// FNV-1a, 64 bits.
void Mix(u64* hash, const u8* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        *hash = (*hash ^ bytes[i]) * 0x100000001B3ull;
}

// The source's state hash over steps 101 to 700 (custom then private slice, little-endian words),
// and the clone compared with the source inside the window.
u64 RunTwoCopies(s64 latency, int* compared)
{
    TwoCopyHost host(latency);
    host.clock().currentStepNumber = 100;
    host.clock().stateWindowLow = -20;
    host.clock().stateWindowHigh = 19;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&host.clock()));
    struct Formats
    {
        ~Formats()
        {
            custom->deleteMe();
            priv->deleteMe();
        }
        PixMarshaller* custom = NewFormatStringMarshaller(u"%0,1000000u%0,1000000u");
        PixMarshaller* priv = NewFormatStringMarshaller(u"%0,1000000u");
    } formats;
    PixMarshaller* customFormat = formats.custom;
    PixMarshaller* privateFormat = formats.priv;
    u64 hash = 0xCBF29CE484222325ull;
    {
        Copy sob(env->environment(), 1, customFormat, privateFormat);
        Copy clone(env->environment(), 2, customFormat, privateFormat);
        // Both start from the initial states at step 100.
        sob.manager->storeInitialStates(100, false);
        clone.manager->storeInitialStates(100, false);
        const u32 customOffset = sob.manager->sliceOffset(0);
        const u32 privateOffset = sob.manager->sliceOffset(1);
        host.setSob([&](s64 now) {
            sob.root.clockStep = now;
            EXPECT_TRUE(sob.log->ensureComputedTo(now));
            if (now == 400) {
                // A late change on the source: its private counter jumps at this step.
                const u32 jump[2] = {777, 0};
                EXPECT_TRUE(sob.manager->writeComponentState(1, now, jump));
            }
            const u8* b = sob.block(now);
            ASSERT_NE(b, nullptr);
            Mix(&hash, b + customOffset, 8);
            Mix(&hash, b + privateOffset, 4);
            u8 record[256];
            u32 length = 0;
            ASSERT_EQ(sob.log->marshalAt(now, record, sizeof record, &length), 0);
            host.send(TwoCopyRecordKind::Dasp, now, std::vector<u8>(record, record + length));
        });
        host.setClone(
            [&](s64 now) {
                clone.root.clockStep = now;
                EXPECT_TRUE(clone.log->ensureComputedTo(now));
            },
            [&](const TwoCopyRecord& r) {
                const u32 values[4] = {};
                u32 used = 0;
                EXPECT_EQ(clone.log->demarshalAt(r.step, r.bytes.data(), static_cast<u32>(r.bytes.size()), values,
                                                 &used),
                          0);
            });
        bool failed = false;
        for (int i = 0; i < 600 && !failed; ++i) {
            host.step();
            const s64 now = host.clock().currentStepNumber;
            // Steps whose records have reached the clone (a record sent at one step arrives at the
            // next at the earliest), inside its window.
            for (s64 t = now - 19; t <= now - (latency > 1 ? latency : 1); ++t) {
                if (t <= 100)
                    continue;
                const u8* a = sob.block(t);
                const u8* b = clone.block(t);
                if (!a || !b ||
                    std::memcmp(a + customOffset, b + customOffset, sob.manager->blockSize() - customOffset) != 0) {
                    ADD_FAILURE() << "latency " << latency << " step " << t;
                    failed = true;
                    break;
                }
                ++*compared;
            }
        }
    }
    env->deleteMe();
    return hash;
}

struct NoSide final : PixAnimalMassRootSide
{
    bool customPhysicsOption() override { return false; }
    bool hasGrabHelper() override { return false; }
    void setGrabHelperValue(double) override {}
    u32 heldState(s64) override { return 0; }
    void carrierPose(s64, Triple*, FastOri*) override {}
    AnimobKeepAwayRecord* keepAwayToRead() override { return nullptr; }
    AnimobKeepAwayRecord* keepAwayToWrite() override { return nullptr; }
};

AnimobBallConfig BodyBall(const char16_t* name, Triple offset, double mass)
{
    AnimobBallConfig c;
    c.name = name;
    c.offset = offset;
    c.mass = mass;
    c.radius = 0.3;
    return c;
}

// One copy of the object with a body: the physics root, its two balls and spring, and the
// component manager, the simulator and the private state as users of the root's state log.
struct BodyCopy : RovivRecordLink
{
    BodyCopy(TwoCopyHost* h, PixEnvironment* env, u32 diraType, PixMarshaller* customFormat,
             PixMarshaller* privateFormat)
    {
        host = h;
        product.customFormat = customFormat;
        product.privateFormat = privateFormat;
        animal.product = &product;
        root = NewRovivRoot();
        root->setEnvironment(env);
        root->setDoid(0x42);
        root->setDiraType(diraType);
        root->setSubsteps(4);
        physics = std::make_unique<AnimobRovivMass>(root, env, &side);
        mass = std::make_unique<AnimalPhysMass1>(physics.get(), &animal);
        physics->setMass(mass.get());
        AnimobMassConfig config;
        config.balls = {BodyBall(u"root", Triple(0, 0, 0), 2.0), BodyBall(u"tail", Triple(1.5, 0, 0), 1.0)};
        config.springs = {AnimobSpringConfig{u"root", u"tail", 1.0, 40.0, 40.0, 2.0}};
        mass->readConfiguration(100, config);
        // Free space with a little gravity: no colliders.
        for (u32 i = 0; i < mass->ballCount(); ++i)
            physics->ballHelper(i)->disableCollisions(RovivMedium{0.0, 1.0, Triple(0, 0, 0), 20.0, 1.0}, false);
        manager = std::make_unique<AnimobComponentManager>(&animal, root->stateMan());
        sim = std::make_unique<AnimobSimulator>(&animal, &privateState);
        mass->setBallUser(sim.get());
        sim->preinitialize();
        manager->openRegistration();
        sim->registerWith(manager.get());
        privateState.registerWith(manager.get());
        EXPECT_TRUE(manager->closeRegistration());
        sim->initialize();
        sim->startOperating(nullptr);
        manager->storeInitialStates(100, false);
        if (diraType == 1)
            root->setRecordSink(this);
        root->setRunMode(RunModeOperating);
    }
    ~BodyCopy()
    {
        root->deleteMe();
        sim.reset();
        manager.reset();
        mass.reset();
        physics.reset();
    }
    BodyCopy(const BodyCopy&) = delete;
    BodyCopy& operator=(const BodyCopy&) = delete;

    const u8* block(s64 step)
    {
        return static_cast<const u8*>(root->stateMan()->stateAt("test", manager->stateHandle(), step));
    }

    CountingProduct product;
    RecordingAnimalRoot animal;
    AnimobPrivateState privateState;
    NoSide side;
    std::unique_ptr<AnimobRovivMass> physics;
    std::unique_ptr<AnimalPhysMass1> mass;
    std::unique_ptr<AnimobComponentManager> manager;
    std::unique_ptr<AnimobSimulator> sim;
};

TEST(AnimobConvergenceTest, ABodyOfTwoBallsAndASpringConvergesWithItsSlices)
{
    FidEnableFidsInThread();
    PixMarshaller* customFormat = NewFormatStringMarshaller(u"%0,1000000u%0,1000000u");
    PixMarshaller* privateFormat = NewFormatStringMarshaller(u"%0,1000000u");
    for (s64 latency = 0; latency <= 6; ++latency)
    {
        TwoCopyHost host(latency);
        TwoCopyEnvironments envs(host);
        {
            BodyCopy sob(&host, envs.sob(), 1, customFormat, privateFormat);
            BodyCopy clone(&host, envs.clone(), 2, customFormat, privateFormat);
            // The spring starts stretched by half a metre and the body moving.
            sob.mass->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0.5, 1, 0.25), -1);
            host.setSob([&](s64 now) {
                sob.animal.clockStep = now;
                if (now == 160)
                {
                    const u32 jump[2] = {777, 0};
                    EXPECT_TRUE(sob.manager->writeComponentState(1, now, jump));
                }
                sob.root->step();
            });
            host.setClone(
                [&](s64 now) {
                    clone.animal.clockStep = now;
                    clone.root->step();
                    // As the clone's presentation asks.
                    Triple p, v;
                    clone.physics->ballPosVel(0, now, &p, &v);
                },
                [&](const TwoCopyRecord& r) { clone.receive(r); });
            const u32 customOffset = sob.manager->sliceOffset(0);
            int compared = 0;
            for (int i = 0; i < 120; ++i)
            {
                // A lost record (the clone computes that step itself) and a late one.
                if (i == 30 || i == 70)
                    host.dropNext();
                host.setLatency(i == 45 ? latency + 3 : latency);
                host.step();
                if (i < 40)
                    continue;
                const s64 oldest = host.clock().currentStepNumber + host.clock().stateWindowLow;
                for (s64 t = oldest; t <= oldest + 2; ++t)
                {
                    for (u32 ball : {0u, 1u})
                    {
                        Triple p, v, q, w;
                        ASSERT_TRUE(sob.physics->ballPosVel(ball, t, &p, &v)) << latency << " " << ball << " " << t;
                        ASSERT_TRUE(clone.physics->ballPosVel(ball, t, &q, &w)) << latency << " " << ball << " " << t;
                        ASSERT_EQ(std::memcmp(&p, &q, sizeof p), 0) << "latency " << latency << " ball " << ball << " step " << t;
                        ASSERT_EQ(std::memcmp(&v, &w, sizeof v), 0) << "latency " << latency << " ball " << ball << " step " << t;
                    }
                    const u8* a = sob.block(t);
                    const u8* b = clone.block(t);
                    ASSERT_NE(a, nullptr);
                    ASSERT_NE(b, nullptr);
                    ASSERT_EQ(std::memcmp(a + customOffset, b + customOffset, sob.manager->blockSize() - customOffset), 0)
                        << "latency " << latency << " step " << t;
                    ++compared;
                }
            }
            EXPECT_EQ(compared, 80 * 3);
            EXPECT_EQ(host.dropped(), 2);
            // The balls moved: the spring and the start velocity act.
            Triple p, v;
            ASSERT_TRUE(sob.physics->ballPosVel(1, host.clock().currentStepNumber - 20, &p, &v));
            EXPECT_GT(p.x(), 500.5);
        }
    }
    customFormat->deleteMe();
    privateFormat->deleteMe();
}

TEST(AnimobConvergenceTest, TheCloneEqualsTheSourceInsideTheWindowAndTheStateHashIsFixed)
{
    FidEnableFidsInThread();
    for (s64 latency = 0; latency <= 6; ++latency) {
        int compared = 0;
        const u64 hash = RunTwoCopies(latency, &compared);
        EXPECT_GT(compared, 600 * 10) << latency;
        // From the independent model of the product over steps 101 to 700 (animob_state_hash.py
        // in the test's folder).
        EXPECT_EQ(hash, 0x6468ddbb869e530bull) << std::hex << hash << " latency " << latency;
    }
}

} // namespace
