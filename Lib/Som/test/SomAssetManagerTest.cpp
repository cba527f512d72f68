/*
 * Runs the model asset manager on small generated models, with files held in memory and a clock
 * that moves only when a test advances it. A test puts files, asks for instances or assets, and
 * calls settle(), which moves the clock on and steps the manager once; the loads, refusals and
 * notifier calls happen in that step and not in the request. Sharing and lifetime are then read
 * from the holder counts, the list of file reads and the captured log. Instances and notifiers
 * each hold the shared asset, so the expected counts depend on the order of the calls.
 */
#include "Collision/LoadedCollisionAsset1.h"
#include "Som/Som1.h"
#include "Som/SomAsset.h"
#include "Som/SomAssetManager.h"

#include "DomainRun.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "MemFileSystem.h"
#include "SomTestModel.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "ZamtaCore/Fatal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string fileOf(const SomTestModel& m)
{
    // Built from iterators, so zero bytes inside the model survive in the string.
    const std::vector<u8> b = SomTestWrite(m);
    return std::string(b.begin(), b.end());
}

// A small version 10 model: one triangle, one family.
SomTestModel triangle(u32 extraVertices = 0)
{
    SomTestModel m;
    m.version = 10;
    m.numMaterials = 1;
    SomTestPair p;
    p.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The added vertices all lie on the triangle's long edge, so they make the file bigger without
    // changing the model's extent.
    p.positions.resize(3 + extraVertices, Triple(0.5, 0.5, 0));
    p.indexes = {0, 1, 2};
    // Adds one triangle for each three extra vertices, numbered from 3 on, until the list holds
    // 32,000 indexes.
    for (u32 i = 0; i < extraVertices; i += 3)
        for (u32 k = 0; k < 3 && i + k < extraVertices && p.indexes.size() < 32000; ++k)
            p.indexes.push_back(3 + i + k);
    // Drops a triangle cut short by the limit. With 45,000 extra vertices the loop stops at 32,000
    // indexes, two more than a multiple of 3, and 31,998 stay.
    while (p.indexes.size() % 3)
        p.indexes.pop_back();
    SomTestComponent c;
    c.pairs = {p};
    m.components = {c};
    m.lods = {{100.0, {0}}};
    SomTestMesh mesh;
    mesh.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    // One polygon, which is the count the collision model must report after a load.
    mesh.polygons = {{0, 1, 2}};
    m.meshes = {mesh};
    return m;
}

// A manager in its own environment, with the file system and the clock as members. The members
// outlive the destructor's body, so the manager can still use them while it is being deleted.
class SomAssetManagerTest : public ::testing::Test
{
protected:
    SomAssetManagerTest()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        manager = NewSomAssetManager();
        // Registers the factory in the environment, which is where GetSomAssetManager(env) finds
        // it.
        SetSomAssetManager(manager->somFactory(), env);
        manager->setEnvironment(env);
        manager->setEventQueue(vq.queue());
        manager->setFileSystem(&fs);
        // Without graphics the fixture needs no vertex buffer factory. The audit test turns
        // graphics on but loads no model.
        manager->setGraphicsEnabled(false);
        manager->setRunMode(RunModeOperating);
    }
    ~SomAssetManagerTest() override
    {
        // The manager goes before the environment it was given. The open files are counted only
        // after both are gone, so a file left open by a load fails whichever test caused it.
        manager->deleteMe();
        henv->deleteMe();
        EXPECT_EQ(fs.openFiles(), 0);
    }
    void put(const std::u16string& name, const std::string& bytes) { fs.putFile(u"/Resources/" + name, bytes); }
    // Counts reads by exact path; a read under another spelling of the name is not included.
    int reads(const std::u16string& name) const
    {
        int n = 0;
        for (const auto& r : fs.reads())
            n += r == u"/Resources/" + name;
        return n;
    }
    // Past the cache's wait, then one step.
    void settle()
    {
        vq.advance(1.5);
        manager->step();
    }

    TestLogCapture log{u"Graphics"};
    VirtualQueue vq;
    MemFileSystem fs;
    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    PixSomAssetManager* manager;
};

TEST_F(SomAssetManagerTest, OneLoadForTwoInstancesAndNamesDifferingInCase)
{
    put(u"tri.model", fileOf(triangle()));
    EXPECT_EQ(GetSomAssetManager(env), manager->somFactory());
    EXPECT_EQ(std::u16string(manager->somFactory()->name()), u"SomAssetManager");
    PixSom* a = manager->somFactory()->makeSom(GetStringId(u"tri.model"));
    PixSom* b = manager->somFactory()->makeSom(GetStringId(u"TRI.model"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(manager->assetCount(), 1u);
    // makeSom only registers the request; the file is read in the manager's step.
    EXPECT_FALSE(a->isComplete());
    settle();
    EXPECT_EQ(reads(u"tri.model"), 1);
    EXPECT_TRUE(a->isComplete());
    EXPECT_TRUE(b->isComplete());
    // Both instances point to the same geometry, not to equal copies.
    EXPECT_EQ(a->loadedGeometry(), b->loadedGeometry());
    EXPECT_TRUE(a->isCollisionLoaded());
    ASSERT_NE(a->collisionModel(0), nullptr);
    EXPECT_EQ(a->collisionModel(0)->numPolygons(), 1u);
    // The model has one level and one collision mesh, so index 1 has nothing to return.
    EXPECT_EQ(a->collisionModel(1), nullptr);
    PixSomAsset* asset = manager->findSomAsset(GetStringId(u"Tri.Model"));
    ASSERT_NE(asset, nullptr);
    // One holder for each instance; looking the asset up adds none.
    EXPECT_EQ(asset->holderCount(), 2);
    EXPECT_TRUE(a->releaseSom());
    EXPECT_EQ(asset->holderCount(), 1);
    EXPECT_TRUE(b->releaseSom());
    // The manager still keeps the asset when its last holder has gone, which is why the pointer
    // can be read here.
    EXPECT_EQ(asset->holderCount(), 0);
}

TEST_F(SomAssetManagerTest, ReleaseSomWithTwoReferences)
{
    put(u"tri.model", fileOf(triangle()));
    PixSom* s = manager->somFactory()->makeSom(GetStringId(u"tri.model"));
    s->holdSom();
    // False means that another reference is left, so the instance can still be used on the next
    // line. True, from the last release, means it is gone.
    EXPECT_FALSE(s->releaseSom());
    EXPECT_EQ(s->name(), GetStringId(u"tri.model"));
    EXPECT_TRUE(s->releaseSom());
}

TEST_F(SomAssetManagerTest, NoAssetGivesNoInstance)
{
    EXPECT_EQ(NewSom1(nullptr), nullptr);
    manager->setRunMode(RunModeFrozen);
    // A frozen manager gives no instance and does not enter the name in its table either.
    EXPECT_EQ(manager->somFactory()->makeSom(GetStringId(u"tri.model")), nullptr);
    EXPECT_EQ(manager->assetCount(), 0u);
}

TEST_F(SomAssetManagerTest, FileTypesAndVersionsAndNamesOutsideTheDirectory)
{
    // One file and what must come of it; a null line means that no message is checked.
    struct Case
    {
        const char16_t* name;
        std::string bytes;
        const char16_t* line;
        bool loads;
    };
    SomTestModel v11 = triangle();
    v11.version = 11;
    SomTestModel v12 = triangle();
    v12.version = 12;
    SomTestModel v6 = triangle();
    v6.version = 6;
    SomTestModel other = triangle();
    // Differs from a good model only in the file type value.
    other.type = 0x534F4D21;
    const Case cases[] = {
        {u"v11.model", fileOf(v11), nullptr, true},
        {u"v12.model", fileOf(v12), u"ERROR. Attempting to load a file that is not a model: Resources/v12.model\n", false},
        {u"v6.model", fileOf(v6), u"ERROR. Attempting to load a model file of old format: Resources/v6.model\n", false},
        {u"other.model", fileOf(other), u"ERROR. Attempting to load a file that is not a model: Resources/other.model\n",
         false},
        {u"short.model", "SOM \0\0\0", u"ERROR. Attempting to load a file that is not a model: Resources/short.model\n",
         false},
        {u"missing.model", "", u"*** Error: Som file not found: missing.model\n", false},
        {u"../up.model", fileOf(triangle()), u"SomAsset: model name ../up.model refused\n", false},
    };
    // The missing model gets no file at all, rather than an empty one.
    for (const Case& c : cases)
        if (std::u16string(c.name) != u"missing.model")
            put(c.name, c.bytes);
    // A good model at the place the name with ../ leads to, so the refusal must come from the name
    // and not from an absent file.
    fs.putFile(u"/up.model", fileOf(triangle()));
    std::vector<PixSom*> soms;
    // All are requested before the single settle(), so one refused file must not keep the others
    // from loading in the same step.
    for (const Case& c : cases)
        soms.push_back(manager->somFactory()->makeSom(GetStringId(c.name)));
    settle();
    for (size_t i = 0; i < soms.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].name, cases[i].name + std::char_traits<char16_t>::length(cases[i].name)));
        EXPECT_EQ(soms[i]->isComplete(), cases[i].loads);
        // After the step each instance is either complete or unusable, never both or neither.
        EXPECT_EQ(soms[i]->fileUnusable(), !cases[i].loads);
        if (cases[i].line) {
            EXPECT_TRUE(log.has(cases[i].line));
        }
        soms[i]->releaseSom();
    }
    EXPECT_EQ(reads(u"../up.model"), 0);
}

// A model whose file is missing counts as unusable until a later read, past the cache's retry
// wait, finds the file and loads it.
TEST_F(SomAssetManagerTest, AMissingFileIsUnusableUntilItAppears)
{
    PixSom* som = manager->somFactory()->makeSom(GetStringId(u"late.model"));
    ASSERT_NE(som, nullptr);
    EXPECT_FALSE(som->fileUnusable());  // not read yet
    settle();
    EXPECT_TRUE(som->fileUnusable());
    EXPECT_FALSE(som->isComplete());
    put(u"late.model", fileOf(triangle()));
    int steps = 0;
    // The bound turns a retry that never comes into a failure instead of an endless loop: at most
    // 999 rounds of 1.5 seconds.
    while (!som->isComplete() && ++steps < 1000)
        settle();
    EXPECT_TRUE(som->isComplete()) << steps;
    EXPECT_FALSE(som->fileUnusable());
    som->releaseSom();
}

// Keeps the arguments in the order of the calls, so a test can tell which registration was told
// and how often.
struct CountingNotifier final : PixSomAssetNotifier
{
    void somAssetLoaded(PixSomAsset*, u32 argument) override { arguments.push_back(argument); }
    std::vector<u32> arguments;
};

TEST_F(SomAssetManagerTest, NotifiersAndTheirHolderReferences)
{
    put(u"tri.model", fileOf(triangle()));
    PixSomAsset* asset = manager->getSomAsset(GetStringId(u"tri.model"));
    // getSomAsset takes a holder reference for its caller.
    EXPECT_EQ(asset->holderCount(), 1);
    CountingNotifier n;
    asset->addNotifier(&n, 7);
    asset->addNotifier(&n, 7);
    asset->addNotifier(&n, 8);
    // Every registration holds the asset, repeated ones included: 1 + 3 = 4.
    EXPECT_EQ(asset->holderCount(), 4);
    asset->removeNotifier(&n, 7);  // both records of (n, 7)
    EXPECT_EQ(asset->holderCount(), 2);
    settle();
    EXPECT_EQ(n.arguments, std::vector<u32>{8});
    // Telling a notifier ends its registration and gives its reference back; the caller's own one
    // is left.
    EXPECT_EQ(asset->holderCount(), 1);
    asset->addNotifier(&n, 9);  // loaded: at once, no reference
    EXPECT_EQ(n.arguments, (std::vector<u32>{8, 9}));
    EXPECT_EQ(asset->holderCount(), 1);
}

// A notifier living in a domain of its own that faults when told.
struct FaultingNotifier final : PixSomAssetNotifier
{
    void somAssetLoaded(PixSomAsset*, u32) override { RaiseAccessFault(); }
};

TEST_F(SomAssetManagerTest, AFaultingNotifierEndsOnlyItsDomain)
{
    put(u"tri.model", fileOf(triangle()));
    PixSomAsset* asset = manager->getSomAsset(GetStringId(u"tri.model"));
    StdFidImpl* fids = FidProcessManager();
    unsigned bad = 0, good = 0;
    {
        FidSystemScope system;
        bad = fids->newFid(0x100);
        good = fids->newFid(0x100);
    }
    // Both notifiers are placed in memory of their own domains.
    auto* faulting = new (fids->allocateIn(bad, sizeof(FaultingNotifier))) FaultingNotifier;
    auto* counting = new (fids->allocateIn(good, sizeof(CountingNotifier))) CountingNotifier;
    {
        // Each notifier is registered from inside its domain. The value returned by the push
        // belongs to the matching pop.
        void* t = FidPushEntry(good);
        asset->addNotifier(counting, 1);
        FidPopEntry(t);
        t = FidPushEntry(bad);
        asset->addNotifier(faulting, 2);
        FidPopEntry(t);
    }
    TestLogCapture all;
    settle();
    EXPECT_EQ(counting->arguments, std::vector<u32>{1});
    EXPECT_TRUE(asset->isComplete());
    EXPECT_EQ(asset->holderCount(), 1);  // both notifiers' references given back
    // Placement new needs the destructor called by hand, and it must run before the domain that
    // holds the memory is ended. The faulting notifier's domain has already ended by itself.
    counting->~CountingNotifier();
    FidSystemScope system;
    fids->terminateFid(good);
}

// An object's code asks first for a model and waits for it (the manager is called from inside
// the object's domain, with domain heaps as in the application); the domain ends before the
// load: the shared asset is none of its heap and loads for the next holder.
TEST_F(SomAssetManagerTest, AnAssetFirstAskedInsideADomainOutlivesIt)
{
    put(u"tri.model", fileOf(triangle()));
    CountingNotifier waiting;
    PixSomAsset* asked = nullptr;
    DomainRun object;
    object([&] {
        asked = manager->getSomAsset(GetStringId(u"tri.model"));
        // Makes the asset create its skeleton part while the domain is current; that part must
        // also outlast the domain.
        asked->skeletonAsset();
        asked->addNotifier(&waiting, 1);
    });
    object.end();
    PixSomAsset* asset = manager->getSomAsset(GetStringId(u"tri.model"));
    // The same pointer as before: the asset was kept, not made again.
    ASSERT_EQ(asset, asked);
    CountingNotifier n;
    asset->addNotifier(&n, 2);
    settle();
    EXPECT_EQ(n.arguments, std::vector<u32>{2});
    EXPECT_TRUE(waiting.arguments.empty());
    EXPECT_TRUE(asset->isComplete());
    EXPECT_TRUE(asset->hasSkeletonAsset());
    // Ending the domain gave back its two references, the asset's and the notifier's. The second
    // getSomAsset made the count 1, the new notifier 2, and the load brought it back to 1.
    EXPECT_EQ(asset->holderCount(), 1);
}

TEST_F(SomAssetManagerTest, PurgeUnderAOneMegabyteLimitAndReload)
{
    manager->setMemoryLimit(1000000);
    put(u"big1.model", fileOf(triangle(45000)));
    put(u"big2.model", fileOf(triangle(45000)));
    // Two files of more than 500,000 bytes cannot both stay within the limit.
    ASSERT_GT(fileOf(triangle(45000)).size(), 500000u);
    PixSom* a = manager->somFactory()->makeSom(GetStringId(u"big1.model"));
    settle();
    EXPECT_TRUE(a->isComplete());
    PixSom* b = manager->somFactory()->makeSom(GetStringId(u"big2.model"));
    for (int i = 0; i < 3; ++i)
        settle();
    // Only one fits: the newer request wins and the first is purged.
    EXPECT_FALSE(a->isComplete());
    EXPECT_TRUE(b->isComplete());
    // The instance stays valid through the purge; only its geometry is gone.
    EXPECT_EQ(a->loadedGeometry(), nullptr);
    EXPECT_TRUE(b->releaseSom());
    // The lookup still finds the asset after its last instance was released. It is handed back to
    // the manager to make room for the first model.
    manager->releaseSomAsset(manager->findSomAsset(GetStringId(u"big2.model")));
    for (int i = 0; i < 3; ++i)
        settle();
    // No new instance was made: the one held since the start is enough to have the model read
    // again.
    EXPECT_TRUE(a->isComplete());
    EXPECT_EQ(reads(u"big1.model"), 2);  // read again after the purge
    a->releaseSom();
}

TEST_F(SomAssetManagerTest, AuditAtMostEveryFourSecondsAndOnlyWithGraphics)
{
    auto audits = [&] { return std::count_if(log.lines.begin(), log.lines.end(), [](const auto& l) {
                            return l.message == u" Som Audit\n";
                        }); };
    manager->step();
    EXPECT_EQ(audits(), 0);
    env->setIntegerVariable(GetStringId(u"auditAssets"), 1);
    // Longer than the four seconds between audits, so only the graphics switch can be holding the
    // audit back.
    vq.advance(4.5);
    manager->step();
    EXPECT_EQ(audits(), 0);  // graphics off
    manager->setGraphicsEnabled(true);
    vq.advance(4.5);
    manager->step();
    EXPECT_EQ(audits(), 1);
    vq.advance(3.0);
    manager->step();
    EXPECT_EQ(audits(), 1);
    // 3.0 + 1.5 = 4.5 seconds since the last audit, so the next one is due.
    vq.advance(1.5);
    manager->step();
    EXPECT_EQ(audits(), 2);
    EXPECT_TRUE(log.has(u" Loaded memory: 0\n", 4));
    EXPECT_TRUE(log.has(u" $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n", 4));
}

TEST_F(SomAssetManagerTest, InstanceDrawsNothingBeyondTheLastLevelOrWhenHidden)
{
    SomTestModel m = triangle();
    m.components.push_back(m.components[0]);
    m.perFamily = 2;
    // Component 0 and 1 up to distance 10, component 1 alone up to 50. The -1 fills the second
    // level up to perFamily entries.
    m.lods = {{10.0, {0, 1}}, {50.0, {1, -1}}};
    // Without meshes the file has no collision section, which is checked at the end.
    m.meshes.clear();
    put(u"two.model", fileOf(m));
    PixSom* s = manager->somFactory()->makeSom(GetStringId(u"two.model"));
    settle();
    ASSERT_TRUE(s->isComplete());
    u32 out[4];
    // Distance 5 falls in the first level, 20 in the second, and 60 lies past the last, where
    // nothing is drawn.
    EXPECT_EQ(s->componentsToDraw(5, true, out, 4), 2u);
    EXPECT_EQ(s->componentsToDraw(20, true, out, 4), 1u);  // the -1 entry skipped
    EXPECT_EQ(out[0], 1u);
    EXPECT_EQ(s->componentsToDraw(60, true, out, 4), 0u);
    EXPECT_EQ(s->componentsToDraw(5, false, out, 4), 0u);
    EXPECT_TRUE(s->collisionSectionAbsent());
    s->releaseSom();
}

} // namespace
