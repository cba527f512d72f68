// The night orb: its registration, its factory's values, the world's domain rule, and its
// simulator's settings through the framework simulator part.
#include <gtest/gtest.h>

#include "Dira/DiraFactoryRegistrant.h"
#include "Edprop/EdpropValue.h"
#include "Editor/PixEditableObject.h"
#include "Env/PoxHashingEnvironment.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobSeat.h"
#include "TimeApi/WobClock.h"
#include "Fid/StdFidImpl.h"
#include "Script/FidSafeScriptFactory.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "ScratchFolder.h"
#include "NarrowText.h"
#include "TestLogCapture.h"
#include "Tfs/PoStdioTfsFileSystem.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "Animob/AnimobSeat.h"
#include "AnimobCarryingAvatar.h"
#include "AnimobRootPhysicsCopy.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"
#include "NightOrb/NightOrb.h"
#include "World/PixWorld.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Domains from the process's manager; the free count as the test sets it.
struct CountedFids final : PixFidManager
{
    unsigned newFid(unsigned size) override { return FidProcessManager()->newFid(size); }
    unsigned numFreeFids(unsigned) override { return free; }
    void setFidName(unsigned id, const WChar* name) override { FidProcessManager()->setFidName(id, name); }
    unsigned free = 0;
};

TEST(NightOrbTest, EveryRegisteredTypeNameOfTheProgram)
{
    std::vector<std::u16string> names;
    for (DiraFactoryRegistrant* r = DiraFactoryRegistrant::firstFactory(); r != nullptr; r = r->nextFactory()) {
        PiDiraFactory* f = r->factory();
        ASSERT_NE(f, nullptr);
        names.push_back(f->typeName().chars());
    }
    for (const std::u16string& n : names)
        EXPECT_FALSE(n.empty());
    // No type is registered twice; every product of the animated-object template is there once.
    std::vector<std::u16string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (const char16_t* product : {u"NightOrb", u"Hoverball", u"Hovercraft", u"Hoverboat", u"Hoverpack", u"Drink",
                                    u"Prop", u"Centerpiece", u"Dice", u"Dog3"})
        EXPECT_EQ(std::count(names.begin(), names.end(), product), 1) << NarrowText(product);
}

TEST(NightOrbTest, TheFactorysValuesAndOneFactoryForEveryObject)
{
    FidEnableFidsInThread();
    PiDiraFactory* f = GetOrMakeDiraFactory(StringId(u"NightOrb"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetOrMakeDiraFactory(StringId(u"NightOrb")), f);
    EXPECT_EQ(std::u16string(f->typeName().chars()), u"NightOrb");
    EXPECT_EQ(f->diraHeapSize(), 262144u);
    EXPECT_EQ(f->diraLowWaterFids(), 100u);
    EXPECT_EQ(std::u16string(static_cast<NightOrbAnimobF*>(f)->defaultAconfName()), u"NightOrb/NightOrb.aconf");
}

TEST(NightOrbTest, TheWorldMakesOneOnlyAboveTheLowWaterMarkEachInItsOwnDomain)
{
    FidEnableFidsInThread();
    // Allocations inside a domain land in that domain's heap.
    PixStore* previousStore = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    CountedFids fids;
    PixWorld* world = NewWorld(&fids);
    world->setEnvironment(henv->environment());
    PixDiraFactoryManager* m = world->diraFactoryManager();
    if (m->diraFactory(StringId(u"NightOrb")) == nullptr) m->addDiraFactory(GetOrMakeDiraFactory(StringId(u"NightOrb")));
    fids.free = 100;
    EXPECT_EQ(m->newDira(StringId(u"NightOrb")), nullptr);
    fids.free = 101;
    PiDira* first = m->newDira(StringId(u"NightOrb"));
    PiDira* second = m->newDira(StringId(u"NightOrb"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    const unsigned domain = FidManagerFidIdFromAddress(first);
    EXPECT_NE(domain, FidIdSystem);
    EXPECT_NE(FidManagerFidIdFromAddress(second), domain);
    // Frozen, without the names of its state it is not ready.
    EXPECT_EQ(first->runMode(), 2);
    EXPECT_FALSE(first->readyToGoOperating());
    world->deleteMe();
    henv->deleteMe();
    // Ending the domains ends the objects in them.
    FidProcessManager()->terminateFid(domain);
    FidProcessManager()->terminateFid(FidManagerFidIdFromAddress(second));
    SetDefaultStore(previousStore);
}

TEST(NightOrbTest, TheSimulatorChoosesPhysicsContactAndGrabModeBeforeTheStart)
{
    AnimalRootObject* object = (new NightOrbAnimob())->root();
    ASSERT_NE(object, nullptr);
    // Physics type 0 is the root's 3, contact type 0 its 4; grab mode 1: carriable.
    EXPECT_EQ(object->physicsType(), 3u);
    EXPECT_EQ(object->contactType(), 4u);
    EXPECT_EQ(object->grabMode(), 1u);
    EXPECT_EQ(object->simulatorRoot()->steppingMode(), 1u);
    EXPECT_EQ(object->dira()->runMode(), 2);  // made Frozen
    object->deleteMe();
}

struct FixtureFiles final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string& name, std::string* text, std::string* error) override
    {
        if (name != u"orb/night.aconf") {
            *error = "no such file";
            return AnimobAconfRead::Failed;
        }
        *text = "return { object = { productName = 'Night Orb', lodTable = { lod1 = 40 } },"
                "  Sounds3d = { hum = { soundName = 'hum.wav', looping = 1 } },"
                "  carriable = { controlPoint = 'RightHand' } }";
        return AnimobAconfRead::Done;
    }
};

struct TestClock final : WobClock
{
    s64 stepNumberForPosition(const Triple&, double) override { return currentStepNumber; }
};

// Hands a record in its text form to the object's sink, as the object host would.
void Deliver(PiDira* dira, const std::string& text)
{
    PoTbuf* buffer = nullptr;
    ASSERT_NE(dira->daspPrettyParse(buffer, text.c_str(), static_cast<int>(text.size())), 0u) << text;
    ASSERT_TRUE(dira->daspSink()->takeDasp(buffer, 0, buffer->length())) << text;
}

TEST(NightOrbTest, AnOrbConfiguredFromItsFileGoesOperating)
{
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
    engine->setEnvironment(henv->environment());
    engine->setName(StringId(u"NightOrbTest"));
    engine->setRunMode(RunModeOperating);
    FixtureFiles files;
    TestClock clock;
    SetWobClock(henv->environment(), &clock);
    {
        NightOrbAnimob* orb = new NightOrbAnimob();
        AnimalRootObject* object = orb->root();
        ASSERT_NE(object, nullptr);
        object->setTypeName(StringId(u"NightOrb"));
        object->setDefaultAconfName(kNightOrbAconf);
        PiDira* dira = object->dira();
        dira->setEnvironment(henv->environment());
        object->setConfigurationSource(engine, &files);
        EXPECT_EQ(object->root()->statementBudget(), 1000000u);
        henv->environment()->setIntegerVariable(StringId(u"aconfStatementBudget"), 250000);
        object->setConfigurationSource(engine, &files);
        EXPECT_EQ(object->root()->statementBudget(), 250000u);
        dira->setDoid(1234);
        dira->setDiraType(1);
        EXPECT_FALSE(dira->readyToGoOperating());
        Deliver(dira, "AnimalRootDasp={code=32 aconf={ file={filename=\"orb/night.aconf\"}}}");
        EXPECT_FALSE(dira->readyToGoOperating());  // no name yet
        Deliver(dira, "AnimalRootDasp={code=5 name={name=\"Orb\"}}");
        EXPECT_TRUE(dira->readyToGoOperating());
        dira->setRunMode(RunModeOperating);
        EXPECT_EQ(dira->runMode(), RunModeOperating);
        // The file is read as the object starts operating (the mass takes its balls from it); the
        // first step applies the settings, the same step number again does nothing.
        EXPECT_TRUE(object->root()->aconfLoaded());
        EXPECT_FALSE(object->root()->settingsApplied());
        clock.currentStepNumber = 100;
        EXPECT_EQ(dira->step(), 1);
        EXPECT_EQ(dira->step(), 1);
        ASSERT_TRUE(object->root()->settingsApplied());
        const AnimobAconf& conf = object->root()->aconf();
        EXPECT_EQ(conf.lod[1], 40.0);
        ASSERT_EQ(conf.sounds.size(), 1u);
        EXPECT_EQ(conf.sounds[0].soundName, u"orb/hum.wav");
        EXPECT_TRUE(conf.sounds[0].looping);
        EXPECT_EQ(conf.carriable.controlPoint, 1);
        EXPECT_TRUE(conf.seats.empty());
        // The record's name stands; the product name fills only an empty one.
        EXPECT_EQ(std::u16string(dira->name().text()), u"Orb");
        object->deleteMe();
    }
    engine->deleteMe();
    henv->deleteMe();
}

TEST(NightOrbTest, TheShippedDefaultFileIsAnOrbCarriedInTheRightHand)
{
    // The checkout's folder: the test data folder less "Lib/NightOrb/test/data".
    std::string path = ZAMTA_TEST_DATA_DIR;
    path = path.substr(0, path.rfind("Lib/NightOrb/test/data")) + "Resources/NightOrb/NightOrb.aconf";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
    engine->setEnvironment(henv->environment());
    engine->setRunMode(RunModeOperating);
    {
        AnimobAconfRun run = RunAnimobAconf(engine, text, kAnimobDefaultAconfBudget);
        ASSERT_TRUE(run.ok) << run.error;
        AnimobAconf conf;
        ReadAnimobAconf(engine->myScriptEngine(), run.table, AnimobAconfDirectory(kNightOrbAconf), true, &conf);
        EXPECT_EQ(conf.productName, u"Night Orb");
        EXPECT_TRUE(conf.carriable.present);
        EXPECT_EQ(conf.carriable.controlPoint, 1);
        EXPECT_TRUE(conf.seats.empty());
        EXPECT_TRUE(conf.actions.empty());
        EXPECT_TRUE(conf.sounds.empty());
        EXPECT_TRUE(conf.lodTablePresent);
        EXPECT_EQ(conf.lod[3], 400.0);
    }
    engine->deleteMe();
    henv->deleteMe();
}

// The resources' files in a scratch folder, a system script engine and a test clock in one
// environment, as the world gives them to its objects.
struct ResourceWorld
{
    ResourceWorld()
    {
        fs->tfsFileSystem()->setRoot(folder.path.u16string().c_str());
        system->setEnvironment(henv->environment());
        system->setRunMode(RunModeOperating);
        henv->environment()->setVariable(FileSystemResourcesEnvName, fs->tfsFileSystem());
        SetWobClock(henv->environment(), &clock);
    }
    ~ResourceWorld()
    {
        DeleteDefaultScriptFactory(henv->environment());
        system->deleteMe();
        henv->deleteMe();
        fs->deleteMe();
    }
    ResourceWorld(const ResourceWorld&) = delete;
    ResourceWorld& operator=(const ResourceWorld&) = delete;
    PixEnvironment* environment() { return henv->environment(); }

    ScratchFolder folder;
    PoStdioTfsFileSystem* fs = NewStdioTfsFileSystem();
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PoxScriptLuaEngine1* system = NewScriptLuaEngine1();
    TestClock clock;
};

TEST(NightOrbTest, AnOrbGoingOperatingTakesItsDomainsEngineAndTheResourceFiles)
{
    ResourceWorld resources;
    resources.folder.write("orb/night.aconf", "return { object = { lodTable = { lod3 = 9 } } }");
    TestClock& clock = resources.clock;
    PoxHashingEnvironment* henv = resources.henv;
    {
        NightOrbAnimob* orb = new NightOrbAnimob();
        AnimalRootObject* object = orb->root();
        object->setTypeName(StringId(u"NightOrb"));
        PiDira* dira = object->dira();
        dira->setEnvironment(henv->environment());
        dira->setDiraType(2);
        Deliver(dira, "AnimalRootDasp={code=32 aconf={ file={filename=\"orb/night.aconf\"}}}");
        EXPECT_FALSE(object->root()->hasConfigurationSource());
        dira->setRunMode(RunModeOperating);
        EXPECT_TRUE(object->root()->hasConfigurationSource());
        clock.currentStepNumber = 7;
        dira->step();
        clock.currentStepNumber = 8;
        dira->step();
        ASSERT_TRUE(object->root()->settingsApplied());
        EXPECT_EQ(object->root()->aconf().lod[3], 9.0);
        object->deleteMe();
    }
    DeleteMyFidScriptEngine(henv->environment());
}

// A file that does not run ends the orb's domain each time the world makes it: the object host
// makes it again after its reload delay, and the same line follows; once the file runs, the orb
// the world makes from its records operates on it.
TEST(NightOrbTest, ABrokenFileEndsTheOrbsDomainEachTimeTheWorldMakesIt)
{
    FidEnableFidsInThread();
    PixStore* previousStore = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    ResourceWorld resources;
    resources.folder.write("orb/broken.aconf", "while 1 do end");
    TestClock& clock = resources.clock;
    PoxHashingEnvironment* henv = resources.henv;
    henv->environment()->setIntegerVariable(StringId(u"aconfStatementBudget"), 20000);
    CountedFids fids;
    fids.free = 101;
    PixWorld* world = NewWorld(&fids);
    world->setEnvironment(henv->environment());
    PixDiraFactoryManager* m = world->diraFactoryManager();
    if (m->diraFactory(StringId(u"NightOrb")) == nullptr) m->addDiraFactory(GetOrMakeDiraFactory(StringId(u"NightOrb")));
    for (int made = 1; made <= 2; ++made) {
        TestLogCapture log(u"Animal");
        PiDira* dira = m->newDira(StringId(u"NightOrb"));
        ASSERT_NE(dira, nullptr) << made;
        bool operating = false;
        const bool completed = FidGuardedCall(dira, [&] {
            dira->setDoid(4000 + made);
            dira->setDiraType(2);
            Deliver(dira, "AnimalRootDasp={code=32 aconf={ file={filename=\"orb/broken.aconf\"}}}");
            Deliver(dira, "AnimalRootDasp={code=5 name={name=\"Orb\"}}");
            dira->setRunMode(RunModeOperating);
            clock.currentStepNumber = 10 * made;
            dira->step();
            operating = true;
        });
        EXPECT_FALSE(completed) << made;
        EXPECT_FALSE(operating) << made;
        EXPECT_EQ(log.count(u"Error while executing aconf: statement budget exceeded\n", 4), 1) << made;
    }
    // Mended, the file configures the next one the world makes: it operates with the file's seat.
    resources.folder.write("orb/broken.aconf", "return { seats = { top = {} } }");
    PiDira* dira = m->newDira(StringId(u"NightOrb"));
    ASSERT_NE(dira, nullptr);
    void* seat = nullptr;
    const bool completed = FidGuardedCall(dira, [&] {
        dira->setDoid(4003);
        dira->setDiraType(2);
        Deliver(dira, "AnimalRootDasp={code=32 aconf={ file={filename=\"orb/broken.aconf\"}}}");
        Deliver(dira, "AnimalRootDasp={code=5 name={name=\"Orb\"}}");
        dira->setRunMode(RunModeOperating);
        for (s64 n = 30; n < 35; ++n) {
            clock.currentStepNumber = n;
            dira->step();
        }
        seat = dira->getInterface(InterfaceStringId<PiWobSeat>(), 0);
    });
    EXPECT_TRUE(completed);
    EXPECT_EQ(dira->runMode(), RunModeOperating);
    EXPECT_NE(seat, nullptr);
    FidProcessManager()->terminateFid(FidManagerFidIdFromAddress(dira));
    // The engines of the objects' domains went with them.
    world->deleteMe();
    SetDefaultStore(previousStore);
}

// The source's state records, taken as bytes onto the loopback at the current step.
struct LoopbackSender final : PiTbufSink
{
    bool doTbuf(PoTbuf* tbuf) override
    {
        std::vector<u8> bytes(tbuf->length());
        tbuf->copyData(0, bytes.data(), static_cast<u32>(bytes.size()));
        tbuf->deleteMe(TBUF_HERE);
        host->send(TwoCopyRecordKind::Dasp, host->clock().currentStepNumber, std::move(bytes));
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"LoopbackSender"); }
    TwoCopyHost* host = nullptr;
};

TEST(NightOrbTest, TheClonesStateFollowsTheSourcesOverTheLoopback)
{
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
    engine->setEnvironment(henv->environment());
    engine->setRunMode(RunModeOperating);
    FixtureFiles files;
    for (s64 latency : {0, 3, 6}) {
        TwoCopyHost host(latency);
        host.clock().currentStepNumber = 1000;
        henv->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&host.clock()), true);
        LoopbackSender sender;
        sender.host = &host;
        AnimalRootObject* copies[2];
        for (int i = 0; i < 2; ++i) {
            copies[i] = (new NightOrbAnimob())->root();
            copies[i]->setTypeName(StringId(u"NightOrb"));
            copies[i]->dira()->setEnvironment(henv->environment());
            copies[i]->dira()->setDiraType(i == 0 ? 1 : 2);
            copies[i]->setConfigurationSource(engine, &files);
        }
        AnimalRootObject* source = copies[0];
        AnimalRootObject* clone = copies[1];
        source->root()->setStateSink(&sender);
        source->root()->publishAconfFileName(u"orb/night.aconf");
        source->root()->publishDisplayName(u"Orb");
        clone->root()->publishDisplayName(u"ignored on a clone");
        EXPECT_FALSE(clone->root()->hasDisplayName());
        source->dira()->setRunMode(RunModeOperating);
        host.setSob([&](s64) { source->dira()->step(); });
        host.setClone([&](s64) { clone->dira()->step(); },
                      [&](const TwoCopyRecord& r) {
                          PoTbuf* buffer = NewTbuf();
                          PiTbufBlock* block = NewTbufBlock(static_cast<u32>(r.bytes.size()), TBUF_HERE);
                          std::copy(r.bytes.begin(), r.bytes.end(), block->rwData());
                          buffer->addTail(block);
                          ASSERT_TRUE(clone->dira()->daspSink()->takeDasp(buffer, 0, buffer->length()));
                      });
        // The records leave with the source's first step (sent after that step's deliveries) and
        // arrive at the start of the step the latency names, at the earliest the next one.
        s64 readyAt = -1;
        for (s64 n = 1; n <= 20; ++n) {
            host.step();
            if (readyAt < 0 && clone->dira()->readyToGoOperating()) {
                readyAt = n;
                clone->dira()->setRunMode(RunModeOperating);
            }
            if (n == 10) source->root()->publishDisplayName(u"Orb at dusk");
        }
        EXPECT_EQ(readyAt, 1 + std::max<s64>(1, latency)) << "latency " << latency;
        EXPECT_EQ(clone->root()->displayName(), u"Orb at dusk") << "latency " << latency;
        EXPECT_EQ(clone->root()->aconfFileName(), source->root()->aconfFileName());
        ASSERT_TRUE(clone->root()->settingsApplied()) << "latency " << latency;
        EXPECT_EQ(clone->root()->aconf().lod[1], source->root()->aconf().lod[1]);
        EXPECT_EQ(clone->root()->aconf().lod[1], 40.0);
        // A clone keeps no product name of its own.
        EXPECT_EQ(clone->root()->aconf().productName, u"");
        EXPECT_EQ(host.pending(), 0u);
        source->deleteMe();
        clone->deleteMe();
    }
    engine->deleteMe();
    henv->deleteMe();
}

// The orb stands on a one-ball mass on its physics root; a clone fed the source's physics records
// holds the same ball and the same component block, bit for bit, inside the window.
TEST(NightOrbTest, TheOrbStandsOnItsMassAndItsClonesStateLogFollowsTheSources)
{
    FidEnableFidsInThread();
    for (s64 latency : {0, 3, 6}) {
        TwoCopyHost host(latency);
        TwoCopyEnvironments envs(host);
        AnimobRootPhysicsCopy sob(&host, envs.sob(), (new NightOrbAnimob())->root(), 1);
        AnimobRootPhysicsCopy clone(&host, envs.clone(), (new NightOrbAnimob())->root(), 2);
        ASSERT_NE(sob.object->mass(), nullptr);
        EXPECT_EQ(sob.object->mass()->ballCount(), 1u);
        EXPECT_NE(sob.object->physicsRoot()->componentAt(0), nullptr);
        // The focus controller and its simulator are the manager's components: the orb declares no
        // private state.
        AnimobComponentManager* manager = sob.object->componentManager();
        EXPECT_EQ(manager->indexOfComponent(u"focus"), 0u);
        EXPECT_EQ(manager->indexOfComponent(u"custom"), 1u);
        EXPECT_EQ(manager->indexOfComponent(u"privateState"), AnimobNoComponent);
        sob.operate();
        clone.operate();
        sob.object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0.5, 1, 0.25), -1);
        host.setSob([&](s64) { sob.object->dira()->step(); });
        host.setClone(
            [&](s64 now) {
                clone.object->dira()->step();
                // As the clone's presentation asks.
                Triple p, v;
                clone.object->massPhysics()->ballPosVel(0, now, &p, &v);
            }, [&](const TwoCopyRecord& r) { clone.receive(r); });
        int compared = 0;
        for (int i = 0; i < 120; ++i) {
            host.step();
            if (i < 40) continue;
            const s64 oldest = host.clock().currentStepNumber + host.clock().stateWindowLow;
            for (s64 t = oldest; t <= oldest + 2; ++t) {
                Triple p, v, q, w;
                ASSERT_TRUE(sob.object->massPhysics()->ballPosVel(0, t, &p, &v)) << latency << " " << t;
                ASSERT_TRUE(clone.object->massPhysics()->ballPosVel(0, t, &q, &w)) << latency << " " << t;
                ASSERT_EQ(std::memcmp(&p, &q, sizeof p), 0) << "latency " << latency << " step " << t;
                ASSERT_EQ(std::memcmp(&v, &w, sizeof v), 0) << "latency " << latency << " step " << t;
                const u8* a = sob.block(t);
                const u8* b = clone.block(t);
                ASSERT_NE(a, nullptr);
                ASSERT_NE(b, nullptr);
                ASSERT_EQ(std::memcmp(a + AnimobPoseEntrySize, b + AnimobPoseEntrySize,
                                      manager->blockSize() - AnimobPoseEntrySize),
                          0)
                    << "latency " << latency << " step " << t;
                ++compared;
            }
        }
        EXPECT_EQ(compared, 80 * 3);
        // The orb moved from where it was placed.
        Triple p, v;
        ASSERT_TRUE(sob.object->massPhysics()->ballPosVel(0, host.clock().currentStepNumber - 20, &p, &v));
        EXPECT_GT(p.x(), 500.5);
    }
}

}  // namespace

// An avatar picks the orb up on its copy (the clone) through the grab helper: the source of truth
// decides, and both copies then name the avatar as the orb's carrier with the orb in its hand;
// putting it down leaves it free on both.
TEST(NightOrbTest, AnAvatarPicksTheOrbUpAndPutsItDownOnBothCopies)
{
    AnimobCarryingAvatar carrier(7);
    AnimobProductPair<NightOrbAnimob> orbs(u"NightOrb", "return { object = { productName = 'Night Orb' },"
                                                        " balls = { root = { mass = 0.3, radius = 0.1 } },"
                                                        " carriable = { controlPoint = 'RightHand' } }");
    carrier.offerIn(orbs.envs.sob());
    carrier.offerIn(orbs.envs.clone());
    orbs.start();
    for (auto* c : {&orbs.sob, &orbs.clone}) {
        ASSERT_NE(AnimobCarriable(c->copy.object), nullptr);
        EXPECT_EQ(AnimobCarryOf(c->copy.object), (AnimobCarry{0, 1}));
    }

    AnimobCarryRequest(orbs, 7, true);
    EXPECT_EQ(AnimobCarryOf(orbs.sob.copy.object), (AnimobCarry{7, 3}));
    EXPECT_EQ(AnimobCarryOf(orbs.clone.copy.object), (AnimobCarry{7, 3}));
    EXPECT_TRUE(carrier.carries(AnimobCarriable(orbs.clone.copy.object)));

    AnimobCarryRequest(orbs, 7, false);
    EXPECT_EQ(AnimobCarryOf(orbs.sob.copy.object), (AnimobCarry{0, 1}));
    EXPECT_EQ(AnimobCarryOf(orbs.clone.copy.object), (AnimobCarry{0, 1}));
    EXPECT_FALSE(carrier.carries(AnimobCarriable(orbs.clone.copy.object)));
}

// An avatar without the carry privilege is refused: nobody carries the orb.
TEST(NightOrbTest, AnAvatarWithoutTheCarryPrivilegeCannotPickTheOrbUp)
{
    AnimobCarryingAvatar carrier(7);
    AnimobProductPair<NightOrbAnimob> orbs(u"NightOrb", "return { object = { productName = 'Night Orb' },"
                                                        " balls = { root = { mass = 0.3, radius = 0.1 } } }");
    carrier.privilegeWord = 0;
    carrier.offerIn(orbs.envs.sob());
    carrier.offerIn(orbs.envs.clone());
    orbs.start();
    AnimobCarryRequest(orbs, 7, true);
    EXPECT_EQ(AnimobCarryOf(orbs.sob.copy.object), (AnimobCarry{0, 1}));
    EXPECT_EQ(AnimobCarryOf(orbs.clone.copy.object), (AnimobCarry{0, 1}));
}

// A request to pick the orb up for one avatar that reaches the source of truth from another is
// refused: nobody carries the orb.
TEST(NightOrbTest, APickUpRequestFromAnotherAvatarIsRefused)
{
    AnimobCarryingAvatar carrier(7);
    AnimobProductPair<NightOrbAnimob> orbs(u"NightOrb", "return { object = { productName = 'Night Orb' },"
                                                        " balls = { root = { mass = 0.3, radius = 0.1 } } }");
    carrier.offerIn(orbs.envs.sob());
    carrier.offerIn(orbs.envs.clone());
    orbs.start();
    AnimobCarryRequest(orbs, 7, true, 40, 8);
    EXPECT_EQ(AnimobCarryOf(orbs.sob.copy.object), (AnimobCarry{0, 1}));
    EXPECT_EQ(AnimobCarryOf(orbs.clone.copy.object), (AnimobCarry{0, 1}));
    // From the avatar itself the same request is taken.
    AnimobCarryRequest(orbs, 7, true);
    EXPECT_EQ(AnimobCarryOf(orbs.clone.copy.object), (AnimobCarry{7, 3}));
}

// The icon file of the orb's grab helper (its editable child 0); "<none>" without a helper.
std::u16string IconOf(AnimalRootObject* object)
{
    PixEditableObject* helper = object->editable()->child(0);
    EdpropValue value{};
    if (helper == nullptr || !helper->getEdpropValue(0, &value) || value.filename.chars() == nullptr) return u"<none>";
    return value.filename.chars();
}

// The file's icon becomes the grab helper's on the source of truth; a copy's helper takes the icon
// of the helper's state record the copy receives.
TEST(NightOrbTest, TheFilesIconIsTheGrabHelpersAndACopysHelperTakesTheIconItReceives)
{
    AnimobProductPair<NightOrbAnimob> orbs(u"NightOrb", "return { object = { productName = 'Night Orb' },"
                                                        " balls = { root = { mass = 0.3, radius = 0.1 } },"
                                                        " carriable = { icon = 'orb.png' } }");
    orbs.start();
    EXPECT_EQ(IconOf(orbs.sob.copy.object), u"test/orb.png");
    EXPECT_NE(IconOf(orbs.clone.copy.object), u"test/orb.png");

    auto record = std::make_unique<AnimalRootDasp>();
    record->code = 133;
    record->grabHelper.code = 32;
    record->grabHelper.icon.filename = StringIdToStringIdLeaky(GetStringId(u"test/moon.png"));
    PoTbuf* buffer = AnimalRootDaspMarshal(*record);
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(orbs.clone.copy.object->dira()->daspSink()->takeDasp(buffer, 0, buffer->length()));
    EXPECT_EQ(IconOf(orbs.clone.copy.object), u"test/moon.png");
}

// Taken into the hand, the orb is placed where the carrier holds it: at the file's control point
// of a humanoid carrier ("RightHand", attach point 1), else in the carrier's hand.
TEST(NightOrbTest, TheOrbTakenIsPlacedAtTheFilesControlPointOfAHumanoidCarrier)
{
    struct Case
    {
        bool humanoid;
        Triple at;
    };
    for (const Case& c : {Case{true, Triple(1.5, 6000001.5, 0.0)}, Case{false, Triple(0.5, 6000001.0, 0.0)}}) {
        AnimobCarryingAvatar carrier(7);
        AnimobProductPair<NightOrbAnimob> orbs(u"NightOrb", "return { object = { productName = 'Night Orb' },"
                                                            " balls = { root = { mass = 0.3, radius = 0.1 } },"
                                                            " carriable = { controlPoint = 'RightHand' } }");
        carrier.humanoid = c.humanoid;
        carrier.offerIn(orbs.envs.sob());
        carrier.offerIn(orbs.envs.clone());
        orbs.start();
        AnimobCarryRequest(orbs, 7, true);
        ASSERT_EQ(AnimobCarryOf(orbs.sob.copy.object), (AnimobCarry{7, 3}));
        // It is put there at rest as it is taken.
        double nearest = 1e300;
        for (s64 t = orbs.now() - 45; t <= orbs.now(); ++t) {
            const Triple p = orbs.sob.copy.object->mass()->bodyState(t).position;
            const double dx = p.x() - c.at.x(), dy = p.y() - c.at.y(), dz = p.z() - c.at.z();
            nearest = std::min(nearest, dx * dx + dy * dy + dz * dz);
        }
        EXPECT_LT(nearest, 1e-4) << "humanoid " << c.humanoid;  // within a centimetre
    }
}

// Put down, the orb lies where its carrier puts it.
TEST(NightOrbTest, TheOrbPutDownLiesWhereItsCarrierPutsIt)
{
    AnimobCarryingAvatar carrier(7);
    AnimobProductPair<NightOrbAnimob> orbs(u"NightOrb", "return { object = { productName = 'Night Orb' },"
                                                        " balls = { root = { mass = 0.3, radius = 0.1 } } }");
    carrier.dropAt = Triple(2.0, 6000000.5, -1.0);
    carrier.offerIn(orbs.envs.sob());
    carrier.offerIn(orbs.envs.clone());
    orbs.start();
    AnimobCarryRequest(orbs, 7, true);
    AnimobCarryRequest(orbs, 7, false);
    ASSERT_EQ(AnimobCarryOf(orbs.sob.copy.object), (AnimobCarry{0, 1}));
    for (auto* c : {&orbs.sob, &orbs.clone}) {
        double nearest = 1e300;
        for (s64 t = orbs.now() - 45; t <= orbs.now(); ++t) {
            const Triple p = c->copy.object->mass()->bodyState(t).position;
            const double dx = p.x() - 2.0, dy = p.y() - 6000000.5, dz = p.z() + 1.0;
            nearest = std::min(nearest, dx * dx + dy * dy + dz * dz);
        }
        EXPECT_LT(nearest, 1e-4);  // within a centimetre, before the little gravity takes it
    }
}

// Held by an avatar that walks, the orb stays in its hand on both copies step after step (it does
// not fall on its own physics), and put down it lies where the avatar puts it.
TEST(NightOrbTest, AnOrbHeldByAWalkingAvatarStaysInItsHandOnBothCopies)
{
    AnimobCarryingAvatar carrier(7);
    AnimobProductPair<NightOrbAnimob> orbs(u"NightOrb", "return { object = { productName = 'Night Orb' },"
                                                        " balls = { root = { mass = 0.3, radius = 0.1 } } }");
    carrier.offerIn(orbs.envs.sob());
    carrier.offerIn(orbs.envs.clone());
    orbs.start();
    AnimobCarryRequest(orbs, 7, true);
    ASSERT_EQ(AnimobCarryOf(orbs.sob.copy.object), (AnimobCarry{7, 3}));
    ASSERT_EQ(AnimobCarryOf(orbs.clone.copy.object), (AnimobCarry{7, 3}));
    // Five centimetres a step along x for 200 steps: the hand is a metre above the avatar.
    for (int i = 0; i < 200; ++i) {
        carrier.position = Triple(0.5 + 0.05 * (i + 1), 6000000.0, 0.0);
        orbs.host.step();
        const Triple hand(carrier.position.x(), 6000001.0, 0.0);
        for (auto* c : {&orbs.sob, &orbs.clone}) {
            const Triple p = c->copy.object->mass()->bodyState(orbs.now()).position;
            const double dx = p.x() - hand.x(), dy = p.y() - hand.y(), dz = p.z() - hand.z();
            ASSERT_LT(dx * dx + dy * dy + dz * dz, 1e-6)
                << (c == &orbs.sob ? "source" : "clone") << " step " << i << " at " << p.x() << " " << p.y() << " "
                << p.z();
        }
    }
    carrier.dropAt = Triple(11.0, 6000000.5, 2.0);
    AnimobCarryRequest(orbs, 7, false);
    ASSERT_EQ(AnimobCarryOf(orbs.sob.copy.object), (AnimobCarry{0, 1}));
    ASSERT_EQ(AnimobCarryOf(orbs.clone.copy.object), (AnimobCarry{0, 1}));
    for (auto* c : {&orbs.sob, &orbs.clone}) {
        double nearest = 1e300;
        for (s64 t = orbs.now() - 45; t <= orbs.now(); ++t) {
            const Triple p = c->copy.object->mass()->bodyState(t).position;
            const double dx = p.x() - 11.0, dy = p.y() - 6000000.5, dz = p.z() - 2.0;
            nearest = std::min(nearest, dx * dx + dy * dy + dz * dz);
        }
        EXPECT_LT(nearest, 1e-4) << (c == &orbs.sob ? "source" : "clone");
    }
}

// The avatar, the clone's local user, acts there; what the clone sends reaches the source of truth
// from it as the steps run.
template <class Act>
void ActOnTheClone(AnimobProductPair<NightOrbAnimob>& orbs, u64 avatar, Act act)
{
    size_t relayed = orbs.clone.entry.deves.size();
    act();
    for (int i = 0; i < 40; ++i) {
        orbs.host.step();
        for (; relayed < orbs.clone.entry.deves.size(); ++relayed)
            orbs.relay.requests.push_back({avatar, orbs.clone.entry.deves[relayed]});
    }
}

bool Offers(const std::vector<std::u16string>& menu, const std::u16string& text)
{
    return std::find(menu.begin(), menu.end(), text) != menu.end();
}

// An orb on two copies and a visitor (doid 7), the clone's local user, who may carry it.
struct VisitedOrb
{
    VisitedOrb()
    {
        visitor.offerIn(orbs.envs.sob());
        visitor.offerIn(orbs.envs.clone());
        orbs.envs.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), 7, true);
        orbs.start();
    }
    AnimobCarryingAvatar visitor{7};
    AnimobProductPair<NightOrbAnimob> orbs{u"NightOrb", "return { object = { productName = 'Night Orb' },"
                                                        " balls = { root = { mass = 0.3, radius = 0.1 } } }"};
};

// A visitor's menu on the clone offers Pick Up; choosing it makes the visitor the orb's carrier on
// both copies; held, the menu offers Put Away and Drop instead, which put it away and let it go.
TEST(NightOrbTest, TheMenuPicksTheOrbUpPutsItAwayAndDropsItOnBothCopies)
{
    VisitedOrb visited;
    auto& orbs = visited.orbs;
    AnimobCarryingAvatar& visitor = visited.visitor;
    AnimalRootObject* clone = orbs.clone.copy.object;
    std::vector<std::u16string> menu = AnimobMenu(clone, &visitor);
    EXPECT_TRUE(Offers(menu, u"Pick Up"));
    EXPECT_FALSE(Offers(menu, u"Drop"));
    bool picked = false;
    ActOnTheClone(orbs, 7, [&] { picked = AnimobPick(clone, &visitor, u"Pick Up"); });
    ASSERT_TRUE(picked);
    EXPECT_EQ(AnimobCarryOf(orbs.sob.copy.object), (AnimobCarry{7, 3}));
    EXPECT_EQ(AnimobCarryOf(clone), (AnimobCarry{7, 3}));

    menu = AnimobMenu(clone, &visitor);
    EXPECT_FALSE(Offers(menu, u"Pick Up"));
    EXPECT_TRUE(Offers(menu, u"Put Away"));
    EXPECT_TRUE(Offers(menu, u"Drop"));
    ActOnTheClone(orbs, 7, [&] { EXPECT_TRUE(AnimobPick(clone, &visitor, u"Put Away")); });
    EXPECT_EQ(AnimobCarryOf(orbs.sob.copy.object), (AnimobCarry{7, 2}));
    EXPECT_EQ(AnimobCarryOf(clone), (AnimobCarry{7, 2}));

    ActOnTheClone(orbs, 7, [&] { EXPECT_TRUE(AnimobPick(clone, &visitor, u"Drop")); });
    EXPECT_EQ(AnimobCarryOf(orbs.sob.copy.object), (AnimobCarry{0, 1}));
    EXPECT_EQ(AnimobCarryOf(clone), (AnimobCarry{0, 1}));
    EXPECT_TRUE(Offers(AnimobMenu(clone, &visitor), u"Pick Up"));
}

// The named interaction "use" picks the orb up for the avatar on both copies; other names are refused.
TEST(NightOrbTest, UsePicksTheOrbUpOnBothCopies)
{
    VisitedOrb visited;
    auto& orbs = visited.orbs;
    AnimobCarryingAvatar& visitor = visited.visitor;
    AnimobInteractable1* list = orbs.clone.copy.object->interactable();
    ActOnTheClone(orbs, 7, [&] { EXPECT_FALSE(list->executeNamedInteraction(StringId(u"take"), &visitor)); });
    EXPECT_EQ(AnimobCarryOf(orbs.sob.copy.object), (AnimobCarry{0, 1}));
    ActOnTheClone(orbs, 7, [&] { EXPECT_TRUE(list->executeNamedInteraction(StringId(u"use"), &visitor)); });
    EXPECT_EQ(AnimobCarryOf(orbs.sob.copy.object), (AnimobCarry{7, 3}));
    EXPECT_EQ(AnimobCarryOf(orbs.clone.copy.object), (AnimobCarry{7, 3}));
}

// Nobody gets on a seat of an orb an avatar holds.
TEST(NightOrbTest, NobodyGetsOnTheSeatOfAHeldOrb)
{
    AnimobCarryingAvatar carrier(7);
    AnimobProductPair<NightOrbAnimob> orbs(u"NightOrb", "return { object = { productName = 'Night Orb' },"
                                                        " balls = { root = { mass = 0.3, radius = 0.1 } },"
                                                        " seats = { perch = { } } }");
    carrier.offerIn(orbs.envs.sob());
    carrier.offerIn(orbs.envs.clone());
    orbs.start();
    RidingAvatar rider(9, 1);
    for (auto* c : {&orbs.sob, &orbs.clone}) {
        ASSERT_NE(c->copy.object->seatAt(0), nullptr);
        EXPECT_TRUE(c->copy.object->seatAt(0)->mayGetOn(orbs.now(), &rider));
    }
    AnimobCarryRequest(orbs, 7, true);
    ASSERT_EQ(AnimobCarryOf(orbs.sob.copy.object), (AnimobCarry{7, 3}));
    for (auto* c : {&orbs.sob, &orbs.clone}) EXPECT_FALSE(c->copy.object->seatAt(0)->mayGetOn(orbs.now(), &rider));
}
