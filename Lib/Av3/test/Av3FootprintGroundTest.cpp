// The walking avatar's footprints: painted by the environment's "avFootPrints" decal painter only
// when "avFootPrints" is set, only on ground whose contacts carry the surface flag, tied to the
// ground object's decal id, 0.04 under the ankle, at least sqrt(0.55) apart, the two feet taking
// frames 0 and 1.
#include "Decal/DecalManager.h"
#include "Decal/DecalPainter.h"
#include "Ren/RenVbufFactory.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"

#include "Av3Walker.h"
#include "RecordingMaterialFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Print
{
    Triple centre;
    u32 frame;
    u32 presence;
};

// A decal manager in system memory with the footprint painter configured, over a presence
// directory of its own.
struct Decals
{
    Decals()
    {
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(env->environment());
        engine->setName(StringId(u"DecalManifest"));
        engine->setRunMode(RunModeOperating);
        manager->setRenderBufferFactory(buffers->asFactory());
        manager->setMaterialFactory(&materials);
        manager->setPresenceDirectory(db->wobPresenceDirectory());
        EXPECT_TRUE(manager->loadManifest(engine->myScriptEngine(),
                                          "manifest = { avFootPrints = { colormap = 'feet' } }",
                                          StringId(u"decal/manifest.zs")));
    }
    ~Decals()
    {
        manager->deleteMe();
        RenFlushReleasedBuffers();
        delete buffers;
        engine->deleteMe();
        db->deleteMe();
        env->deleteMe();
    }
    Decals(const Decals&) = delete;
    Decals& operator=(const Decals&) = delete;

    // The painted prints, oldest first (fewer than a block's budget are painted here).
    std::vector<Print> prints()
    {
        std::vector<Print> out;
        ImpDecalPainter* painter = manager->getPainter(StringId(u"avFootPrints"));
        for (const auto& [block, level] : painter->blocksToDraw(Triple(10, 0, 18))) {
            for (u32 slot = 0; slot < block->ring; ++slot) {
                const DecalVertex* v = &block->vertices()[4 * slot];
                Triple c(block->centre[0], block->centre[1], block->centre[2]);
                for (int k = 0; k < 4; ++k)
                    c.add(Triple(0.25 * v[k].x, 0.25 * v[k].y, 0.25 * v[k].z));
                out.push_back({c, static_cast<u32>(std::floor(v[0].v)), block->presences[slot]});
            }
        }
        return out;
    }

    PoxHashingEnvironment* env = NewHashingEnvironment();
    PoxScriptLuaEngine1* engine = nullptr;
    PixRenVbufFactoryOwner* buffers = NewRenVbufFactory();
    RecordingMaterialFactory materials;
    PoxWorldPresenceDatabase* db = NewWorldPresenceDatabase();
    ImpDecalManager* manager = NewImpDecalManager();
};

// Stands for 30 ticks, then walks 60 (the trace's walk), posed every tick. The lowest ankle of
// each pose on the ground is kept in `ankles`.
void Walk(Av3Walker& walker, std::vector<double>* ankles = nullptr)
{
    for (int t = 0; t < 90; ++t) {
        walker.tick(t);
        if (ankles)
            ankles->push_back(std::fmin(walker.skeleton.glmPosition(3).y, walker.skeleton.glmPosition(7).y));
    }
}

TEST(Av3FootprintGround, TheWalkLeavesPrintsOnGroundThatTakesThemTiedToItsDecalId)
{
    Decals decals;
    Av3Walker walker(decals.manager->asDecalManager());
    WobPresenceNode* node = decals.db->wobPresenceDirectory()->addPresence(&walker.rig.floor);
    const u32 id = decals.manager->decalPresenceId(&walker.rig.floor);
    ASSERT_NE(id, 0u);
    Walk(walker);
    const std::vector<Print> prints = decals.prints();
    // 60 ticks of walking cover more than two strides.
    EXPECT_GE(prints.size(), 4u);
    EXPECT_LT(prints.size(), 32u);
    u32 frames[2] = {0, 0};
    for (size_t i = 0; i < prints.size(); ++i) {
        const Print& p = prints[i];
        EXPECT_EQ(p.presence, id) << i;
        ASSERT_LT(p.frame, 2u) << i;
        ++frames[p.frame];
        // 0.04 under an ankle less than 0.04 over the floor, before a sunken one is lifted: a
        // straight leg's ankle is the lowest the clips put one (1.02 + crouch - 0.92 = -0.02).
        EXPECT_LT(p.centre.y(), 0.0) << i;
        EXPECT_GE(p.centre.y(), -0.04 + 1.02 + Av3Walker::Crouch - 0.92 - 1e-3) << i;
        EXPECT_NEAR(p.centre.x(), 10.0, 0.2) << i;
        if (i > 0) {
            Triple d = p.centre;
            d.subtract(prints[i - 1].centre);
            EXPECT_GT(d.lengthSquared(), 0.55) << i;
            // Walking forward, each print lies ahead (-z) of the one before.
            EXPECT_LT(p.centre.z(), prints[i - 1].centre.z()) << i;
        }
    }
    // Both feet print.
    EXPECT_GT(frames[0], 0u);
    EXPECT_GT(frames[1], 0u);
    decals.db->wobPresenceDirectory()->removePresence(node);
}

TEST(Av3FootprintGround, NoPrintsWithoutTheSurfaceFlagOrTheSetting)
{
    for (const bool flagged : {false, true}) {
        Decals decals;
        Av3Walker walker(decals.manager->asDecalManager(), flagged ? 0 : 1);
        walker.rig.floor.surfaceFlag = flagged ? 1 : 0;
        std::vector<double> ankles;
        Walk(walker, &ankles);
        EXPECT_TRUE(decals.prints().empty()) << flagged;
        // The feet are still fitted: a straight leg's ankle would stand 0.02 in the floor; a
        // fitted one is on it but for the few thousandths of its five-pose fade.
        for (size_t t = 40; t < ankles.size(); ++t)
            EXPECT_GT(ankles[t], -0.005) << flagged << " tick " << t;
    }
}

}  // namespace
