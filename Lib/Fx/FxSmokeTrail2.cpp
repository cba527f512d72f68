/*
 * Keeps a trail of puffs in a ring with one slot per step of lifespan and builds its camera-facing
 * geometry in render(). step() moves the ring on and empties the slot that comes round, and
 * addPuff() then fills that slot, so a step's puff has to come after its step(). render() picks
 * nodes from the ring, joins runs when there are too many, thins by distance and view, and gives
 * the nodes puffs, streaks to the next newer node, or both. startOperating() fixes the stride and
 * the quad budget that render() works within. The scratch lists are shared by all trails, so one
 * thread has to do all the rendering.
 */
#include "Fx/FxSmokeTrail2.h"

#include "Camera/PixAnimoCam.h"
#include "Env/EnvAccessors.h"
#include "Particle/ParticleManager.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbufFactory.h"
#include "Tex/PixTexAsset.h"
#include "TimeApi/WobClock.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <thread>

namespace {

constexpr u32 VertexFormat = 49;  // position, colour, one texture pair
// Lengths and depths within this of zero count as zero, which keeps them out of divisions.
constexpr double Band = 1e-12;
constexpr double JoinCosine = 0.8660254037844386;  // a turn of at most 30 degrees
constexpr double FarSquared = 2500.0;               // 50 units
constexpr double FartherSquared = 160000.0;         // 400 units
// Written with radius 1 as the bounds when there is nothing to draw.
const Triple NoBoundsCentre(0, 0, 6000000);

// Picked by how a streak is joined: cell 0 for neither end, 1 for the older end, 2 for the newer
// end and 3 for both.
constexpr FxStreakCell DefaultCells[4] = {
    {0.0f, 1.0f, 0.25f, 0.5f},
    {0.125f, 1.0f, 0.25f, 0.5f},
    {0.0f, 0.875f, 0.25f, 0.5f},
    {0.125f, 0.875f, 0.25f, 0.5f},
};

// One puff of the ring that the frame's geometry is built from.
struct Node
{
    u32 slot;  // ring slot
    u32 age;   // 0 for the oldest slot of the ring
    Triple world;
    Triple eye;  // camera space
    double distanceSquared;
    double radius;
    // Set at the real ends of a run, and also where dropping nodes out of view cuts a run in two.
    bool startsRun;
    bool endsRun;
    bool visible;
    bool streak;
    bool joined;  // the streak is joined to the next newer node's
    Triple side;
    // Streak length on screen measured in puff radii; it decides between puff and streak.
    double ratio;
    double streakFade;
    double puffFade;  // 0: no puff
};

// Both ends are included, so a lone puff has first equal to last.
struct Run
{
    u32 first;  // walk positions, oldest first
    u32 last;
};

// Building one trail's geometry uses these; trails are built one after another on one thread.
struct Scratch
{
    std::vector<Node> nodes;
    std::vector<Node> kept;
    std::vector<Run> runs;
    std::vector<double> gapCost;
    std::thread::id owner;
};

// The first caller's thread becomes the owner, and debug builds assert that later callers match.
// The lists are overwritten by the next trail's render(), so nothing may keep references into
// them.
Scratch& SharedScratch()
{
    static Scratch* scratch = new Scratch;  // never destroyed
    if (scratch->owner == std::thread::id())
        scratch->owner = std::this_thread::get_id();
    assert(scratch->owner == std::this_thread::get_id());
    return *scratch;
}

// With a multiple of 4, slot 12 passes because 12 / 4 is 3, while slots 0 and 8 do not. Used to
// thin out every other node.
bool OddMultiple(u32 slot, u32 of)
{
    return slot % of == 0 && (slot / of) % 2 == 1;
}

// With alpha 0x80, 0x112233 becomes 0x80332211.
u32 VertexColour(u32 rgb, u32 alpha)
{
    // Red and blue exchanged, as the renderer's vertex colours hold them.
    return alpha << 24 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// Cubic curve from p0 at t = 0 to p3 at t = 1, pulled towards c1 and c2. The weights add up to 1;
// at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
Triple Bezier(const Triple& p0, const Triple& c1, const Triple& c2, const Triple& p3, double t)
{
    const double s = 1.0 - t;
    Triple out(0, 0, 0);
    out.addScaled(p0, s * s * s);
    out.addScaled(c1, 3.0 * t * s * s);
    out.addScaled(c2, 3.0 * t * t * s);
    out.addScaled(p3, t * t * t);
    return out;
}

}  // namespace

PiFxSmokeTrail2* NewFxSmokeTrail2()
{
    auto* trail = new FxSmokeTrail2;
    trail->setUpResources();
    trail->clearConfiguredState();
    return trail;
}

void FxSmokeTrail2::clearConfiguredState()
{
    record_ = nullptr;
    lifespan_ = 30;
    lifespanFixed_ = 960;
    initialRadius_ = 0.1;
    growthRate_ = 0.2;
    // Radius of a puff at the end of its life, worked out from the three values above, so it has
    // to follow them: 0.1 + 30 * 0.2 / 30 = 0.3.
    maxRadius_ = initialRadius_ + lifespan_ * growthRate_ / 30.0;
    color_ = 0x00ffffff;
    density_ = 0.5;
    lastPuff_ = 0;
    stride_ = 1;
    // An upper limit at this point; startOperating() replaces it with the count it settles on.
    maxNodes_ = 400;
    maxRuns_ = 5;
    seed_ = 0;
    puffTexture_ = StringId(u"Fx/smokeTrailPuff1.png");
    streakTexture_ = StringId(u"Fx/smokeTrailStreak1.png");
    cells_.assign(std::begin(DefaultCells), std::end(DefaultCells));
    parameterOn_ = false;
    parameter_ = 0.0;
}

void FxSmokeTrail2::setUpResources()
{
    cells_.assign(std::begin(DefaultCells), std::end(DefaultCells));
}

void FxSmokeTrail2::setEnvironment(PixEnvironment* env)
{
    env_ = env;
    directory_ = env != nullptr ? GetWobPresenceDirectory(env) : nullptr;
    clock_ = env != nullptr ? GetWobClock(env) : nullptr;
}

void FxSmokeTrail2::setPuffInitialRadius(double radius)
{
    initialRadius_ = radius;
    maxRadius_ = initialRadius_ + lifespan_ * growthRate_ / 30.0;
}

void FxSmokeTrail2::setPuffRadiusGrowthRate(double rate)
{
    growthRate_ = rate;
    maxRadius_ = initialRadius_ + lifespan_ * growthRate_ / 30.0;
}

// Two seconds become 60 steps and a fixed value of 1920. Zero, negative and NaN input all give 0,
// and the cap keeps both the cast and the product by 32 within a u32. The ring takes its length
// from this only at startOperating().
void FxSmokeTrail2::setPuffLifespan(double seconds)
{
    const double steps = seconds * 30.0;
    lifespan_ = steps > 0.0 ? static_cast<u32>(std::min(steps, 1.0e6)) : 0;
    lifespanFixed_ = lifespan_ * 32;
    maxRadius_ = initialRadius_ + lifespan_ * growthRate_ / 30.0;
}

// Takes the lifespan in 32nds of a step. The whole steps are rounded down, so 975 gives 30.
void FxSmokeTrail2::setPuffLifespanFixed(u32 fixed)
{
    lifespanFixed_ = fixed;
    lifespan_ = fixed / 32;
}

void FxSmokeTrail2::setStreakTextureCells(u32 count, const FxStreakCell* cells)
{
    // Null counts as an empty list, and with no cells render() draws no streaks. Otherwise the
    // cells are copied, so the caller's array need not outlive the call.
    if (cells == nullptr)
        count = 0;
    cells_.assign(cells, cells + count);
}

void FxSmokeTrail2::setTextureParameter(bool on, double value)
{
    parameterOn_ = on;
    parameter_ = value;
}

// Stays at 0 without a clock, and then only the ring's contents can finish the trail.
s64 FxSmokeTrail2::now() const
{
    return clock_ != nullptr ? clock_->currentStepNumber : 0;
}

void FxSmokeTrail2::startOperating()
{
    // A ring of at least one slot, so the ring arithmetic never divides by zero.
    const u32 length = std::max<u32>(lifespan_, 1);
    ring_.assign(length, Puff{0, Triple(0, 0, 0)});
    // The seed shifts which slots the puffs land in, and with that which of them fall on a
    // multiple of the stride.
    ringIndex_ = seed_ % length;
    // Each run needs two end nodes, so the limit on runs cannot exceed half the nodes.
    maxRuns_ = std::min(maxRuns_, maxNodes_ / 2);
    // The budget left after every run's two ends, at least one node, so the search ends.
    const s64 room = std::max<s64>((static_cast<s64>(maxNodes_) - 4 * static_cast<s64>(maxRuns_)) / 2, 1);
    stride_ = 1;
    // Doubles the stride until the slots fit: 400 nodes and 5 runs leave room for 190, so a ring
    // of 900 goes through 190, 380 and 760 to 1520 and gets stride 8. Powers of two also let
    // render() thin by doubling.
    while (room * stride_ < static_cast<s64>(length))
        stride_ *= 2;
    // Twice the quads either list may need: one per stride plus two per run. A ring of 30 at
    // stride 1 with 5 runs gives 80, that is 40 quads, 160 vertices and 240 indexes.
    maxNodes_ = 2 * (length / stride_ + 2 * maxRuns_);

    PixRenVbufFactory* factory = settings_.vertexBufferFactory;
    if (factory != nullptr) {
        // List 0 is for puffs and list 1 for streaks, in the same order as the arrays at the end
        // of render().
        for (int list = 0; list < 2; ++list) {
            vbuf_[list] = factory->newVbuf(static_cast<int>(2 * maxNodes_), VertexFormat, __FILE__, __LINE__);
            ibuf_[list] = factory->newIbuf(static_cast<int>(3 * maxNodes_), __FILE__, __LINE__);
            ibuf_[list]->setPrimitiveType(RenPrimitiveTriangleList);
            RenVertexIndex* out = ibuf_[list]->beginUpdate();
            // Each quad uses its own four vertices in a fixed pattern, so the indexes are written
            // once here and later frames change only how many are used.
            for (u32 quad = 0; quad < maxNodes_ / 2; ++quad) {
                const auto base = static_cast<RenVertexIndex>(4 * quad);
                const RenVertexIndex corners[6] = {base, static_cast<RenVertexIndex>(base + 1),
                                                   static_cast<RenVertexIndex>(base + 3), base,
                                                   static_cast<RenVertexIndex>(base + 3),
                                                   static_cast<RenVertexIndex>(base + 2)};
                std::copy(corners, corners + 6, out);
                out += 6;
            }
            ibuf_[list]->setNumIndexes(static_cast<int>(6 * (maxNodes_ / 2)));
            ibuf_[list]->endUpdate();
            bbuf_[list] = factory->newBbuf();
            bbuf_[list]->addVbuf(vbuf_[list]->asVbuf());
            bbuf_[list]->addIbuf(ibuf_[list]->asIbuf());
        }
    }
    auto* textures = static_cast<PixTexAssetManager*>(settings_.textureService);
    if (textures != nullptr) {
        if (puffTexture_.chars() != nullptr)
            puffLoaded_ = textures->getOrMakeTexAsset(puffTexture_.chars(), textures->presetSettings0());
        if (streakTexture_.chars() != nullptr)
            streakLoaded_ = textures->getOrMakeTexAsset(streakTexture_.chars(), textures->presetSettings0());
    }
}

// The bundle is released before the buffers added to it, and cleared pointers make a repeated call
// do nothing.
void FxSmokeTrail2::releaseGeometry()
{
    for (int list = 0; list < 2; ++list) {
        if (bbuf_[list] != nullptr)
            bbuf_[list]->release();
        if (vbuf_[list] != nullptr)
            vbuf_[list]->release();
        if (ibuf_[list] != nullptr)
            ibuf_[list]->release();
        bbuf_[list] = nullptr;
        vbuf_[list] = nullptr;
        ibuf_[list] = nullptr;
    }
}

void FxSmokeTrail2::stopOperating()
{
    releaseGeometry();
    ring_.clear();
    if (puffLoaded_ != nullptr)
        puffLoaded_->release();
    if (streakLoaded_ != nullptr)
        streakLoaded_->release();
    puffLoaded_ = nullptr;
    streakLoaded_ = nullptr;
}

void FxSmokeTrail2::step()
{
    if (!ring_.empty()) {
        // The slot that comes round holds the oldest puff, so clearing it is what ends a puff's
        // life. Without the clearing, a step with no addPuff() would bring the old puff back as
        // the newest.
        ringIndex_ = (ringIndex_ + 1) % ring_.size();
        ring_[ringIndex_].active = 0;
    }
    if (parameterOn_) {
        if (puffLoaded_ != nullptr)
            puffLoaded_->setParameter(parameter_);
        if (streakLoaded_ != nullptr)
            streakLoaded_->setParameter(parameter_);
    }
}

// One puff per step at most: a second call before the next step() replaces the first. Before
// startOperating() the ring is empty and the call does nothing.
void FxSmokeTrail2::addPuff(const Triple& position)
{
    if (ring_.empty())
        return;
    ring_[ringIndex_].active = 1;
    ring_[ringIndex_].position = position;
    lastPuff_ = now();
}

bool FxSmokeTrail2::isFinished()
{
    // A last puff at step 100 with a lifespan of 30 finishes the trail from step 131, even if
    // step() was not called often enough to empty the ring.
    if (now() > lastPuff_ + static_cast<s64>(lifespan_))
        return true;
    return std::none_of(ring_.begin(), ring_.end(), [](const Puff& p) { return p.active != 0; });
}

void FxSmokeTrail2::writeBounds(const Triple& centre, double radius)
{
    if (record_ == nullptr)
        return;
    record_->centre = centre;
    record_->radius = radius;
}

// The caller must keep the list within the 2 * maxNodes_ vertices the buffer was made for;
// render() does so through its quad budget.
void FxSmokeTrail2::upload(PixRenUpdatableVbuf* vbuf, const std::vector<Vertex>& vertices)
{
    auto* out = static_cast<Vertex*>(vbuf->beginUpdate());
    std::copy(vertices.begin(), vertices.end(), out);
    vbuf->setNumVertices(static_cast<int>(vertices.size()));
    vbuf->endUpdate();
}

void FxSmokeTrail2::render()
{
    puffVertices_.clear();
    streakVertices_.clear();
    nodeSlots_.clear();
    lastRuns_ = 0;
    // Tested before any camera work; the record still gets its placeholder bounds, so the last
    // real ones do not linger.
    if (ring_.empty() || isFinished()) {
        writeBounds(NoBoundsCentre, 1.0);
        return;
    }
    PixRenderer* renderer = settings_.rendererHandle;
    CameraView view;
    view.position.set(0, 0, 0);
    view.orientation = FastOri::identity();
    // The view provider wins over the renderer. With neither, the camera is at the origin without
    // rotation, and the lists are still built.
    if (settings_.currentViewProvider != nullptr) {
        settings_.currentViewProvider->cameraView(view);
    } else if (renderer != nullptr) {
        renderer->cameraPosition(&view.position);
        renderer->cameraOrientation(&view.orientation);
    }
    const Triple& camera = view.position;

    Scratch& scratch = SharedScratch();
    std::vector<Node>& nodes = scratch.nodes;
    nodes.clear();
    const auto length = static_cast<u32>(ring_.size());
    const double life = static_cast<double>(lifespan_);

    // Nodes: the ends of each run of puffs and every stride-th slot, oldest first.
    auto slotAt = [&](u32 walk) { return (ringIndex_ + 1 + walk) % length; };
    // Walk positions run from the oldest slot to the newest: with 30 slots and ringIndex_ at 4,
    // walk 0 is slot 5 and walk 29 is slot 4.
    auto activeAt = [&](u32 walk) { return ring_[slotAt(walk)].active != 0; };
    auto collect = [&]() {
        nodes.clear();
        for (u32 walk = 0; walk < length; ++walk) {
            if (!activeAt(walk))
                continue;
            const bool starts = walk == 0 || !activeAt(walk - 1);
            const bool ends = walk + 1 == length || !activeAt(walk + 1);
            const u32 slot = slotAt(walk);
            // The test uses the ring slot, not the walk position. A puff keeps its slot for life,
            // so it stays chosen or skipped as the trail ages instead of flickering in and out.
            if (!starts && !ends && slot % stride_ != 0)
                continue;
            Node n{};
            n.slot = slot;
            n.age = walk;
            n.world = ring_[slot].position;
            n.distanceSquared = Triple::distanceSquared(camera, n.world);
            n.startsRun = starts;
            n.endsRun = ends;
            nodes.push_back(n);
        }
    };
    collect();

    // Join the runs of least apparent gap until at most the maximum is left; the puffs filled in
    // stay in the ring and become nodes from the next frame on.
    std::vector<Run>& runs = scratch.runs;
    runs.clear();
    // Run ends are always nodes, so the node list is enough to find every run.
    for (u32 i = 0; i < nodes.size(); ++i) {
        if (nodes[i].startsRun)
            runs.push_back({nodes[i].age, nodes[i].age});
        if (nodes[i].endsRun && !runs.empty())
            runs.back().last = nodes[i].age;
    }
    // Gap length over the distance of its nearer end approximates how wide the gap looks: 2 units
    // seen from 10 cost 0.2. The lower limit avoids a division by zero when the camera sits on a
    // puff.
    auto gapCost = [&](const Run& older, const Run& newer) {
        const Triple& a = ring_[slotAt(older.last)].position;
        const Triple& b = ring_[slotAt(newer.first)].position;
        const double nearer = std::min(Triple::distance(camera, a), Triple::distance(camera, b));
        return Triple::distance(a, b) / std::max(nearer, std::numeric_limits<double>::min());
    };
    std::vector<double>& costs = scratch.gapCost;
    costs.clear();
    for (size_t g = 0; g + 1 < runs.size(); ++g)
        costs.push_back(gapCost(runs[g], runs[g + 1]));
    // The second test keeps the loop from looking for a gap when only one run is left, as with a
    // limit of 0 runs.
    while (runs.size() > maxRuns_ && runs.size() > 1) {
        const size_t g = static_cast<size_t>(std::min_element(costs.begin(), costs.end()) - costs.begin());
        // Copied because the list is changed below while both runs are still needed.
        const Run older = runs[g];
        const Run newer = runs[g + 1];
        const Triple p0 = ring_[slotAt(older.last)].position;
        const Triple p3 = ring_[slotAt(newer.first)].position;
        Triple c1 = p0;
        // The curve leaves the older run in the direction it was moving, a third of its last step
        // further on. A run of one puff has no direction, so its control point stays on the puff
        // itself.
        if (older.last > older.first) {
            Triple back;
            back.setToDifference(p0, ring_[slotAt(older.last - 1)].position);
            c1.addScaled(back, 1.0 / 3.0);
        }
        Triple c2 = p3;
        if (newer.last > newer.first) {
            Triple back;
            back.setToDifference(p3, ring_[slotAt(newer.first + 1)].position);
            c2.addScaled(back, 1.0 / 3.0);
        }
        // Empty slots between the runs are filled along the curve: with ends at walks 3 and 7, u
        // is 4 and walks 4, 5 and 6 get t = 0.25, 0.5 and 0.75. Their age comes from the slot, so
        // they fade and vanish in turn with their neighbours.
        const u32 u = newer.first - older.last;
        for (u32 k = 1; k < u; ++k) {
            Puff& p = ring_[slotAt(older.last + k)];
            p.active = 1;
            p.position = Bezier(p0, c1, c2, p3, static_cast<double>(k) / u);
        }
        // The two facing ends are now inside one run. Clearing their flags lets a streak span the
        // gap in this very frame, before the filled puffs are collected.
        for (Node& n : nodes) {
            if (n.age == older.last)
                n.endsRun = false;
            if (n.age == newer.first)
                n.startsRun = false;
        }
        runs[g].last = newer.last;
        // Run g + 1 and cost g go together, so that costs[i] remains the gap between runs i and i
        // + 1.
        runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(g) + 1);
        costs.erase(costs.begin() + static_cast<std::ptrdiff_t>(g));
        if (g < costs.size())
            costs[g] = gapCost(runs[g], runs[g + 1]);
        if (g > 0)
            costs[g - 1] = gapCost(runs[g - 1], runs[g]);
    }
    lastRuns_ = static_cast<u32>(runs.size());

    // Thin by distance: beyond 50 units every other stride-th node goes, beyond 400 every other
    // of the rest; run ends and multiples of four strides stay.
    std::vector<Node>& kept = scratch.kept;
    kept.clear();
    for (const Node& n : nodes) {
        if (!n.startsRun && !n.endsRun) {
            // With stride 4, slots 4, 12 and 20 go from 50 units on, slots 8 and 24 from 400, and
            // slots 0 and 16 stay at any distance.
            if (OddMultiple(n.slot, stride_) && n.distanceSquared >= FarSquared)
                continue;
            if (OddMultiple(n.slot, 2 * stride_) && n.distanceSquared >= FartherSquared)
                continue;
        }
        kept.push_back(n);
    }
    if (kept.empty()) {
        writeBounds(NoBoundsCentre, 1.0);
        return;
    }

    // Bounds over the whole trail: centred on the nearest node.
    const Node* nearest = &kept.front();
    for (const Node& n : kept)
        if (n.distanceSquared < nearest->distanceSquared)
            nearest = &n;
    // Measured before nodes out of view are dropped, so turning the camera does not change the
    // bounds.
    double farthest = 0.0;
    for (const Node& n : kept)
        farthest = std::max(farthest, Triple::distance(nearest->world, n.world));
    writeBounds(nearest->world, 2.0 * farthest + maxRadius_);

    // Drop a node out of view whose neighbours in its run are out of view too.
    for (Node& n : kept) {
        // Age 0 is the oldest, so life minus age is how long the puff has grown. With the defaults
        // the newest, age 29, has about 0.107 and the oldest reaches maxRadius_ at 0.3.
        n.radius = (life - n.age) * growthRate_ / 30.0 + initialRadius_;
        n.visible = renderer == nullptr || renderer->sphereVisible(n.world, n.radius);
    }
    nodes.clear();
    for (size_t i = 0; i < kept.size(); ++i) {
        const Node& n = kept[i];
        if (!n.visible) {
            // A node out of view stays if either neighbour is visible, because the streak between
            // them can still cross the screen. The first node starts a run and the last ends one,
            // so the flags keep both lookups inside the list.
            const bool olderOut = n.startsRun || !kept[i - 1].visible;
            const bool newerOut = n.endsRun || !kept[i + 1].visible;
            if (olderOut && newerOut) {
                // Dropping a node cuts its run, so the neighbours on either side become run ends;
                // otherwise a streak would be drawn straight across the hole.
                if (!nodes.empty() && !n.startsRun)
                    nodes.back().endsRun = true;
                if (i + 1 < kept.size() && !n.endsRun)
                    kept[i + 1].startsRun = true;
                continue;
            }
        }
        nodes.push_back(n);
    }
    if (nodes.empty())
        return;
    for (const Node& n : nodes)
        nodeSlots_.push_back(n.slot);

    // Camera space; the camera looks along -z.
    for (Node& n : nodes) {
        Triple d;
        d.setToDifference(n.world, camera);
        FastOri::applyInverse(d, view.orientation, &n.eye);
    }

    // Streaks and puffs, newest first.
    const size_t count = nodes.size();
    // Newest first, because a node's join depends on the streak, side and puff fade of the next
    // newer node, which have to be settled by then.
    for (size_t k = count; k-- > 0;) {
        Node& n = nodes[k];
        n.streak = false;
        n.joined = false;
        n.puffFade = 0.0;
        n.ratio = 0.0;
        n.streakFade = 1.0;
        // The newest node of a run has no newer neighbour to draw a streak to, so it shows a full
        // puff.
        if (n.endsRun || k + 1 == count) {
            n.puffFade = 1.0;
        } else {
            Node& m = nodes[k + 1];
            Triple a = n.eye;
            Triple b = m.eye;
            // At least one end has to be in front of the camera; otherwise there is no streak and
            // the node falls back to a puff.
            if (a.z() < -Band || b.z() < -Band) {
                // An end lying on the camera plane cannot be projected, so it is pushed away from
                // the other end, doubling the distance each time. The test above ensures the other
                // end is off the plane, so the loop ends.
                while (a.z() >= -Band && a.z() <= Band)
                    a.set(2 * a.x() - b.x(), 2 * a.y() - b.y(), 2 * a.z() - b.z());
                while (b.z() >= -Band && b.z() <= Band)
                    b.set(2 * b.x() - a.x(), 2 * b.y() - a.y(), 2 * b.z() - a.z());
                const double sa = -1.0 / std::fabs(a.z());
                const double sb = -1.0 / std::fabs(b.z());
                const double dx = b.x() * sb - a.x() * sa;
                const double dy = b.y() * sb - a.y() * sa;
                const double projected = std::sqrt(dx * dx + dy * dy);
                if (projected > Band) {
                    n.side.set(-dy / projected, dx / projected, 0.0);
                    // Projected length over projected radius: 0.03 against a radius of 0.1 at
                    // depth 10, which is 0.01, gives 3.
                    n.ratio = projected / (n.radius / std::fabs(n.eye.z()));
                }
                // Below 1 the streak would be shorter than the puff's radius, so only the puff is
                // drawn. Between 1 and 2 they cross-fade: 1.25 gives the streak 0.25 and the puff
                // 0.75. From 2 on the streak stands alone, except at the start of a run, which
                // keeps its full puff.
                n.streak = n.ratio >= 1.0;
                if (n.streak && n.ratio <= 2.0)
                    n.streakFade = n.ratio - 1.0;
            }
            if (n.startsRun || !n.streak)
                n.puffFade = 1.0;
            else if (n.ratio < 2.0)
                n.puffFade = 2.0 - n.ratio;
            if (n.streak && m.streak && m.puffFade < 1.0) {
                // Streaks that bend little share an edge at the node between them. At a sharper
                // bend they stay separate, and a full puff at the newer node covers the corner.
                if (Triple::dotProduct(n.side, m.side) >= JoinCosine)
                    n.joined = true;
                else
                    m.puffFade = 1.0;
            }
        }
        if (n.puffFade > 0.0) {
            n.puffFade *= ParticleApparentSizeFade(Triple(0, 0, 0), n.eye, n.radius, 1.0f);
            // A puff faded to nearly nothing is set to exactly 0, so that it takes no quad from
            // the budget.
            if (n.puffFade < Band)
                n.puffFade = 0.0;
        }
    }

    // Quads within the budget fixed at start.
    const size_t quads = maxNodes_ / 2;
    auto alphaOf = [&](const Node& n, double fade) {
        // Opacity falls as a puff gets older, since age counts up towards the newest: age 15 of 30
        // at density 0.5 and full fade gives 63.75, cut to 63. The oldest slot gets 0. The lower
        // limit of 1 covers a lifespan of 0.
        const double a = std::trunc(n.age * fade * density_ * 255.0 / std::max(life, 1.0));
        return static_cast<u32>(std::clamp(a, 0.0, 255.0));
    };
    auto vertex = [](const Triple& p, u32 colour, float u, float v) {
        return Vertex{static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z()), colour, u, v};
    };
    for (size_t k = count; k-- > 0;) {
        const Node& n = nodes[k];
        if (n.puffFade > 0.0 && puffVertices_.size() / 4 < quads) {
            const u32 colour = VertexColour(color_, alphaOf(n, n.puffFade));
            // Corners step left to right, then bottom to top, as the index pattern expects. All
            // four share the node's depth, so the quad faces the camera.
            for (int c = 0; c < 4; ++c) {
                const double a = c % 2 == 1 ? 1.0 : -1.0;
                const double b = c >= 2 ? 1.0 : -1.0;
                Triple p(n.eye.x() + a * n.radius, n.eye.y() + b * n.radius, n.eye.z());
                puffVertices_.push_back(
                    vertex(p, colour, static_cast<float>((a + 1) / 2), static_cast<float>((b + 1) / 2)));
            }
        }
        if (n.streak && streakVertices_.size() / 4 < quads && !cells_.empty()) {
            // A streak is only ever set on a node that has a newer neighbour, so k + 1 is within
            // the list.
            const Node& m = nodes[k + 1];
            const bool olderJoined = k > 0 && nodes[k - 1].joined && !n.startsRun;
            // Adds 1 for a joined older end and 2 for a joined newer end; with fewer than four
            // cells the last one stands in.
            const u32 cell = std::min<u32>((olderJoined ? 1 : 0) + (n.joined ? 2 : 0),
                                           static_cast<u32>(cells_.size()) - 1);
            const FxStreakCell& tc = cells_[cell];
            const u32 colour = VertexColour(color_, alphaOf(n, n.streakFade));
            for (int c = 0; c < 4; ++c) {
                const bool atNewer = c % 2 == 1;
                const Node& end = atNewer ? m : n;
                // At a joined end the newer streak's side is used, so both quads meet in the same
                // two corners and leave no crack.
                const Triple& side = atNewer && n.joined ? m.side : n.side;
                const double b = c >= 2 ? 1.0 : -1.0;
                Triple p = end.eye;
                // Each end uses its own puff's radius, so the streak widens towards the older end
                // as the puffs grow.
                p.addScaled(side, b * end.radius);
                streakVertices_.push_back(vertex(p, colour, atNewer ? tc.uTo : tc.uFrom, c < 2 ? tc.vFrom : tc.vTo));
            }
        }
    }

    if (renderer == nullptr)
        return;
    // Read before resetState(), so that the caller's culling setting can be put back after
    // drawing.
    const bool cull = renderer->cullBackFaces();
    renderer->resetState();
    renderer->setLightingMode(0);
    renderer->setDrawMode(RenDrawModeBlended);
    // The vertices are in camera space, so the camera's own position and orientation carry them
    // back into the world.
    renderer->setTransform(camera, view.orientation, 1.0);
    renderer->setCullBackFaces(false);
    const std::vector<Vertex>* lists[2] = {&puffVertices_, &streakVertices_};
    PixTexAsset* textures[2] = {puffLoaded_, streakLoaded_};
    for (int list = 0; list < 2; ++list) {
        // A texture still loading leaves out only its own list; the other is drawn as usual.
        if (textures[list] == nullptr || !textures[list]->isLoaded() || lists[list]->empty() || vbuf_[list] == nullptr)
            continue;
        upload(vbuf_[list], *lists[list]);
        // Four vertices make six indexes, so 40 vertices use 60 of those written at start.
        const int indexes = static_cast<int>(lists[list]->size() / 4 * 6);
        if (ibuf_[list]->numIndexes() != indexes) {
            // The renderer draws only indexes below the vertex count: the used range is taken again.
            ibuf_[list]->setNumIndexes(indexes);
            ibuf_[list]->beginUpdate();
            ibuf_[list]->endUpdate();
        }
        renderer->setTexture(textures[list]->renTexture());
        renderer->drawBbuf(bbuf_[list]->asBbuf());
    }
    renderer->setCullBackFaces(cull);
}
