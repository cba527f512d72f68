// The animated texture: movies opened once, the cell table (each cell its own rectangle, half a
// texel inside), rebuilt only for new sequence counts, stepping through sequences, and the quads.
#include "Fx/FxAnimatedTexture.h"

#include "FakeTextures.h"
#include "FxFixture.h"

#include <string>
#include <vector>

namespace {

// Routes texture requests to the recording manager, so a test can read back what was loaded or
// opened. The manager and the record belong to the fixture and outlive the test body, which ends
// with deleteMe() while both still exist.
class AnimatedTextureTest : public FxFixture
{
protected:
    AnimatedTextureTest() { settings.textureService = &textures; }
    // Hands over the render settings before the caller can name an animation, because textures are
    // loaded through the service in those settings. The object is returned frozen, so each test
    // configures it before switching it to operating.
    FxAnimatedTexture* make()
    {
        auto* a = static_cast<FxAnimatedTexture*>(NewFxAnimatedTexture());
        a->setRenderSettings(settings);
        a->setSubviewableDesc(&record);
        return a;
    }

    FakeTextures textures;
    ViewerSubviewableDescNode record;
};

TEST_F(AnimatedTextureTest, AMovieIsOpenedOnce)
{
    FxAnimatedTexture* a = make();
    a->setAnimation(StringId(u"Moodicon/happy.mov"), 1, 1, 1, nullptr);
    // Repeats the same name and counts on purpose: the movie must not be opened a second time,
    // neither here nor by the start and the render that follow.
    a->setAnimation(StringId(u"Moodicon/happy.mov"), 1, 1, 1, nullptr);
    a->setRunMode(RunModeOperating);
    a->render();
    EXPECT_TRUE(a->isMovie());
    EXPECT_TRUE(a->isLoaded());
    ASSERT_EQ(textures.movies.size(), 1u);
    EXPECT_EQ(textures.movies[0], u"Moodicon/happy.mov");
    EXPECT_TRUE(textures.loads.empty());
    a->deleteMe();
}

TEST_F(AnimatedTextureTest, OneCellShowsTheWholeTextureLessHalfATexel)
{
    FxAnimatedTexture* a = make();
    a->setAnimation(StringId(u"Moodicon/happy"), 1, 1, 1, nullptr);
    // The null load parameter does not reach the asset manager; its own preset is passed in its
    // place.
    EXPECT_EQ(textures.givenSettings, &textures.preset);
    a->setSize(2.0, 1.0);
    a->setCentred(true);
    a->setFadeWithDistance(false);
    a->setNumActiveSequences(1);
    a->setPosition(Triple(0, 0, -10));
    a->setRunMode(RunModeOperating);
    a->play();
    a->render();
    ASSERT_EQ(a->cellTable().size(), 1u);
    // Half a texel is 0.5 / 64 = 0.0078125 across and 0.5 / 32 = 0.015625 down, so u runs from
    // 0.0078125 to 0.9921875 and v from 0.015625 to 0.984375.
    const FxAnimatedTexture::TextureUV c = a->cellTable()[0][0];  // a 64 x 32 texture
    EXPECT_FLOAT_EQ(c.u0, 0.5f / 64);
    EXPECT_FLOAT_EQ(c.v0, 0.5f / 32);
    EXPECT_FLOAT_EQ(c.u1, 1 - 0.5f / 64);
    EXPECT_FLOAT_EQ(c.v1, 1 - 0.5f / 32);
    const auto& v = a->lastVertices();
    ASSERT_EQ(v.size(), 4u);
    // Centred: corners at (-1, 0.5), (1, 0.5), (-1, -0.5), (1, -0.5).
    const float want[4][4] = {{-1, 0.5f, c.u0, c.v0}, {1, 0.5f, c.u1, c.v0}, {-1, -0.5f, c.u0, c.v1}, {1, -0.5f, c.u1, c.v1}};
    // The corners come as top left, top right, bottom left, bottom right, with v0 at the top.
    // Texture coordinates are compared exactly because they are the table's own values; opaque
    // white follows from fading being off.
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, want[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].y, want[k][1]) << k;
        EXPECT_EQ(v[k].u, want[k][2]) << k;
        EXPECT_EQ(v[k].v, want[k][3]) << k;
        EXPECT_EQ(v[k].color, 0xffffffffu) << k;
    }
    EXPECT_EQ(record.centre.z(), -10.0);
    // Stepping one cell of one sequence stays on it.
    a->step();
    // Cell 0 would move on to 1, which is already the sequence length, so it wraps to 0.
    EXPECT_EQ(a->activeSequences()[0].cell, 0);
    a->deleteMe();
}

TEST_F(AnimatedTextureTest, AMirroredQuadShowsTheTextureFlippedLeftToRight)
{
    FxAnimatedTexture* a = make();
    a->setAnimation(StringId(u"Moodicon/happy"), 1, 1, 1, nullptr);
    a->setSize(2.0, 1.0);
    a->setCentred(true);
    a->setFadeWithDistance(false);
    a->setMirrored(true);
    a->setNumActiveSequences(1);
    a->setPosition(Triple(0, 0, -10));
    a->setRunMode(RunModeOperating);
    a->render();
    // The table keeps u0 as the left edge even while mirroring is on; the swap appears only in the
    // vertices. That is why switching it off needs just another render and no new table.
    const FxAnimatedTexture::TextureUV c = a->cellTable()[0][0];
    const auto& v = a->lastVertices();
    ASSERT_EQ(v.size(), 4u);
    // The left corners (-1) take the texture's right edge, the right corners its left edge.
    const float want[4][3] = {{-1, c.u1, c.v0}, {1, c.u0, c.v0}, {-1, c.u1, c.v1}, {1, c.u0, c.v1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, want[k][0]) << k;
        EXPECT_EQ(v[k].u, want[k][1]) << k;
        EXPECT_EQ(v[k].v, want[k][2]) << k;
    }
    // Back to normal once the setting is off.
    a->setMirrored(false);
    a->render();
    EXPECT_EQ(a->lastVertices()[0].u, c.u0);
    a->deleteMe();
}

TEST_F(AnimatedTextureTest, EachCellHasItsOwnRectangle)
{
    FxAnimatedTexture* a = make();
    // Cells are numbered along the rows, sequence after sequence: index = sequence x 2 + cell.
    // Sequence 1, cell 0 is index 2, hence column 0 of row 1, and sequence 0, cell 1 is index 1,
    // hence column 1 of row 0.
    a->setAnimation(StringId(u"fx/cells"), 2, 2, 2, nullptr);
    a->setRunMode(RunModeOperating);
    a->render();
    const auto& t = a->cellTable();
    ASSERT_EQ(t.size(), 2u);
    // Sequence 1, cell 1 is the fourth cell: the bottom right quarter of the 64 x 32 texture.
    EXPECT_FLOAT_EQ(t[1][1].u0, 0.5f + 0.5f / 64);
    EXPECT_FLOAT_EQ(t[1][1].v0, 0.5f + 0.5f / 32);
    EXPECT_FLOAT_EQ(t[0][1].u0, 0.5f + 0.5f / 64);
    EXPECT_FLOAT_EQ(t[0][1].v0, 0.5f / 32);
    EXPECT_FLOAT_EQ(t[1][0].u0, 0.5f / 64);
    EXPECT_FLOAT_EQ(t[1][0].v0, 0.5f + 0.5f / 32);
    a->deleteMe();
}

TEST_F(AnimatedTextureTest, TheTableIsRebuiltOnlyForNewSequenceCounts)
{
    FxAnimatedTexture* a = make();
    a->setAnimation(StringId(u"fx/small"), 1, 1, 1, nullptr);
    a->setRunMode(RunModeOperating);
    a->render();
    EXPECT_FLOAT_EQ(a->cellTable()[0][0].u0, 0.5f / 64);
    // A new name alone keeps the table of the previous texture's size.
    a->setAnimation(StringId(u"fx/big"), 1, 1, 1, nullptr);
    a->render();
    EXPECT_EQ(textures.loads.size(), 2u);
    // The texture that was replaced is given back exactly once.
    EXPECT_EQ(textures.made[0]->released, 1);
    EXPECT_FLOAT_EQ(a->cellTable()[0][0].u0, 0.5f / 64);
    // New counts: built for the current texture.
    a->setAnimation(StringId(u"fx/big"), 1, 1, 2, nullptr);
    // The table is dropped at once but filled again only by the next render, so it must not be
    // indexed in between. The name is unchanged, so no third load happens.
    EXPECT_TRUE(a->cellTable().empty());
    a->render();
    // The first cell starts at the left edge, so its u0 is just the inset: 0.5 / 128 = 0.00390625
    // now, against 0.0078125 for the 64-texel texture.
    EXPECT_FLOAT_EQ(a->cellTable()[0][0].u0, 0.5f / 128);
    EXPECT_EQ(textures.loads.size(), 2u);
    a->deleteMe();
}

TEST_F(AnimatedTextureTest, PlayingStepsThroughTheSequence)
{
    LxRandom::resetRandom12();
    FxAnimatedTexture* a = make();
    a->setAnimation(StringId(u"fx/cells"), 4, 3, 4, nullptr);
    a->setNumActiveSequences(2);
    a->setRunMode(RunModeOperating);
    // A copy, not a reference, so the starting sequences can still be compared after the steps
    // below have changed the live list.
    const auto first = a->activeSequences();
    a->step();
    EXPECT_EQ(a->activeSequences()[0].cell, 0);  // not playing
    a->play();
    a->step();
    a->step();
    // Two playing steps take the cell from 0 to 2, the last of three; the sequence must not change
    // before the wrap.
    EXPECT_EQ(a->activeSequences()[0].cell, 2);
    EXPECT_EQ(a->activeSequences()[0].sequence, first[0].sequence);
    a->step();
    // The third step wraps each quad to cell 0 of a random sequence. The draw may pick the same
    // sequence again, so only the range 0 to 3 is checked, not that it changed.
    for (const auto& s : a->activeSequences()) {
        EXPECT_EQ(s.cell, 0);
        EXPECT_GE(s.sequence, 0);
        EXPECT_LT(s.sequence, 4);
    }
    a->deleteMe();
}

TEST_F(AnimatedTextureTest, WithoutATextureNothingIsDrawn)
{
    // Bypasses make() so that no render settings, and therefore no texture service, are ever
    // given. Naming an animation, starting and rendering must all cope with that and leave the
    // quad list empty.
    auto* a = static_cast<FxAnimatedTexture*>(NewFxAnimatedTexture());
    a->setAnimation(StringId(u"fx/cells"), 1, 1, 1, nullptr);
    a->setNumActiveSequences(1);
    a->setRunMode(RunModeOperating);
    a->render();
    EXPECT_FALSE(a->isLoaded());
    EXPECT_TRUE(a->lastVertices().empty());
    EXPECT_TRUE(textures.loads.empty());
    a->deleteMe();
}

}  // namespace
