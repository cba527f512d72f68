// A dummy manager drawing into a render system on llvmpipe, for the billboard pictures and the
// benchmark: one vis session whose tvpDoid t is the doid 2000 + t, a focus point at the origin
// looking down -z, a palette of seven colours (index 1 red, 2 green, 3 blue, 4 white, 5 yellow,
// 6 purple, others black) and a deferred renderer the frames draw through.
#pragma once

#include "DummyDira/AveAssetManager.h"
#include "DummyDira/DummyDiraManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenderSystem.h"
#include "Tbuf/PiTbufBlock.h"
#include "TimeApi/PiTimeClock.h"
#include "Zamta/InterfaceStringId.h"

#include "RecordingDoidDiraMap.h"
#include "RenReferenceScene.h"

#include <cstring>
#include <vector>

// Wires a manager to an environment, clock, render system and renderer, then feeds it through the
// same sink that takes marshalled messages. look and positions each marshal a record into a local
// buffer and pass it to deliver, and frame draws what the manager then holds. The environment and
// the manager are given pointers to members of this object, so it cannot be copied. The render
// system is not owned and must outlive the scene.
class DummyDiraGlScene
{
public:
    struct Palette final : PixAveAssetManager
    {
        AveAsset* requestAveAsset(const WChar*) override { return nullptr; }
        int nearestPaletteIndex(u32) override { return 0; }
        // Colours have red in bits 16 to 23, so index 1 is 0xFFFF0000. The bound of 7 must follow
        // the length of the table; a negative index or one from 7 up gives opaque black.
        u32 paletteColor(int index) override
        {
            static const u32 colors[] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                         0xFFFFFFFF, 0xFFFFFF00, 0xFF8000C0};
            return index >= 0 && index < 7 ? colors[index] : 0xFF000000;
        }
    };
    struct Focus final : PixSkeletonJointPlacement
    {
        bool jointPlacement(int, Triple* p, FastOri* o) override
        {
            *p = Triple(0, 0, 0);
            *o = FastOri::identity();
            return true;
        }
    };
    struct TvpDoids final : PixVisTvpDoidMap
    {
        // A tvpDoid of 12, which look uses for slot 2, becomes doid 2012.
        u64 doidForTvpDoid(u16 value) override { return 2000 + value; }
    };

    DummyDiraGlScene(RenderSystem* system, PiTimeClock* clock) : system_(system)
    {
        context_ = system->newDeferredRenderer();
        henv_ = NewHashingEnvironment();
        PixEnvironment* env = henv_->environment();
        // The cast to the interface comes first, so the address handed over is that of the
        // interface and not of the concrete map. The palette below is treated the same way.
        env->setVariable(StringId(DoidDiraMapEnvName), static_cast<PixDoidDiraMap*>(&map_), true);
        env->setVariable(StringId(AveAssetManagerEnvName), static_cast<PixAveAssetManager*>(&palette_), true);
        // The 1 here is the same number given to setLoginDoid below; change both together, or the
        // focus is registered under another doid than the login.
        map_.setFace(1, InterfaceStringIdFromTypeInfo(typeid(PixSkeletonJointPlacement)), &focus_);
        manager = NewDummyDiraManager();
        manager->setEnvironment(env);
        manager->setTimeClock(clock);
        manager->setRenderSystem(system);
        manager->setRenderer(context_->renderer());
        manager->setRunMode(RunModeOperating);
        manager->setLoginDoid(1);
        // The map's registration yields the value that selects the sink, so it has to come first.
        // deliver sends everything through this sink.
        sink_ = manager->dupSink(manager->registerTvpDoidMap(&tvpDoids_));
        manager->typeData(0);
    }
    // The manager is frozen and deleted first, while the environment and renderer it was given
    // still exist. The flush comes last so that it also covers buffers released by the deletions
    // before it. The map, palette and focus are members and outlive this whole body.
    ~DummyDiraGlScene()
    {
        manager->setRunMode(RunModeFrozen);
        manager->deleteMe();
        henv_->deleteMe();
        context_->deleteMe();
        RenFlushReleasedBuffers();
    }
    DummyDiraGlScene(const DummyDiraGlScene&) = delete;
    DummyDiraGlScene& operator=(const DummyDiraGlScene&) = delete;

    // The look of a visible person in the slot, tvpDoid 10 + slot.
    void look(int slot, u32 type, const std::vector<u32>& colors)
    {
        DummyDiraDasp r{};
        r.code = DummyDiraDummiesCode;
        // The slot sets both the code and the tvpDoid: slot 3 gives the base code plus 3 and
        // tvpDoid 13.
        r.dummies.code = DummyDiraSlotCodeBase + static_cast<u32>(slot);
        r.dummies.visual.tvpDoid = static_cast<u32>(10 + slot);
        r.dummies.visual.visible = 1;
        r.dummies.visual.typeIndex = type;
        r.dummies.visual.numColors = static_cast<u32>(colors.size());
        std::copy(colors.begin(), colors.end(), r.dummies.visual.colors);
        u8 bytes[64];
        const unsigned n = DummyDiraDaspMarshal(r, bytes, sizeof bytes);
        // Looks travel as dup type 1 and positions as type 3, with n being the marshalled length
        // and not the buffer size.
        deliver(1, bytes, n);
    }
    void positions(const DummyDiraDanim& batch)
    {
        u8 bytes[1400];
        const unsigned n = DummyDiraDanimMarshal(batch, bytes, sizeof bytes);
        deliver(3, bytes, n);
    }
    // One frame of the dummies over the clear colour; false when the frame could not begin.
    bool frame(u32 clearRgb)
    {
        // Returns before anything is drawn or ended, so endScene and endFrame run only for a frame
        // that did begin.
        if (BeginRenReferenceFrame(system_, context_, clearRgb) == nullptr)
            return false;
        RenViewVolume volume;
        system_->view()->getViewVolume(&volume);
        // Draws from the origin with the identity orientation, the same placement that Focus
        // reports.
        manager->render(Triple(0, 0, 0), FastOri::identity(), volume);
        context_->endScene();
        system_->endFrame();
        return true;
    }

    DummyDiraManager* manager = nullptr;

private:
    void deliver(int dupType, const u8* data, unsigned n)
    {
        // The bytes are copied into a block of their own, so the callers' stack buffers may go
        // away afterwards. The length is set before the block is handed to the sink.
        PiTbufBlock* b = NewTbufBlock(n, __FILE__, __LINE__);
        std::memcpy(b->rwData(), data, n);
        b->setLength(n);
        DobDup dup;
        dup.dupType = dupType;
        dup.payload = b;
        sink_->receiveDup(dup);
    }

    RenderSystem* system_;
    PixRenSceneContext* context_ = nullptr;
    PoxHashingEnvironment* henv_ = nullptr;
    RecordingDoidDiraMap map_;
    Palette palette_;
    Focus focus_;
    TvpDoids tvpDoids_;
    PixDobDupSink* sink_ = nullptr;
};
