// Drawing into the vertex buffers: distance culling, the fill-tolerance fade, buffer capacity,
// velocity alignment, premultiplied fading and the quads' corners.
#include "ParticleFixture.h"

#include <string>

namespace {

using ParticleDrawTest = ParticleFixture;

const ParticleVertex* Vertices(ParticleManager* m, bool additive)
{
    // The cast carries no length: four consecutive vertices make one quad, so callers check
    // numVertices before they index.
    return static_cast<const ParticleVertex*>(m->vertexBuffer(additive)->data());
}

int DrawModeCalls(const RecordingRenderer& r, int mode)
{
    // Whole strings are compared, so mode 5 does not match a longer number that begins with 5.
    // Calls add up over the life of the renderer; a test that renders several cases clears the
    // list between them.
    int n = 0;
    for (const std::string& c : r.calls)
        n += c == "setDrawMode " + std::to_string(mode) ? 1 : 0;
    return n;
}

TEST_F(ParticleDrawTest, FarSystemIsNeitherDrawnNorStepped)
{
    operate(10);
    // Attaching the record writes to it at once: both fields are checked before anything has been
    // emitted or rendered.
    ViewerSubviewableDescNode record;
    manager->setCullRecord(&record);
    EXPECT_EQ(record.particleWord, 1u);
    EXPECT_EQ(record.particleByte, 0);
    ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(OneStage(10)));
    manager->setEmitterPosition(e, Triple(0, 0, -10));
    manager->emitParticles(e, 1);
    camera.position.set(0, 0, 0);

    // The distance comes from the record, not from the emitter, which stays 10 units in front of
    // the camera throughout. 501 and 499 lie on either side of the culling limit.
    record.distance = 501;
    manager->render();
    EXPECT_FALSE(manager->visible());
    EXPECT_TRUE(renderer.draws.empty());
    // step follows the visibility that the last render decided, so render has to come first. While
    // the system is culled its particles do not age: stepsLeft stays as it was and loses one at
    // the first step after the system is visible again.
    const u16 before = only().stepsLeft;
    manager->step();
    EXPECT_EQ(only().stepsLeft, before);

    record.distance = 499;
    manager->render();
    EXPECT_TRUE(manager->visible());
    EXPECT_EQ(renderer.draws.size(), 1u);
    EXPECT_EQ(manager->vertexBuffer(false)->numVertices(), 4);
    manager->step();
    EXPECT_EQ(only().stepsLeft, before - 1);
}

TEST_F(ParticleDrawTest, FillToleranceFadesParticlesNearTheCamera)
{
    // With a quad size of 1 the alpha stays full at 10 units, is about 8/9 at 7.5 (227 of 255) and
    // a third at 5 (85 of 255). At 4 units the particle is left out of the buffer altogether
    // instead of being drawn with alpha 0.
    struct Case
    {
        double distance;
        int minAlpha, maxAlpha;  // -1: not drawn
    } cases[] = {{10, 255, 255}, {5, 84, 85}, {4, -1, -1}, {7.5, 226, 227}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // Freezing discards the settings, emitters and pool of the previous case, so the vertex
        // count below belongs to this case's single particle.
        manager->setRunMode(RunModeFrozen);
        operate(10);
        ParticleScriptParticle p = OneStage(10);
        p.initQuadSize = 1.0f;
        ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(p));
        manager->setEmitterPosition(e, Triple(0, 0, -c.distance));
        manager->emitParticles(e, 1);
        manager->render();
        const int n = manager->vertexBuffer(false)->numVertices();
        if (c.minAlpha < 0) {
            EXPECT_EQ(n, 0);
            continue;
        }
        ASSERT_EQ(n, 4);
        for (int k = 0; k < 4; ++k) {
            // Alpha is the top byte of the colour. The two accepted values allow for rounding
            // either way, while the low three bytes must stay white: this fade touches alpha
            // alone.
            const int alpha = static_cast<int>(Vertices(manager, false)[k].color >> 24);
            EXPECT_GE(alpha, c.minAlpha);
            EXPECT_LE(alpha, c.maxAlpha);
            EXPECT_EQ(Vertices(manager, false)[k].color & 0xFFFFFF, 0xFFFFFFu);
        }
    }
}

TEST_F(ParticleDrawTest, AdditiveBufferHoldsItsCapacityInPoolOrder)
{
    // 100 x 0.625 = 62.5 rounds to 63 additive quads, fewer than the 100 live particles, so the
    // buffer runs full and the remaining 37 are not drawn.
    operate(100, 0.625);
    ParticleScriptParticle p = OneStage(10);
    p.initQuadSize = 0.01f;
    p.stages[0].flags |= ParticleStageAdditiveBlend;
    ParticleEmitterSettings es;
    es.particleSettings = manager->addParticleSettings(p);
    // The box spreads the particles out. If they all sat on one point, the comparison of centres
    // below could not tell one pool order from another.
    es.emitterShape = ParticleShapeBox;
    es.boxSize.set(4, 4, 4);
    ParticleEmitterHandle e = manager->addEmitter(es);
    manager->setEmitterPosition(e, Triple(0, 0, -50));
    manager->emitParticles(e, 100);
    ASSERT_EQ(manager->liveCount(), 100u);
    manager->render();
    EXPECT_EQ(manager->vertexBuffer(true)->numVertices(), 4 * 63);
    EXPECT_EQ(manager->vertexBuffer(false)->numVertices(), 0);
    // Quad q is centred on the q-th slot of the pool.
    const ParticleVertex* v = Vertices(manager, true);
    for (u32 q = 0; q < 63; ++q) {
        // Averaging the four corners cancels the quad's own extent and leaves its centre. The
        // first 63 slots are expected without a gap because the whole pool is alive and additive.
        const Particle& particle = manager->pool()[q];
        const float cx = (v[4 * q].x + v[4 * q + 1].x + v[4 * q + 2].x + v[4 * q + 3].x) / 4;
        const float cy = (v[4 * q].y + v[4 * q + 1].y + v[4 * q + 2].y + v[4 * q + 3].y) / 4;
        EXPECT_NEAR(cx, particle.position[0], 1e-5) << q;
        EXPECT_NEAR(cy, particle.position[1], 1e-5) << q;
    }
    // The additive quads go out in one batch under mode 5. Mode 2, which the normal quads use, is
    // not set at all because their buffer is empty.
    EXPECT_EQ(DrawModeCalls(renderer, 5), 1);
    EXPECT_EQ(DrawModeCalls(renderer, 2), 0);
}

TEST_F(ParticleDrawTest, VelocityAlignedParticleAtRestIsNotDrawn)
{
    operate(10);
    ParticleScriptParticle p = OneStage(10);
    p.flags = ParticleAlignToVelocity;
    // emitterFor leaves the speed at 0, so the particle has no velocity that could give the quad
    // an axis, and no vertices are written for it.
    ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(p));
    manager->setEmitterPosition(e, Triple(0, 0, -20));
    manager->emitParticles(e, 1);
    manager->render();
    EXPECT_EQ(manager->vertexBuffer(false)->numVertices(), 0);

    // Moving along x: the quad stretches along the velocity.
    manager->killAllParticles();
    // The same settings are used again; the speed of 3 is what makes the difference. The earlier
    // particle had to be killed first so that the four vertices are the moving one's.
    ParticleEmitterHandle moving = emitterFor(manager->addParticleSettings(p), 0, 3);
    manager->setEmitterDirection(moving, Triple(1, 0, 0));
    manager->setEmitterPosition(moving, Triple(0, 0, -20));
    manager->emitParticles(moving, 1);
    manager->render();
    ASSERT_EQ(manager->vertexBuffer(false)->numVertices(), 4);
    const ParticleVertex* v = Vertices(manager, false);
    // Corner 0: a = -1, b = -1: -A - B with B = +x and A = x x back(+z) = -y.
    EXPECT_NEAR(v[0].x, -0.5f, 1e-6);
    EXPECT_NEAR(v[0].y, 0.5f, 1e-6);
    // Corner 3 is A + B, the mirror image of corner 0: (+x) + (-y) at size 0.5 gives (0.5, -0.5).
    EXPECT_NEAR(v[3].x, 0.5f, 1e-6);
    EXPECT_NEAR(v[3].y, -0.5f, 1e-6);
}

TEST_F(ParticleDrawTest, PremultipliedBlendScalesEveryByte)
{
    struct Case
    {
        int mode;
        // The particle's 0xFF804020 is half faded. Mode 6 halves all four bytes, FF 80 40 20 to 7F
        // 40 20 10; mode 5 halves just the alpha and leaves 80 40 20 for the blending to scale.
        u32 expected;
    } cases[] = {{6, 0x7F402010}, {5, 0x7F804020}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        manager->setRunMode(RunModeFrozen);
        // A ratio of 1 gives the whole pool to the additive buffer, where this stage's flag sends
        // the particle.
        operate(10, 1.0);
        manager->setBlendMode(c.mode);
        ParticleScriptParticle p = OneStage(10);
        p.rgbaChoices[0] = 0xFF804020;
        p.stages[0].flags |= ParticleStageAdditiveBlend | ParticleStageFadeAlpha;
        p.stages[0].alpha = 0;       // the stage keeps the particle's colour
        p.stages[0].duration = 0.2;  // six steps: half faded after three
        ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(p));
        manager->setEmitterPosition(e, Triple(0, 0, -100));
        manager->emitParticles(e, 1);
        for (int i = 0; i < 3; ++i)
            manager->step();
        // Without this the second case would also count the draw modes recorded in the first.
        renderer.calls.clear();
        manager->render();
        ASSERT_EQ(manager->vertexBuffer(true)->numVertices(), 4);
        EXPECT_EQ(Vertices(manager, true)[0].color, c.expected);
        EXPECT_EQ(DrawModeCalls(renderer, c.mode), 1);
    }
}

TEST_F(ParticleDrawTest, QuadCornersAndTextureFrames)
{
    operate(10);
    const ParticleTextureCoord frames[2] = {{0.0f, 0.5f, 0.0f, 1.0f}, {0.5f, 1.0f, 0.25f, 0.75f}};
    manager->setTextureCoords(2, frames);
    ParticleScriptParticle p = OneStage(10);
    // The size is measured from the centre to an edge: a size of 2 puts the corners at -2 and 2,
    // so the quad is 4 units wide.
    p.initQuadSize = 2.0f;
    p.initRotation = 90.0f;
    // Equal bounds pin the texture frame to the second entry, whose u runs from 0.5 to 1 and v
    // from 0.25 to 0.75.
    p.stages[0].minIndex = 1;
    p.stages[0].maxIndex = 1;
    ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(p));
    manager->setEmitterPosition(e, Triple(0, 0, -100));
    manager->emitParticles(e, 1);
    manager->render();
    ASSERT_EQ(manager->vertexBuffer(false)->numVertices(), 4);
    const ParticleVertex* v = Vertices(manager, false);
    // Turned a quarter: corner k at size x (a cos - b sin, a sin + b cos) on the camera's axes.
    const float a[4] = {-1, 1, -1, 1}, b[4] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; ++k) {
        // With cos 90 = 0 and sin 90 = 1 the corner is (-b, a). Corner 0, with a = b = -1,
        // therefore lands at (2, -2) instead of (-2, -2).
        EXPECT_NEAR(v[k].x, 2.0f * -b[k], 1e-5) << k;
        EXPECT_NEAR(v[k].y, 2.0f * a[k], 1e-5) << k;
        // z is 0 although the emitter stands at z = -100: the vertices are not in world
        // coordinates.
        EXPECT_NEAR(v[k].z, 0.0f, 1e-5) << k;
        // The texture coordinates stay with the corner number and not with the place on screen, so
        // the picture turns with the quad. Bit 0 of k selects u and bit 1 selects v.
        EXPECT_EQ(v[k].u, (k & 1) ? 1.0f : 0.5f);
        EXPECT_EQ(v[k].v, k >= 2 ? 0.75f : 0.25f);
    }
    EXPECT_EQ(DrawModeCalls(renderer, 2), 1);
    ASSERT_EQ(renderer.draws.size(), 1u);
}

TEST_F(ParticleDrawTest, FacingDirectionTurnsTheQuadAwayFromTheCamera)
{
    operate(10);
    ParticleScriptParticle p = OneStage(10);
    p.flags = ParticleFacingDirection | ParticleFacingDirectionWorld;
    p.facingDirection.set(1, 0, 0);
    ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(p));
    manager->setEmitterPosition(e, Triple(0, 0, -20));
    manager->emitParticles(e, 1);
    manager->render();
    ASSERT_EQ(manager->vertexBuffer(false)->numVertices(), 4);
    const ParticleVertex* v = Vertices(manager, false);
    // Up (+y) turned onto +x by the shortest rotation (90 degrees about -z): right becomes -y and
    // up +x, so corner 0 (-right - up) lies at (-0.5, 0.5, 0) where facing the camera would give
    // (-0.5, -0.5, 0).
    EXPECT_NEAR(v[0].x, -0.5f, 1e-6);
    EXPECT_NEAR(v[0].y, 0.5f, 1e-6);
    EXPECT_NEAR(v[0].z, 0.0f, 1e-6);
    // Corner 3 is right + up, here -y + x, which gives (0.5, -0.5).
    EXPECT_NEAR(v[3].x, 0.5f, 1e-6);
    EXPECT_NEAR(v[3].y, -0.5f, 1e-6);
}

TEST_F(ParticleDrawTest, SplitTexturePicksAQuarterByMotion)
{
    // The frame is divided into four equal strips along u, and the motion picks one. For a
    // velocity along +x, (x cross y) = +z points along back, which gives the first strip; along -x
    // the sign turns and the third is taken. The limit for slow lies between the speeds 1.5 and 3.
    struct Case
    {
        Triple direction;
        double speed;
        float u0, u1;
    } cases[] = {
        {Triple(1, 0, 0), 1.5, 0.75f, 1.0f},   // slow
        {Triple(0, 1, 0), 3.0, 0.25f, 0.5f},   // along up
        {Triple(1, 0, 0), 3.0, 0.0f, 0.25f},   // (B x up) . back >= 0
        {Triple(-1, 0, 0), 3.0, 0.5f, 0.75f},  // (B x up) . back < 0
    };
    // One frame covering the full width makes the strips' edges multiples of 0.25, which a float
    // holds exactly, so they can be compared with EXPECT_EQ.
    const ParticleTextureCoord whole{0.0f, 1.0f, 0.0f, 1.0f};
    for (const Case& c : cases) {
        // Folds direction and speed into one number to label the case: the last one, (-1, 0, 0) at
        // 3, shows as 299.
        SCOPED_TRACE(c.direction.x() + 10 * c.direction.y() + 100 * c.speed);
        manager->setRunMode(RunModeFrozen);
        operate(10);
        manager->setTextureCoords(1, &whole);
        ParticleScriptParticle p = OneStage(10);
        p.flags = ParticleAlignToVelocity | ParticleSplitTexture;
        ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(p), 0, c.speed);
        manager->setEmitterDirection(e, c.direction);
        manager->setEmitterPosition(e, Triple(0, 0, -20));
        manager->emitParticles(e, 1);
        manager->render();
        ASSERT_EQ(manager->vertexBuffer(false)->numVertices(), 4);
        const ParticleVertex* v = Vertices(manager, false);
        EXPECT_EQ(v[0].u, c.u0);
        EXPECT_EQ(v[1].u, c.u1);
    }
}

}  // namespace
