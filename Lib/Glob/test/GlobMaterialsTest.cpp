// The glob over recording models: custom materials (sharing and counting of table entries,
// material names and the properties set on new materials, the full table), the override buffer's
// extraction, setting (with models that become ready later) and clearing, refusal of buffers whose
// entries run past their end, the release of models when a glob goes, the name suffixes and
// obstaclettes of models that become ready, and the part-object face.
#include "Glob/Glob.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaCore/Heap.h"
#include "RecordingMaterialFactory.h"
#include "GlobTestOwner.h"
#include "RecordingSom.h"
#include "Som/SomAssetManager.h"
#include "TestLogCapture.h"
#include "ZamtaCore/Fatal.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

GlobCustomMaterialDesc Material(const WChar* colours, const WChar* opacity, u32 mode, u32 flags)
{
    GlobCustomMaterialDesc d;
    d.colorsLibAndFilename = GetStringId(colours);
    d.opacityLibAndFilename = GetStringId(opacity);
    d.combinerMode = mode;
    d.flags = flags;
    d.name = Glob::customMaterialKey(d);
    return d;
}

// A user whose interface query and paint hook fault.
class FaultingUser final : public PixGlobUser
{
public:
    void* queryInterface(const StringId&, s32) override { RaiseAccessFault(); }
    u64 currentStep() override { return 1; }
    u64 presenceStep() override { return 1; }
    u64 collisionStep() override { return 1; }
    void globChanged() override {}
    bool ignoresCollision(u64, u64) override { return false; }
    void blockPainted(PixGlobBlock*, const PaintgunHitRecord&) override { RaiseAccessFault(); }
};

// A new domain of the given size.
unsigned NewDomain(unsigned size)
{
    FidSystemScope system;
    return FidProcessManager()->newFid(size);
}

GlobBlockDesc Block(const WChar* bubl)
{
    GlobBlockDesc d = GlobDefaultBlockDesc();
    d.bublName = GetStringId(bubl);
    return d;
}

class GlobMaterialsTest : public ::testing::Test
{
protected:
    GlobMaterialsTest()
    {
        henv = NewHashingEnvironment();
        env = henv->environment();
        SetSomAssetManager(&models, env);
        glob = NewGlob();
        glob->setUser(&owner);
        glob->setEnvironment(env);
        glob->setMaterialFactory(&materials);
        glob->setDoid(42);
    }
    ~GlobMaterialsTest() override
    {
        delete glob;
        henv->deleteMe();
    }
    RecordingSom* model(size_t i) { return models.made.at(i).get(); }

    TestLogCapture log{u"Glob"};
    RecordingSomFactory models;
    RecordingMaterialFactory materials;
    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    GlobTestOwner owner;
    Glob* glob;
};

} // namespace

TEST(GlobMaterialNames, NamesFromTheTexturesCombinerAndFlags)
{
    struct Case
    {
        const WChar* colours;
        const WChar* opacity;
        u32 mode, flags;
        std::u16string name;
    };
    const Case cases[] = {
        {u"lib/walls/brick.dds", u"", 1, 1, u"brick.dds__BL1"},
        {u"tile.dds", u"masks/holes.dds", 3, 2, u"tile.dds_holes.dds_CU2"},
        {u"a/glass.dds", u"b/fog.dds", 2, 3, u"glass.dds_fog.dds_OL2"},
        // Colours cut to 24, opacity to what is left of 24: at most 29 characters.
        {u"x/abcdefghijklmnopqrstuvwxyz.dds", u"o.dds", 1, 0, u"abcdefghijklmnopqrstuvwx__BU1"},
        {u"abcdefghijklmnopqrst.dds", u"y/opacity.dds", 1, 0, u"abcdefghijklmnopqrst.dds__BU1"},
        {u"abcdefghij.dds", u"0123456789abcdef.dds", 1, 0, u"abcdefghij.dds_0123456789_BU1"},
    };
    for (const Case& c : cases) {
        const GlobCustomMaterialDesc d = Material(c.colours, c.opacity, c.mode, c.flags);
        EXPECT_EQ(Glob::customMaterialName(d), c.name);
        EXPECT_LE(Glob::customMaterialName(d).size(), 29u);
        EXPECT_EQ(d.name, GetStringId(c.name.c_str()));
    }
}

TEST_F(GlobMaterialsTest, BlocksNamingOneMaterialShareItsEntry)
{
    const GlobCustomMaterialDesc descs[2] = {Material(u"lib/brick.dds", u"lib/mask.dds", 1, 1),
                                             Material(u"tile.dds", u"holes.dds", 3, 2)};
    GlobBlockDesc a = Block(u"house.bubl");
    a.materialSubstitutions[0] = 0;
    a.materialSubstitutions[5] = 1;
    a.materialSubstitutions[9] = 7; // beyond the list: left as it is
    ASSERT_TRUE(glob->materialsFit(2, descs, a));
    glob->acquireMaterials(2, descs, &a);
    EXPECT_EQ(a.materialSubstitutions[0], 0);
    EXPECT_EQ(a.materialSubstitutions[5], 1);
    EXPECT_EQ(a.materialSubstitutions[9], 7);
    EXPECT_EQ(a.materialSubstitutions[1], 255);

    // The second block names the second material only, through its own list.
    GlobBlockDesc b = Block(u"house.bubl");
    b.materialSubstitutions[3] = 0;
    glob->acquireMaterials(1, &descs[1], &b);
    EXPECT_EQ(b.materialSubstitutions[3], 1);
    EXPECT_EQ(glob->customMaterial(1).references, 2u);
    EXPECT_EQ(glob->customMaterial(0).references, 1u);
    u32 count = 0;
    PixMaterial* const* table = glob->materialTable(&count);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(materials.made.size(), 2u);
    EXPECT_EQ(table[1], materials.made[1].get());

    // The properties of the two new materials.
    RecordingMaterial* brick = materials.made[0].get();
    EXPECT_EQ(brick->materialName, u"brick.dds_mask.dds_BL1");
    EXPECT_EQ(materials.models[0], GetStringId(u"house.bubl"));
    EXPECT_TRUE(brick->bools[0]);
    EXPECT_FALSE(brick->bools[1]);
    EXPECT_EQ(brick->maps[0], u"lib/brick.dds");
    EXPECT_EQ(brick->maps[1], u"lib/mask.dds");
    EXPECT_EQ(brick->maps.count(2), 0u);
    EXPECT_EQ(brick->updates, 1);
    RecordingMaterial* tile = materials.made[1].get();
    EXPECT_EQ(tile->maps[2], u"holes.dds");
    EXPECT_EQ(tile->maps.count(1), 0u);

    glob->releaseMaterials(b);
    EXPECT_EQ(glob->customMaterial(1).references, 1u);
    EXPECT_EQ(tile->releases, 0);
    glob->releaseMaterials(a);
    EXPECT_EQ(glob->customMaterial(1).references, 0u);
    EXPECT_EQ(tile->releases, 1);
    EXPECT_TRUE(glob->customMaterial(1).name.isNull());
    // Releasing again leaves free entries alone.
    glob->releaseMaterials(a);
    EXPECT_EQ(tile->releases, 1);

    glob->printCustomMaterials();
    EXPECT_TRUE(log.has(u"Custom Texture references\n", 3));
}

TEST_F(GlobMaterialsTest, OneMaterialInAllSixteenSlotsCountsOnce)
{
    const GlobCustomMaterialDesc desc = Material(u"brick.dds", u"", 1, 0);
    GlobBlockDesc a = Block(u"house.bubl");
    for (u8& s : a.materialSubstitutions)
        s = 0;
    glob->acquireMaterials(1, &desc, &a);
    EXPECT_EQ(glob->customMaterial(0).references, 1u);
    glob->releaseMaterials(a);
    EXPECT_EQ(glob->customMaterial(0).references, 0u);
}

TEST_F(GlobMaterialsTest, AFullTableRefusesNewMaterialsButNotKnownOnes)
{
    glob->setMaterialFactory(nullptr);
    GlobBlockDesc desc = Block(u"house.bubl");
    desc.materialSubstitutions[0] = 0;
    for (int i = 0; i < 255; ++i) {
        const std::u16string name = u"t" + std::u16string(1, char16_t(u'A' + i / 26)) +
                                    std::u16string(1, char16_t(u'a' + i % 26)) + u".dds";
        const GlobCustomMaterialDesc m = Material(name.c_str(), u"", 1, 0);
        GlobBlockDesc d = desc;
        ASSERT_TRUE(glob->materialsFit(1, &m, d)) << i;
        glob->acquireMaterials(1, &m, &d);
        EXPECT_EQ(d.materialSubstitutions[0], i);
    }
    u32 count = 7;
    glob->materialTable(&count);
    EXPECT_EQ(count, 0u); // no factory: counted entries without materials
    const GlobCustomMaterialDesc fresh = Material(u"new.dds", u"", 1, 0);
    EXPECT_FALSE(glob->materialsFit(1, &fresh, desc));
    const GlobCustomMaterialDesc known = Material(u"tAa.dds", u"", 1, 0);
    EXPECT_TRUE(glob->materialsFit(1, &known, desc));
}

TEST_F(GlobMaterialsTest, ExtractionWritesHeaderAndEntriesOrAnswersTooSmall)
{
    std::vector<u8> buffer(64, 0xEE);
    u32 length = 0;
    EXPECT_EQ(glob->extractMaterialOverrides(buffer.data(), 64, &length), 0u);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(buffer[0], 0xCF);
    EXPECT_EQ(buffer[1], 0x00);

    glob->addBlock(Block(u"a.bubl"), 0, 0);
    glob->addBlock(Block(u"b.bubl"), 0, 0);
    model(0)->overrideData = "abcde";
    model(1)->overrideData = "xyz";
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    EXPECT_EQ(glob->extractMaterialOverrides(buffer.data(), 3, &length), 1u);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(buffer[1], 0xEE);

    const u32 exact = 2 + 2 + 5 + 2 + 3;
    EXPECT_EQ(glob->extractMaterialOverrides(buffer.data(), exact, &length), 0u);
    EXPECT_EQ(length, exact);
    // The models in model-table order: both names fall in bucket 4 of 8 (crc32 of their UTF-16
    // bytes: a.bubl 0x08F0F5FC, b.bubl 0x7F6E270C), where the newer entry comes first.
    const std::vector<u8> expected = {0xCF, 2, 3, 0, 'x', 'y', 'z', 5, 0, 'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(std::vector<u8>(buffer.begin(), buffer.begin() + exact), expected);

    // One byte short: the second model cannot fit and its answer is passed on.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    EXPECT_EQ(glob->extractMaterialOverrides(buffer.data(), exact - 1, &length), 1u);
    EXPECT_TRUE(log.has(u"Could not extract materials from a.bubl\n", 4));
    EXPECT_EQ(buffer[0], 0xEE);
}

TEST_F(GlobMaterialsTest, OverridesReachModelsThatBecomeReadyUntilCleared)
{
    glob->addBlock(Block(u"a.bubl"), 0, 0);
    glob->addBlock(Block(u"b.bubl"), 0, 0);
    model(0)->loaded = true;
    const std::vector<u8> none = {0xCF, 0};
    EXPECT_TRUE(glob->setMaterialOverrides(none.data(), 2));
    EXPECT_FALSE(glob->hasMaterialOverrides());

    const std::vector<u8> two = {0xCF, 2, 3, 0, 'o', 'n', 'e', 2, 0, 't', 'w'};
    EXPECT_TRUE(glob->setMaterialOverrides(two.data(), u32(two.size())));
    EXPECT_TRUE(glob->hasMaterialOverrides());
    // The loaded model: cleared twice (both sets), then every entry offered.
    EXPECT_EQ(model(0)->applied, (std::vector<std::string>{"clear", "clear", "one", "tw"}));
    EXPECT_TRUE(model(1)->applied.empty());
    model(1)->becomeReady();
    EXPECT_EQ(model(1)->applied, (std::vector<std::string>{"one", "tw"}));
    EXPECT_EQ(glob->readinessCounter(), 1u);

    glob->addBlock(Block(u"c.bubl"), 0, 0);
    glob->clearMaterialOverrides();
    EXPECT_FALSE(glob->hasMaterialOverrides());
    model(2)->becomeReady();
    EXPECT_TRUE(model(2)->applied.empty());
    EXPECT_EQ(glob->readinessCounter(), 2u);
}

TEST_F(GlobMaterialsTest, BuffersRunningPastTheirEndAreRefusedWhole)
{
    glob->addBlock(Block(u"a.bubl"), 0, 0);
    model(0)->loaded = true;
    const std::vector<u8> good = {0xCF, 1, 2, 0, 'o', 'k'};
    ASSERT_TRUE(glob->setMaterialOverrides(good.data(), u32(good.size())));
    model(0)->applied.clear();
    const std::vector<std::vector<u8>> bad = {
        {0xCF},                                   // no count
        {0xCF, 1},                                // an entry without its length
        {0xCF, 1, 5, 0, 'a'},                     // a length beyond the end
        {0xCF, 2, 1, 0, 'a', 9, 0, 'b'},          // the second entry runs past
        {0xCF, 3, 0, 0, 0, 0},                    // fewer entries than counted
        {0xCF, 1, 0xFF, 0xFF, 'a', 'b', 'c', 'd'}, // a 65,535-byte length
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(glob->setMaterialOverrides(b.data(), u32(b.size())));
        EXPECT_TRUE(model(0)->applied.empty());
    }
    // The earlier buffer stays in force for models that become ready.
    glob->addBlock(Block(u"b.bubl"), 0, 0);
    model(1)->becomeReady();
    EXPECT_EQ(model(1)->applied, (std::vector<std::string>{"ok"}));
}

TEST_F(GlobMaterialsTest, DestroyingAGlobReleasesItsModels)
{
    glob->addBlock(Block(u"a.bubl"), 0, 0);
    glob->addBlock(Block(u"a.bubl"), 0, 0);
    glob->addBlock(Block(u"b.bubl"), 0, 0);
    ASSERT_EQ(models.made.size(), 2u);
    EXPECT_EQ(model(0)->references, 2);
    delete glob;
    glob = nullptr;
    EXPECT_EQ(model(0)->references, 0);
    EXPECT_EQ(model(1)->references, 0);
}

TEST_F(GlobMaterialsTest, AnyModelChangedTakesEveryModelsChanges)
{
    EXPECT_FALSE(glob->anyModelChanged());  // no models
    glob->addBlock(Block(u"a.bubl"), 0, 0);
    glob->addBlock(Block(u"b.bubl"), 0, 0);
    ASSERT_EQ(models.made.size(), 2u);
    EXPECT_FALSE(glob->anyModelChanged());
    model(1)->materialsChanged = true;
    EXPECT_TRUE(glob->anyModelChanged());
    EXPECT_FALSE(glob->anyModelChanged());  // taken
    // Both changed: one call takes both, so neither is reported again.
    model(0)->materialsChanged = model(1)->materialsChanged = true;
    EXPECT_TRUE(glob->anyModelChanged());
    EXPECT_FALSE(model(0)->materialsChanged);
    EXPECT_FALSE(model(1)->materialsChanged);
    EXPECT_FALSE(glob->anyModelChanged());
}

TEST_F(GlobMaterialsTest, ReadyModelsGetTheirSuffixAndObstacletteListsCountWhenOperating)
{
    GlobBlock* a = glob->addBlock(Block(u"a.bubl"), 0, 0);
    glob->addBlock(Block(u"b.bubl"), 0, 0);
    glob->removeBlock(a);
    // Made when the table holds one entry: suffix "_1", like b.bubl's.
    glob->addBlock(Block(u"c.bubl"), 0, 0);
    RecordingObstaclettes first, second;
    first.names = {u"door", u"window"};
    first.kinds = {u"hinge", u"pane"};
    second.names = {u"lamp"};
    second.kinds = {u"light"};
    model(1)->obstacletteList = &first;
    model(2)->obstacletteList = &second;
    model(1)->becomeReady();
    model(2)->becomeReady();
    EXPECT_EQ(model(1)->suffixes, std::vector<std::u16string>{u"_1"});
    EXPECT_EQ(model(2)->suffixes, std::vector<std::u16string>{u"_1"});
    EXPECT_EQ(model(1)->operatingCalls, std::vector<bool>{false});
    PixGlobObstacletteList* m = glob;
    EXPECT_EQ(m->obstacletteCount(), 0u);
    EXPECT_EQ(std::u16string(m->obstacletteName(0)), u"Out Of Range");

    glob->setRunMode(RunModeOperating);
    EXPECT_EQ(model(1)->operatingCalls, (std::vector<bool>{false, true}));
    // Walked in model-table order, bucket by bucket of 8: c.bubl (crc32 of its UTF-16 bytes
    // 0xE4CB6B63, bucket 3) before b.bubl (0x7F6E270C, bucket 4), though made after it.
    EXPECT_EQ(m->obstacletteCount(), 3u);
    EXPECT_EQ(std::u16string(m->obstacletteName(0)), u"lamp");
    EXPECT_EQ(std::u16string(m->obstacletteName(1)), u"door");
    EXPECT_EQ(std::u16string(m->obstacletteKind(2)), u"pane");
    EXPECT_EQ(std::u16string(m->obstacletteName(3)), u"Out Of Range");
    EXPECT_EQ(m->readinessCounter(), 2u);
}

namespace {

struct SubthobUser final : PixSubthobUser
{
    void* queryInterface(const StringId& name, s32 index) override
    {
        asked.push_back({name, index});
        return name == InterfaceStringId<PixGlobUser>() ? answer : nullptr;
    }
    PixGlobUser* answer = nullptr;
    std::vector<std::pair<StringId, s32>> asked;
};

} // namespace

TEST_F(GlobMaterialsTest, PartObjectFaceFindsTheUserAndPassesQueriesOn)
{
    PixSubthob* part = glob->subthob();
    GlobTestOwner other;
    SubthobUser user;
    part->setUser(&user);
    ASSERT_EQ(user.asked.size(), 1u);
    EXPECT_EQ(user.asked[0].second, -1);
    EXPECT_EQ(glob->user(), &owner);  // no face: the previous user stays
    user.answer = &other;
    part->setUser(&user);
    EXPECT_EQ(glob->user(), &other);
    part->setDoid(0x100000002ull);
    EXPECT_EQ(glob->doid(), 0x100000002ull);
    EXPECT_TRUE(part->readyToGoOperating());
    EXPECT_EQ(part->queryInterface(GetStringId(u"PixAnything"), 2), nullptr);
    ASSERT_EQ(other.queried.size(), 1u);
    EXPECT_EQ(part->runMode(), int(RunModeFrozen));
    part->setRunMode(RunModeOperating);
    EXPECT_EQ(glob->runMode(), RunModeOperating);
    // Without blocks and without a renderer the step waits for nothing; the user says it is done.
    EXPECT_EQ(part->step(), 0);
}

TEST_F(GlobMaterialsTest, BlockDescriptionsCarryTheirOwnMaterialLists)
{
    const GlobCustomMaterialDesc descs[3] = {Material(u"a.dds", u"", 1, 0), Material(u"b.dds", u"", 1, 0),
                                             Material(u"c.dds", u"o.dds", 3, 1)};
    GlobBlockDesc first = Block(u"house.bubl");
    first.materialSubstitutions[0] = 0;
    first.materialSubstitutions[1] = 1;
    glob->acquireMaterials(2, descs, &first);
    GlobBlockDesc d = Block(u"house.bubl");
    d.materialSubstitutions[2] = 1;  // c.dds: table entry 2
    d.materialSubstitutions[7] = 0;  // b.dds: table entry 1
    d.materialSubstitutions[9] = 1;
    glob->acquireMaterials(2, &descs[1], &d);
    ASSERT_EQ(d.materialSubstitutions[2], 2);
    ASSERT_EQ(d.materialSubstitutions[7], 1);
    GlobBlock* block = glob->addBlock(d, 0, 0);
    GlobBlockDesc out;
    GlobCustomMaterialDesc list[16];
    ASSERT_EQ(block->descriptionWithMaterials(&out, list), 2u);
    EXPECT_EQ(out.materialSubstitutions[2], 0);
    EXPECT_EQ(out.materialSubstitutions[9], 0);
    EXPECT_EQ(out.materialSubstitutions[7], 1);
    EXPECT_EQ(out.materialSubstitutions[0], 255);
    EXPECT_EQ(list[0].name, descs[2].name);
    EXPECT_EQ(list[0].opacityLibAndFilename, GetStringId(u"o.dds"));
    EXPECT_EQ(list[0].combinerMode, 3u);
    EXPECT_EQ(list[1].name, descs[1].name);
}

TEST_F(GlobMaterialsTest, RemovingABlockWithoutUndoReleasesItsMaterials)
{
    const GlobCustomMaterialDesc desc = Material(u"brick.dds", u"", 1, 0);
    GlobBlockDesc d = Block(u"house.bubl");
    d.materialSubstitutions[4] = 0;
    glob->acquireMaterials(1, &desc, &d);
    GlobBlockDesc e = d;
    glob->acquireMaterials(1, &desc, &e); // already table indices: counted again
    GlobBlock* a = glob->addBlock(d, 0, 0);
    GlobBlock* b = glob->addBlock(e, 0, 0);
    EXPECT_EQ(glob->customMaterial(0).references, 2u);
    glob->removeBlock(a);
    EXPECT_EQ(glob->customMaterial(0).references, 1u);
    glob->removeBlock(b);
    EXPECT_EQ(glob->customMaterial(0).references, 0u);
    ASSERT_EQ(materials.made.size(), 1u);
    EXPECT_EQ(materials.made[0]->releases, 1);
    u32 count = 9;
    glob->materialTable(&count);
    EXPECT_EQ(count, 0u);
}

TEST_F(GlobMaterialsTest, AUserFaultingInItsInterfaceQueryEndsOnlyItsDomain)
{
    StdFidImpl* fids = FidProcessManager();
    const unsigned domain = NewDomain(0x100);
    ASSERT_NE(domain, 0u);
    auto* faulting = new (fids->allocateIn(domain, sizeof(FaultingUser))) FaultingUser;
    glob->setUser(faulting);
    GlobBlock* block = glob->addBlock(Block(u"a.bubl"), 0, 0);
    // Through the glob and through a block's presence: none, and the user's domain has ended.
    EXPECT_EQ(glob->presenceQueryInterface(GetStringId(u"PixAnything"), 0), nullptr);
    EXPECT_FALSE(fids->isValidFid(domain));
    EXPECT_EQ(block->presenceQueryInterface(GetStringId(u"PixAnything"), 0), nullptr);
    // The glob carries on with a user that answers.
    glob->setUser(&owner);
    EXPECT_EQ(glob->presenceQueryInterface(GetStringId(u"PixAnything"), 3), nullptr);
    ASSERT_EQ(owner.queried.size(), 1u);
    EXPECT_EQ(owner.queried[0], GetStringId(u"PixAnything"));
}

TEST(GlobFaults, AFaultInABlockCallEndsTheGlobsDomainNotTheCallers)
{
    // The owner makes its glob in its own domain, as objects do: allocations follow the active
    // domain while the thread has a current store.
    PixStore* previous = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    RecordingSomFactory models;
    SetSomAssetManager(&models, henv->environment());
    StdFidImpl* fids = FidProcessManager();
    const unsigned domain = NewDomain(FidLargeRangeSize);
    ASSERT_NE(domain, 0u);
    auto* user = new (fids->allocateIn(domain, sizeof(FaultingUser))) FaultingUser;
    Glob* glob = nullptr;
    ASSERT_TRUE(FidGuardedCall(user, [&] { glob = NewGlob(); }));
    ASSERT_NE(glob, nullptr);
    EXPECT_EQ(fids->rawIdFromAddress(uintptr_t(glob)), domain);
    glob->setUser(user);
    glob->setEnvironment(henv->environment());
    GlobBlock* block = glob->addBlock(Block(u"a.bubl"), 0, 0);
    ASSERT_NE(block, nullptr);
    // A paint shot reaches the block; the user faults inside the block's entry. The shooter goes
    // on; the glob's domain has ended.
    static_cast<PixPaintgunTarget*>(block)->onPaintHit(PaintgunHitRecord{7, Triple(0, 0, 0), Triple(0, 0, 0)});
    EXPECT_FALSE(fids->isValidFid(domain));
    ASSERT_EQ(models.made.size(), 1u);
    henv->deleteMe();
    SetDefaultStore(previous);
}
