// The walking avatar drawn on Mesa's llvmpipe: a generated aggregate skin (a body skinned over
// the 32-joint skeleton, a head with eyes and eyelid morphs on the head joint) posed by the brain
// through the trace's walk, its footprints painted on the floor by the decal manager, and a blink
// of the procedural expressions closing the eyelids. Pictures cropped to the walker with its
// prints and to the face are compared with goldens; another tick of the walk, and the open eyes,
// fail them.
#include "Av3/PixAv3Expressions.h"
#include "Decal/DecalManager.h"
#include "Decal/DecalPainter.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixRenderer.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Skute/PixProceduralExpressionModifier.h"
#include "Skute/PixSkuteMorphIndexProvider.h"
#include "Skute/SkuteDecoder.h"
#include "Skute/SkuteSkinning.h"
#include "Skute/SkuteStaticSkin1.h"
#include "Tex/TexAssetManager.h"

#include "Av3Walker.h"
#include "DdsTestImage.h"
#include "GoldenImage.h"
#include "MemFs/MemFileSystem.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "SkuteTestWriter.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 200;

// The crops: the walker with the prints behind it, and its face.
struct Crop
{
    int x, y, w, h;
};

constexpr Crop WalkerCrop{40, 24, 90, 152};
constexpr Crop FaceCrop{86, 26, 34, 32};

std::vector<u8> Cut(const std::vector<u8>& rgba, const Crop& c)
{
    std::vector<u8> out(static_cast<size_t>(c.w) * c.h * 4);
    if (rgba.size() != static_cast<size_t>(W) * H * 4)
        return {};
    for (int y = 0; y < c.h; ++y)
        std::memcpy(&out[static_cast<size_t>(y) * c.w * 4], &rgba[(static_cast<size_t>(y + c.y) * W + c.x) * 4],
                    static_cast<size_t>(c.w) * 4);
    return out;
}

// --- The generated skin -----------------------------------------------------------------------------

struct Mesh
{
    SkuteTestVertexBuffer vb;
    std::vector<double> weights;
    std::vector<u32> joints;
    std::map<u32, SkuteTestIndexBuffer> lists;  // by material

    u32 vertex(const Triple& p, const Triple& n, u32 joint)
    {
        vb.positions.push_back({p.x(), p.y(), p.z()});
        vb.normals.push_back({n.x(), n.y(), n.z()});
        vb.uvs.push_back({0.0, 0.0});
        weights.push_back(1.0);
        joints.push_back(joint);
        return vb.numVertices++;
    }
    // A quad c +- t1 +- t2, its front where t1 x t2 points (or facing n when given); the first two
    // corners are c - t2's.
    u32 quad(const Triple& c, const Triple& t1, const Triple& t2, u32 joint, u32 material,
             const Triple* facing = nullptr)
    {
        Triple n;
        n.setToCrossProduct(t1, t2);
        if (facing)
            n = *facing;
        n.normalize();
        auto corner = [&](double a, double b) {
            Triple p = c;
            p.addScaled(t1, a);
            p.addScaled(t2, b);
            return vertex(p, n, joint);
        };
        const u32 first = corner(-1, -1);
        corner(1, -1);
        corner(1, 1);
        corner(-1, 1);
        SkuteTestIndexBuffer& list = lists[material];
        list.materialIndex = material;
        list.indices.insert(list.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        return first;
    }
    // A box from a to b, w wide and d deep across, moving with the joint.
    void box(const Triple& a, const Triple& b, double w, double d, u32 joint, u32 material)
    {
        Triple e1;
        e1.setToDifference(b, a);
        const double half = e1.length() / 2.0;
        e1.normalize();
        Triple e2 = std::fabs(e1.x()) < 0.9 ? Triple(1, 0, 0) : Triple(0, 1, 0);
        e2.subtractScaled(e1, Triple::dotProduct(e2, e1));
        e2.normalize();
        Triple e3;
        e3.setToCrossProduct(e1, e2);
        Triple c = a;
        c.add(b);
        c.scale(0.5);
        const Triple axes[3] = {e1, e2, e3};
        const double halves[3] = {half, w / 2.0, d / 2.0};
        for (int k = 0; k < 3; ++k) {
            const Triple& n = axes[k];
            Triple t1 = axes[(k + 1) % 3], t2 = axes[(k + 2) % 3];
            t1.scale(halves[(k + 1) % 3]);
            t2.scale(halves[(k + 2) % 3]);
            Triple front = c;
            front.addScaled(n, halves[k]);
            quad(front, t1, t2, joint, material);
            Triple back = c;
            back.addScaled(n, -halves[k]);
            quad(back, t2, t1, joint, material);
        }
    }
    SkuteTestFile file(const std::vector<std::u16string>& materials)
    {
        SkuteTestFile f;
        f.scale = 33;  // positions within 2
        f.numJoints = Av3SkeletonJointCount;
        f.materials = materials;
        SkuteTestLod lod;
        lod.maxVisDistance = 50;
        lod.vertexBuffer = vb;
        lod.vertexBuffer.weightBlocks = {{weights, joints}};
        for (const auto& [material, list] : lists)
            lod.vertexBuffer.indexBuffers.push_back(list);
        f.lods = {lod};
        return f;
    }
};

enum Material : u32
{
    Shirt,
    Trousers,
    Skin,
    Shoes,
};
constexpr u32 Eyes = 1;  // the head's second material

// The body over the bind pose of the walker's skeleton (joint positions with the root at the
// origin): pelvis, torso, shoulders, neck, legs with shoes, arms with hands.
SkuteTestFile Body(const Av3SkeletonDescription& d)
{
    Mesh m;
    const Triple* p = d.positions;
    auto along = [](const Triple& a, double x, double y, double z) { return Triple(a.x() + x, a.y() + y, a.z() + z); };
    m.box(Triple(0, -0.13, 0), Triple(0, 0.03, 0), 0.34, 0.2, 0, Trousers);
    m.box(Triple(0, 0.0, 0), p[13], 0.36, 0.2, 9, Shirt);
    m.box(along(p[14], -0.04, 0, 0), along(p[24], 0.04, 0, 0), 0.1, 0.16, 13, Shirt);
    m.box(p[13], p[22], 0.1, 0.1, 13, Skin);
    for (int leg : {1, 5}) {
        m.box(p[leg], p[leg + 1], 0.15, 0.15, leg, Trousers);
        m.box(p[leg + 1], p[leg + 2], 0.12, 0.12, leg + 1, Trousers);
        const Triple& ankle = p[leg + 2];
        m.box(along(ankle, 0, -0.02, 0.05), along(ankle, 0, -0.02, -0.19), 0.11, 0.05, leg + 2, Shoes);
    }
    for (int arm : {14, 24}) {
        m.box(p[arm], p[arm + 1], 0.1, 0.1, arm, Shirt);
        m.box(p[arm + 1], p[arm + 2], 0.08, 0.08, arm + 1, Skin);
        m.box(p[arm + 2], p[arm + 3], 0.09, 0.05, arm + 2, Skin);
    }
    return m.file({u"fc_shirt", u"fc_trousers", u"fc_skin", u"fc_shoes"});
}

// The head on joint 23: a block with two eyes and, in front of them, two eyelids of no height
// whose lower edges the blink morphs pull down over the eyes.
struct Head
{
    static constexpr double LidDrop = 0.065;

    explicit Head(const Av3SkeletonDescription& d)
    {
        const Triple& h = d.positions[23];
        const u32 joint = 23;
        m.box(h, Triple(h.x(), h.y() + 0.26, h.z()), 0.24, 0.24, joint, 0);
        const Triple left(-1, 0, 0), up(0, 1, 0);
        for (int side = 0; side < 2; ++side) {
            const double x = h.x() + (side == 0 ? -0.055 : 0.055);
            Triple t1 = left, t2 = up;
            t1.scale(0.035);
            t2.scale(0.027);
            m.quad(Triple(x, h.y() + 0.16, h.z() - 0.125), t1, t2, joint, Eyes);
            // The lid's corners all at the top of the eye; its first two (lower) corners move.
            Triple lidWide = left;
            lidWide.scale(0.042);
            const Triple front(0, 0, -1);
            lids[side] = m.quad(Triple(x, h.y() + 0.19, h.z() - 0.13), lidWide, Triple(0, 0, 0), joint, 0, &front);
        }
    }
    SkuteTestFile file() { return m.file({u"fc_skin", u"fc_eyes"}); }

    Mesh m;
    u32 lids[2] = {0, 0};
};

// The blink morphs of the head: the expressions bind them by name and write their weights; the
// two upper-lid morphs pull their lid's lower corners down.
class BlinkMorphs final : public PixSkuteMorphIndexProvider, public PixSkuteMorphDataProvider
{
public:
    static constexpr const char16_t* Names[4] = {u"BlinkLeftLower", u"BlinkLeftUpper", u"BlinkRightLower",
                                                 u"BlinkRightUpper"};

    explicit BlinkMorphs(const Head& head)
    {
        for (int side = 0; side < 2; ++side) {
            Lid& lid = lids_[side];
            for (int k = 0; k < 2; ++k) {
                lid.indices[k] = static_cast<RenVertexIndex>(head.lids[side] + k);
                lid.deltas[k] = {0.0f, static_cast<float>(-Head::LidDrop), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
            }
            lid.data.numVertices = 2;
            lid.data.vertexIndices = lid.indices;
            lid.data.deltas = lid.deltas;
        }
    }
    int morphIndex(u32 skin, const WChar* name, int* index) override
    {
        for (int i = 0; i < 4; ++i)
            if (skin == 0 && std::u16string(name) == Names[i]) {
                *index = i;
                return 0;
            }
        return 1;
    }
    // The weights of the step, as the expressions' modifier writes them.
    void apply(PixProceduralExpressionModifier* modifier, s64 step)
    {
        for (u32 i = 0; i < 4; ++i)
            weights_[i] = {i, 0.0f};
        modifier->apply(step, weights_, 4, 0);
    }
    float weight(int i) const { return weights_[i].weight; }
    bool open = false;  // the lids drawn open whatever the weights
    const SkuteAggregateSkinMorphInfo* runtimeMorphs(u32, u32, u32 component, u32 level, double, u32* count) override
    {
        *count = 0;
        if (component != 1 || level != 0)
            return nullptr;
        infos_[0] = {&lids_[0].data, open ? 0.0f : weights_[1].weight};
        infos_[1] = {&lids_[1].data, open ? 0.0f : weights_[3].weight};
        *count = 2;
        return infos_;
    }

private:
    struct Lid
    {
        alignas(64) RenFlexibleVertexPn4 deltas[2];
        alignas(64) RenVertexIndex indices[2];
        SkuteDeltaData data;
    };
    Lid lids_[2];
    SkuteMorphWeight weights_[4] = {};
    SkuteAggregateSkinMorphInfo infos_[2] = {};
};

// A 4 x 4 print: opaque where the sole and heel are, clear around them (alpha 0 = 255, alpha 1 =
// 0, three bits a texel: 0 opaque, 1 clear).
std::string PrintOpacity()
{
    const int rows[4][4] = {{1, 0, 0, 1}, {0, 0, 0, 0}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    u64 bits = 0;
    for (int t = 0; t < 16; ++t)
        bits |= static_cast<u64>(rows[t / 4][t % 4]) << (3 * t);
    std::string block = {'\xFF', '\x00'};
    for (int i = 0; i < 6; ++i)
        block += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return block;
}

SkuteStaticSkin1* Decode(const SkuteTestFile& file, const char16_t* name)
{
    SkuteDecoder decoder;
    const std::vector<u8> bytes = SkuteTestWriter::write(file);
    return decoder.decodeSkuteBytes(bytes.data(), static_cast<u32>(bytes.size()), GetStringId(name));
}

class Av3FigureGl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = gl.open(W, H);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        system = gl.system();
        scene = system->newImmediateRenderer();
        PixRenTextureFactory* textures = system->renderCore()->textureFactory();
        henv = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(henv->environment());
        engine->setRunMode(RunModeOperating);
        const std::string brown = {'\x02', '\x41', '\x02', '\x41', 0, 0, 0, 0};
        fs.putFile(u"/Resources/decal/print.dds", DdsTestImage(4, 4, "DXT1", 1, brown));
        fs.putFile(u"/Resources/decal/print_a.dds", DdsTestImage(4, 4, "DXA5", 1, PrintOpacity()));
        tex = NewTexAssetManager();
        tex->setEventQueue(vq.queue());
        tex->setTextureFactory(textures);
        tex->setEnvironment(henv->environment());
        tex->setRunMode(RunModeOperating);
        materials = NewImpMaterialFactory1();
        materials->setRootPath(u"Resources/");
        materials->setEventQueue(vq.queue());
        materials->setTexAssetManager(tex->manager());
        materials->setRenTextureFactory(textures);
        materials->setFileSystem(&fs);
        materials->start();
        henv->environment()->setVariable(MaterialFactoryEnvName, materials->factory());

        decals = NewImpDecalManager();
        decals->setRenderBufferFactory(system->vbufFactory());
        decals->setMaterialFactory(materials->factory());
        ASSERT_TRUE(decals->loadManifest(
            engine->myScriptEngine(),
            "manifest = { avFootPrints = { colormap = 'decal/print', opacitymap = 'decal/print_a', lit = 0,"
            " twosided = 1, fog = 0 } }",
            StringId(u"decal/manifest.zs")));
        materials->step();
        ImpDecalPainter* painter = decals->getPainter(StringId(u"avFootPrints"));
        ASSERT_TRUE(painter->material() != nullptr && painter->material()->isLoaded());

        walker = std::make_unique<Av3Walker>(decals->asDecalManager());
        head = std::make_unique<Head>(walker->skeleton.description);
        morphs = std::make_unique<BlinkMorphs>(*head);
        expressions = NewAv3Expressions();
        expressions->setMorphIndexProvider(morphs.get());
        expressions->setBlinkParameters(0.0f, 1.0f);  // no blink by chance; four steps long
        expressions->proceduralExpressionModifier()->bindMorphs(0);

        skin = NewImpSkuteAggregateSkin();
        skin->setEnvironment(henv->environment());
        skin->setVbufFactory(system->vbufFactory());
        descs[0].renderMode = SkuteAggregateSkinRenderModeSkinned;
        std::memcpy(descs[0].jointName, u"A", 4);
        descs[1].renderMode = SkuteAggregateSkinRenderModeMorphed;
        std::memcpy(descs[1].jointName, u"X", 4);  // joint 23, the head
        const char16_t* names[5] = {u"fc_shirt", u"fc_trousers", u"fc_skin", u"fc_shoes", u"fc_eyes"};
        for (int i = 0; i < 5; ++i)
            colors[i] = {StringId(names[i]), 10 + i};
        config.numComponents = 2;
        config.components = descs;
        config.numFeatureColors = 5;
        config.featureColors = colors;
        skin->setAggregateSkinConfig(&config);
        skin->resolveJoints(walker->skeleton.skeleton);
        skin->createFeatureColorTexture(GraFormatRgba, tex->manager());
        const u32 rgb[5] = {0x3060C0, 0x404850, 0xE0B090, 0x302018, 0x101010};
        for (int i = 0; i < 5; ++i)
            skin->setFeatureColor(10 + i, rgb[i]);
        skin->setComponentSkin(0, Decode(Body(walker->skeleton.description), u"walker.skute"));
        skin->setComponentSkin(1, Decode(head->file(), u"head.skute"));
        skin->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        if (skin) {
            skin->setRunMode(RunModeFrozen);
            skin->setRunMode(RunModeReboot);
            skin->deleteMe();
        }
        if (expressions)
            expressions->deleteExpressions();
        walker.reset();
        if (decals)
            decals->deleteMe();
        if (materials)
            materials->factory()->destroy();
        if (tex)
            tex->deleteMe();
        if (engine)
            engine->deleteMe();
        if (henv)
            henv->deleteMe();
        if (scene)
            scene->deleteMe();
        RenFlushReleasedBuffers();
    }

    // The skinning pose of the skeleton's current pose (joints in the object's frame).
    SkuteSkinningPose skinningPose()
    {
        const SkeletonPose& pose = walker->skeleton.pose;
        for (int j = 0; j < Av3SkeletonJointCount; ++j)
            pose.jointModelPosOri(j, &positions[j], &orientations[j]);
        u32 count = 0;
        const SkeletonJointTemplate* templates = walker->skeleton.skeleton->joints(&count);
        SkeletonPoseResult result{walker->rig.now(), static_cast<u32>(Av3SkeletonJointCount), templates, positions,
                                  orientations};
        SkuteSkinningPose out;
        SkuteSkinningPoseFromSkeleton(result, joints, &out);
        return out;
    }

    // The frame after this tick: the camera ahead of the walker and to its right, looking back at
    // it; the floor, the prints, the figure.
    std::vector<u8> frame()
    {
        const Triple eye(11.8, 2.2, 10.3), target(10.0, 0.7, 15.5);
        Triple back;
        back.setToDifference(eye, target);
        back.normalize();
        Triple right;
        right.setToCrossProduct(Triple(0, 1, 0), back);
        right.normalize();
        Triple up;
        up.setToCrossProduct(back, right);
        FastOri camera;
        camera.setRightUpBackward(right, up, back);
        // The frame takes the lights and the scene the camera when they begin.
        PixRenView* view = system->view();
        LightDesc sun;
        sun.enabled = true;
        sun.ambient = RenRefLightColor(0x50, 0x50, 0x50);
        sun.diffuse = RenRefLightColor(0xB0, 0xB0, 0xB0);
        sun.direction = Triple(0.3, -0.6, 0.7);
        view->setLight(0, &sun);
        EXPECT_TRUE(system->beginFrame());
        view->setCamera(&eye, &camera);
        view->setNearFar(0.5, 200);
        view->setFieldOfView(26);
        view->clearColorAndDepth(0x90B0D0);
        scene->beginScene();
        scene->setTint(0xFFFFFF);
        PixRenderer* r = scene->renderer();
        r->setTransform(Triple(0, 0, 0), FastOri::identity(), 1.0);
        r->setLightingMode(0);
        r->setDrawMode(RenDrawModeOpaque);
        r->setColor(0xB8A888);
        r->drawQuad(Triple(7, -0.045, 24), Triple(13, -0.045, 24), Triple(13, -0.045, 12), Triple(7, -0.045, 12));
        decals->drawPainters(r, eye);
        const SkeletonPose& pose = walker->skeleton.pose;
        const SkuteSkinningPose skinPose = skinningPose();
        r->setTransform(pose.position, pose.orientation, 1.0);
        skin->drawPosed(++frameNumber, 0, r, &skinPose, morphs.get(), 5.0, nullptr);
        scene->endScene();
        system->endFrame();
        return gl.readWindow();
    }

    // Runs the trace to tick `last` with a blink asked for at `blinkTick`: each tick posed and its
    // eyelid weights written by the expressions; the pictures of the ticks asked for.
    std::map<int, std::vector<u8>> walk(int last, int blinkTick, const std::vector<int>& pictures)
    {
        std::map<int, std::vector<u8>> out;
        for (int t = 0; t <= last; ++t) {
            walker->tick(t);
            if (t == blinkTick)
                expressions->blinkNow();
            morphs->apply(expressions->proceduralExpressionModifier(), walker->rig.now());
            weights[t] = morphs->weight(1);
            for (int p : pictures)
                if (p == t)
                    out[t] = frame();
        }
        return out;
    }

    static void save(const std::vector<u8>& rgba, int w, int h, const char* name)
    {
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(rgba, w, h, std::string("/tmp/") + name + ".png");
    }

    RenReferenceRig gl;
    RenderSystem* system = nullptr;
    PixRenSceneContext* scene = nullptr;
    VirtualQueue vq;
    MemFileSystem fs;
    PoxHashingEnvironment* henv = nullptr;
    PoxScriptLuaEngine1* engine = nullptr;
    PoxTexAssetManager* tex = nullptr;
    PoxMaterialFactory* materials = nullptr;
    ImpDecalManager* decals = nullptr;
    std::unique_ptr<Av3Walker> walker;
    std::unique_ptr<Head> head;
    std::unique_ptr<BlinkMorphs> morphs;
    PixAv3Expressions* expressions = nullptr;
    ImpSkuteAggregateSkin* skin = nullptr;
    SkuteAggregateSkinComponentDesc descs[2];
    SkuteFeatureColorMaterialDesc colors[5];
    SkuteAggregateSkinConfig config;
    Triple positions[Av3SkeletonJointCount];
    FastOri orientations[Av3SkeletonJointCount];
    SkuteSkinningJoint joints[Av3SkeletonJointCount];
    u32 frameNumber = 0;
    std::map<int, float> weights;
};

// Whether the cropped picture fails the golden (never while the goldens are being rewritten).
bool FailsGolden(const std::vector<u8>& rgba, const Crop& c, const char* name)
{
    if (const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS"); update && std::string(update) == "1")
        return true;
    return !CompareWithGolden(rgba, c.w, c.h, name).empty();
}

TEST_F(Av3FigureGl, TheWalkerLeavesPrintsAndBlinks)
{
    // Standing until tick 30, then the trace's 60 walking ticks; the blink asked for at tick 86
    // starts with the next pass and closes the lids fully on its third pose (weights 0, 0.6, 1.2
    // clamped to 1).
    std::map<int, std::vector<u8>> pictures = walk(89, 86, {88, 89});
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(weights[86], 0.0f);
    EXPECT_EQ(weights[87], 0.0f);
    EXPECT_EQ(weights[88], 0.6f);
    EXPECT_EQ(weights[89], 1.0f);
    EXPECT_EQ(morphs->weight(3), 1.0f);
    const std::vector<u8> walking = Cut(pictures[89], WalkerCrop);
    const std::vector<u8> face = Cut(pictures[89], FaceCrop);
    ASSERT_FALSE(walking.empty());
    save(walking, WalkerCrop.w, WalkerCrop.h, "av3-figure-walk");
    save(face, FaceCrop.w, FaceCrop.h, "av3-figure-blink");
    std::string failure = CompareWithGolden(walking, WalkerCrop.w, WalkerCrop.h, "av3-figure-walk");
    EXPECT_TRUE(failure.empty()) << failure;
    failure = CompareWithGolden(face, FaceCrop.w, FaceCrop.h, "av3-figure-blink");
    EXPECT_TRUE(failure.empty()) << failure;

    // The pose of the tick before fails the walk's golden.
    EXPECT_TRUE(FailsGolden(Cut(pictures[88], WalkerCrop), WalkerCrop, "av3-figure-walk"));
    // The same tick with the lids open fails the blink's golden.
    morphs->open = true;
    const std::vector<u8> open = Cut(frame(), FaceCrop);
    save(open, FaceCrop.w, FaceCrop.h, "av3-figure-open");
    EXPECT_TRUE(FailsGolden(open, FaceCrop, "av3-figure-blink"));
    morphs->open = false;
    // Without its prints the walk fails its golden.
    decals->getPainter(StringId(u"avFootPrints"))->clearAll();
    const std::vector<u8> unprinted = Cut(frame(), WalkerCrop);
    save(unprinted, WalkerCrop.w, WalkerCrop.h, "av3-figure-unprinted");
    EXPECT_TRUE(FailsGolden(unprinted, WalkerCrop, "av3-figure-walk"));
}

}  // namespace
