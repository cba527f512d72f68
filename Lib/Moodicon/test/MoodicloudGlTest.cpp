// A bubbling mood cloud rising from a head on Mesa's llvmpipe: the group's real billboards and
// sparkle trails, seeded, captured at three steps against golden pictures; a picture of one step
// does not match the golden of another.
#include "Moodicon/MoodicloudGroup.h"

#include "Camera/PixAnimoCam.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/StdFidImpl.h"
#include "Fx/PiFxAnimatedTexture.h"
#include "Ren/PixRenderer.h"
#include "Rnd/LxRandom.h"
#include "Tex/TexAssetManager.h"

#include "FixedSkeletonControlPoints.h"
#include "FixedCameraView.h"
#include "GoldenImage.h"
#include "MoodiconTestPictures.h"
#include "MemFs/MemFileSystem.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The goldens are tied to this window size: a capture is 120 * 160 pixels of 4 bytes, 76800 bytes
// in all.
constexpr int W = 120;
constexpr int H = 160;


// A bubbling cloud whose next icon is due after 6 steps of waiting, so the earliest picture, at
// step 12, already has icons to show. An icon lasts about 60 steps, so icons of different ages
// share the later pictures.
EmotionMoodicloudData Bubbles()
{
    EmotionMoodicloudData d{};
    d.type = 0;
    d.textureName = StringIdToStringIdLeaky(GetStringId(u"heart.png"));
    d.cloudDuration = 60;
    d.moodiconDuration = 60;
    d.creationInterval = 6;
    d.width = 0.3f;
    d.height = 0.3f;
    d.billBoard = 1;
    d.launchControlPoint = StringIdToStringIdLeaky(GetStringId(u"Head"));
    return d;
}

// The pictures after each of the steps asked for.
std::map<u64, std::vector<u8>> DrawCloud(RenReferenceRig& gl, const std::vector<u64>& at)
{
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    FixedCameraView camera;
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    MemFileSystem fs;
    // The texture comes out of memory under the path the icon's name resolves to, so the picture
    // does not depend on files on disk.
    fs.putFile(u"/Resources/moodicon/heart.png", HeartPng());
    SetLocalFileSystem(env, &fs);
    VirtualQueue vq;
    PoxTexAssetManager* tex = NewTexAssetManager();
    tex->setEventQueue(vq.queue());
    tex->setTextureFactory(gl.control()->renderCore()->textureFactory());
    tex->setEnvironment(env);
    tex->setRunMode(RunModeOperating);
    RenderSettingsBlock context;
    context.rendererHandle = scene->renderer();
    context.vertexBufferFactory = system->vbufFactory();
    context.currentViewProvider = &camera;
    context.textureService = tex->manager();
    context.environment = env;

    FixedSkeletonControlPoints skeleton;
    // The name has to match the cloud's launch control point; a launch from a point the skeleton
    // lacks returns -1 and makes nothing.
    skeleton.add(u"Head", Triple(0, -0.5, -2.5));
    ViewerSubviewableDescNode record;
    // The seed is reset before the group exists, so that its random draws repeat from run to run.
    // Without this the pictures could not be compared with stored ones.
    LxRandom::resetRandom12();
    auto* group = static_cast<MoodicloudGroup*>(NewMoodicloudGroup());
    group->setRenderRecord(&record);
    group->setRenderContext(context);
    group->setSkeleton(&skeleton);
    group->setMaxMoodicons(10);
    const int id = group->launchMoodicloud(Bubbles(), nullptr);
    // A cloud makes no icons until it is released.
    group->releaseMoodicloud(id, 1);

    std::map<u64, std::vector<u8>> pictures;
    // The last entry bounds the loop, so the steps asked for must be non-empty and in ascending
    // order.
    for (u64 t = 1; t <= at.back(); ++t) {
        group->step(t);
        // Work posted to the virtual queue runs here in virtual time, between the step and the
        // drawing, without real waiting.
        vq.advance(0.2);
        bool wanted = false;
        for (u64 a : at)
            wanted = wanted || a == t;
        if (!wanted)
            continue;
        // Drawn twice, the second read: a texture's first frame on this renderer shows nothing.
        for (int frame = 0; frame < 2; ++frame) {
            // When no frame can begin, this step gets no picture, and the caller sees it in the
            // size of the map.
            if (PixRenderer* r = BeginRenReferenceFrame(system, scene, 0x203040)) {
                (void)r;
                for (const MoodiconStruct& m : group->moodicons())
                    if (m.inUse)
                        if (PiFxAnimatedTexture* b = static_cast<MoodiconBase*>(m.moodicon)->billboard())
                            b->render();
                scene->endScene();
                system->endFrame();
                // The second frame overwrites the first under the same key.
                pictures[t] = gl.readWindow();
            }
        }
    }
    // The group goes first because its icons use the textures, the environment and the renderer
    // released after it. The buffers are flushed last, once their owners have let go.
    group->deleteMe();
    tex->deleteMe();
    henv->deleteMe();
    scene->deleteMe();
    RenFlushReleasedBuffers();
    return pictures;
}

TEST(MoodicloudGl, ABubblingCloudRisesFromTheHeadOnLlvmpipe)
{
    FidEnableFidsInThread();
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    const std::vector<u64> steps{12, 30, 60};
    std::map<u64, std::vector<u8>> pictures = DrawCloud(gl, steps);
    // A step whose frame never began is missing from the map; checking here matters because
    // operator[] below would quietly add an empty picture.
    ASSERT_EQ(pictures.size(), steps.size());
    for (u64 t : steps) {
        const std::string name = "mood-cloud-" + std::to_string(t);
        ASSERT_EQ(pictures[t].size(), static_cast<size_t>(W * H * 4));
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(pictures[t], W, H, "/tmp/" + name + ".png");
        const std::string golden = CompareWithGolden(pictures[t], W, H, name.c_str());
        EXPECT_TRUE(golden.empty()) << name << ": " << golden;
    }
    // The cross-check proves that the comparison can tell pictures apart: step 30 must fail
    // against the golden of step 60. It is left out while goldens are being updated, when a
    // mismatch is not to be expected.
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update == nullptr || std::string(update) != "1")
        EXPECT_FALSE(CompareWithGolden(pictures[30], W, H, "mood-cloud-60").empty());
}

}  // namespace
