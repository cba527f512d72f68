// The raster renderer over a recording core (the frame it could not begin is aborted) and on
// llvmpipe into a 16-bit target.
#include "Gra/Graster.h"
#include "Ren/GrasterRenderer.h"

#include "RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each test takes a raster renderer from creation through one drawn line to finish(), then counts
// the call strings the recording core collected. Where the frame begins, finish() has to end it;
// where the core refuses it, finish() has to abort it and the line must not reach the core. The
// counts are read after finish(), because that call settles which way the frame closes.
TEST(GrasterRenderer, EndsTheFrameItBeganIntoTheTarget)
{
    RecordingRenderSystem rig;
    GrasterDesc target;
    GrasterRenderer* g = rig.system->grasterRendererFactory()->newGrasterRenderer(&target);
    ASSERT_NE(nullptr, g);
    EXPECT_TRUE(g->began());
    EXPECT_EQ(rig.system->view(), g->renderSystemView());
    ASSERT_NE(nullptr, g->renderer());
    g->renderer()->beginScene();
    g->renderer()->renderer()->drawLine(Triple(0, 0, -1), Triple(1, 0, -1));
    g->finish();
    const auto& calls = rig.core.calls;
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "beginFrameToTarget 0 0"));
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "endFrame"));
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "drawLine 0 0 1 0"));
    EXPECT_EQ(0, std::count(calls.begin(), calls.end(), "abortFrame"));
}

TEST(GrasterRenderer, AFrameThatCouldNotBeginIsAbortedNotEnded)
{
    RecordingRenderSystem rig;
    // A nonzero answer makes the core refuse the target; the factory still returns an object, and
    // only began() tells the caller.
    rig.core.targetAnswer = 1;
    GrasterDesc target;
    GrasterRenderer* g = rig.system->grasterRendererFactory()->newGrasterRenderer(&target);
    ASSERT_NE(nullptr, g);
    EXPECT_FALSE(g->began());
    g->renderer()->beginScene();
    g->renderer()->renderer()->drawLine(Triple(0, 0, -1), Triple(1, 0, -1));
    g->finish();
    const auto& calls = rig.core.calls;
    EXPECT_EQ(0, std::count(calls.begin(), calls.end(), "endFrame"));
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "abortFrame"));
    EXPECT_EQ(0, std::count(calls.begin(), calls.end(), "drawLine 0 0 1 0"));
    // The abort must also take the render system out of its frame state.
    EXPECT_FALSE(rig.system->inFrame());
}

}  // namespace
