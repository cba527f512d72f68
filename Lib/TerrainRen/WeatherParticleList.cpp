/*
 * Simulates and draws one particle effect in two passes over a fixed array: step moves, ages and
 * spawns particles, and draw turns the live slots into quads in a vertex buffer. configure has to
 * come first, because it fills the state table, the texture cells, the material and the buffers,
 * and draw returns early without a material or geometry. A particle starts in state 1 and passes
 * to another state by number when its time runs out or it reaches the ground; a number outside the
 * valid range frees its slot. Spawning, moving and drawing read the camera through the owner, so
 * step and draw need a list that has one.
 */
#include "TerrainRen/WeatherParticleList.h"

#include "LogApi/Log.h"
#include "Material/MaterialFunctions.h"
#include "Material/PixMaterialFactory.h"
#include "Math/MathFunc.h"
#include "Ren/PixMaterial.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbufFactory.h"
#include "Rnd/LxRandom.h"
#include "Roviv/RovivContact.h"
#include "Script/ScriptGetOrDefault.h"
#include "Script/ScriptValue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

LogFacilityHandle sLog(u"Terrain");

// The square of 6,000,000, kept squared so that move can compare it with lengthSquared() without
// taking a root.
constexpr double PlanetRadiusSquared = 36000000000000.0;
// Bounds on the script's numbers that keep the integer arithmetic of ageing inside 64 bits:
// times up to 2^40 ticks (over a thousand years), cells up to 2^20, alphas up to a million.
constexpr s64 MaxTicks = s64{1} << 40;
constexpr s64 MaxCell = s64{1} << 20;
constexpr s64 MaxAlpha = 1000000;

double Random(double lo, double hi) { return lo + LxRandom::getRandomDouble() * (hi - lo); }

// A random point of the box [lo, hi]: the first number for z, the second for y, the third for x.
Triple RandomInBox(const Triple& lo, const Triple& hi)
{
    // Separate statements fix the order in which random numbers are drawn; as constructor
    // arguments their order of evaluation would be unspecified.
    const double z = Random(lo.z(), hi.z());
    const double y = Random(lo.y(), hi.y());
    const double x = Random(lo.x(), hi.x());
    return Triple(x, y, z);
}

Triple Turned(const Triple& v, const FastOri& o)
{
    Triple out;
    FastOri::apply(v, o, &out);
    return out;
}

double NumberOr(const ScriptValue& value, double fallback)
{
    const double d = ScriptGetDoubleOrDefault(value, fallback);
    return std::isfinite(d) ? d : fallback;
}

// A whole number from the script, truncated and held inside [lo, hi]; the default otherwise.
s64 WholeOr(const ScriptValue& value, s64 fallback, s64 lo, s64 hi)
{
    if (!value.isNumber())
        return fallback;
    const double d = static_cast<double>(value);
    if (std::isnan(d))
        return fallback;
    // The bounds are compared as doubles before the cast, because casting a double that s64 can't
    // hold is undefined. Infinities end up at a bound here, while NaN has already taken the
    // default.
    if (d <= static_cast<double>(lo))
        return lo;
    if (d >= static_cast<double>(hi))
        return hi;
    return static_cast<s64>(d);
}

s32 Whole32Or(const ScriptValue& value, s64 fallback)
{
    return static_cast<s32>(WholeOr(value, fallback, INT32_MIN, INT32_MAX));
}

Triple VectorOr(const ScriptValue& value, const Triple& fallback)
{
    return value.isTable() ? ScriptGetTripleOrDefault(value, fallback) : fallback;
}

const WChar* Text(const StringId& id) { return id.isNull() ? u"" : id.chars(); }

} // namespace

WeatherParticleList::WeatherParticleList(PixWeatherParticleOwner* owner) : owner_(owner)
{
    // Until configure runs, cell 0 covers the whole texture.
    uMax_[0] = 1.0f;
    vMax_[0] = 1.0f;
}

WeatherParticleList::~WeatherParticleList()
{
    releaseRenderObjects();
    if (material_ != nullptr)
        material_->releaseMaterial();
}

WeatherParticleList* NewWeatherParticleList(PixWeatherParticleOwner* owner) { return new WeatherParticleList(owner); }

void WeatherParticleList::releaseRenderObjects()
{
    // The geometry goes before the two buffers it was built from. Clearing the pointers afterwards
    // lets configure and the destructor call this again without a double release.
    if (geometry_ != nullptr)
        geometry_->release();
    if (vbuf_ != nullptr)
        vbuf_->release();
    if (ibuf_ != nullptr)
        ibuf_->release();
    geometry_ = nullptr;
    vbuf_ = nullptr;
    ibuf_ = nullptr;
}

void WeatherParticleList::cellCorners(int i, float* uMin, float* uMax, float* vMin, float* vMax) const
{
    // Scripts may name cells up to MaxCell, far past the tables, so this test is what keeps the
    // array reads in range. A null uMin means nothing is written; otherwise all four pointers must
    // be valid.
    if (i < 0 || i >= cellCount_)
        i = 0;
    if (uMin != nullptr) {
        *uMin = uMin_[i];
        *uMax = uMax_[i];
        *vMin = vMin_[i];
        *vMax = vMax_[i];
    }
}

void WeatherParticleList::configure(const StringId& name, const ScriptValue& table)
{
    // The old material is released before the table is checked, so a list given something other
    // than a table has no material and draw skips it, though its earlier buffers and states
    // remain.
    name_ = name;
    if (material_ != nullptr)
        material_->releaseMaterial();
    material_ = nullptr;
    if (!table.isTable()) {
        ZLOG(sLog, 3, u"WeatherParticleList::configure unable to read particle table for particle %s\n", Text(name));
        return;
    }

    PixMaterialFactory* materials = owner_ != nullptr ? owner_->particleMaterialFactory() : nullptr;
    const ScriptValue materialTable = table["material"];
    if (materialTable.isTable() && materials != nullptr) {
        material_ = materials->newMaterial(u"WeatherRenderer1", StringId(u"WeatherRenderer"));
        WChar error[256] = {};
        if (ConfigureMaterialFromScriptValue(materialTable, material_, error, 256, StringId(u"WeatherRenderer")) != 0)
            ZLOG(sLog, 3, u"WeatherParticleList::configure unable to load material for particle %s (%s)\n",
                 Text(name), static_cast<const WChar*>(error));
        material_->updateMaterial();
    }

    releaseRenderObjects();
    if (PixRenVbufFactory* factory = owner_ != nullptr ? owner_->renderObjectFactory() : nullptr) {
        vbuf_ = factory->newVbuf(VertexCount, WeatherParticleVertexFormat, __FILE__, __LINE__);
        ibuf_ = factory->newIbuf(IndexCount, __FILE__, __LINE__);
        if (vbuf_ != nullptr && ibuf_ != nullptr) {
            if (RenVertexIndex* out = ibuf_->beginUpdate()) {
                // The indexes never change after this: quad k uses vertices 4k to 4k+3 as two
                // triangles, so k = 2 gives 8, 9, 10 and 8, 10, 11. draw later changes just the
                // number of indexes in use.
                for (int k = 0; k < MaxParticles; ++k)
                    for (const int offset : {0, 1, 2, 0, 2, 3})
                        *out++ = static_cast<RenVertexIndex>(4 * k + offset);
            }
            ibuf_->setPrimitiveType(RenPrimitiveTriangleList);
            ibuf_->setNumIndexes(0);
            ibuf_->endUpdate();
            geometry_ = factory->newBbuf();
            geometry_->addVbuf(vbuf_->asVbuf());
            geometry_->addIbuf(ibuf_->asIbuf());
        } else {
            releaseRenderObjects();
        }
    }

    // This caps the quads that draw writes, not the slots that step fills, which can go up to
    // MaxParticles.
    maxParticles_ = Whole32Or(table["maxParticles"], 1000);
    maxParticles_ = std::clamp(maxParticles_, 0, MaxParticles);
    spawnPerStep_ = std::clamp(Whole32Or(table["spawnPerStep"], 10), 0, MaxParticles);
    spawnMin_ = VectorOr(table["spawnPosMin"], Triple(0, 0, 0));
    spawnMax_ = VectorOr(table["spawnPosMax"], Triple(0, 0, 0));
    numCols_ = std::max(Whole32Or(table["numCols"], 1), 1);
    numRows_ = std::max(Whole32Or(table["numRows"], 1), 1);
    // The product is formed in 64 bits because both factors may be near the 32-bit limit. Both are
    // at least 1, which also keeps the divisions below valid.
    cellCount_ = static_cast<int>(std::min<s64>(static_cast<s64>(numCols_) * numRows_, MaxCells));
    for (int i = 0; i < MaxCells; ++i) {
        // Cells run left to right, then down the rows. With 4 columns and 2 rows, cell 5 is column
        // 1 of row 1: u from 0.25 to 0.5, v from 0.5 to 1.
        const s64 col = i % numCols_;
        const s64 row = i / numCols_;
        uMin_[i] = static_cast<float>(static_cast<double>(col) / numCols_);
        uMax_[i] = static_cast<float>(static_cast<double>(col + 1) / numCols_);
        vMin_[i] = static_cast<float>(static_cast<double>(row) / numRows_);
        vMax_[i] = static_cast<float>(static_cast<double>(row + 1) / numRows_);
    }
    // move respawns a particle beyond this distance from the camera. A far corner of (10, 10, 10)
    // gives 1.2 * 300 = 360, a distance of about 19.
    respawnDistanceSquared_ = 1.2 * spawnMax_.lengthSquared();

    for (int n = 1; n <= MaxStates; ++n) {
        // The slot is reset first so nothing survives from an earlier table. A state number within
        // range but absent from the table is still valid and runs with these defaults.
        states_[n - 1] = WeatherParticleState();
        char key[16];
        std::snprintf(key, sizeof key, "state%d", n);
        const ScriptValue state = table[static_cast<const char*>(key)];
        if (state.isTable())
            readState(states_[n - 1], state);
    }
}

void WeatherParticleList::readState(WeatherParticleState& s, const ScriptValue& table)
{
    s.widthMin = NumberOr(table["widthMin"], 0.02);
    s.widthMax = NumberOr(table["widthMax"], 0.02);
    s.lengthMin = NumberOr(table["lengthMin"], 0);
    s.lengthMax = NumberOr(table["lengthMax"], 0);
    // A negative timeout counts as one tick.
    s.timeout = WholeOr(table["timeout"], 300, -1, MaxTicks);
    if (s.timeout < 0)
        s.timeout = 1;
    s.velMin = VectorOr(table["velMin"], Triple(0, 0, 0));
    s.velMax = VectorOr(table["velMax"], Triple(0, 0, 0));
    s.stateOnHit = Whole32Or(table["stateOnHit"], 0);
    s.stateOnTimeout = Whole32Or(table["stateOnTimeout"], 0);
    s.alphaStart = static_cast<s32>(WholeOr(table["alphaStart"], 255, -MaxAlpha, MaxAlpha));
    // The order of reading matters from here on: the defaults of alphaStop, cellStartMax, cellEnd
    // and cellSteps are values read just before them, so a state that names only a start stays
    // constant.
    s.alphaStop = static_cast<s32>(WholeOr(table["alphaStop"], s.alphaStart, -MaxAlpha, MaxAlpha));
    s.alphaSteps = Whole32Or(table["alphaSteps"], 0);
    s.cellStart = static_cast<s32>(WholeOr(table["cellStart"], 0, 0, MaxCell));
    s.cellStartMax = static_cast<s32>(WholeOr(table["cellStartMax"], s.cellStart, -MaxCell, MaxCell));
    // An explicit 0 is let through because startCell takes it as "no random choice"; other values
    // are raised to cellStart so that the range is never reversed.
    if (s.cellStartMax != 0 && s.cellStartMax < s.cellStart)
        s.cellStartMax = s.cellStart;
    s.cellEnd = static_cast<s32>(WholeOr(table["cellEnd"], s.cellStart, 0, MaxCell));
    if (s.cellEnd < s.cellStart)
        s.cellEnd = s.cellStart;
    s.cellSteps = WholeOr(table["cellSteps"], s.timeout, -MaxTicks, MaxTicks);
}

s32 WeatherParticleList::startCell(const WeatherParticleState& s)
{
    if (s.cellStartMax <= 0)
        return s.cellStart;
    const double r = LxRandom::getRandomDouble();
    // The 0.3 shifts the truncation so that the last cell can be reached. With cells 0 to 3, r =
    // 0.2 gives 0.9 and so cell 0, while r = 0.95 gives 3.15 and so cell 3.
    return static_cast<s32>(r * (s.cellStartMax - s.cellStart) + s.cellStart + 0.3);
}

void WeatherParticleList::newVelocity(WeatherParticle& p, const WeatherParticleState& s)
{
    const WeatherCameraState& camera = owner_->weatherCamera();
    const Triple velocity = Turned(RandomInBox(s.velMin, s.velMax), camera.localOrientation);
    // The streak points back along the path and uses the velocity per second, so it must be taken
    // before the division by 30. It also reads p.length, which callers have to set first: a speed
    // of 10 with length 0.05 trails by 0.5.
    p.streak = TripleScaled(velocity, -p.length);
    p.velocity = TripleScaled(velocity, 1.0 / 30.0);
}

void WeatherParticleList::spawn(WeatherParticle& p, s64 t)
{
    const WeatherCameraState& camera = owner_->weatherCamera();
    Triple at = TripleSum(Turned(RandomInBox(spawnMin_, spawnMax_), camera.localOrientation), camera.position);
    const WeatherParticleState& s = states_[0];
    p.state = 1;
    p.birth = t;
    p.width = Random(s.widthMin, s.widthMax);
    p.length = Random(s.lengthMin, s.lengthMax);
    p.stateEnd = t + s.timeout;
    newVelocity(p, s);
    p.alpha = s.alphaStart;
    p.cell = startCell(s);

    // Where the probe finds no surface the planet's sphere is the ground.
    Triple ground(0, 0, 0);
    // The ground is probed once per spawn, starting from the raised point, and its radius stays
    // with the particle through later states. move then needs no probe, but takes the ground to be
    // level under a drifting particle.
    const bool found = RovivFindSurfacePointAlong(owner_->probeContext(), nullptr, TripleSum(at, camera.lift),
                                                  camera.upDirection, 30.0, &ground);
    p.groundRadiusSquared = (found ? ground.lengthSquared() : PlanetRadiusSquared) + 0.0004;
    if (at.lengthSquared() < p.groundRadiusSquared)
        at = TripleSum(at, camera.lift);
    p.position = at;
}

void WeatherParticleList::enterState(WeatherParticle& p, s32 state, s64 t)
{
    // The state must already have passed validState, as it indexes the table directly. Alpha isn't
    // set here; age works it out from the new birth time in the same step.
    const WeatherParticleState& s = states_[state - 1];
    p.state = state;
    p.birth = t;
    p.stateEnd = t + s.timeout;
    // A maximum of 0 means the new state keeps the width it inherits, and likewise for the length
    // below; the cell is kept when all three cell numbers are 0.
    if (s.widthMax != 0)
        p.width = Random(s.widthMin, s.widthMax);
    if (s.lengthMax != 0)
        p.length = Random(s.lengthMin, s.lengthMax);
    newVelocity(p, s);
    if (s.cellStart != 0 || s.cellStartMax != 0 || s.cellEnd != 0)
        p.cell = startCell(s);
}

void WeatherParticleList::move(WeatherParticle& p, s64 t)
{
    p.position = TripleSum(p.position, p.velocity);
    if (t >= p.stateEnd) {
        const s32 next = states_[p.state - 1].stateOnTimeout;
        if (!validState(next)) {
            p.state = 0;
            return;
        }
        enterState(p, next, t);
    }
    const double r2 = p.position.lengthSquared();
    // A particle at rest can't hit the ground. Without this, a splash lying still on the surface
    // would hit again at every step and never live out its timeout. After a timeout above, it is
    // the new state's velocity that counts.
    const bool moving = p.velocity.x() != 0 || p.velocity.y() != 0 || p.velocity.z() != 0;
    if ((r2 < PlanetRadiusSquared || r2 < p.groundRadiusSquared) && moving) {
        const s32 next = states_[p.state - 1].stateOnHit;
        if (!validState(next)) {
            p.state = 0;
            return;
        }
        // Puts the particle back on the ground radius along its own direction from the planet's
        // centre; the test avoids dividing by zero at the centre itself.
        if (r2 > 0)
            p.position = TripleScaled(p.position, MathSqrt(p.groundRadiusSquared) / MathSqrt(r2));
        enterState(p, next, t);
    }
    // Carries a particle the camera has left behind back into the box. This restarts it in state 1
    // and doesn't use up the step's spawn allowance.
    if (TripleDifference(p.position, owner_->weatherCamera().position).lengthSquared() > respawnDistanceSquared_)
        spawn(p, t);
}

void WeatherParticleList::age(WeatherParticle& p, s64 t)
{
    const WeatherParticleState& s = states_[p.state - 1];
    // With alphaSteps of 0 or less this branch is not reached, so the division is never by zero.
    // From 255 to 0 over 30 steps, 10 ticks in gives 255 - 2550 / 30 = 170.
    if (t < p.birth + s.alphaSteps) {
        if (s.alphaStart != s.alphaStop)
            p.alpha = static_cast<s32>(s.alphaStart + (t - p.birth) * (s.alphaStop - s.alphaStart) / s.alphaSteps);
    } else {
        p.alpha = s.alphaStop;
    }
    const s64 k = static_cast<s64>(s.cellEnd) - s.cellStart + 1;
    if (k > 1) {
        // A state without a positive pass length keeps its cell.
        if (s.cellSteps > 0) {
            // Spreads k cells over cellSteps ticks and then repeats. With cells 0 to 3 and 20
            // steps, tick 7 gives 28 / 20 = 1, and tick 20 gives 4, which wraps to 0.
            s64 i = (t - p.birth) * k / s.cellSteps;
            if (i >= k)
                i %= k;
            p.cell = static_cast<s32>(s.cellStart + i);
        }
    } else if (s.cellStart >= cellCount_) {
        p.cell = 0;
    }
}

void WeatherParticleList::step(s64 t)
{
    s64 n = spawnPerStep_;
    if (end_ != 0) {
        // Spawning fades out over 300 ticks after the end and fades in over 300 after the start,
        // the end taking precedence. At 10 per step, 150 ticks into either fade gives 5.
        n = t < end_ + 300 ? spawnPerStep_ * (end_ + 300 - t) / 300 : 0;
    } else if (start_ != 0) {
        if (t < start_ + 300)
            n = spawnPerStep_ * (t - start_) / 300;
        else
            start_ = 0;
    }
    const s32 previous = live_;
    live_ = 0;
    for (WeatherParticle& p : particles_) {
        if (p.state != 0) {
            move(p, t);
            if (p.state != 0)
                age(p, t);
        }
        // A slot that move has just freed can be filled again in the same pass.
        if (p.state == 0) {
            if (n <= 0) {
                p.birth = 0;
                continue;
            }
            spawn(p, t);
            --n;
        }
        // No more than the previously live particles plus one step's spawns can be alive, so at
        // this count the slots that remain are all free and the scan can stop.
        if (++live_ == previous + spawnPerStep_)
            break;
    }
}

void WeatherParticleList::draw(PixRenderer* renderer)
{
    drawn_ = 0;
    const WeatherCameraState& camera = owner_->weatherCamera();
    // Testing the geometry covers both buffers too, since configure creates it only when both
    // exist and releaseRenderObjects clears all three together.
    if (name_.isNull() || material_ == nullptr || !material_->isLoaded() || geometry_ == nullptr || !camera.known)
        return;
    auto* out = static_cast<WeatherParticleVertex*>(vbuf_->beginUpdate());
    if (out == nullptr)
        return;
    const int limit = std::min({MaxParticles, static_cast<int>(maxParticles_), static_cast<int>(live_)});
    const Triple& r = camera.right;
    const Triple& u = camera.up;
    for (WeatherParticle& p : particles_) {
        if (drawn_ >= limit)
            break;
        if (p.state == 0)
            continue;
        // Vertices are relative to the camera: near 6,000,000 a float moves in steps of 0.5, far
        // too coarse for a particle. The renderer must therefore set the camera position as the
        // transform before this is called.
        const Triple at = TripleDifference(p.position, camera.position);
        const double w = p.width;
        const Triple streak = p.length != 0 ? p.streak : Triple(0, 0, 0);
        const Triple wr = TripleScaled(r, w), wu = TripleScaled(u, w);
        // The order is top left, bottom left, bottom right, top right, matching us and vs below.
        // The width is a half-width, so 0.02 gives a quad 0.04 across, and the streak stretches
        // just the two top corners.
        const Triple corners[4] = {TripleSum(TripleSum(TripleDifference(at, wr), wu), streak), TripleDifference(TripleDifference(at, wr), wu),
                                   TripleDifference(TripleSum(at, wr), wu), TripleSum(TripleSum(TripleSum(at, wr), wu), streak)};
        float u0, u1, v0, v1;
        cellCorners(p.cell, &u0, &u1, &v0, &v1);
        const float us[4] = {u0, u0, u1, u1};
        const float vs[4] = {v0, v1, v1, v0};
        // Script alphas may lie far outside a byte, so they are clamped before going into the top
        // byte; the colour itself is white.
        const u32 colour = (static_cast<u32>(std::clamp(p.alpha, 0, 255)) << 24) | 0xFFFFFFu;
        for (int c = 0; c < 4; ++c) {
            out[4 * drawn_ + c] = {static_cast<float>(corners[c].x()), static_cast<float>(corners[c].y()),
                                   static_cast<float>(corners[c].z()), colour, us[c], vs[c]};
        }
        ++drawn_;
        if (p.position.z() - camera.position.z() > 10.0)
            p.state = 0;
    }
    vbuf_->setNumVertices(4 * drawn_);
    vbuf_->endUpdate();
    if (ibuf_->beginUpdate() != nullptr) {
        ibuf_->setNumIndexes(6 * drawn_);
        ibuf_->endUpdate();
    }
    if (drawn_ > 0 && renderer != nullptr)
        renderer->drawBbuf(geometry_->asBbuf(), material_);
}
