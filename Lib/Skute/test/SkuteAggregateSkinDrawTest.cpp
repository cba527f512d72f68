// Aggregate skins drawn through the vertex buffer factory (system memory) and a recording
// renderer: the level chosen by distance and the performance knobs, the skinning routine per
// level, one vertex update per frame identifier, runtime morphs, the batches and their
// materials, feature-colour texture coordinates, rigid components on their joint, and rendering
// instances.
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Skute/SkuteDecoder.h"
#include "Skute/SkuteSkinning.h"

#include "RecordingMaterialFactory.h"
#include "RecordingRenderer.h"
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
#include "Perf/PerfKnobManager.h"
#include "Ren/RenVbufFactory.h"
#include "Skel/Skeleton.h"
#include "Tex/TexAssetManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Writes the description out as file bytes and reads it back, so the tests run on a skin as it
// comes from a file. The bytes and the decoder end with this function, so the skin must not depend
// on them. The name becomes the identifier that appears in log lines, such as body.skute.
SkuteStaticSkin1* Decode(const SkuteTestFile& file, const char16_t* name = u"part.skute")
{
    SkuteDecoder decoder;
    const std::vector<u8> bytes = SkuteTestWriter::write(file);
    return decoder.decodeSkuteBytes(bytes.data(), static_cast<u32>(bytes.size()), GetStringId(name));
}

// n vertices along x, bound to joints 0 and 1 at one half each, triangles over them per material.
SkuteTestLod Strip(u32 n, double distance, std::vector<SkuteTestIndexBuffer> lists = {{0, {0, 1, 2}}})
{
    // The default list is one triangle over vertices 0, 1 and 2 with material 0, so n has to be at
    // least 3 unless other lists are given.
    SkuteTestLod lod;
    lod.maxVisDistance = distance;
    SkuteTestVertexBuffer& vb = lod.vertexBuffer;
    vb.numVertices = n;
    for (u32 i = 0; i < n; ++i) {
        // Odd vertices are raised by 0.25: vertex 3 is at (0.375, 0.25, 0) and vertex 4 at (0.5,
        // 0, 0). These are sums of powers of two, so they are exact in floating point.
        vb.positions.push_back({0.125 * i, 0.25 * (i % 2), 0});
        vb.normals.push_back({0, 0, 1});
        // Texture coordinates start at zero, so other values seen later were put there by the
        // skin.
        vb.uvs.push_back({0.0, 0.0});
    }
    // One block per influence, each with a weight and a joint for every vertex; the two weights
    // add up to 1.
    vb.weightBlocks = {{std::vector<double>(n, 0.5), std::vector<u32>(n, 0)},
                       {std::vector<double>(n, 0.5), std::vector<u32>(n, 1)}};
    vb.indexBuffers = std::move(lists);
    return lod;
}

// The defaults describe a skinned component without a joint, so configure({{}}) sets up one such
// component.
struct Component
{
    SkuteAggregateSkinRenderMode mode = SkuteAggregateSkinRenderModeSkinned;
    const char16_t* joint = u"";
};

class SkuteAggregateSkinDrawTest : public ::testing::Test
{
protected:
    SkuteAggregateSkinDrawTest()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        // The material factory has to be in the environment before the skin is given that
        // environment.
        env->setVariable(MaterialFactoryEnvName, static_cast<PixMaterialFactory*>(&materials));
        // The test's name and the random seed keep the folders of different tests apart.
        folder = std::filesystem::temp_directory_path() /
                 ("skute-draw-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        perf = NewPerfKnobManager();
        perf->setEnvironment(env);
        perf->setEventQueue(vq.queue());
        perf->setFileFolder(folder.string());
        // The cast comes before the shift, because 4096 << 20 is 2 to the power of 32 and does not
        // fit in 32 bits.
        perf->setMachine(u64(4096) << 20, 3000);
        perf->setRunMode(RunModeOperating);
        // Published before the skin receives the environment, so that the skin can find the knob
        // manager there.
        SetPerfKnobManager(env, perf->perfKnobManager());
        buffers = NewRenVbufFactory();
        skin = NewImpSkuteAggregateSkin();
        skin->setEnvironment(env);
        skin->setVbufFactory(buffers->asFactory());
    }
    ~SkuteAggregateSkinDrawTest() override
    {
        // The skin goes first, since it uses the buffer factory, the knob manager and the
        // environment that are taken down after it.
        skin->deleteMe();
        RenFlushReleasedBuffers();  // the released buffers need their factory's policy
        delete buffers;
        perf->deleteMe();
        henv->deleteMe();
        std::filesystem::remove_all(folder);
    }

    // Builds the configuration in the fixture's members, because the skin is given a pointer to
    // it. The vectors have to stay unchanged while the skin uses them; a second call may move
    // their storage. It is called before component skins are set.
    void configure(const std::vector<Component>& components, std::vector<SkuteFeatureColorMaterialDesc> colors = {})
    {
        descs.resize(components.size());
        for (size_t c = 0; c < components.size(); ++c) {
            descs[c].renderMode = components[c].mode;
            // The terminator is not copied, so the name ends at the zero units already in the
            // description.
            std::memcpy(descs[c].jointName, components[c].joint,
                        std::char_traits<char16_t>::length(components[c].joint) * sizeof(WChar));
        }
        featureColors = std::move(colors);
        config.numComponents = static_cast<u32>(descs.size());
        config.components = descs.data();
        config.numFeatureColors = static_cast<u32>(featureColors.size());
        // No colours means a null pointer, as in a configuration that was loaded without them.
        config.featureColors = featureColors.empty() ? nullptr : featureColors.data();
        skin->setAggregateSkinConfig(&config);
    }

    // Sets both knobs and then notifies once, so that the listeners see the two values together.
    void setKnobs(s32 skinLodDelta, float lodDistDelta)
    {
        PixPerfKnobManagerController* c = perf->perfKnobManagerController();
        c->setSkuteSkinLodDelta(skinLodDelta);
        c->setSkuteLodDistDelta(lodDistDelta);
        c->notifyPerfKnobListeners();
    }

    // The vertices written by the last update of the skin's own buffer; rendering instances have
    // separate buffers.
    const SkuteBaseVertex* drawn(u32 lod, u32 c) const
    {
        return static_cast<const SkuteBaseVertex*>(skin->vertexBuffer(lod, c)->data());
    }

    VirtualQueue vq;
    RecordingMaterialFactory materials;
    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    std::filesystem::path folder;
    PoxPerfKnobManager* perf;
    PixRenVbufFactoryOwner* buffers;
    ImpSkuteAggregateSkin* skin;
    std::vector<SkuteAggregateSkinComponentDesc> descs;
    std::vector<SkuteFeatureColorMaterialDesc> featureColors;
    SkuteAggregateSkinConfig config;
};

// The levels differ in their vertex counts, 3, 4 and 5, so a count alone tells which level was
// used.
SkuteTestFile ThreeLevels()
{
    SkuteTestFile f;
    f.materials = {u"skin"};
    f.lods = {Strip(3, 10), Strip(4, 30), Strip(5, 100)};
    return f;
}

// Two joints: joint 0 at rest, joint 1 turned 90 degrees about y and moved.
struct TwoJointPose
{
    // pose points into this object's own joints array, so a copy would still refer to the
    // original's joints. Joint 0 keeps its default values.
    TwoJointPose()
    {
        joints[1].orientation.setAxisAngle(Triple(0, 1, 0), 90.0);
        joints[1].position = Triple(0.5, 1.0, 0.0);
        joints[1].restPosition = Triple(0.0, 0.5, 0.0);
        pose.numJoints = 2;
        pose.joints = joints;
    }
    SkuteSkinningJoint joints[2];
    SkuteSkinningPose pose;
};

TEST_F(SkuteAggregateSkinDrawTest, LevelFollowsTheDistanceAndTheDistanceKnob)
{
    configure({{}});
    SkuteStaticSkin1* input = Decode(ThreeLevels());
    // The limits are taken from the decoded skin, so the edge cases use exactly the values that
    // the skin compares with. They are read before the skin is handed over.
    const double d0 = input->lod(0).maxVisDistance, d2 = input->lod(2).maxVisDistance;
    skin->setComponentSkin(0, input);
    skin->setRunMode(RunModeOperating);
    // A limit belongs to its own level: d0 gives level 0 and d0 + 0.5 gives level 1. Beyond the
    // last limit nothing is drawn. The knob is added to the limit, so with 5 the first level
    // reaches d0 + 5 and ends before d0 + 5.5.
    struct Case
    {
        float delta;
        double distance;
        u32 level;
    } cases[] = {
        {0, d0, 0}, {0, d0 + 0.5, 1}, {0, d2, 2}, {0, d2 + 1, SkuteLodNotDrawn}, {5, d0 + 5, 0}, {5, d0 + 5.5, 1},
    };
    const u32 vertices[] = {3, 4, 5};
    for (const Case& k : cases) {
        setKnobs(0, k.delta);
        // The level is chosen even though there is no renderer to draw with.
        skin->drawPosed(0, 0, nullptr, nullptr, nullptr, k.distance, nullptr);
        EXPECT_EQ(skin->chosenLevel(0), k.level) << k.distance << " delta " << k.delta;
        // The not-drawn value is not an index into vertices, so it is sorted out before the array
        // is read.
        EXPECT_EQ(skin->numVerticesAtDistance(k.distance), k.level == SkuteLodNotDrawn ? 0u : vertices[k.level])
            << k.distance;
    }
    // A level past the end gives the last level's distance. The distance knob is still 5 from the
    // last case, so lodDistance returns the limits without it.
    EXPECT_EQ(skin->lodDistance(5), d2);
    EXPECT_EQ(skin->lodDistance(0), d0);
}

TEST_F(SkuteAggregateSkinDrawTest, SkinLodDeltaChoosesTheRoutinePerLevel)
{
    configure({{}});
    SkuteStaticSkin1* input = Decode(ThreeLevels());
    // Drawing at a level's own limit selects that level as long as the distance knob is 0.
    const double distances[3] = {input->lod(0).maxVisDistance, input->lod(1).maxVisDistance,
                                 input->lod(2).maxVisDistance};
    skin->setComponentSkin(0, input);
    skin->setRunMode(RunModeOperating);
    TwoJointPose pose;
    // The expected vertices are computed from the same two joint matrices that the pose stands
    // for.
    Mat4Float matrices[2];
    SkuteJointMatrix(pose.joints[0], &matrices[0]);
    SkuteJointMatrix(pose.joints[1], &matrices[1]);
    using Routine = void (*)(SkuteBaseVertex*, const SkuteBaseVertex*, const SkuteInfluence*, const Mat4Float*, u32);
    const Routine twoJoints = &SkuteSkinTwoJointsScalar, normal0 = &SkuteSkinTwoJointsNormal0Scalar,
                  oneJoint = &SkuteSkinOneJointScalar;
    // The delta is added to the level, and the sum, held between 0 and 2, picks from two joints,
    // two joints with the normal from one, and one joint. With 1, levels 0, 1 and 2 give 1, 2 and
    // 2; with -3 they all give 0.
    struct Case
    {
        s32 delta;
        Routine perLevel[3];
    } cases[] = {
        {1, {normal0, oneJoint, oneJoint}},
        {-3, {twoJoints, twoJoints, twoJoints}},
        {0, {twoJoints, normal0, oneJoint}},
    };
    // Goes up with every draw, because a draw that repeats a non-zero identifier keeps the
    // vertices of the one before.
    u32 frame = 1;
    for (const Case& k : cases) {
        setKnobs(k.delta, 0);
        for (u32 l = 0; l < 3; ++l) {
            skin->drawPosed(frame++, 0, nullptr, &pose.pose, nullptr, distances[l], nullptr);
            // Without the right level the comparison below would read another level's buffer.
            ASSERT_EQ(skin->chosenLevel(0), l);
            const u32 n = skin->numVertices(l, 0);
            std::vector<SkuteBaseVertex> expected(n);
            // The expected result comes from calling the routine directly on the skin's own
            // bind-pose vertices and influences.
            k.perLevel[l](expected.data(), skin->baseVertices(l, 0), skin->influences(l, 0), matrices, n);
            // Byte for byte, so the skin's result has to match the scalar routine's exactly, not
            // just closely.
            EXPECT_EQ(std::memcmp(drawn(l, 0), expected.data(), n * sizeof(SkuteBaseVertex)), 0)
                << "delta " << k.delta << " level " << l;
        }
    }
    // Without a pose the bind-pose vertices are drawn.
    skin->drawPosed(frame++, 0, nullptr, nullptr, nullptr, distances[0], nullptr);
    EXPECT_EQ(std::memcmp(drawn(0, 0), skin->baseVertices(0, 0), 3 * sizeof(SkuteBaseVertex)), 0);
}

TEST_F(SkuteAggregateSkinDrawTest, OneVertexUpdatePerFrameIdentifier)
{
    configure({{}});
    skin->setComponentSkin(0, Decode(ThreeLevels()));
    skin->setRunMode(RunModeOperating);
    TwoJointPose pose;
    // Only the difference is checked, so runs made before this point do not matter.
    const u32 start = skin->skinningRuns();
    skin->drawPosed(7, 1, nullptr, &pose.pose, nullptr, 1.0, nullptr);
    skin->drawPosed(7, 1, nullptr, &pose.pose, nullptr, 1.0, nullptr);
    // The second draw with identifier 7 reuses the vertices of the first.
    EXPECT_EQ(skin->skinningRuns(), start + 1);
    skin->drawPosed(8, 1, nullptr, &pose.pose, nullptr, 1.0, nullptr);
    EXPECT_EQ(skin->skinningRuns(), start + 2);
    skin->drawPosed(0, 0, nullptr, &pose.pose, nullptr, 1.0, nullptr);
    skin->drawPosed(0, 0, nullptr, &pose.pose, nullptr, 1.0, nullptr);
    // Identifier 0 stands for no frame: both draws update the vertices, which brings the count
    // from 2 to 4.
    EXPECT_EQ(skin->skinningRuns(), start + 4);
}

TEST_F(SkuteAggregateSkinDrawTest, PoseLargerThanTheMatrixArrayIsDrawnInBindPose)
{
    TestLogCapture log(u"Skute");
    configure({{}});
    skin->setComponentSkin(0, Decode(ThreeLevels()));
    skin->setRunMode(RunModeOperating);
    // One joint more than the limit. Each joint is moved by 5 on every axis, so any skinning by
    // this pose would show in the vertices.
    std::vector<SkuteSkinningJoint> joints(129);
    for (SkuteSkinningJoint& j : joints)
        j.position = Triple(5, 5, 5);
    SkuteSkinningPose pose{129, joints.data()};
    skin->drawPosed(1, 0, nullptr, &pose, nullptr, 1.0, nullptr);
    // The pose is refused as a whole; it is not cut down to its first 128 joints.
    EXPECT_EQ(std::memcmp(drawn(0, 0), skin->baseVertices(0, 0), 3 * sizeof(SkuteBaseVertex)), 0);
    EXPECT_TRUE(log.has(u"a pose of 129 joints is more than the 128 the skin can use; drawn in bind pose\n", 2));
}

// Offers 150 morphs that all share one delta: vertex 0 moves by 1 along z at full weight. The
// height of vertex 0 then tells how many were applied. The data points at members of this object,
// so it must not be copied.
class CountingMorphs final : public PixSkuteMorphDataProvider
{
public:
    CountingMorphs()
    {
        delta.z = 1.0f;
        data.numVertices = 1;
        data.vertexIndices = &vertex;
        data.deltas = &delta;
        morphs.assign(150, SkuteAggregateSkinMorphInfo{&data, 1.0f});
    }
    const SkuteAggregateSkinMorphInfo* runtimeMorphs(u32, u32, u32 component, u32 level, double, u32* count) override
    {
        // Notes who asked, so that the test can tell which components query the provider.
        asked.push_back({component, level});
        *count = static_cast<u32>(morphs.size());
        return morphs.data();
    }
    u16 vertex = 0;
    RenFlexibleVertexPn4 delta{};
    SkuteDeltaData data;
    std::vector<SkuteAggregateSkinMorphInfo> morphs;
    std::vector<std::pair<u32, u32>> asked;
};

TEST_F(SkuteAggregateSkinDrawTest, MorphedComponentAppliesTheFirstHundredRuntimeMorphs)
{
    configure({{SkuteAggregateSkinRenderModeMorphed}, {SkuteAggregateSkinRenderModeSkinned}});
    SkuteTestFile file;
    file.materials = {u"skin"};
    file.lods = {Strip(3, 50)};
    // The file is decoded once for each component, so each gets a skin of its own.
    skin->setComponentSkin(0, Decode(file));
    skin->setComponentSkin(1, Decode(file));
    skin->setRunMode(RunModeOperating);
    CountingMorphs morphs;
    skin->drawPosed(1, 0, nullptr, nullptr, &morphs, 1.0, nullptr);
    ASSERT_EQ(morphs.asked.size(), 1u);  // the skinned component is not asked
    EXPECT_EQ(morphs.asked[0], std::make_pair(0u, 0u));
    // Of the 150 offered, 100 are applied, each adding 1. The other 50 are dropped.
    EXPECT_EQ(drawn(0, 0)[0].pz, skin->baseVertices(0, 0)[0].pz + 100.0f);
    // Vertex 1 is not in the delta's index list and stays where it was.
    EXPECT_EQ(drawn(0, 0)[1].pz, skin->baseVertices(0, 0)[1].pz);
}

TEST_F(SkuteAggregateSkinDrawTest, BatchesSeparateOverridesAndMergeTheRestWithFeatureColours)
{
    TestLogCapture log(u"Skute");
    // Lists fc_shirt only. Of the other two materials, face gets an override and cloth has
    // neither.
    configure({{}}, {{StringId(u"fc_shirt"), 12}});
    SkuteTestFile file;
    file.materials = {u"fc_shirt", u"face", u"cloth"};
    // One triangle per material: the shirt uses vertices 0 to 2, the face 3 to 5 and the cloth 6
    // to 8.
    file.lods = {Strip(9, 50, {{0, {0, 1, 2}}, {1, {3, 4, 5}}, {2, {6, 7, 8}}})};
    RecordingMaterial face(u"face");
    // The override is in place before the component skin is set and the batches are built.
    skin->setMaterialOverride(0, 1, &face, StringId(u"face"));
    RecordingTextureFactory textures;
    PoxTexAssetManager* texManager = NewTexAssetManager();
    texManager->setEventQueue(vq.queue());
    texManager->setTextureFactory(&textures);
    texManager->setRunMode(RunModeOperating);
    skin->createFeatureColorTexture(GraFormatRgba, texManager->manager());
    ASSERT_NE(skin->featureColorMaterial(), nullptr);
    skin->setComponentSkin(0, Decode(file, u"body.skute"));
    skin->setRunMode(RunModeOperating);
    // Three lists become two batches: face stands alone because of its override, and the shirt and
    // the cloth share one.
    ASSERT_EQ(skin->numBatches(0, 0), 2u);
    EXPECT_EQ(skin->batchMaterial(0, 0, 0), &face);
    EXPECT_EQ(skin->batchIndexBuffer(0, 0, 0)->numIndexes(), 3);
    // The face batch keeps the vertex numbers of the level's buffer; they are not counted from
    // zero again.
    EXPECT_EQ(skin->batchIndexBuffer(0, 0, 0)->indexes()[0], 3);
    // No material of its own marks the merged batch, which is drawn with the feature-colour
    // material below.
    EXPECT_EQ(skin->batchMaterial(0, 0, 1), nullptr);
    // The shirt's three indices and the cloth's three.
    EXPECT_EQ(skin->batchIndexBuffer(0, 0, 1)->numIndexes(), 6);
    EXPECT_EQ(skin->batchIndexBuffer(0, 0, 1)->primitiveType(), RenPrimitiveTriangleList);
    // Colour 12 is texel (4, 1); "cloth" is not listed and takes colour 63.
    const SkuteTexCoord* uv = skin->texCoords(0, 0);
    // The coordinates are texel centres in an 8 x 8 texture. Colour 12 is column 12 % 8 = 4 and
    // row 12 / 8 = 1, so u is 4.5 / 8 = 0.5625 and v is 1.5 / 8 = 0.1875. Colour 63 is texel (7,
    // 7), which gives 7.5 / 8 = 0.9375 twice.
    EXPECT_EQ(uv[1].u, 0.5625f);
    EXPECT_EQ(uv[1].v, 0.1875f);
    EXPECT_EQ(uv[7].u, 0.9375f);
    EXPECT_EQ(uv[7].v, 0.9375f);
    EXPECT_TRUE(log.has(u"tag=eb5aedf5 Material Name: cloth not found in .agsc for skute: body.skute.", 2));
    // The texture-coordinate buffer holds them, and gets them again after a loss.
    PixRenRewritableVbuf* uvBuffer = skin->texCoordBuffer(0, 0);
    EXPECT_EQ(uvBuffer->format(), 32u);
    auto* written = static_cast<SkuteTexCoord*>(uvBuffer->beginRewrite());
    EXPECT_EQ(written[1].u, 0.5625f);
    // Spoils one value in the buffer, so that the check after the loss can only pass if the skin
    // writes its coordinates again.
    written[1].u = 0.0f;
    uvBuffer->endRewrite();
    skin->onVbufContentsLost(0x80000000u);
    EXPECT_EQ(static_cast<SkuteTexCoord*>(uvBuffer->beginRewrite())[1].u, 0.5625f);
    uvBuffer->endRewrite();

    RecordingRenderer renderer;
    skin->drawPosed(1, 0, &renderer, nullptr, nullptr, 1.0, nullptr);
    ASSERT_EQ(renderer.draws.size(), 2u);
    EXPECT_EQ(renderer.draws[0].bundle, skin->batchBundle(0, 0, 0)->asBbuf());
    EXPECT_EQ(renderer.draws[0].material, &face);
    EXPECT_EQ(renderer.draws[1].material, skin->featureColorMaterial());
    // A material given to the draw replaces every batch's.
    RecordingMaterial given(u"given");
    renderer.draws.clear();
    // Identifier 1 is repeated; that saves the vertex update, but both batches are still drawn.
    skin->drawPosed(1, 0, &renderer, nullptr, nullptr, 1.0, &given);
    ASSERT_EQ(renderer.draws.size(), 2u);
    EXPECT_EQ(renderer.draws[0].material, &given);
    EXPECT_EQ(renderer.draws[1].material, &given);
    // Covers both draws, since only the draw list was cleared in between. With materials in use
    // the skin sets no alpha, colour or lighting itself.
    EXPECT_TRUE(renderer.state.empty());
    skin->setRunMode(RunModeFrozen);
    skin->setRunMode(RunModeReboot);  // deletes the texture before its manager goes
    texManager->deleteMe();
}

TEST(SkuteFeatureColorUploadRect, BringsTheDirtyRectangleInsideTheTexture)
{
    // Each rectangle is x, y, width and height. A start above 8 becomes 0, then the size is cut to
    // what remains: {5, 6, 7, 9} keeps 8 - 5 = 3 columns and 8 - 6 = 2 rows. A start of exactly 8
    // stays, and its size becomes 0.
    struct Case
    {
        u32 dirty[4], upload[4];
    } cases[] = {
        {{9, 0, 1, 1}, {0, 0, 1, 1}},  // an x above 8 uploads from x 0
        {{2, 12, 3, 1}, {2, 0, 3, 1}},
        {{1, 1, 4, 1}, {1, 1, 4, 1}},
        {{0, 0, 8, 8}, {0, 0, 8, 8}},
        {{5, 6, 7, 9}, {5, 6, 3, 2}},  // cut at 8
        {{8, 8, 1, 1}, {8, 8, 0, 0}},  // 8 is not above 8: nothing left
    };
    for (const Case& k : cases) {
        // Filled with a value that no case expects, so an entry left unwritten shows up.
        u32 upload[4] = {99, 99, 99, 99};
        SkuteFeatureColorUploadRect(k.dirty, upload);
        EXPECT_EQ(std::vector<u32>(upload, upload + 4), std::vector<u32>(k.upload, k.upload + 4))
            << k.dirty[0] << "," << k.dirty[1] << " " << k.dirty[2] << "x" << k.dirty[3];
    }
}

TEST_F(SkuteAggregateSkinDrawTest, FeatureColoursUploadTheirDirtyRectangleOncePerChange)
{
    configure({{}});
    skin->setComponentSkin(0, Decode(ThreeLevels()));
    RecordingTextureFactory textures;
    PoxTexAssetManager* texManager = NewTexAssetManager();
    texManager->setEventQueue(vq.queue());
    texManager->setTextureFactory(&textures);
    texManager->setRunMode(RunModeOperating);
    skin->createFeatureColorTexture(GraFormatRgba, texManager->manager());
    skin->setRunMode(RunModeOperating);
    // Uses up the upload of the full texture, so that later uploads come from the colours changed
    // below.
    skin->drawPosed(1, 0, nullptr, nullptr, nullptr, 1.0, nullptr);  // the whole texture, once
    const int uploads = textures.count("#");
    // Colours 9 and 12 are texels (1, 1) and (4, 1).
    skin->setFeatureColor(9, 0x102030);
    // Setting a colour only widens the dirty rectangle; the upload waits for the next draw.
    skin->setFeatureColor(12, 0x405060);
    u32 rect[4];
    bool dirty = false;
    skin->featureColorDirtyRect(rect, &dirty);
    EXPECT_TRUE(dirty);
    // One rectangle spans both texels: x from 1 to 4 is a width of 4, in the single row 1. The
    // texels between them are uploaded as well.
    EXPECT_EQ(std::vector<u32>(rect, rect + 4), (std::vector<u32>{1, 1, 4, 1}));
    textures.calls.clear();
    skin->drawPosed(2, 0, nullptr, nullptr, nullptr, 1.0, nullptr);
    ASSERT_EQ(textures.calls.size(), 1u) << uploads;
    // The text after the first space is compared over 22 characters, which is the length of the
    // expected string with its final space. It goes to the same place in the texture as it has in
    // the source.
    EXPECT_EQ(textures.calls[0].substr(textures.calls[0].find(' ') + 1, 22), "upload 1,1 4x1 to 1,1 ");
    skin->featureColorDirtyRect(rect, &dirty);
    // The draw cleared the mark, so the next draw has nothing to send.
    EXPECT_FALSE(dirty);
    skin->drawPosed(3, 0, nullptr, nullptr, nullptr, 1.0, nullptr);
    EXPECT_EQ(textures.calls.size(), 1u);  // nothing changed, nothing uploaded
    // The skin has to give up its texture before the texture manager is deleted.
    skin->setRunMode(RunModeFrozen);
    skin->setRunMode(RunModeReboot);
    texManager->deleteMe();
}

TEST_F(SkuteAggregateSkinDrawTest, WithoutMaterialsEveryListIsItsOwnBatchDrawnWhite)
{
    configure({{}});
    // Set before the component skin arrives and the batches are built.
    skin->setUseMaterials(false);
    SkuteTestFile file;
    file.materials = {u"a", u"b"};
    file.lods = {Strip(6, 50, {{0, {0, 1, 2}}, {1, {3, 4, 5}}})};
    skin->setComponentSkin(0, Decode(file));
    skin->setRunMode(RunModeOperating);
    // With materials in use, lists without an override would be merged into one batch.
    EXPECT_EQ(skin->numBatches(0, 0), 2u);
    RecordingRenderer renderer;
    skin->draw(&renderer, 1.0);
    // White, opaque and lit is set once for the whole draw, not once per batch.
    EXPECT_EQ(renderer.state, (std::vector<std::string>{"alpha 255", "colour 255 255 255", "lighting 1"}));
    ASSERT_EQ(renderer.draws.size(), 2u);
    EXPECT_EQ(renderer.draws[0].material, nullptr);
    EXPECT_EQ(renderer.draws[1].material, nullptr);
}

class OneSkeleton final
{
public:
    OneSkeleton()
    {
        // The zeroed templates leave every field that is not set below at zero.
        SkeletonJointTemplate t[2] = {};
        // Ten bytes are the four characters and the terminator, at two bytes each. The same holds
        // for Head below.
        std::memcpy(t[0].name, u"root", 10);
        t[0].parent = -1;
        std::memcpy(t[1].name, u"Head", 10);
        t[1].parent = 0;
        skeleton = NewSkeleton();
        skeleton->setJoints(t, 2);
    }
    ~OneSkeleton() { skeleton->release(); }
    PixSkeleton* skeleton;
};

TEST_F(SkuteAggregateSkinDrawTest, RigidComponentsDrawOnTheirJointsMatrix)
{
    TestLogCapture log(u"Skute");
    configure({{SkuteAggregateSkinRenderModeSkinned, u"root"},
               {SkuteAggregateSkinRenderModeNull, u"head"},
               {SkuteAggregateSkinRenderModeNull, u"tail"},
               {SkuteAggregateSkinRenderModeMorphed, u"wing"}});
    OneSkeleton skeleton;
    // Needs the configuration, whose joint names it looks up in the skeleton.
    skin->resolveJoints(skeleton.skeleton);
    EXPECT_EQ(skin->jointIndex(0), 0);
    // The configuration says head and the skeleton Head; the look-up ignores case.
    EXPECT_EQ(skin->jointIndex(1), 1);
    // The outcome of a failed look-up depends on the mode: a component with the null mode gets -1,
    // a morphed one falls back to joint 0 with a log line.
    EXPECT_EQ(skin->jointIndex(2), -1);
    EXPECT_EQ(skin->jointIndex(3), 0);
    EXPECT_TRUE(log.has(u"tag=7b6e84f1 Morphed Joint wing Lookup failed in Skeleton!", 2));
    SkuteTestFile file;
    file.materials = {u"skin"};
    file.lods = {Strip(3, 50)};
    for (u32 c = 0; c < 4; ++c)
        skin->setComponentSkin(c, Decode(file));
    skin->setUseMaterials(false);
    skin->setRunMode(RunModeOperating);
    TwoJointPose pose;
    RecordingRenderer renderer;
    skin->drawPosed(1, 0, &renderer, &pose.pose, nullptr, 1.0, nullptr);
    // The skinned body, the hat on the head joint; the tail has no joint and is not drawn; the
    // morphed wing sits on joint 0.
    ASSERT_EQ(renderer.draws.size(), 3u);
    // The joints are already worked into the skinned vertices, so a model matrix would apply them
    // twice.
    EXPECT_FALSE(renderer.draws[0].transformed);
    EXPECT_TRUE(renderer.draws[1].transformed);
    // The hat's model matrix (row vectors) puts a point p at the joint's position plus its
    // orientation applied to p less the rest position.
    const float* m = renderer.draws[1].matrix.elements();
    // For the origin: less the rest position it is (0, -0.5, 0), the turn about y leaves that
    // unchanged, and adding the joint's position gives (0.5, 0.5, 0). The translation is in
    // elements 12 to 14.
    for (const Triple& p : {Triple(0, 0, 0), Triple(1, 0.5, 0), Triple(0.25, -1, 2)}) {
        Triple turned;
        FastOri::apply(Triple(p.x_ - 0.0, p.y_ - 0.5, p.z_ - 0.0), pose.joints[1].orientation, &turned);
        const double want[3] = {turned.x_ + 0.5, turned.y_ + 1.0, turned.z_};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p.x_ * m[k] + p.y_ * m[4 + k] + p.z_ * m[8 + k] + m[12 + k], want[k], 1e-5) << k;
        // The fourth coordinate stays 1, so the matrix adds no perspective.
        EXPECT_NEAR(p.x_ * m[3] + p.y_ * m[7] + p.z_ * m[11] + m[15], 1.0, 1e-6);
    }
    EXPECT_TRUE(renderer.draws[2].transformed);
    EXPECT_FALSE(renderer.transformed);  // restored after each
    // White is set once, and each of the two rigid components brackets its matrix with a save and
    // a restore. The skinned body adds no matrix calls.
    EXPECT_EQ(renderer.state, (std::vector<std::string>{"alpha 255", "colour 255 255 255", "lighting 1", "save",
                                                        "multiply", "restore", "save", "multiply", "restore"}));
}

TEST_F(SkuteAggregateSkinDrawTest, RenderingInstancesHoldOnePoseEach)
{
    configure({{}});
    skin->setComponentSkin(0, Decode(ThreeLevels()));
    skin->setRunMode(RunModeOperating);
    skin->allocateRenderingInstances(2);
    TwoJointPose bent;
    // Both joints keep their defaults, which gives a pose different from the bent one.
    SkuteSkinningJoint rest[2];
    SkuteSkinningPose still{2, rest};
    RecordingRenderer renderer;
    skin->setRenderingInstance(0);
    skin->drawPosed(1, 0, &renderer, &still, nullptr, 1.0, nullptr);
    skin->setRenderingInstance(1);
    skin->drawPosed(2, 0, &renderer, &bent.pose, nullptr, 1.0, nullptr);
    ASSERT_EQ(renderer.draws.size(), 2u);
    // Each instance has its own vertices and therefore its own bundle, so the second draw does not
    // disturb what the first one recorded.
    EXPECT_NE(renderer.draws[0].bundle, renderer.draws[1].bundle);
    EXPECT_NE(renderer.draws[0].bundle, skin->batchBundle(0, 0, 0)->asBbuf());
    // The pointer is read again after the third draw, so the instance's buffer has to stay in
    // place until the instances are released.
    const auto* a = static_cast<const SkuteBaseVertex*>(skin->instanceVertexBuffer(0, 0)->data());
    const auto* b = static_cast<const SkuteBaseVertex*>(skin->instanceVertexBuffer(1, 0)->data());
    Mat4Float matrices[2];
    SkuteBaseVertex stillVertices[3], bentVertices[3];
    SkuteJointMatrix(rest[0], &matrices[0]);
    SkuteJointMatrix(rest[1], &matrices[1]);
    // Level 0 with the skin level knob unchanged uses the two-joint routine, so the expected
    // vertices do too.
    SkuteSkinTwoJointsScalar(stillVertices, skin->baseVertices(0, 0), skin->influences(0, 0), matrices, 3);
    SkuteJointMatrix(bent.joints[0], &matrices[0]);
    SkuteJointMatrix(bent.joints[1], &matrices[1]);
    SkuteSkinTwoJointsScalar(bentVertices, skin->baseVertices(0, 0), skin->influences(0, 0), matrices, 3);
    EXPECT_EQ(std::memcmp(a, stillVertices, sizeof(stillVertices)), 0);
    EXPECT_EQ(std::memcmp(b, bentVertices, sizeof(bentVertices)), 0);
    // If the two poses gave equal vertices, the comparisons above could not tell the instances
    // apart.
    EXPECT_NE(std::memcmp(stillVertices, bentVertices, sizeof(bentVertices)), 0);
    // None chosen: instance 0.
    PixRenBbuf* first = renderer.draws[0].bundle;
    // The bundle was saved first, because clearing the draw list discards it.
    skin->setRenderingInstance(-1);
    renderer.draws.clear();
    skin->drawPosed(3, 0, &renderer, &bent.pose, nullptr, 1.0, nullptr);
    ASSERT_EQ(renderer.draws.size(), 1u);
    EXPECT_EQ(renderer.draws[0].bundle, first);
    // Instance 0 held the still pose before; now it holds the bent one, so this draw really wrote
    // into it.
    EXPECT_EQ(std::memcmp(a, bentVertices, sizeof(bentVertices)), 0);
    // Zero releases the instances. The pointers a and b must not be used after this.
    skin->allocateRenderingInstances(0);
    EXPECT_EQ(skin->instanceVertexBuffer(0, 0), nullptr);
}

TEST_F(SkuteAggregateSkinDrawTest, DescriptionGivesTheDeepestLevelTheRadiusAndTheVertices)
{
    configure({{}, {}});
    SkuteRenderableDescription d;
    // Asked before any component skin is set, the description reports zeros for level, radius and
    // vertices.
    skin->describeRenderable(&d);  // nothing assembled yet
    EXPECT_EQ(d.deepestLevel, 0u);
    EXPECT_EQ(d.radius, 0.0f);
    EXPECT_EQ(d.kind, 3u);
    EXPECT_FALSE(d.flag);
    EXPECT_EQ(d.numVertices, 0u);

    // Component 0 has one level, component 1 two; the farthest level-0 position is (0.5, 0.25, 0)
    // at vertex 4 of component 1's strip.
    SkuteTestFile one;
    one.materials = {u"skin"};
    one.lods = {Strip(3, 10)};
    SkuteTestFile two;
    two.materials = {u"skin"};
    two.lods = {Strip(5, 10), Strip(3, 40)};
    // Vertex 4 is an even one and would lie at y 0; raising it makes it the farthest from the
    // origin.
    two.lods[0].vertexBuffer.positions[4] = {0.5, 0.25, 0};
    skin->setComponentSkin(0, Decode(one));
    skin->setComponentSkin(1, Decode(two));
    skin->setRunMode(RunModeOperating);
    skin->describeRenderable(&d);
    // The highest level index over all components, not a count: component 1 has levels 0 and 1.
    EXPECT_EQ(d.deepestLevel, 1u);
    // The square root of 0.3125, about 0.559.
    EXPECT_NEAR(d.radius, std::sqrt(0.5 * 0.5 + 0.25 * 0.25), 1e-4);
    EXPECT_EQ(d.kind, 3u);
    EXPECT_FALSE(d.flag);
    // The level 0 vertices of both components, 3 + 5. The three vertices of component 1's second
    // level are not included.
    EXPECT_EQ(d.numVertices, 8u);
}

// Records the domain its calls run in.
class DomainMorphs final : public PixSkuteMorphDataProvider
{
public:
    // Called by the skin in the middle of a draw, so the identifier noted is the one active while
    // drawing. It offers no morphs, because only the call itself matters.
    const SkuteAggregateSkinMorphInfo* runtimeMorphs(u32, u32, u32, u32, double, u32* count) override
    {
        domains.push_back(FidActiveFidId());
        *count = 0;
        return nullptr;
    }
    std::vector<unsigned> domains;
};

TEST_F(SkuteAggregateSkinDrawTest, DrawingRunsInTheSkinsDomain)
{
    // Allocations follow the active domain while the thread has a current store.
    PixStore* previous = DefaultStore();
    // The store set before is kept in previous and put back at the end, since this setting
    // outlasts the test.
    SetDefaultStore(PlatformDefaultStore());
    unsigned domain = 0;
    {
        // The system scope covers only the creation of the domain and is left at the end of the
        // block.
        FidSystemScope system;
        domain = FidProcessManager()->newFid(FidLargeRangeSize);
    }
    ASSERT_NE(domain, 0u);
    ImpSkuteAggregateSkin* owned = nullptr;
    // The skin is created between the push and the pop, so its memory comes from the new domain.
    // The pop needs the token from the push.
    void* token = FidPushEntry(domain);
    owned = NewImpSkuteAggregateSkin();
    FidPopEntry(token);
    // Checks that the skin lies in the domain; otherwise the test would say nothing about it.
    ASSERT_EQ(FidProcessManager()->rawIdFromAddress(uintptr_t(owned)), domain);
    // An environment without the knob manager, whose listener list would grow inside the domain.
    PoxHashingEnvironment* own = NewHashingEnvironment();
    own->environment()->setVariable(MaterialFactoryEnvName, static_cast<PixMaterialFactory*>(&materials));
    owned->setEnvironment(own->environment());
    owned->setVbufFactory(buffers->asFactory());
    // Fills the fixture's configuration, which is then given to this skin too. The component is
    // morphed because the provider is not asked for skinned ones.
    configure({{SkuteAggregateSkinRenderModeMorphed}});
    owned->setAggregateSkinConfig(&config);
    SkuteTestFile file;
    file.materials = {u"skin"};
    file.lods = {Strip(3, 50)};
    owned->setComponentSkin(0, Decode(file));
    owned->setRunMode(RunModeOperating);
    DomainMorphs morphs;
    // The push_back in runtimeMorphs runs while the domain is active and would otherwise allocate
    // there. Reserving now keeps that memory out of a domain that is gone by the time the vector
    // is destroyed.
    morphs.domains.reserve(4);  // not inside the domain, which ends first
    const unsigned outside = FidActiveFidId();
    // The draw starts from another domain, so a match further down means that the skin itself
    // switched.
    ASSERT_NE(outside, domain);
    owned->drawPosed(1, 0, nullptr, nullptr, &morphs, 1.0, nullptr);
    ASSERT_EQ(morphs.domains.size(), 1u);
    EXPECT_EQ(morphs.domains[0], domain);
    // The draw also has to put the caller's domain back.
    EXPECT_EQ(FidActiveFidId(), outside);
    // The skin is deleted before its environment, and before its domain ends and takes the skin's
    // memory with it.
    owned->deleteMe();
    own->deleteMe();
    {
        FidSystemScope system;
        FidProcessManager()->terminateFid(domain);
    }
    SetDefaultStore(previous);
}

}  // namespace
