// Morph assets over an in-memory file system: one read for two requests, lookups by level, index
// and name, morph groups, missing levels, and files that do not decode.
#include "Morph/MorphAssetManager.h"

#include "MemFileSystem.h"
#include "SkuteTestWriter.h"
#include "VirtualQueue.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Skute/ImpSkuteAggregateSkinFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs the morph manager against files held in memory, with time moved by a virtual queue so that
// loads finish when the test says so. The fixture builds the environment, the skin factory and the
// manager in the order in which they need each other; each test then requests a wrapper, calls
// settle and checks the lookups. Morph makes a one-vertex morph whose vertex index tells it apart
// from others, and MorphFile packs two of them into a file with two levels.
SkuteTestMorph Morph(const std::u16string& name, u32 index)
{
    SkuteTestMorph m;
    m.name = name;
    m.positions = {{0.25, 0, 0}};
    m.normals = {{0, 0, 0}};
    m.indices = {index};
    return m;
}

std::string MorphFile()
{
    SkuteTestFile f;
    f.fileType = 0x4D525048;
    SkuteTestLod lod0;
    // Neither level has a vertex buffer, so the file carries morph data alone.
    lod0.hasVertexBuffer = false;
    // BrowUp gets index 0 and jawOpen index 1, and their vertex indices 5 and 9 differ, so picking
    // the wrong morph shows up in the delta data.
    lod0.morphs = {Morph(u"BrowUp", 5), Morph(u"jawOpen", 9)};
    // The second level exists but has no morphs, which is a different case from a level past the
    // end.
    SkuteTestLod lod1;
    lod1.hasVertexBuffer = false;
    f.lods = {lod0, lod1};
    f.groups = {{u"brows", 2, {0}}};
    const std::vector<u8> bytes = SkuteTestWriter::write(f);
    return std::string(bytes.begin(), bytes.end());
}

class MorphAssetManagerTest : public ::testing::Test
{
protected:
    MorphAssetManagerTest()
    {
        // Comes before anything else is made, since the manager's code opens fid scopes on this
        // thread.
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        // The queue and the file system must be in the environment before the manager starts
        // operating, because it reads them at that moment.
        env->setVariable(EventQueueEnvName, vq.queue());
        env->setVariable(FileSystemResourcesEnvName, &fs);
        fs.putFile(u"/Resources/av/ft0/face.morph", MorphFile());
        // Four bytes and nothing after them: the file can be read but not decoded.
        fs.putFile(u"/Resources/av/ft0/bad.morph", "MRPH");
        factory = NewImpSkuteAggregateSkinFactory(&fs, nullptr, env);
        manager = NewMorphAssetManager();
        manager->setEnvironment(env);
        manager->setMemoryBudget(1 << 20);
        manager->setRunMode(RunModeOperating);
    }
    ~MorphAssetManagerTest() override
    {
        // Teardown runs against the order of construction: the manager first, then the factory
        // whose skin cache its loader was given, then the environment. The count of open files is
        // checked last, when all that could hold one is gone.
        manager->setRunMode(RunModeFrozen);
        manager->deleteMe();
        factory->deleteMe();
        henv->deleteMe();
        EXPECT_EQ(fs.openFiles(), 0);
    }
    // Moves the virtual time on by 0.5 in five steps, so that work queued by an earlier step gets
    // its turn in a later one.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            vq.advance(0.1);
    }

    VirtualQueue vq;
    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    MemFileSystem fs;
    ImpSkuteAggregateSkinFactory* factory;
    MorphAssetManager* manager;
};

TEST_F(MorphAssetManagerTest, LookupsByLevelIndexAndName)
{
    PixMorphAssetManager* face = manager->morphAssetManager();
    PixMorphAsset* first = face->getMorphAsset(StringId(u"av/ft0/face.morph"));
    PixMorphAsset* second = face->getMorphAsset(StringId(u"av/ft0/face.morph"));
    settle();
    // Two wrappers were requested before the load ran, yet the file is read a single time.
    EXPECT_EQ(std::count(fs.reads().begin(), fs.reads().end(), u"/Resources/av/ft0/face.morph"), 1);
    ASSERT_TRUE(first->isLoaded());
    EXPECT_EQ(first->numLods(), 2u);
    EXPECT_EQ(first->numMorphs(0), 2u);
    // Level 1 has no set and level 3 does not exist; both report 0.
    EXPECT_EQ(first->numMorphs(1), 0u);
    EXPECT_EQ(first->numMorphs(3), 0u);
    // The file says jawOpen; the lower-case spelling still finds index 1.
    EXPECT_EQ(first->indexOfMorph(u"jawopen", 0), 1);
    EXPECT_EQ(first->indexOfMorph(u"jawOpen", 3), -1);
    EXPECT_EQ(first->indexOfMorph(u"smile", 0), -1);
    const SkuteDeltaData* brow = first->morphDeltaDataByName(u"BROWUP", 0);
    ASSERT_TRUE(brow);
    // Lookup by name and by index must give the same object, not equal copies.
    EXPECT_EQ(brow, first->morphDeltaData(0, 0));
    EXPECT_EQ(brow->vertexIndices[0], 5);
    EXPECT_EQ(first->morphDeltaData(2, 0), nullptr);
    EXPECT_EQ(first->morphDeltaData(0, 1), nullptr);
    EXPECT_EQ(first->morphDeltaDataByName(u"smile", 0), nullptr);
    EXPECT_EQ(std::u16string(first->morphName(1, 0)), u"jawOpen");
    EXPECT_EQ(first->morphName(2, 0), nullptr);
    // ASSERT here, because the next line dereferences group 0.
    ASSERT_EQ(first->numMorphGroups(), 1u);
    EXPECT_EQ(first->morphGroup(0)->groupName, StringId(u"brows"));
    EXPECT_EQ(first->morphGroup(1), nullptr);
    // Releasing one wrapper leaves the other loaded.
    first->releaseAsset();
    ASSERT_TRUE(second->isLoaded());
    EXPECT_EQ(second->indexOfMorph(u"browup", 0), 0);
    second->releaseAsset();
}

TEST_F(MorphAssetManagerTest, FilesThatDoNotDecodeNeverLoad)
{
    PixMorphAsset* bad = manager->morphAssetManager()->getMorphAsset(StringId(u"av/ft0/bad.morph"));
    settle();
    EXPECT_FALSE(bad->isLoaded());
    EXPECT_EQ(bad->numLods(), 0u);
    EXPECT_EQ(bad->indexOfMorph(u"x", 0), -1);
    bad->releaseAsset();
    // A failed decode must leave no entry in the shared skin cache.
    EXPECT_EQ(GetSkuteAggregateSkinFactory(env)->skinCache()->numCachedSkins(), 0);
}

}  // namespace
