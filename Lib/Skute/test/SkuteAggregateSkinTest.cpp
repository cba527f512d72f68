// Aggregate skins assembled from generated skute files: the sibling and phenomorph weights baked
// into the copied vertices, welding of adjacent components, the feature-colour texture and its
// material, the material overrides that follow a feature colour, and the level limit.
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Skute/SkuteDecoder.h"

#include "RecordingMaterialFactory.h"
#include "RecordingTextureFactory.h"
#include "SkuteTestWriter.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/HeapDomainStore.h"
#include "Gra/Graster.h"
#include "Tex/PurgibleTexAssetHelper.h"
#include "Tex/TexAssetManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Components of a configuration written out as the loader would give them.
struct ComponentSpec
{
    std::vector<std::u16string> siblings;
    std::vector<std::u16string> phenomorphs;
    SkuteAggregateSkinRenderMode mode = SkuteAggregateSkinRenderModeSkinned;
    // At 0 in both components a pair doesn't weld, unless the environment sets "vertexWeldDist".
    float weldDistance = 0.0f;
    // Indices of components to weld with. The list of the lower-numbered component of a pair
    // decides, so naming a lower neighbour from the higher one has no effect.
    std::vector<s32> adjacent;
};

// For components without welding: render mode, distance and neighbours keep their defaults.
ComponentSpec Names(std::vector<std::u16string> siblings, std::vector<std::u16string> phenomorphs)
{
    ComponentSpec spec;
    spec.siblings = std::move(siblings);
    spec.phenomorphs = std::move(phenomorphs);
    return spec;
}

// Owns the arrays that the configuration points into, so it must outlive the skin's use of the
// configuration, and a copy would still point into the original's storage.
class ConfigHolder
{
public:
    explicit ConfigHolder(const std::vector<ComponentSpec>& specs)
    {
        // Each component uses two name lists, siblings at 2c and phenomorphs at 2c + 1, so
        // component 3 has lists 6 and 7. All outer vectors get their final size here and don't
        // move while pointers are taken.
        names_.resize(specs.size() * 2);
        adjacent_.resize(specs.size());
        components_.resize(specs.size());
        for (size_t c = 0; c < specs.size(); ++c) {
            SkuteAggregateSkinComponentDesc& d = components_[c];
            // Filled before data() is taken below, since push_back can move a list's storage.
            fill(names_[2 * c], specs[c].siblings);
            fill(names_[2 * c + 1], specs[c].phenomorphs);
            d.numSiblingNames = static_cast<u32>(specs[c].siblings.size());
            d.siblingNames = names_[2 * c].data();
            d.numPhenomorphNames = static_cast<u32>(specs[c].phenomorphs.size());
            d.phenomorphNames = names_[2 * c + 1].data();
            d.renderMode = specs[c].mode;
            d.maxVertWeldingDistance = specs[c].weldDistance;
            adjacent_[c] = specs[c].adjacent;
            d.numAdjacentSkins = static_cast<u32>(adjacent_[c].size());
            d.adjacentSkins = adjacent_[c].data();
        }
        config.numComponents = static_cast<u32>(components_.size());
        config.components = components_.data();
    }
    SkuteAggregateSkinConfig config;

private:
    static void fill(std::vector<MorphTargetName>& out, const std::vector<std::u16string>& names)
    {
        for (const std::u16string& n : names) {
            // The zeroed record ends the name, because the copy below leaves out the terminator.
            // Nothing checks the length, so a name must be shorter than the array.
            MorphTargetName m{};
            std::memcpy(m.name, n.c_str(), n.size() * sizeof(WChar));
            out.push_back(m);
        }
    }
    std::vector<std::vector<MorphTargetName>> names_;
    std::vector<std::vector<s32>> adjacent_;
    std::vector<SkuteAggregateSkinComponentDesc> components_;
};

// Writes the description as skute bytes and decodes them again, so the tests work on what a real
// file would give. Bytes and decoder are gone on return; the tests pass the skin to
// setComponentSkin() and don't release it themselves.
SkuteStaticSkin1* Decode(const SkuteTestFile& file, const char16_t* name = u"part.skute")
{
    SkuteDecoder decoder;
    const std::vector<u8> bytes = SkuteTestWriter::write(file);
    return decoder.decodeSkuteBytes(bytes.data(), static_cast<u32>(bytes.size()), GetStringId(name));
}

// Moves a single vertex and has a zero normal delta, so a test can tie a changed position to one
// morph and the normals stay as they were.
SkuteTestMorph Morph(std::u16string name, u32 vertex, SkuteTestTriple delta)
{
    SkuteTestMorph m;
    m.name = std::move(name);
    m.positions = {delta};
    m.normals = {{0, 0, 0}};
    m.indices = {vertex};
    return m;
}

// Three vertices along x with single-joint weights; no morphs unless added.
SkuteTestLod Triangle(double x0 = 0.0)
{
    // x0 shifts the triangle along x; the weld tests use this to put vertex 0 of two components a
    // known distance apart.
    SkuteTestLod lod;
    SkuteTestVertexBuffer& vb = lod.vertexBuffer;
    vb.numVertices = 3;
    vb.positions = {{x0, 0, 0}, {x0 + 0.25, 0, 0}, {x0, 0.25, 0}};
    vb.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    vb.uvs = {{0, 0}, {1, 0}, {0, 1}};
    // One block of weights and joints: each vertex follows joint 1 with the full weight.
    vb.weightBlocks = {{{1.0, 1.0, 1.0}, {1, 1, 1}}};
    // Uses material 0, which File() names "skin".
    vb.indexBuffers = {{0, {0, 1, 2}}};
    return lod;
}

SkuteTestFile File(std::vector<SkuteTestLod> lods)
{
    SkuteTestFile f;
    f.materials = {u"skin"};
    f.lods = std::move(lods);
    return f;
}

struct Vec
{
    float x, y, z;
};

Vec Position(const SkuteBaseVertex& v)
{
    return {v.px, v.py, v.pz};
}

// The decoded (quantised) input position of vertex v at level 0.
Vec InputPosition(const SkuteStaticSkin1* s, u32 v, u32 lod = 0)
{
    // Expected values are built from the decoded position and not from the doubles written in the
    // test, so rounding in the file format doesn't show up as a difference.
    const RenFlexibleVertexPwiwint& p = s->lod(lod).archetype->vertexData_.vertices[v];
    return {p.x, p.y, p.z};
}

// Reads delta 0, which is the whole morph when it was made by Morph().
Vec InputDelta(const SkuteMorph* m)
{
    return {m->deltaData_.deltas[0].x, m->deltaData_.deltas[0].y, m->deltaData_.deltas[0].z};
}

// The bake written out by hand: position plus weight times delta. With x = 0, weight 0.5 and delta
// 0.25 the result is 0.125.
Vec Add(Vec a, float w, Vec d)
{
    return {a.x + w * d.x, a.y + w * d.y, a.z + w * d.z};
}

// EXPECT_FLOAT_EQ allows four units in the last place, room for a different order of the same
// additions but not for a wrong weight.
void ExpectVec(Vec actual, Vec expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
}

// Gives each test a bare skin with an environment and a recording material factory. There is no
// texture manager until useTexture() makes one, so most tests run without a feature-colour
// texture.
class SkuteAggregateSkinTest : public ::testing::Test
{
protected:
    SkuteAggregateSkinTest()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        env->setVariable(MaterialFactoryEnvName, static_cast<PixMaterialFactory*>(&materials));
        skin = NewImpSkuteAggregateSkin();
        skin->setEnvironment(env);
    }
    ~SkuteAggregateSkinTest() override
    {
        // The skin goes first because its feature-colour texture may belong to the texture manager
        // below, and the environment last because the skin was given it.
        skin->deleteMe();
        if (texManager)
            texManager->deleteMe();
        henv->deleteMe();
    }

    // A real 8 x 8 texture in format over a texture asset manager.
    void useTexture(int format)
    {
        // The manager must be operating before the skin asks it for a texture.
        texManager = NewTexAssetManager();
        texManager->setEventQueue(vq.queue());
        texManager->setTextureFactory(&textures);
        texManager->setRunMode(RunModeOperating);
        skin->createFeatureColorTexture(format, texManager->manager());
    }

    VirtualQueue vq;
    RecordingTextureFactory textures;
    PoxTexAssetManager* texManager = nullptr;
    RecordingMaterialFactory materials;
    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    ImpSkuteAggregateSkin* skin;
};

// One component with two siblings (each moving one vertex) and a phenomorph moving the third.
SkuteTestFile SiblingFile()
{
    // Each morph moves a vertex of its own, so the three contributions can be read apart. The
    // names differ from the configuration's in upper and lower case, so the tests that use them
    // rely on matching that ignores case.
    SkuteTestLod lod = Triangle();
    lod.siblings = {Morph(u"Thin", 0, {0.25, 0, 0}), Morph(u"short", 1, {0, 0.5, 0})};
    lod.phenomorphs = {Morph(u"FAT", 2, {0, 0, 0.5})};
    return File({lod});
}

// The phenomorphs are scaled by a base weight of 1 minus the sum of the sibling weights. By
// default the sum takes absolute values, so 0.5 and -0.5 give 1 - 1 = 0; with "noAbsPhenoMult" set
// they cancel and leave 1. A single 0.25 leaves 0.75.
TEST_F(SkuteAggregateSkinTest, SiblingWeightsSetTheBaseWeightOfThePhenomorphs)
{
    struct Case
    {
        const char* what;
        bool noAbs;
        float thin, shortWeight;
        float expectedBase;
    } cases[] = {
        {"|0.5| + |-0.5| leave no base weight", false, 0.5f, -0.5f, 0.0f},
        {"0.5 + -0.5 leave the base weight 1", true, 0.5f, -0.5f, 1.0f},
        {"one sibling at 0.25", false, 0.25f, 0.0f, 0.75f},
    };
    for (const Case& k : cases) {
        ImpSkuteAggregateSkin* s = NewImpSkuteAggregateSkin();
        s->setEnvironment(env);
        env->setIntegerVariable(StringId(u"noAbsPhenoMult"), k.noAbs ? 1 : 0, true);
        ConfigHolder config({Names({u"thin", u"SHORT"}, {u"fat"})});
        s->setAggregateSkinConfig(&config.config);
        SkuteStaticSkin1* input = Decode(SiblingFile());
        ASSERT_NE(input, nullptr);
        const float siblings[2] = {k.thin, k.shortWeight};
        // The phenomorph has weight 1, so vertex 2 moves by exactly the base weight times its
        // delta. The setter takes no count; it goes by the number of names the component lists.
        const float phenomorphs[31] = {1.0f};
        s->setSiblingWeights(siblings, 2);
        s->setPhenomorphWeights(0, phenomorphs);
        s->setComponentSkin(0, input);
        s->rebuild();
        const ImpSkuteLod& lod = input->lod(0);
        const SkuteBaseVertex* v = s->baseVertices(0, 0);
        ExpectVec(Position(v[0]), Add(InputPosition(input, 0), k.thin, InputDelta(&lod.siblings->morph(0))), k.what);
        ExpectVec(Position(v[1]), Add(InputPosition(input, 1), k.shortWeight, InputDelta(&lod.siblings->morph(1))),
                  k.what);
        ExpectVec(Position(v[2]),
                  Add(InputPosition(input, 2), k.expectedBase, InputDelta(&lod.archetype->phenomorphs->morph(0))),
                  k.what);
        // Positions carry w = 1 and normals w = 0, so a matrix's translation moves the position
        // and leaves the normal alone.
        EXPECT_EQ(v[0].pw, 1.0f);
        EXPECT_EQ(v[0].nw, 0.0f);
        s->deleteMe();
    }
}

// A weight above 1 isn't clamped: the message is written and the vertex still moves by 1.5 times
// the delta.
TEST_F(SkuteAggregateSkinTest, IllegalSiblingWeightIsLoggedAndApplied)
{
    TestLogCapture log(u"Skute");
    ConfigHolder config({Names({u"thin", u"short"}, {u"fat"})});
    skin->setAggregateSkinConfig(&config.config);
    SkuteStaticSkin1* input = Decode(SiblingFile());
    const float siblings[2] = {1.5f, 0.0f};
    skin->setSiblingWeights(siblings, 2);
    skin->setComponentSkin(0, input);
    skin->rebuild();
    EXPECT_TRUE(log.has(u"tag=8c73f3e7 skin 0, sibling 0: a sibling weight of 1.500000 is illegal\n", 2));
    ExpectVec(Position(skin->baseVertices(0, 0)[0]),
              Add(InputPosition(input, 0), 1.5f, InputDelta(&input->lod(0).siblings->morph(0))), "1.5");
}

// The two lookups run in opposite directions. "tall" is a configured sibling that the file lacks,
// while "bony" is a phenomorph in the file that the configuration doesn't name.
TEST_F(SkuteAggregateSkinTest, MissingMorphsAreLoggedAndLeftOut)
{
    TestLogCapture log(u"Skute");
    ConfigHolder config({Names({u"tall"}, {u"fat", u"slim"})});
    skin->setAggregateSkinConfig(&config.config);
    SkuteTestLod lod = Triangle();
    lod.siblings = {Morph(u"thin", 0, {0.25, 0, 0})};
    lod.phenomorphs = {Morph(u"bony", 2, {0, 0, 0.5})};
    SkuteStaticSkin1* input = Decode(File({lod}), u"body.skute");
    // Not zero, so a sibling wrongly matched to "thin" would move vertex 0.
    const float siblings[1] = {0.5f};
    skin->setSiblingWeights(siblings, 1);
    skin->setComponentSkin(0, input);
    skin->rebuild();
    EXPECT_TRUE(log.has(u"sibling tall not found for skin 0 lod 0 (body.skute)\n", 3));
    EXPECT_TRUE(log.has(u"phenomorph bony not found for skin 0 lod 0 (body.skute)\n", 3));
    for (u32 v = 0; v < 3; ++v)
        ExpectVec(Position(skin->baseVertices(0, 0)[v]), InputPosition(input, v), "unchanged");
}

// The factor is applied when a weight is stored: 0.25 becomes 0.5 and -0.125 becomes -0.25. These
// are exact in binary, so plain equality works.
TEST_F(SkuteAggregateSkinTest, PhenoScaleMultipliesWeightsAsTheyAreSet)
{
    ConfigHolder config({Names({u"thin"}, {u"fat", u"slim"})});
    skin->setAggregateSkinConfig(&config.config);
    env->setDoubleVariable(StringId(u"phenoScale"), 2.0);
    const float siblings[1] = {0.25f};
    // The component names two phenomorphs, so the third value, 7, must be dropped.
    const float phenomorphs[31] = {0.5f, -0.125f, 7.0f};
    skin->setSiblingWeights(siblings, 1);
    skin->setPhenomorphWeights(0, phenomorphs);
    EXPECT_EQ(skin->siblingWeight(0), 0.5f);
    EXPECT_EQ(skin->phenomorphWeight(0, 0), 1.0f);
    EXPECT_EQ(skin->phenomorphWeight(0, 1), -0.25f);
    EXPECT_EQ(skin->phenomorphWeight(0, 2), 0.0f);  // only as many as the component names
    // Changing the factor later leaves the stored weights alone; it would count from the next time
    // weights are set.
    env->setDoubleVariable(StringId(u"phenoScale"), 3.0, true);
    EXPECT_EQ(skin->siblingWeight(0), 0.5f);
    EXPECT_EQ(skin->phenomorphWeight(0, 0), 1.0f);
}

// Component 0 names "fat", but only component 1's mesh has such a morph. What becomes dirty is
// decided by who uses the name, not by whose weights were set.
TEST_F(SkuteAggregateSkinTest, PhenomorphWeightsDirtyOnlyComponentsUsingTheirNames)
{
    ConfigHolder config({Names({}, {u"fat"}), Names({}, {}), Names({}, {})});
    skin->setAggregateSkinConfig(&config.config);
    SkuteTestLod uses = Triangle();
    uses.phenomorphs = {Morph(u"Fat", 0, {0.25, 0, 0})};
    skin->setComponentSkin(0, Decode(File({Triangle()})));
    skin->setComponentSkin(1, Decode(File({uses})));
    skin->setComponentSkin(2, Decode(File({Triangle()})));
    EXPECT_TRUE(skin->allComponentsSet());
    skin->rebuild();
    EXPECT_EQ(skin->dirtyMask(), 0u);
    const float phenomorphs[31] = {1.0f};
    skin->setPhenomorphWeights(0, phenomorphs);
    // Bit c stands for component c, so 2 means component 1 alone.
    EXPECT_EQ(skin->dirtyMask(), 2u);
    skin->setPhenomorphWeights(7, phenomorphs);  // past the components: ignored
    EXPECT_EQ(skin->dirtyMask(), 2u);
    // One more than the 15 sibling weights a skin takes. The call still counts as a change, and
    // siblings affect all components: bits 0, 1 and 2 make 7.
    const float tooMany[16] = {};
    skin->setSiblingWeights(tooMany, 16);
    EXPECT_EQ(skin->dirtyMask(), 7u);
}

// A weight change writes new values into the existing blocks. Code that keeps the pointers between
// rebuilds depends on them staying the same.
TEST_F(SkuteAggregateSkinTest, RebuildsAfterWeightChangesKeepTheirBlocks)
{
    ConfigHolder config({Names({u"thin", u"short"}, {u"fat"})});
    skin->setAggregateSkinConfig(&config.config);
    skin->setComponentSkin(0, Decode(SiblingFile()));
    skin->rebuild();
    const void* base = skin->baseVertices(0, 0);
    const void* influences = skin->influences(0, 0);
    const void* uv = skin->texCoords(0, 0);
    const u16* indices = skin->indexList(0, 0, 0).indices.get();
    // The blocks must start on a 64-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(influences) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(uv) % 64, 0u);
    const float siblings[2] = {0.25f, 0.5f};
    skin->setSiblingWeights(siblings, 2);
    skin->rebuild();
    EXPECT_EQ(skin->baseVertices(0, 0), base);
    EXPECT_EQ(skin->influences(0, 0), influences);
    EXPECT_EQ(skin->texCoords(0, 0), uv);
    EXPECT_EQ(skin->indexList(0, 0, 0).indices.get(), indices);
    EXPECT_EQ(skin->indexList(0, 0, 0).materialName, StringId(u"skin"));
}

// Counts the allocations made while it is the thread's store, by tag; it forwards every block.
class CountingStore final : public PixStore
{
public:
    void* alloc(size_t size, const char* typeName, const char* file, int line, bool leaky) override
    {
        tags.push_back(typeName ? typeName : "(untagged)");  // reserved room: no allocation here
        return PlatformDefaultStore()->alloc(size, typeName, file, line, leaky);
    }
    // Blocks come from the platform store, so they can be freed through either store, whether they
    // were made before, during or after counting.
    void free(void* data) override { PlatformDefaultStore()->free(data); }
    void retag(void* data, const char* typeName, const char* file, int line) override
    {
        PlatformDefaultStore()->retag(data, typeName, file, line);
    }
    std::vector<const char*> tags;  // the tags are literals
};

// The lookup lambda in AllocationsOf() captures nothing, so it reaches the store through this
// function.
CountingStore* Counting()
{
    static CountingStore* store = new CountingStore;  // process-wide, never destroyed
    return store;
}

// The tags of the allocations fn makes on this thread: while it runs, every domain's store is the
// counting one (the slot is refilled through the lookup after each change of domain).
template <class F>
std::vector<const char*> AllocationsOf(F&& fn)
{
    std::vector<const char*> tags;
    // Room for 64 tags. One more would make push_back grow the vector from inside alloc() and so
    // call alloc() again.
    tags.reserve(64);
    // Lends the reserved vector to the store; the swap after fn() brings it back with the tags and
    // without copying.
    Counting()->tags.swap(tags);
    // Put back by hand at the end, so fn must return normally: if it threw, the thread would go on
    // using the counting store.
    PixStore* previous = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    SetHeapDomainStoreFn([]() -> PixStore* { return Counting(); });
    { FidSystemScope emptiesTheSlot; }
    fn();
    // Sets the lookup by the active Fid again. The one in force before isn't saved, so this has to
    // be the lookup the rest of the tests expect.
    SetHeapDomainStoreFn([] { return FidProcessManager()->storeFor(FidActiveFidId()); });
    { FidSystemScope emptiesTheSlot; }
    SetDefaultStore(previous);
    Counting()->tags.swap(tags);
    return tags;
}

// Rebuilding with new weights has to work in the blocks it already has. The same two components
// run with and without welding, so the allocations that welding adds can be told from the rest.
TEST_F(SkuteAggregateSkinTest, RebuildsAfterWeightChangesAllocateNothingButWeldAggregates)
{
    for (const bool welded : {true, false}) {
        SCOPED_TRACE(welded);
        ImpSkuteAggregateSkin* s = NewImpSkuteAggregateSkin();
        s->setEnvironment(env);
        std::vector<ComponentSpec> specs = {Names({u"thin", u"short"}, {u"fat"}), Names({u"thin"}, {u"fat"})};
        // The weld vertices are 1/32 apart, well within 0.1, so the neighbour list below alone
        // decides whether the pair welds.
        specs[0].weldDistance = specs[1].weldDistance = 0.1f;
        if (welded)
            specs[0].adjacent = {1};
        ConfigHolder config(specs);
        s->setAggregateSkinConfig(&config.config);
        SkuteTestLod a = Triangle(0.0), b = Triangle(0.03125);
        for (SkuteTestLod* lod : {&a, &b}) {
            lod->siblings = {Morph(u"Thin", 0, {0.25, 0, 0}), Morph(u"short", 1, {0, 0.5, 0})};
            lod->phenomorphs = {Morph(u"FAT", 2, {0, 0, 0.5})};
            // Both sides offer vertex 0 for welding.
            lod->vertexBuffer.weldList = true;
            lod->vertexBuffer.weldVertices = {0};
            lod->vertexBuffer.weldAggregates = {0};
            lod->vertexBuffer.weldReferences = {1};
        }
        s->setComponentSkin(0, Decode(File({a})));
        s->setComponentSkin(1, Decode(File({b})));
        // The first build makes the vertex blocks and index lists: the count sees the skin's blocks.
        EXPECT_GE(AllocationsOf([&] { s->rebuild(); }).size(), 8u);
        const float siblings[2] = {0.25f, -0.5f};
        const float fat[1] = {0.75f};
        // The setters are inside the counted call, so they must not allocate either.
        const std::vector<const char*> tags = AllocationsOf([&] {
            s->setSiblingWeights(siblings, 2);
            s->setPhenomorphWeights(0, fat);
            s->setPhenomorphWeights(1, fat);
            s->rebuild();
        });
        EXPECT_EQ(s->dirtyMask(), 0u);
        EXPECT_FLOAT_EQ(s->phenomorphWeight(1, 0), 0.75f);
        // Two weld aggregate arrays (one per side) when the pair welds, nothing otherwise.
        EXPECT_EQ(tags.size(), welded ? 2u : 0u);
        // rfind() with position 0 matches at the start only, so this checks the prefix; what
        // follows the bracket may vary.
        for (const char* tag : tags)
            EXPECT_EQ(std::string(tag).rfind("WeldingAggregateInformation[", 0), 0u) << tag;
        s->deleteMe();
    }
}

// Two components of six that may weld: 2 (vertex 0 at the origin, joint 1) and 5 (vertex 0 at
// 1/32 along x, joints 3 and 1 at one half each).
struct WeldCase
{
    const char* what;
    std::vector<s32> adjacentOf2, adjacentOf5;
    // The smaller of the two distances is the limit for the pair.
    float distance2, distance5;
    // Takes the place of the components' own distances, even where both are 0.
    double envDistance;  // below 0: no "vertexWeldDist"
    bool welded;
};

TEST_F(SkuteAggregateSkinTest, WeldingFollowsTheLowerComponentsListAndTheDistance)
{
    // The two vertices are 1/32 = 0.03125 apart: 0.1 is wide enough and 0.01 is not.
    const WeldCase cases[] = {
        {"2 names 5", {5}, {}, 0.1f, 0.1f, -1, true},
        {"both name each other", {5}, {2}, 0.1f, 0.1f, -1, true},
        {"only 5 names 2", {}, {2}, 0.1f, 0.1f, -1, false},
        {"distance 0 in both", {5}, {2}, 0.0f, 0.0f, -1, false},
        {"the smaller distance is too small", {5}, {}, 0.01f, 0.1f, -1, false},
        {"vertexWeldDist serves every pair", {5}, {}, 0.0f, 0.0f, 0.1, true},
    };
    for (const WeldCase& k : cases) {
        // A new environment for each case keeps "vertexWeldDist" from reaching the next one.
        PoxHashingEnvironment* h = NewHashingEnvironment();
        if (k.envDistance >= 0)
            h->environment()->setDoubleVariable(StringId(u"vertexWeldDist"), k.envDistance);
        ImpSkuteAggregateSkin* s = NewImpSkuteAggregateSkin();
        s->setEnvironment(h->environment());
        // Components 0, 1, 3 and 4 stay empty, so the pair to weld isn't next to each other in the
        // list.
        std::vector<ComponentSpec> specs(6);
        specs[2].weldDistance = k.distance2;
        specs[2].adjacent = k.adjacentOf2;
        specs[5].weldDistance = k.distance5;
        specs[5].adjacent = k.adjacentOf5;
        ConfigHolder config(specs);
        s->setAggregateSkinConfig(&config.config);
        SkuteTestLod a = Triangle(0.0);
        a.vertexBuffer.normals[0] = {1, 0, 0};
        // The second block gives joint 2 a weight of 0; it must not turn up among the welded
        // influences.
        a.vertexBuffer.weightBlocks = {{{1.0, 1.0, 1.0}, {1, 1, 1}}, {{0.0, 0.0, 0.0}, {2, 2, 2}}};
        a.vertexBuffer.weldList = true;
        a.vertexBuffer.weldVertices = {0};
        a.vertexBuffer.weldAggregates = {0};
        a.vertexBuffer.weldReferences = {1};
        SkuteTestLod b = Triangle(0.03125);
        b.vertexBuffer.weightBlocks = {{{0.5, 1.0, 1.0}, {3, 3, 3}}, {{0.5, 0.0, 0.0}, {1, 1, 1}}};
        b.vertexBuffer.weldList = true;
        b.vertexBuffer.weldVertices = {0};
        b.vertexBuffer.weldAggregates = {0};
        b.vertexBuffer.weldReferences = {1};
        SkuteStaticSkin1* sa = Decode(File({a}));
        SkuteStaticSkin1* sb = Decode(File({b}));
        const Vec pa = InputPosition(sa, 0), pb = InputPosition(sb, 0);
        const Vec unchangedB = pb;
        // The components without a skin are set to null.
        for (u32 c = 0; c < 6; ++c)
            s->setComponentSkin(c, c == 2 ? sa : c == 5 ? sb : nullptr);
        s->rebuild();
        const SkuteBaseVertex& va = s->baseVertices(0, 2)[0];
        const SkuteBaseVertex& vb = s->baseVertices(0, 5)[0];
        if (k.welded) {
            // Both sides move to the middle, about 1/64 along x, so the seam has no gap.
            const Vec mid = {(pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2};
            ExpectVec(Position(va), mid, k.what);
            ExpectVec(Position(vb), mid, k.what);
            // The decoded normals (about (1, 0, 0) and (0, 0, 1)) summed and normalised.
            const RenFlexibleVertexPwiwint& ia = sa->lod(0).archetype->vertexData_.vertices[0];
            const RenFlexibleVertexPwiwint& ib0 = sb->lod(0).archetype->vertexData_.vertices[0];
            // Adding (1, 0, 0) and (0, 0, 1) and normalising gives about (0.707, 0, 0.707); both
            // normals count equally.
            const Vec sum = {ia.nx + ib0.nx, ia.ny + ib0.ny, ia.nz + ib0.nz};
            const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
            ExpectVec({vb.nx, vb.ny, vb.nz}, {sum.x / length, sum.y / length, sum.z / length}, k.what);
            // Joint 1 carries a's weight 0 and b's weight 1, joint 3 b's weight 0; joint 2 (weight 0) drops.
            const float joint1 = ia.weight0 + ib0.weight1, joint3 = ib0.weight0;
            const SkuteInfluence& ib = s->influences(0, 5)[0];
            EXPECT_EQ(ib.joint0, 1) << k.what;
            // Weights are added per joint and scaled to a sum of 1, the strongest joint first.
            // Joint 1 has 1 + 0.5 and joint 3 has 0.5, so they end at 1.5 / 2 = 0.75 and 0.5 / 2 =
            // 0.25.
            EXPECT_FLOAT_EQ(ib.weight0, joint1 / (joint1 + joint3)) << k.what;
            EXPECT_EQ(ib.joint1, 3) << k.what;
            EXPECT_FLOAT_EQ(ib.weight1, joint3 / (joint1 + joint3)) << k.what;
            // Checks against the round figure as well; the tolerance covers the rounding of
            // weights in the file.
            EXPECT_NEAR(ib.weight0, 0.75f, 0.01f) << k.what;
            EXPECT_EQ(s->influences(0, 2)[0].joint0, 1) << k.what;
        } else {
            ExpectVec(Position(va), pa, k.what);
            ExpectVec(Position(vb), unchangedB, k.what);
        }
        // Vertices outside the weld lists stay where they were.
        ExpectVec(Position(s->baseVertices(0, 5)[1]), InputPosition(sb, 1), k.what);
        s->deleteMe();
        h->deleteMe();
    }
}

TEST_F(SkuteAggregateSkinTest, TwoAggregatesNearestToOneTakeItInTurn)
{
    struct Case
    {
        float distance;
        bool secondMatched;
    } cases[] = {{0.1f, true}, {0.05f, false}};
    for (const Case& k : cases) {
        ImpSkuteAggregateSkin* s = NewImpSkuteAggregateSkin();
        s->setEnvironment(env);
        std::vector<ComponentSpec> specs(2);
        specs[0].weldDistance = specs[1].weldDistance = k.distance;
        specs[0].adjacent = {1};
        // Vertices are still baked and welded in this mode.
        specs[0].mode = specs[1].mode = SkuteAggregateSkinRenderModeNull;
        ConfigHolder config(specs);
        s->setAggregateSkinConfig(&config.config);
        // Side a: aggregates at 0 and 1/16; side b: at 1/32 (equally near both) and 1/8.
        SkuteTestLod a = Triangle();
        a.vertexBuffer.positions = {{0, 0, 0}, {0.0625, 0, 0}, {0, 0.5, 0}};
        a.vertexBuffer.weldList = true;
        a.vertexBuffer.weldVertices = {0, 1};
        a.vertexBuffer.weldAggregates = {0, 1};
        a.vertexBuffer.weldReferences = {1, 1};
        SkuteTestLod b = Triangle();
        b.vertexBuffer.positions = {{0.03125, 0, 0}, {0.125, 0, 0}, {0, 0.5, 0}};
        b.vertexBuffer.weldList = true;
        b.vertexBuffer.weldVertices = {0, 1};
        b.vertexBuffer.weldAggregates = {0, 1};
        b.vertexBuffer.weldReferences = {1, 1};
        SkuteStaticSkin1* sa = Decode(File({a}));
        SkuteStaticSkin1* sb = Decode(File({b}));
        const Vec a0 = InputPosition(sa, 0), a1 = InputPosition(sa, 1);
        const Vec b0 = InputPosition(sb, 0), b1 = InputPosition(sb, 1);
        s->setComponentSkin(0, sa);
        s->setComponentSkin(1, sb);
        s->rebuild();
        const Vec first = {(a0.x + b0.x) / 2, (a0.y + b0.y) / 2, (a0.z + b0.z) / 2};
        ExpectVec(Position(s->baseVertices(0, 0)[0]), first, "first takes the shared nearest");
        ExpectVec(Position(s->baseVertices(0, 1)[0]), first, "first takes the shared nearest");
        if (k.secondMatched) {
            // Halfway between 1/16 and 1/8, about 0.094 along x.
            const Vec second = {(a1.x + b1.x) / 2, (a1.y + b1.y) / 2, (a1.z + b1.z) / 2};
            ExpectVec(Position(s->baseVertices(0, 0)[1]), second, "second takes its next nearest");
            ExpectVec(Position(s->baseVertices(0, 1)[1]), second, "second takes its next nearest");
        } else {
            ExpectVec(Position(s->baseVertices(0, 0)[1]), a1, "no other within the distance");
            ExpectVec(Position(s->baseVertices(0, 1)[1]), b1, "no other within the distance");
        }
        s->deleteMe();
    }
}

TEST_F(SkuteAggregateSkinTest, FeatureColorsFillTexelsOfTheTexture)
{
    useTexture(GraFormatRgba);
    PoxPurgibleTexAssetHelper* texture = skin->featureColorTexture();
    ASSERT_NE(texture, nullptr);
    const GrasterDesc* view = texture->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->width, 8);
    EXPECT_EQ(view->height, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(view->pixel(x, y)[0], 255) << x << "," << y;
    // Colour index i is texel (i % 8, i / 8), so 9 lands on (1, 1). The colour's high byte is red,
    // which gives 0x12, 0x34, 0x56 in memory order.
    skin->setFeatureColor(9, 0x123456);
    const u8* texel = view->pixel(1, 1);
    EXPECT_EQ(texel[0], 0x12);
    EXPECT_EQ(texel[1], 0x34);
    EXPECT_EQ(texel[2], 0x56);
    // The texels beside and above keep their initial 255, so the write covers one texel.
    EXPECT_EQ(view->pixel(0, 1)[0], 255);
    EXPECT_EQ(view->pixel(1, 0)[0], 255);
    // A copy, since the view shows the live pixels. Index 64 is one past the last of the 8 x 8
    // texels and must change nothing.
    std::vector<u8> before(view->data, view->data + view->dataSize);
    skin->setFeatureColor(64, 0x000000);
    EXPECT_EQ(std::memcmp(before.data(), view->data, before.size()), 0);

    // The feature-colour material over the texture.
    ASSERT_EQ(materials.made.size(), 1u);
    RecordingMaterial* m = materials.made[0].get();
    EXPECT_EQ(m->materialName, u"SkuteFeatureColors");
    EXPECT_EQ(skin->featureColorMaterial(), m);
    EXPECT_TRUE(m->bools[5]);
    EXPECT_EQ(m->ints[5], 0);
    // Reaches the existing material at once as its integer 0; no new material is made for it.
    skin->setFeatureColorMaterialMode(4);
    EXPECT_EQ(m->ints[0], 4);
}

TEST_F(SkuteAggregateSkinTest, DirtyRectangleGrowsToHoldEachChangedTexel)
{
    // This skin has neither texture nor environment, so the rectangle is kept independently of
    // both.
    ImpSkuteAggregateSkin* s = NewImpSkuteAggregateSkin();
    u32 rect[4];
    // Starts as true so that the call has to write false.
    bool dirty = true;
    s->featureColorDirtyRect(rect, &dirty);
    EXPECT_FALSE(dirty);
    s->setFeatureColor(9, 1);   // (1, 1)
    s->setFeatureColor(30, 1);  // (6, 3)
    s->featureColorDirtyRect(rect, &dirty);
    EXPECT_TRUE(dirty);
    // The rectangle is smallest x, smallest y, largest x, largest y, all inclusive. Index 30 is
    // texel (30 % 8, 30 / 8) = (6, 3), which stretches it from (1, 1).
    EXPECT_EQ(rect[0], 1u);
    EXPECT_EQ(rect[1], 1u);
    EXPECT_EQ(rect[2], 6u);
    EXPECT_EQ(rect[3], 3u);
    s->deleteMe();
}

// A map of the form "#iirrggbb" ties a material to feature colour ii, in hex: "09" follows colour
// 9 and "0a" colour 10. Setting a colour rewrites the map of its followers, and a map that names a
// file is left alone.
TEST_F(SkuteAggregateSkinTest, ColourMapOverrideFollowsItsFeatureColor)
{
    RecordingMaterial follower(u"fc_shirt"), other(u"fc_hat"), plain(u"fc_skin");
    follower.maps[0] = u"#09ff0000";
    other.maps[0] = u"#0aff0000";
    plain.maps[0] = u"skin.dds";
    skin->setMaterialOverride(0, 0, &follower, StringId(u"fc_shirt"));
    skin->setMaterialOverride(0, 1, &other, StringId(u"fc_hat"));
    skin->setMaterialOverride(1, 0, &plain, StringId(u"fc_skin"));
    EXPECT_EQ(follower.holds, 1);
    EXPECT_TRUE(follower.bools[5]);
    skin->setFeatureColor(9, 0x00ff00);
    EXPECT_EQ(follower.maps[0], u"#0900ff00");
    // One update for one colour change; the material that follows colour 10 gets none.
    EXPECT_EQ(follower.updates, 1);
    skin->setFeatureColor(9, 0xabcdef);
    EXPECT_EQ(follower.maps[0], u"#09abcdef");
    EXPECT_EQ(other.maps[0], u"#0aff0000");
    EXPECT_EQ(other.updates, 0);
    EXPECT_EQ(plain.maps[0], u"skin.dds");
    EXPECT_EQ(skin->overrideMaterial(StringId(u"fc_shirt")), &follower);

    // Replacing an entry releases the old material; the readiness answer is asked again.
    RecordingMaterial later(u"fc_shirt");
    later.loaded = false;
    // Asked before the replacement, so the skin has already answered yes once; an answer kept from
    // here would be wrong after the next line.
    EXPECT_TRUE(skin->materialsReady());
    skin->setMaterialOverride(0, 0, &later, StringId(u"fc_shirt"));
    EXPECT_EQ(follower.releases, 1);
    EXPECT_FALSE(skin->materialsReady());
    // Nothing tells the skin about this, so it has to ask the material again while the answer was
    // no.
    later.loaded = true;
    EXPECT_TRUE(skin->materialsReady());
    // The materials are locals and die before the fixture deletes the skin, so the skin has to
    // release them within the test. Going into operation and back does that.
    skin->setRunMode(RunModeOperating);
    skin->setRunMode(RunModeFrozen);  // stopping releases every override
    EXPECT_EQ(later.releases, 1);
    EXPECT_EQ(plain.releases, 1);
    EXPECT_EQ(skin->overrideMaterial(StringId(u"fc_hat")), nullptr);
}

// A skin keeps three levels. The fourth, at distance 200, is reported and dropped while the first
// three are built as usual.
TEST_F(SkuteAggregateSkinTest, FourLevelsUseTheFirstThree)
{
    TestLogCapture log(u"Skute");
    ConfigHolder config(std::vector<ComponentSpec>(1));
    skin->setAggregateSkinConfig(&config.config);
    std::vector<SkuteTestLod> lods;
    const double distances[] = {10, 30, 100, 200};
    for (double d : distances) {
        lods.push_back(Triangle());
        lods.back().maxVisDistance = d;
    }
    SkuteStaticSkin1* input = Decode(File(lods));
    skin->setComponentSkin(0, input);
    // Starting the skin builds it; no call to rebuild() is needed.
    skin->setRunMode(RunModeOperating);
    EXPECT_TRUE(log.has(u"tag=aedd1936 nLods is 4, we only support 3\n", 3));
    for (u32 l = 0; l < 3; ++l) {
        EXPECT_EQ(skin->numVertices(l, 0), 3u);
        // Equal to the decoded distance exactly, but to the written one only within 2 percent,
        // because the file stores it rounded.
        EXPECT_EQ(skin->levelDistance(l, 0), input->lod(l).maxVisDistance);
        EXPECT_NEAR(skin->levelDistance(l, 0), distances[l], 0.02 * distances[l]);
    }
}

// Limits are logged and cut rather than refused: ten components become nine, and component 0's
// sixteen sibling names are reported as over the limit of fifteen.
TEST_F(SkuteAggregateSkinTest, ConfigurationLimitsAndJoints)
{
    TestLogCapture log(u"Skute");
    std::vector<ComponentSpec> specs(10);
    std::vector<std::u16string> many;
    for (int i = 0; i < 16; ++i)
        many.push_back(u"s" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
    specs[0].siblings = many;
    ConfigHolder config(specs);
    skin->setAggregateSkinConfig(&config.config);
    EXPECT_EQ(skin->numComponents(), 9u);
    EXPECT_TRUE(log.has(u"tag=2808c6de config.numComponents is 10; we only support 9\n", 2));
    EXPECT_TRUE(log.has(u"component 0 lists 16 sibling and 0 phenomorph names; only the first 15 and 31 are used\n", 2));
    // Configuring sets no component; each one has to be given, even if it is empty.
    EXPECT_FALSE(skin->allComponentsSet());
    skin->setComponentSkin(9, nullptr);  // past the components: ignored
    EXPECT_FALSE(skin->hasComponentSkin(9));
    for (u32 c = 0; c < 9; ++c)
        skin->setComponentSkin(c, nullptr);
    // Null counts as set, which is how a component without a mesh stops holding up the skin.
    EXPECT_TRUE(skin->allComponentsSet());
}

}  // namespace
