// A figure playing one emotion on Mesa's llvmpipe: its gesture bends the head joint of a 2-joint
// skeleton (the gesture engine as the skeleton's animator), its expression widens the morphed head
// (the instance's morph weights read by the aggregate skin) and its bubbling mood cloud rises from
// the top of the head (the instance's real moodicloud group with real billboards). Captured at
// three steps against golden pictures; a picture of one step does not match the golden of another.
#include "Emotion/EmotionGestureEngine.h"
#include "Emotion/EmotionMorphWeights.h"
#include "Moodicon/MoodicloudGroup.h"

#include "Animation/AnimationFile.h"
#include "Env/EnvAccessors.h"
#include "Fid/StdFidImpl.h"
#include "Fx/PiFxAnimatedTexture.h"
#include "Ren/PixRenderer.h"
#include "Rnd/LxRandom.h"
#include "Skel/Skeleton.h"
#include "Skute/ImpSkuteAggregateSkin.h"

#include "EmotionFileWriter.h"
#include "EmotionTestDoubles.h"
#include "FixedCameraView.h"
#include "GoldenImage.h"
#include "MoodiconTestPictures.h"
#include "PeerSkip.h"
#include "PoseDataAnimation.h"
#include "SkuteTestFigureScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = 120;
constexpr int H = 160;
// The part of the window the figure and its cloud cover.
constexpr int CropX = 8, CropY = 26, CropW = 80, CropH = 132;
constexpr u32 Frames = 60;
// Where the figure stands: 3.5 in front of the camera, a little low.
const Triple Placement(0, -0.65, -3.5);

constexpr u32 BodyColor = 0xD04020;
constexpr u32 HeadColor = 0x2060E0;

std::vector<u8> Crop(const std::vector<u8>& rgba)
{
    return CropRgba(rgba, W, H, CropX, CropY, CropW, CropH);
}





// The head's one morph, "grin": the top corners move out by 0.2 and up by 0.3.
class HeadMorph final : public PixMorphAsset, public PixMorphAssetManager
{
public:
    HeadMorph()
    {
        indices[0] = 2;
        indices[1] = 3;
        deltas[0] = {0.2f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        deltas[1] = {-0.2f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        data.numVertices = 2;
        data.vertexIndices = indices;
        data.deltas = deltas;
        group.type = 4;
        group.numMorphs = 1;
        group.indexArray[0] = 0;
    }
    bool isLoaded() override { return true; }
    u32 numLods() override { return 1; }
    u32 numMorphs(u32) override { return 1; }
    const SkuteDeltaData* morphDeltaData(u32 index, u32) override { return index == 0 ? &data : nullptr; }
    const WChar* morphName(u32 index, u32) override { return index == 0 ? u"grin" : nullptr; }
    const SkuteDeltaData* morphDeltaDataByName(const WChar*, u32) override { return nullptr; }
    int indexOfMorph(const WChar* name, u32) override { return std::u16string(name) == u"grin" ? 0 : -1; }
    u32 numMorphGroups() override { return 1; }
    const SkuteMorphGroupInfo* morphGroup(u32 i) override { return i == 0 ? &group : nullptr; }
    void releaseAsset() override {}
    PixMorphAsset* getMorphAsset(const StringId&) override { return this; }

    alignas(64) RenVertexIndex indices[2];
    alignas(64) RenFlexibleVertexPn4 deltas[2];
    SkuteDeltaData data;
    SkuteMorphGroupInfo group{};
};

// The expression "smile": channel "grin" from 0 to 1 over the first 30 frames, then held.
class Smile final : public PixExpressionAsset, public PixExpressionAssetManager
{
public:
    Smile()
    {
        face.numChannels = 1;
        face.channels.reset(new ExpressionChannelData[1]);
        std::memcpy(face.channels[0].name, u"grin", 10);
        face.channels[0].numEntries = Frames;
        face.channels[0].weights.reset(new float[Frames]);
        for (u32 f = 0; f < Frames; ++f)
            face.channels[0].weights[f] = std::min(1.0f, static_cast<float>(f) / 30.0f);
    }
    bool isLoaded() override { return true; }
    const ExpressionData* expressionData() override { return &face; }
    void releaseAsset() override {}
    PixExpressionAsset* getExpressionAsset(const StringId&) override { return this; }

    ExpressionData face;
};

// The gesture "nod": the head joint turns steadily to 50 degrees about an axis leaning out of the
// screen; the root stays.
class Nod final : public PixAnimationAssetManager
{
public:
    Nod()
    {
        AnimationPoseData& data = animation.data;
        data.frameCount = Frames;
        data.numNodes = 2;
        data.rootOffsets.assign(Frames, FastTriple(0.0f, 0.0f, 0.0f));
        for (u32 f = 0; f < Frames; ++f) {
            FastOri head;
            head.setAxisAngle(Triple(0.4, 0, 1), 50.0 * f / (Frames - 1));
            data.jointOris.push_back(FastOri::identity());
            data.jointOris.push_back(head);
        }
    }
    PixAnimationAsset* findAnimationAsset(const WChar*) override { return nullptr; }
    PixAnimationAsset* animationAsset(const WChar* name) override
    {
        return std::u16string(name) == u"nod" ? &animation : nullptr;
    }
    PixAnimationAsset* userFidAnimationAsset(const WChar*) override { return nullptr; }
    void describe(WChar* text) override { text[0] = 0; }
    PixAnimationAsset* findAnimationAssetById(const StringId&, bool) override { return nullptr; }
    PixAnimationAsset* lookupAsset(const StringId&) override { return nullptr; }

    PoseDataAnimation animation;
};

// The skeleton's animator: the rest pose with the emotion's gestures laid over it.
class GestureAnimator final : public PixSkeletonAnimator
{
public:
    explicit GestureAnimator(PixAnimationPoseSource* gestures) : gestures_(gestures) {}
    void animatePose(s64 step, double, SkeletonPose* pose) override
    {
        for (u32 j = 0; j < pose->numJoints; ++j)
            pose->jointOrientations[j] = FastOri::identity();
        gestures_->setPose(step, 0.0, pose);
    }

private:
    PixAnimationPoseSource* gestures_;
};

// The launch point on top of the posed head, in the world.
class HeadTop final : public PixSkeletonControlPoints
{
public:
    explicit HeadTop(PixSkeleton* skeleton) : skeleton_(skeleton) {}
    int controlPointIndex(const StringId& name) override
    {
        return name.chars() && std::u16string(name.chars()) == u"Head" ? 0 : -1;
    }
    bool controlPointPlacement(int index, Triple* position, FastOri* orientation) override
    {
        const SkeletonPoseResult* pose = skeleton_->poseSource()->lastSkeletonPose();
        if (index != 0 || !pose)
            return false;
        // 1.1 above the root is 1.3 above the head joint (at y -0.2).
        Triple top;
        FastOri::apply(Triple(0, 1.3, 0), pose->orientations[1], &top);
        position->set(Placement.x() + pose->positions[1].x() + top.x(), Placement.y() + pose->positions[1].y() + top.y(),
                      Placement.z() + pose->positions[1].z() + top.z());
        *orientation = FastOri::identity();
        return true;
    }

private:
    PixSkeleton* skeleton_;
};

std::vector<u8> SmileEmotion()
{
    EmotionFileWriter w;
    w.header(6).groups(1).group(u"g", 1, 1, 1);
    w.expression(u"smile", u"head");
    w.gesture(u"nod");
    EmotionMoodicloudData m{};
    m.type = 0;
    m.textureName = EmotionTestName(u"heart.png");
    m.cloudDuration = 60;
    m.moodiconDuration = 60;
    m.creationInterval = 6;
    m.width = 0.3f;
    m.height = 0.3f;
    m.billBoard = 1;
    m.launchControlPoint = EmotionTestName(u"Head");
    w.put(m, EmotionMoodicloudDataMarshal);
    return w.bytes;
}

class EmotionFigureGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        const std::string why = rig.open(W, H, Triple(0, -0.2, 0));
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        system = rig.system;
        scene = rig.scene;
        skin = rig.skin;
        skeleton = rig.skeleton;
        PixEnvironment* env = rig.environment();
        rig.fs.putFile(u"/Resources/moodicon/heart.png", HeartPng());
        // The head comes first: expression skins are counted among the Morphed components.
        rig.figure.set(0, SkuteAggregateSkinRenderModeMorphed, u"Head", u"head", u"fc_head", 12);
        rig.figure.set(1, SkuteAggregateSkinRenderModeSkinned, u"root", u"", u"fc_body", 9);
        rig.figure.apply(skin, skeleton, rig.tex->manager(), HeadColor, BodyColor);
        // The head: 0.5 wide from y 0.6 to 1 on the head joint; its top corners are vertices 2 and 3.
        skin->setComponentSkin(0, SkuteTestDecode(SkuteTestFigureQuad(u"fc_head", -0.25, 0.6, 0.25, 1), u"head.skute"));
        skin->setComponentSkin(1, SkuteTestDecode(SkuteTestFigureBody(), u"body.skute"));
        skin->setRunMode(RunModeOperating);

        context.rendererHandle = scene->renderer();
        context.vertexBufferFactory = system->vbufFactory();
        context.currentViewProvider = &camera;
        context.textureService = rig.tex->manager();
        context.environment = env;

        emotions.add("happy.emotion", SmileEmotion());
        gestures.setAnimationAssetManager(&nod);
        instance = std::make_unique<EmotionInstance>();
        weights = std::make_unique<EmotionMorphWeights>(instance.get(), &morph, &smile);
        weights->setSkinSet(&rig.figure.config);
        instance->setEmotionAssetManager(&emotions);
        instance->setAssetNameProvider(&names);
        instance->setPartPlayers(weights.get(), &gestures);
        headTop = std::make_unique<HeadTop>(skeleton);
        instance->setMoodicloudSkeleton(headTop.get());
        instance->setMoodicloudGroup(NewMoodicloudGroup());
        instance->setMoodicloudRenderRecord(&record);
        instance->setMoodicloudRenderContext(context);
        animator = std::make_unique<GestureAnimator>(gestures.gestureLayer(instance.get()));
        skeleton->setAnimator(animator.get(), 0);
    }
    void TearDown() override
    {
        if (instance)
            instance->emotionCommandForAll(4, 7, true);
        weights.reset();
        instance.reset();
    }

    // The pictures after each of the steps asked for, the emotion started before the first.
    std::map<u64, std::vector<u8>> play(const std::vector<u64>& at)
    {
        LxRandom::resetRandom12();
        EmotionStartInfo info;
        info.emotionName = StringId(u"happy");
        instance->emotionCommand(info);
        std::map<u64, std::vector<u8>> pictures;
        for (u64 t = 1; t <= at.back(); ++t) {
            instance->step(t);
            const SkeletonPoseResult* posed = skeleton->poseSource()->skeletonPoseAtStep(static_cast<s64>(t));
            SkuteSkinningPoseFromSkeleton(*posed, joints, &pose);
            instance->stepMoodiclouds(t);
            rig.vq.advance(0.2);
            if (std::find(at.begin(), at.end(), t) == at.end())
                continue;
            // Drawn twice, the second read: a texture's first frame on this renderer shows nothing.
            for (int frame = 0; frame < 2; ++frame)
                pictures[t] = draw(static_cast<u32>(t), weights.get());
            // A frame number of its own: the skin keeps its vertices within one frame.
            if (t == at[1])
                withoutExpression = draw(static_cast<u32>(t) + 1000, nullptr);
        }
        return pictures;
    }

    // The icons go first: drawn after the skin, they do not show on this renderer.
    std::vector<u8> draw(u32 frame, PixSkuteMorphDataProvider* morphs)
    {
        PixRenderer* r = BeginRenReferenceFrame(system, scene, 0x203040);
        if (!r)
            return {};
        auto* group = static_cast<MoodicloudGroup*>(instance->moodicloudGroup());
        for (const MoodiconStruct& m : group->moodicons())
            if (m.inUse)
                if (PiFxAnimatedTexture* b = static_cast<MoodiconBase*>(m.moodicon)->billboard())
                    b->render();
        r->setTransform(Placement, FastOri::identity(), 1.0);
        skin->drawPosed(frame, 0, r, &pose, morphs, 4.0, nullptr);
        scene->endScene();
        system->endFrame();
        return Crop(rig.gl.readWindow());
    }

    SkuteTestFigureScene rig;
    RenderSystem* system = nullptr;
    PixRenSceneContext* scene = nullptr;
    ImpSkuteAggregateSkin* skin = nullptr;
    PixSkeleton* skeleton = nullptr;
    FixedCameraView camera;
    RenderSettingsBlock context;
    ViewerSubviewableDescNode record;

    MemoryEmotionAssets emotions;
    EmotionTestNames names;
    HeadMorph morph;
    Smile smile;
    Nod nod;
    EmotionGestureEngine gestures;
    std::unique_ptr<EmotionInstance> instance;
    std::unique_ptr<EmotionMorphWeights> weights;
    std::unique_ptr<HeadTop> headTop;
    std::unique_ptr<GestureAnimator> animator;
    SkuteSkinningJoint joints[2];
    SkuteSkinningPose pose;
    // The middle step's frame drawn without the morph weights.
    std::vector<u8> withoutExpression;
};

TEST_F(EmotionFigureGlTest, GestureExpressionAndMoodCloudOfOneEmotionOnLlvmpipe)
{
    const std::vector<u64> steps{10, 30, 55};
    std::map<u64, std::vector<u8>> pictures = play(steps);
    ASSERT_EQ(pictures.size(), steps.size());
    for (u64 t : steps) {
        const std::string name = "emotion-figure-" + std::to_string(t);
        ASSERT_EQ(pictures[t].size(), static_cast<size_t>(CropW * CropH * 4));
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(pictures[t], CropW, CropH, "/tmp/" + name + ".png");
        const std::string golden = CompareWithGolden(pictures[t], CropW, CropH, name.c_str());
        EXPECT_TRUE(golden.empty()) << name << ": " << golden;
    }
    // Another step's picture, and the same step's without the widened head, fail the golden.
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update == nullptr || std::string(update) != "1") {
        EXPECT_FALSE(CompareWithGolden(pictures[30], CropW, CropH, "emotion-figure-55").empty());
        EXPECT_FALSE(CompareWithGolden(withoutExpression, CropW, CropH, "emotion-figure-30").empty());
    }
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(withoutExpression, CropW, CropH, "/tmp/emotion-figure-30-plain.png");
}

}  // namespace
