// The hover ball as a registered product: its factory's values, the world making one by its type
// name only above the low-water mark, and two copies made by the real root over the loopback, on
// which a launch request reaches the source of truth, is refused there from a stranger and taken
// from the object itself, after which both copies hold the same launched state.
#include "Hoverball/HoverballRoot.h"

#include "Animob/AnimobComponentManager.h"
#include "Animob/AnimobRootDasp.h"
#include "Animob/AnimobRootObject.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Tbuf/PoTbuf.h"
#include "World/PixWorld.h"
#include "ZamtaCore/Heap.h"

#include "AnimobRootPhysicsCopy.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u64 kBall = 0x42;
constexpr u64 kStranger = 0x900;

TEST(HoverballRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    PiDiraFactory* f = GetOrMakeDiraFactory(StringId(u"Hoverball"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::u16string(f->typeName().chars()), u"Hoverball");
    EXPECT_EQ(f->diraHeapSize(), 491520u);
    EXPECT_EQ(f->diraLowWaterFids(), 100u);
    EXPECT_EQ(std::u16string(static_cast<HoverballAnimobF*>(f)->defaultAconfName()), u"hball/hoverball.aconf");
}

// Domains from the process's manager; the free count as the test sets it.
struct CountedFids final : PixFidManager
{
    unsigned newFid(unsigned size) override { return FidProcessManager()->newFid(size); }
    unsigned numFreeFids(unsigned) override { return free; }
    void setFidName(unsigned id, const WChar* name) override { FidProcessManager()->setFidName(id, name); }
    unsigned free = 0;
};

TEST(HoverballRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark)
{
    FidEnableFidsInThread();
    PixStore* previousStore = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    CountedFids fids;
    PixWorld* world = NewWorld(&fids);
    world->setEnvironment(henv->environment());
    PixDiraFactoryManager* m = world->diraFactoryManager();
    if (m->diraFactory(StringId(u"Hoverball")) == nullptr)
        m->addDiraFactory(GetOrMakeDiraFactory(StringId(u"Hoverball")));
    fids.free = 100;
    EXPECT_EQ(m->newDira(StringId(u"Hoverball")), nullptr);
    fids.free = 101;
    PiDira* ball = m->newDira(StringId(u"Hoverball"));
    ASSERT_NE(ball, nullptr);
    const unsigned domain = FidManagerFidIdFromAddress(ball);
    EXPECT_NE(domain, FidIdSystem);
    EXPECT_EQ(ball->runMode(), 2);
    world->deleteMe();
    henv->deleteMe();
    FidProcessManager()->terminateFid(domain);
    SetDefaultStore(previousStore);
}

// The host's entry of the object on one copy: takes the records the copy sends, kept as bytes.
struct HostEntry final : StubDiraAdmin, PiDobDeveSink, PiDobDanimSink
{
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    static std::vector<u8> Bytes(PoTbuf* buffer, u32 offset, u32 length)
    {
        std::vector<u8> bytes(length);
        const u8* data = buffer->getData(offset, bytes.data(), length);
        std::copy(data, data + length, bytes.begin());
        buffer->deleteMe(TBUF_HERE);
        return bytes;
    }
    bool takeDeve(u64, PoTbuf* buffer, u32 offset, u32 length) override
    {
        deves.push_back(Bytes(buffer, offset, length));
        return true;
    }
    bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
    {
        danims.push_back(Bytes(buffer, offset, length));
        return true;
    }
    std::vector<std::vector<u8>> deves;
    std::vector<std::vector<u8>> danims;
};

// The ball's configuration: one ball, "root".
struct Files final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
    {
        *out = "return { object = { productName = 'Hover Ball' },"
               " balls = { root = { mass = 1.0, radius = 0.25 } } }";
        return AnimobAconfRead::Done;
    }
};

struct BallCopy
{
    BallCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType)
        : copy(host, Prepare(environment), (new HoverballAnimob())->root(), diraType)
    {
        copy.engine->setEnvironment(environment);
        copy.engine->setRunMode(RunModeOperating);
        copy.object->setConfigurationSource(copy.engine, &files);
        copy.object->setTypeName(StringId(u"Hoverball"));
        EXPECT_TRUE(copy.object->root()->setAconfFileName(u"hball/test.aconf"));
    }
    PixEnvironment* Prepare(PixEnvironment* environment)
    {
        hosts.admins[kBall] = &entry;
        environment->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        return environment;
    }
    void takeDanims(const std::vector<std::vector<u8>>& danims, size_t* delivered)
    {
        for (; *delivered < danims.size(); ++*delivered) {
            auto record = std::make_unique<AnimalRootDanim>();
            unsigned used = 0;
            const std::vector<u8>& bytes = danims[*delivered];
            ASSERT_EQ(AnimalRootDanimDemarshal(bytes.data(), unsigned(bytes.size()), record.get(), &used), Ok);
            PoTbuf* tbuf = AnimalRootDanimMarshal(*record);
            if (!copy.object->dira()->danimSink()->takeDanim(tbuf, 0, tbuf->length())) tbuf->deleteMe(TBUF_HERE);
        }
    }
    void takeDeve(u64 sender, const std::vector<u8>& bytes)
    {
        auto record = std::make_unique<AnimalRootDeve>();
        unsigned used = 0;
        ASSERT_EQ(AnimalRootDeveDemarshal(bytes.data(), unsigned(bytes.size()), record.get(), &used), Ok);
        PoTbuf* tbuf = AnimalRootDeveMarshal(*record);
        if (!copy.object->dira()->deveSink()->takeDeve(sender, tbuf, 0, tbuf->length())) tbuf->deleteMe(TBUF_HERE);
    }
    // The ball's replicated state at a step.
    bool state(s64 step, HoverballSimState* out)
    {
        AnimobComponentManager* m = copy.object->componentManager();
        const u8* block = copy.block(step);
        const u32 index = m->indexOfComponent(u"custom");
        if (block == nullptr || index == AnimobNoComponent) return false;
        std::memcpy(static_cast<void*>(out), block + m->sliceOffset(index), sizeof *out);
        return true;
    }

    HostEntry entry;
    StubDiraMan hosts;
    Files files;
    AnimobRootPhysicsCopy copy;
};

TEST(HoverballRootTest, ALaunchIsTakenOnlyFromAnAuthorisedSenderAndTheCloneHoldsTheSameState)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    BallCopy sob(&host, envs.sob(), 1);
    BallCopy clone(&host, envs.clone(), 2);
    sob.copy.operate();
    clone.copy.operate();
    std::vector<std::pair<u64, std::vector<u8>>> requests;
    size_t toSource = 0, toClone = 0;
    host.setSob([&](s64) {
        for (auto& r : requests) sob.takeDeve(r.first, r.second);
        requests.clear();
        sob.takeDanims(sob.entry.danims, &toSource);
        sob.copy.object->dira()->step();
    });
    host.setClone([&](s64) {
        clone.takeDanims(sob.entry.danims, &toClone);
        clone.copy.object->dira()->step();
    }, [&](const TwoCopyRecord& r) { clone.copy.receive(r); });
    for (int i = 0; i < 6; ++i) host.step();
    ASSERT_TRUE(sob.copy.object->root()->settingsApplied());
    ASSERT_EQ(sob.copy.object->mass()->ballCount(), 1u);

    // The clone asks for a launch; the host delivers the request from the sender it names.
    const auto launch = [&](u64 thrower, u64 sender) {
        HoverballLaunch l;
        l.windup = 10;
        l.thrower = thrower;
        ASSERT_TRUE(clone.copy.object->root()->sendMessage(HoverballLaunchMessage, &l));
        requests.push_back({sender, clone.entry.deves.back()});
    };
    launch(0x777, kStranger);
    for (int i = 0; i < 30; ++i) host.step();
    const s64 refusedAt = host.clock().currentStepNumber;
    HoverballSimState s;
    ASSERT_TRUE(sob.state(refusedAt, &s));
    EXPECT_EQ(s.launchState, HoverballNotLaunched);
    EXPECT_EQ(s.throwerDoid, 0u);
    EXPECT_TRUE(sob.entry.danims.empty());

    launch(0x778, kBall);
    for (int i = 0; i < 30; ++i) host.step();
    EXPECT_EQ(sob.entry.danims.size(), 1u);
    const s64 now = host.clock().currentStepNumber;
    ASSERT_TRUE(sob.state(now, &s));
    EXPECT_EQ(s.launchState, HoverballLaunched);
    EXPECT_EQ(s.throwerDoid, 0x778u);
    // Inside the window, both copies hold the same launched state.
    for (s64 t = now - 10; t <= now - 3; ++t) {
        HoverballSimState a, b;
        ASSERT_TRUE(sob.state(t, &a));
        ASSERT_TRUE(clone.state(t, &b));
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << t;
        EXPECT_EQ(b.launchState, HoverballLaunched);
        EXPECT_EQ(b.throwerDoid, 0x778u);
    }
}

}  // namespace
