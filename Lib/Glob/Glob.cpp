/*
 * Keeps a fixed pool of blocks that name shared models, and answers pose, collision, targeting and
 * presence questions about them. addBlock takes a block from the free list and acquires its model;
 * releaseBlock gives both back. Either change clears the readiness flags, and step() then retries
 * them as models load, rebuilding spheres and presence registrations. Block spheres are held in
 * the glob's own frame, so collision and segment tests call poseUpdate first and then apply the
 * resulting position and orientation. The guarded block queries preset their answers, which leaves
 * a defined result if a fault ends the call.
 */
#include "Glob/Glob.h"

#include "Glob/GlobBlockUtil.h"
#include "Env/EnvAccessors.h"
#include "Env/EnvironmentIntegerPoller.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobSeat.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/Heap.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixMaterial.h"
#include "Som/LoadedSomAsset1.h"
#include "Som/SomAssetManager.h"
#include "Som/SomSettings.h"
#include "World/PixWobPresenceDirectory.h"
#include "Collision/CollisionRovivBall.h"
#include "Dira/PoxSubthobMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

static LogFacilityHandle sLog(u"Glob");

namespace {

void ZeroBox(float box[6])
{
    std::fill(box, box + 6, 0.0f);
}

// An all-zero box is the mark for "no box". The exact comparison works because ZeroBox writes
// exact zeros.
bool BoxIsZero(const float box[6])
{
    for (int i = 0; i < 6; ++i)
        if (box[i] != 0.0f)
            return false;
    return true;
}

// Corners in the order x1y1z1, x0y1z1, x0y0z1, x1y0z1, x0y1z0, x1y1z0, x1y0z0, x0y0z0 of a box
// x0, x1, y0, y1, z0, z1.
void BoxCorners(const float b[6], FastTriple c[8])
{
    // The first four corners are the z1 ones and the last four the z0 ones; the split between m2
    // and m1 depends on this order. For the box 0, 2, 0, 4, 0, 6 the first corner is (2, 4, 6) and
    // the last (0, 0, 0).
    const float v[8][3] = {{b[1], b[3], b[5]}, {b[0], b[3], b[5]}, {b[0], b[2], b[5]}, {b[1], b[2], b[5]},
                           {b[0], b[3], b[4]}, {b[1], b[3], b[4]}, {b[1], b[2], b[4]}, {b[0], b[2], b[4]}};
    for (int i = 0; i < 8; ++i)
        c[i] = FastTriple{v[i][0], v[i][1], v[i][2]};
}

// The sphere around a box's corners, the top ones by m2 and the bottom ones by m1.
void SphereOfBox(const float box[6], const Mat4Float& m1, const Mat4Float& m2, Triple* centre, double* radius)
{
    FastTriple corners[8], out[8], c;
    BoxCorners(box, corners);
    GlobTransformBoxCorners(corners, out, m1, m2);
    *radius = GlobRadiusOfPoints(out, &c);
    *centre = Triple(c.x, c.y, c.z);
}

// Builds the digits from the lowest up, putting each in front of the last. For 26 the low four
// bits are 10, giving "a", then 1 goes in front: "1a".
std::u16string HexText(u32 value)
{
    static const char16_t digits[] = u"0123456789abcdef";
    std::u16string out;
    // Testing after the body makes a value of 0 give "0" rather than an empty text.
    do {
        out.insert(out.begin(), digits[value & 15]);
        value >>= 4;
    } while (value);
    return out;
}

// The bounds (x0, x1, y0, y1, z0, z1) of a family's level-0 geometry; false when the family or its
// geometry is missing or holds no positions (geometry loaded without its vertex buffers).
bool GeometryBox(PixSomGeometry* g, u32 family, float out[6])
{
    if (family >= g->numGeometryFamilies())
        return false;
    const s32 component = g->geometryIndex(family, 0);
    // A negative index has to be caught before the cast to unsigned, and the upper bound before
    // componentBounds is asked.
    if (component < 0 || u32(component) >= g->numComponents())
        return false;
    Triple lo, hi;
    g->componentBounds(u32(component), &lo, &hi);
    if (lo.x() > hi.x() || lo.y() > hi.y() || lo.z() > hi.z())
        return false;
    const float box[6] = {float(lo.x()), float(hi.x()), float(lo.y()), float(hi.y()), float(lo.z()), float(hi.z())};
    // Written only on success, so a caller's own default, such as the unit cube in
    // extendBoxRotated, survives a false return.
    std::copy(box, box + 6, out);
    return true;
}

// Copies at most 63 characters and adds the terminator, so the key always fits its 64 slots. Names
// that agree in their first 63 characters give the same key. Slots after the terminator are left
// as they were.
void MakeKey(const StringId& name, WChar key[64])
{
    const WChar* chars = name.chars();
    int n = 0;
    while (chars && n < 63 && chars[n])
        ++n;
    std::memcpy(key, chars ? chars : u"", size_t(n) * sizeof(WChar));
    key[n] = 0;
}

bool KeyEquals(const WChar* a, const WChar* b)
{
    // Stops at the first difference or at the end of a, and never reads beyond a terminator. "ab"
    // against "abc" stops at the terminator and "c", so the final comparison gives false.
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

} // namespace

// ---- GlobBlock ----------------------------------------------------------------------------

u32 GlobBlock::indexInGlob()
{
    // Finds the position by search, since removals shift later blocks down. A result of 0 means
    // either the first block or one that is not in the table.
    for (u32 i = 0; i < glob->numBlocks(); ++i)
        if (glob->nthBlock(i) == this)
            return i;
    return 0;
}

// An ordinary block counts as open only while its first group is empty; a placeholder also counts
// when its second one is.
bool GlobBlock::hasOpenGroup()
{
    return desc.groups[0] == GlobNoGroup || ((desc.flags & GlobBlockFlagPlaceholder) && desc.groups[1] == GlobNoGroup);
}

// Groups are packed from the front, so the count ends at the first empty slot. With 4, 9 and then
// an empty slot it is 2, and lastGroup() gives 9.
u32 GlobBlock::numGroups()
{
    u32 n = 0;
    while (n < GlobGroupCount && desc.groups[n] != GlobNoGroup)
        ++n;
    return n;
}

u8 GlobBlock::lastGroup()
{
    const u32 n = numGroups();
    return n ? desc.groups[n - 1] : GlobNoGroup;
}

// Turns the bounds of the block's geometry family into a matrix. Returns false and leaves the
// output alone while the model is not loaded or the family has no usable bounds.
bool GlobBlock::geometryMatrix(Mat4Float* out)
{
    PixSomGeometry* g = model && model->isLoaded() ? model->loadedGeometry() : nullptr;
    float box[6];
    if (!g || !GeometryBox(g, desc.blockFamilyIndex, box))
        return false;
    SomBoxToMatrix(SomBox{box[0], box[1], box[2], box[3], box[4], box[5]}, out);
    return true;
}

void GlobBlock::transformMatrices(const Mat4Float in[2], Mat4Float* out1, Mat4Float* out2)
{
    Mat4Float g;
    if (!geometryMatrix(&g)) {
        *out1 = in[0];
        *out2 = in[1];
        return;
    }
    // The geometry matrix is the first operand in both products. Matrix products do not commute,
    // so the order must stay the same here and in worldMatrices.
    Mat4Float::mult(g, in[0], out1);
    Mat4Float::mult(g, in[1], out2);
}

// Works from the transforms in the description, not from the alternate matrices, which is why
// switching those does not touch the cache. configureBlock clears the cache whenever the
// description is replaced.
void GlobBlock::worldMatrices(Mat4Float* out1, Mat4Float* out2)
{
    if (!matricesCached) {
        const Mat4Float in[2] = {desc.transform1, desc.transform2};
        Mat4Float g;
        if (!geometryMatrix(&g)) {
            *out1 = in[0];
            *out2 = in[1];
            // The fallback is returned without being cached, so a call made after the geometry has
            // loaded still computes the real matrices.
            return;
        }
        Mat4Float::mult(g, in[0], &cached[0]);
        Mat4Float::mult(g, in[1], &cached[1]);
        matricesCached = true;
    }
    *out1 = cached[0];
    *out2 = cached[1];
}

void GlobBlock::extendBoxRotated(Extent* box, const FastOri& orientation)
{
    // The bounds of the level-0 geometry when the model asset is there, else the unit cube.
    float bounds[6] = {-0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f};
    PixSomGeometry* g = model ? model->loadedGeometry() : nullptr;
    if (g && !GeometryBox(g, desc.blockFamilyIndex, bounds))
        return; // geometry without positions (not made for drawing): nothing to hold
    FastTriple corners[8], out[8];
    BoxCorners(bounds, corners);
    // The corners go through the block's transforms and then the given orientation. The glob's
    // position is not added, so the box grows in a frame centred on the glob's origin.
    GlobTransformBoxCorners(corners, out, desc.transform1, desc.transform2);
    for (const FastTriple& c : out) {
        Triple turned;
        FastOri::apply(Triple(c.x, c.y, c.z), orientation, &turned);
        box->growToInclude(turned);
    }
}

// Copies the description and renumbers its material slots so that they index the compact list in
// descs. Substitutions 7, 3, 7 become 0, 1, 0, with descs holding slot 7 and then slot 3. The
// block's own description is unchanged.
u32 GlobBlock::descriptionWithMaterials(GlobBlockDesc* out, GlobCustomMaterialDesc descs[GlobSubstitutionCount])
{
    *out = desc;
    u8 entries[GlobSubstitutionCount];
    u32 n = 0;
    for (u8& s : out->materialSubstitutions) {
        // Empty or out-of-range substitutions keep their value, so a reader of the copy must still
        // tell them apart from list indexes.
        if (s == GlobNoMaterial || s >= GlobCustomMaterialSlots)
            continue;
        u32 i = 0;
        // Reusing the entry of a slot seen before gives one description per distinct material,
        // however many substitutions name it.
        while (i < n && entries[i] != s)
            ++i;
        if (i == n) {
            entries[n] = s;
            const GlobCustomMaterial& m = glob->customMaterial(s);
            descs[n] = m.desc;
            descs[n].name = m.name;
            ++n;
        }
        s = u8(i);
    }
    return n;
}

// Gives the model's place in the glob's list of distinct models. A placeholder answers
// GlobDistinctModelsListed, one past the last possible index. A model that is not in the list
// answers 0, the same as the first model.
u32 GlobBlock::modelIndex()
{
    if (isPlaceholder())
        return GlobDistinctModelsListed;
    PixSom* list[GlobDistinctModelsListed];
    const u32 n = glob->distinctModels(list);
    for (u32 i = 0; i < n; ++i)
        if (list[i] == model)
            return i;
    return 0;
}

void GlobBlock::setUseAlternateMatrices(bool use)
{
    if (use == useAlternate)
        return;
    // The flag must change before the spheres are recomputed, because recomputeSpheres reads the
    // matrices through transforms(), which looks at it.
    useAlternate = use;
    glob->recomputeSpheres(this);
}

void GlobBlock::setAlternateMatrices(const Mat4Float matrices[2])
{
    alternate[0] = matrices[0];
    alternate[1] = matrices[1];
    // While the alternates are not in use the spheres depend on the description's transforms, so
    // storing new ones needs no recomputation.
    if (useAlternate)
        glob->recomputeSpheres(this);
}

// The one place that chooses between the description's transforms and the alternates. Spheres,
// collision and segment tests all take their matrices from here, so they agree on which set is in
// force.
void GlobBlock::transforms(Mat4Float* m1, Mat4Float* m2)
{
    *m1 = useAlternate ? alternate[0] : desc.transform1;
    *m2 = useAlternate ? alternate[1] : desc.transform2;
}

// Null without a model or until its collision data has loaded; collide and segmentTest treat that
// as no contact.
PixCollisionMesh* GlobBlock::collisionMesh()
{
    if (!model || !model->isCollisionLoaded())
        return nullptr;
    return model->collisionModel(desc.blockFamilyIndex);
}

u64 GlobBlock::collTesterId()
{
    return glob->doid();
}

s64 GlobBlock::knownThroughStep()
{
    return glob->user() ? s64(glob->user()->collisionStep()) : 0;
}

u64 GlobBlock::targetValue()
{
    return glob->user() ? glob->user()->currentStep() : 0;
}

void GlobBlock::addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count)
{
    FidGuardedCall(this, [&] { collide(state, slots, count); });
}

// Tests the ball against this block at the step held in the state. The pose is brought to that
// step before anything else, and the user may veto the contact, adjust the matrices and, after a
// hit, be told of it.
void GlobBlock::collide(RovivBallContactState* state, RovivContactSlot* slots, int count)
{
    PixGlobUser* user = glob->user();
    glob->poseUpdate(u64(state->step));
    if (user && user->ignoresCollision(u64(state->step), state->doid))
        return;
    PixCollisionMesh* mesh = collisionMesh();
    if (!mesh)
        return;
    Mat4Float m[2];
    transforms(&m[0], &m[1]);
    const bool two = desc.flags & GlobBlockFlagTwoTransforms;
    Triple offset(0, 0, 0);
    // The user edits the local copies in m, so an adjustment lasts for this test only and never
    // reaches the description or the alternates.
    if (user)
        user->adjustBlockCollisionMatrices(this, m, two ? 2 : 1, &offset, state, u64(state->step));
    CollisionPose pose;
    pose.position = glob->position();
    // The offset is added to the glob's position as it stands, without being turned by the
    // orientation.
    pose.position.add(offset);
    pose.orientation = glob->orientation();
    CollisionRovivBall ball(state, slots, count);
    const bool hit = mesh->collideBall(&ball, pose, &m[0], two ? &m[1] : nullptr);
    // The ball is finished before the user hears of the hit, and also when nothing was hit.
    ball.finish();
    if (hit && user)
        user->blockCollided(this, u64(state->step));
}

bool GlobBlock::targetTest(const Triple& a, const Triple& b, double radius, u64 time, RovivHitRecord* hit)
{
    // Starts as a miss, so a fault inside the guarded call is reported as no hit.
    bool found = false;
    FidGuardedCall(this, [&] { found = segmentTest(a, b, radius, time, hit); });
    return found;
}

// Follows the same path as collide for a swept segment: pose, mesh, matrices, user adjustment,
// then the test. There is no ball here, so the user's adjustment gets a null contact state and
// must accept that.
bool GlobBlock::segmentTest(const Triple& a, const Triple& b, double radius, u64 time, RovivHitRecord* hit)
{
    glob->poseUpdate(time);
    PixCollisionMesh* mesh = collisionMesh();
    if (!mesh)
        return false;
    Mat4Float m[2];
    transforms(&m[0], &m[1]);
    const bool two = desc.flags & GlobBlockFlagTwoTransforms;
    Triple offset(0, 0, 0);
    if (PixGlobUser* user = glob->user())
        user->adjustBlockCollisionMatrices(this, m, two ? 2 : 1, &offset, nullptr, time);
    CollisionPose pose;
    pose.position = glob->position();
    pose.position.add(offset);
    pose.orientation = glob->orientation();
    CollisionHitRecord record;
    if (!mesh->segmentHit(a, b, radius, &record, pose, &m[0], two ? &m[1] : nullptr))
        return false;
    // The caller may pass no record when it needs just the yes or no.
    if (hit)
        CollisionCopyHit(record, hit);
    return true;
}

bool GlobBlock::segmentHit(const Triple& start, const Triple& end, double radius, double a, double, RovivHitRecord* hit,
                           int)
{
    // The third argument is the time of the test.
    return targetTest(start, end, radius, u64(a), hit);
}

// Takes the user's current step as the time of the test, where hitAtStep uses the step it is
// given.
int GlobBlock::sphereHit(const Triple& position, const Triple& target, double radius, RovivHitRecord* hit, int)
{
    return targetTest(position, target, radius, targetValue(), hit) ? 1 : 0;
}

bool GlobBlock::hitAtStep(const Triple& position, const Triple& target, double radius, s64 step, RovivHitRecord* hit)
{
    return targetTest(position, target, radius, u64(step), hit);
}

void GlobBlock::onPaintHit(const PaintgunHitRecord& hit)
{
    FidGuardedCall(this, [&] {
        if (PixGlobUser* user = glob->user())
            user->blockPainted(this, hit);
    });
}

void GlobBlock::onPaintHitAtStep(u64 step, const PaintgunHitRecord& hit)
{
    FidGuardedCall(this, [&] {
        if (PixGlobUser* user = glob->user())
            user->blockPaintedAt(this, step, hit);
    });
}

// A click is a segment test with radius 0 at the user's current step. The point is written only on
// a hit and may be null.
bool GlobBlock::clickTest(const Triple& a, const Triple& b, Triple* point)
{
    RovivHitRecord hit;
    if (!targetTest(a, b, 0.0, targetValue(), &hit))
        return false;
    if (point)
        *point = hit.point;
    return true;
}

u8 GlobBlock::presenceKind()
{
    return glob->presenceKind();
}

u64 GlobBlock::presenceCurrentStep()
{
    return glob->userStep(false);
}

u64 GlobBlock::presenceStep()
{
    return glob->userStep(true);
}

// Returns 0 when the guarded call completes and 1 when it does not; in the second case the zeros
// set first are a defined answer.
int GlobBlock::presencePositionAt(u64 step, Triple* position, double* radius)
{
    *position = Triple(0, 0, 0);
    *radius = 0.0;
    return FidGuardedCall(this, [&] { sphereAt(step, position, radius); }) ? 0 : 1;
}

int GlobBlock::presenceOrientationAt(u64 step, FastOri* orientation)
{
    return glob->presenceOrientationAt(step, orientation);
}

void GlobBlock::positionAndRadiusAt(u64 time, Triple* position, double* radius)
{
    // Nothing where a fault ended the call.
    *position = Triple(0, 0, 0);
    *radius = 0.0;
    FidGuardedCall(this, [&] { sphereAt(time, position, radius); });
}

void GlobBlock::sphereAt(u64 time, Triple* position, double* radius)
{
    // Until collision is ready the block's centre and radius are not settled, so the glob's
    // position, as last stored, and a default radius stand in for them.
    if (!glob->isCollisionReady()) {
        *position = glob->position();
        *radius = GlobDefaultRadius;
        return;
    }
    glob->poseUpdate(time);
    Triple turned;
    // The centre is turned first and moved afterwards. With no rotation, a centre of (1, 0, 0) and
    // a glob at (10, 0, 0) give (11, 0, 0).
    FastOri::apply(collisionCentre, glob->orientation(), &turned);
    turned.add(glob->position());
    *position = turned;
    *radius = collisionRadius;
}

Triple GlobBlock::presencePosition()
{
    Triple p;
    double r = 0.0;
    positionAndRadiusAt(glob->user() ? glob->user()->presenceStep() : 0, &p, &r);
    return p;
}

u64 GlobBlock::presenceDoid()
{
    return glob->doid();
}

// Answers for the faces the block itself implements and passes other names to the glob, which asks
// its user. Each cast names the exact base, because the result travels as a void pointer and the
// bases lie at different addresses within the block.
void* GlobBlock::presenceQueryInterface(const StringId& name, s32 index)
{
    if (InterfaceQueryMatches<PixRovivCollTester>(name, index))
        return static_cast<PixRovivCollTester*>(this);
    if (InterfaceQueryMatches<PixRovivTargetTester>(name, index))
        return static_cast<PixRovivTargetTester*>(this);
    if (InterfaceQueryMatches<PixPaintgunTarget>(name, index))
        return static_cast<PixPaintgunTarget*>(this);
    if (InterfaceQueryMatches<PixWobClickable>(name, index))
        return static_cast<PixWobClickable*>(this);
    if (InterfaceQueryMatches<PiWobPresence>(name, index))
        return static_cast<PiWobPresence*>(this);
    // A block is never a seat, whether asked by the face's type name or by its bare name.
    if (InterfaceQueryMatches<PiWobSeat>(name, 0) || name == GetStringId(u"PiWobSeat") ||
        name == GetStringId(u"PixGuiManNotifierSource"))
        return nullptr;
    return glob->presenceQueryInterface(name, index);
}

// ---- Glob ---------------------------------------------------------------------------------

Glob* NewGlob()
{
    // Tracked under its type name, in the store of the active domain.
    return ZAMTA_NEW_TAG("Glob", SystemNew, false) Glob();
}

Glob::Glob()
{
    for (GlobBlock& b : blocks_)
        b.glob = this;
    resetState();
}

Glob::~Glob()
{
    // The models still named by the active blocks are released with the glob.
    for (GlobBlock* b = active_; b; b = b->next) {
        if (b->model) {
            releaseModel(b->model);
            b->model = nullptr;
        }
        dropPresence(b);
    }
    releaseFrozenBatches();
    for (GlobCustomMaterial& e : custom_)
        freeCustomMaterial(&e);
    releasePollers();
    releaseSpider();
}

// Returns the glob to its starting state; the constructor runs it too. Models and presence nodes
// are given back while the active list and the presence directory are still set, because
// dropPresence needs the directory to unregister a node.
void Glob::resetState()
{
    name_ = StringId();
    readinessCounter_ = 0;
    poseSource_ = nullptr;
    editor_.reset();
    layoutEditOpen_ = false;
    releaseSpider();
    maxBlocks_ = GlobBlockPoolSize;
    historyLength_ = 200;
    for (GlobBlock* b = active_; b; b = b->next) {
        if (b->model)
            releaseModel(b->model);
        b->model = nullptr;
        dropPresence(b);
    }
    relinkPool();
    presenceKind_ = 255;
    collisionRadius_ = GlobDefaultRadius;
    loaded_ = collisionReady_ = renderReady_ = false;
    presenceDirectory_ = nullptr;
    presenceRegistrations_ = 0;
    user_ = nullptr;
    env_ = nullptr;
    doid_ = 0;
    hasRendererHolder_ = false;
    subviewable_ = nullptr;
    lodRanges_[0] = 70.0;
    lodRanges_[1] = 140.0;
    lodRanges_[2] = 280.0;
    lodRanges_[3] = 800.0;
    viewDistance_ = 800.0;
    renderRadius_ = 0.0;
    position_ = Triple(0, 0, 0);
    orientation_.setIdentity();
    poseDirty_ = false;
    overrides_.clear();
}

// Puts the whole pool on the free list and forgets the active blocks without releasing what they
// hold. Callers must first release models and drop presence nodes, as resetState and clear do.
void Glob::relinkPool()
{
    blockCount_ = 0;
    active_ = nullptr;
    free_ = nullptr;
    // The last block of the pool is taken first.
    for (GlobBlock& b : blocks_) {
        b.glob = this;
        b.next = free_;
        free_ = &b;
    }
    std::fill(std::begin(table_), std::end(table_), nullptr);
}

// Copies the active list into the table in order and fills the rest with null. The second loop
// writes index GlobBlockPoolSize as well, so the table needs one slot more than the pool and
// always ends in null.
void Glob::rebuildTable()
{
    u32 i = 0;
    for (GlobBlock* b = active_; b && i < GlobBlockPoolSize; b = b->next)
        table_[i++] = b;
    for (; i <= GlobBlockPoolSize; ++i)
        table_[i] = nullptr;
}

// Prepares for running: materials, services, pose, pollers and then readiness. The presence
// directory must be fetched before computeCollisionReady, because updateCollision registers blocks
// only when there is one.
void Glob::startOperating()
{
    for (GlobCustomMaterial& e : custom_)
        freeCustomMaterial(&e);
    rebuildMaterialTable();
    if (env_) {
        if (!presenceDirectory_)
            presenceDirectory_ = GetWobPresenceDirectory(env_);
        modelFactory_ = GetSomAssetManager(env_);
        if (!materialFactory_)
            materialFactory_ = GetMaterialFactory(env_);
    }
    poseUpdate(user_ ? user_->currentStep() : 0);
    growth_ = 0;
    gagged_ = frozenBuilt_ = false;
    startPollers();
    renderReady_ = false;
    computeLoaded();
    computeCollisionReady();
    if (hasRendererHolder_)
        placeSubviewable(Triple(0, 0, 0));
    // Covers the models already in the table; one that becomes ready later gets its operating
    // state in somReady.
    for (u32 i = 0; i < models_.members(); ++i)
        modelAt(i).model->setOperating(true);
}

GlobBlock* Glob::findPlaceholder(u8 groupId) const
{
    for (GlobBlock* b = active_; b; b = b->next)
        if ((b->desc.flags & GlobBlockFlagPlaceholder) && b->desc.groups[0] == groupId)
            return b;
    return nullptr;
}

// The answer is remembered once true, so the models are not asked again until a block change, a
// reset or a new start clears it. Blocks without a model, such as placeholders, do not hold it
// back.
bool Glob::isRenderReady()
{
    if (renderReady_)
        return true;
    if (!loaded_)
        return false;
    for (GlobBlock* b = active_; b; b = b->next)
        if (b->model && (!b->model->isLoaded() || !b->model->readyToDraw()))
            return false;
    renderReady_ = true;
    return true;
}

// Writes a four-byte count followed by two bytes for each id, low byte first. Ids 5 and 300 give a
// count of 2, then 5, 0, 44, 1, since 300 is 1 * 256 + 44.
void Glob::listBlockIds(std::vector<u8>* out) const
{
    out->assign(4, 0);
    u32 n = 0;
    for (GlobBlock* b = active_; b; b = b->next) {
        // Blocks without an id are left out, so the count is kept separately from the number of
        // active blocks.
        if (b->desc.id == -1)
            continue;
        const u16 id = u16(b->desc.id);
        out->push_back(u8(id & 0xFF));
        out->push_back(u8(id >> 8));
        ++n;
    }
    std::memcpy(out->data(), &n, 4);
}

// Stores the pose and marks it dirty. Spheres and presence follow at the next poseUpdate, which
// would return at once without the mark when there is no pose source.
void Glob::setPose(const Triple& position, const FastOri& orientation)
{
    position_ = position;
    orientation_ = orientation;
    poseDirty_ = true;
}

void Glob::positionAt(Triple* out, u64 time)
{
    poseUpdate(time);
    *out = position_;
}

void Glob::orientationAt(FastOri* out, u64 time)
{
    poseUpdate(time);
    *out = orientation_;
}

// Reads the source directly and stores nothing, so asking for the pose here does not move spheres
// or presence. Either output may be null.
void Glob::currentPose(Triple* position, FastOri* orientation)
{
    const u64 step = user_ ? user_->currentStep() : 0;
    if (position)
        *position = poseSource_ ? poseSource_->positionAt(step) : position_;
    if (orientation)
        *orientation = poseSource_ ? poseSource_->orientationAt(step) : orientation_;
}

void Glob::placeSubviewable(const Triple& position)
{
    if (!hasRendererHolder_ || !subviewable_)
        return;
    subviewable_->boundKind = 2;
    subviewable_->radius = renderRadius_;
    subviewable_->boundValid = 1;
    subviewable_->placementFlag = 0;
    subviewable_->placementWord = 0;
    subviewable_->position = position;
}

// Brings the stored pose to the given time and refreshes what depends on it. While the layout
// editor is open the pose stays put, and a dirty mark waits until it closes. A pose source
// overrides whatever setPose stored.
void Glob::poseUpdate(u64 time)
{
    if (layoutEditOpen_ || (!poseSource_ && !poseDirty_))
        return;
    const Triple oldPosition = position_;
    const FastOri oldOrientation = orientation_;
    if (poseSource_) {
        position_ = poseSource_->positionAt(time);
        orientation_ = poseSource_->orientationAt(time);
    }
    // Leaving here when nothing moved keeps repeated queries for one step from dropping the frozen
    // batches and recomputing the spheres each time.
    if (!poseDirty_ && position_.x() == oldPosition.x() && position_.y() == oldPosition.y() &&
        position_.z() == oldPosition.z() && FastOri::equal(orientation_, oldOrientation))
        return;
    poseDirty_ = false;
    releaseFrozenBatches();
    // The local centres do not depend on the pose, but this call also sends the newly turned and
    // moved positions to the presence directory.
    for (GlobBlock* b = active_; b; b = b->next)
        recomputeSpheres(b);
    if (runMode() == RunModeOperating && user_)
        user_->globChanged();
}

// Updates the pose first so that the subviewable and the presence positions use this step's
// values, then retries readiness. With a renderer holder it returns true until loading is
// complete, whatever the user says.
bool Glob::step()
{
    poseUpdate(user_ ? user_->currentStep() : 0);
    if (hasRendererHolder_ && subviewable_) {
        placeSubviewable(position_);
    }
    computeCollisionReady();
    if (hasRendererHolder_ && !loaded_) {
        computeLoaded();
        if (!loaded_)
            return true;
    }
    gagged_ = gagPoller_ && gagPoller_->value() != 0;
    // Frozen batches are built once, and only when the glob is gagged, fully drawable and not
    // being edited. isRenderReady() comes last because it may walk all blocks.
    if (loaded_ && gagged_ && aggregator_ && !layoutEditOpen_ && !frozenBuilt_ && isRenderReady())
        buildFrozenBatches();
    return user_ ? !user_->isStepDone() : false;
}

bool Glob::anyModelChanged()
{
    bool changed = false;
    // takeMaterialChanges() stands on the left of the "or" so that it runs for every model. The
    // other way round, the first change found would skip the rest.
    for (u32 i = 0; i < models_.members(); ++i)
        changed = modelAt(i).model->takeMaterialChanges() || changed;
    return changed;
}

// Lists models in the order the blocks first name them. The output needs room for
// GlobDistinctModelsListed entries; further models are dropped.
u32 Glob::distinctModels(PixSom** out) const
{
    u32 n = 0;
    for (GlobBlock* b = active_; b; b = b->next) {
        if (!b->model)
            continue;
        bool seen = false;
        for (u32 i = 0; i < n && !seen; ++i)
            seen = out[i] == b->model;
        if (!seen && n < GlobDistinctModelsListed)
            out[n++] = b->model;
    }
    return n;
}

const WChar* Glob::firstModelName() const
{
    PixSom* list[GlobDistinctModelsListed];
    return distinctModels(list) ? list[0]->name().chars() : u"";
}

// ---- Models -------------------------------------------------------------------------------

Glob::SomUsage* Glob::findUsage(const WChar* key) const
{
    return models_.findMember(StringHash(key), [key](const SomUsage& u) { return KeyEquals(u.key, key); });
}

// Shares one model among all blocks of the same name. A known name gains one more hold, to be
// given back by releaseModel; a new one is made and entered in the table. Null means there is no
// factory or it could not make the model.
PixSom* Glob::acquireModel(const StringId& name)
{
    SomUsage usage{};
    MakeKey(name, usage.key);
    if (SomUsage* found = findUsage(usage.key)) {
        found->model->holdSom();
        return found->model;
    }
    if (!modelFactory_ && env_)
        modelFactory_ = GetSomAssetManager(env_);
    PixSom* model = modelFactory_ ? modelFactory_->makeSom(name) : nullptr;
    if (!model)
        return nullptr;
    usage.model = model;
    usage.obstaclettes = nullptr;
    usage.index = models_.members();
    models_.addMember(StringHash(usage.key), usage);
    // The callback is set after the entry is in the table, so somReady can find the model however
    // early it is called.
    model->setReadyCallback(this, usage.index);
    return model;
}

void Glob::releaseModel(PixSom* model)
{
    WChar key[64];
    // The key is made and the entry found before the hold is released, since the model may not
    // outlive its last release. The entry leaves the table only when releaseSom() reports true.
    MakeKey(model->name(), key);
    SomUsage* usage = findUsage(key);
    if (model->releaseSom() && usage)
        models_.removeMember(usage);
}

u32 Glob::modelEntryIndex(PixSom* model) const
{
    for (u32 i = 0; i < models_.members(); ++i)
        if (modelAt(i).model == model)
            return modelAt(i).index;
    return ~0u;
}

// Finishes a model's setup when it reports ready: name suffix, overrides, operating state and
// obstaclettes. An entry index of 26 gives the suffix "_1a". The readiness counter rises even if
// the model is no longer in the table.
void Glob::somReady(PixSom* som, u32)
{
    for (u32 i = 0; i < models_.members(); ++i) {
        SomUsage& u = modelAt(i);
        if (u.model != som)
            continue;
        std::u16string text(1, u'_');
        text += HexText(u.index);
        som->setNameSuffix(text.c_str());
        if (!overrides_.empty())
            applyOverrides(som);
        som->setOperating(runMode() == RunModeOperating);
        u.obstaclettes = som->obstaclettes();
        break;
    }
    ++readinessCounter_;
}

// Treats the lists of all models as one. With counts 3, 0 and 4, n = 5 becomes 2 after the first
// model, passes the empty second and lands at place 2 of the third. On null, within is not
// written.
PixSomObstaclettes* Glob::obstacletteAt(u32 n, u32* within)
{
    if (runMode() != RunModeOperating)
        return nullptr;
    for (u32 i = 0; i < models_.members(); ++i) {
        const SomUsage& u = modelAt(i);
        const u32 count = u.obstaclettes ? u.obstaclettes->count() : 0;
        if (n < count) {
            *within = n;
            return u.obstaclettes;
        }
        n -= count;
    }
    return nullptr;
}

u32 Glob::obstacletteCount()
{
    if (runMode() != RunModeOperating)
        return 0;
    u32 total = 0;
    for (u32 i = 0; i < models_.members(); ++i)
        total += modelAt(i).obstaclettes ? modelAt(i).obstaclettes->count() : 0;
    return total;
}

const WChar* Glob::obstacletteName(u32 n)
{
    u32 within = 0;
    PixSomObstaclettes* list = obstacletteAt(n, &within);
    return list ? list->name(within) : u"Out Of Range";
}

const WChar* Glob::obstacletteKind(u32 n)
{
    u32 within = 0;
    PixSomObstaclettes* list = obstacletteAt(n, &within);
    return list ? list->kind(within) : u"Out Of Range";
}

void Glob::SubthobFace::setUser(PixSubthobUser* user)
{
    // A null user is ignored, so this call cannot be used to clear the glob's user.
    if (!user)
        return;
    auto* face = static_cast<PixGlobUser*>(user->queryInterface(InterfaceStringId<PixGlobUser>(), -1));
    glob_->setUser(face);
}

// ---- Blocks -------------------------------------------------------------------------------

void Glob::configureBlock(GlobBlock* block, const GlobBlockDesc& desc)
{
    block->desc = desc;
    block->model = (desc.flags & GlobBlockFlagPlaceholder) ? nullptr : acquireModel(desc.bublName);
    block->matricesCached = false;
    block->useAlternate = false;
}

// Takes a block from the pool and appends it to the active list; null when the pool is used up.
// Stale boxes, spheres and the presence node from an earlier use are cleared, since blocks are
// recycled without being constructed again.
GlobBlock* Glob::addBlock(const GlobBlockDesc& desc, u32 word1, u32 word2)
{
    GlobBlock* block = free_;
    if (!block)
        return nullptr;
    free_ = block->next;
    block->next = nullptr;
    block->presenceNode = nullptr;
    block->word1 = word1;
    block->word2 = word2;
    block->glob = this;
    // The block table holds the active list in order: its last entry is the list's tail.
    GlobBlock** tail = blockCount_ ? &table_[blockCount_ - 1]->next : &active_;
    *tail = block;
    ZeroBox(block->renderBox);
    ZeroBox(block->collisionBox);
    block->collisionCentre = block->renderCentre = Triple(0, 0, 0);
    block->collisionRadius = block->renderRadius = 0.0;
    configureBlock(block, desc);
    table_[blockCount_++] = block;
    invalidateReadiness();
    // The listener is told last, when the block is already linked, configured and in the table.
    if (PixGlobBlockListener* listener = editor_.listener())
        listener->blockAdded(block);
    return block;
}

void Glob::changeBlock(GlobBlock* block, const GlobBlockDesc& desc)
{
    if (PixGlobBlockListener* listener = editor_.listener())
        listener->blockChanged(block, desc);
    if (block->model)
        releaseModel(block->model);
    configureBlock(block, desc);
    invalidateReadiness();
}

// Compares addresses without reading through the given pointer, so it also answers for null or for
// a block already returned to the pool.
bool Glob::isActive(const GlobBlock* block) const
{
    for (GlobBlock* b = active_; b; b = b->next)
        if (b == block)
            return true;
    return false;
}

void Glob::removeBlock(GlobBlock* block)
{
    if (!isActive(block))
        return;
    // Removed without an undo record: its description's materials go with it.
    releaseMaterials(block->desc);
    rebuildMaterialTable();
    releaseBlock(block, nullptr);
}

// Takes a block out of the active list and returns it to the pool. With an entry, the description
// and both words are saved first so that the removal can be recorded; without one nothing is kept.
void Glob::releaseBlock(GlobBlock* block, GlobLogEntry* entry)
{
    if (!isActive(block))
        return;
    if (PixGlobBlockListener* listener = editor_.listener())
        listener->blockRemoved(block);
    if (entry) {
        entry->desc = block->desc;
        entry->word1 = block->word1;
        entry->word2 = block->word2;
        entry->kind = GlobLogRemoved;
        entry->block = nullptr;
    }
    if (block->model)
        releaseModel(block->model);
    block->model = nullptr;
    dropPresence(block);
    // Walks the links themselves, so removing the first block needs no special case. The isActive
    // test above guarantees that the walk finds the block.
    GlobBlock** link = &active_;
    while (*link != block)
        link = &(*link)->next;
    *link = block->next;
    --blockCount_;
    block->next = free_;
    free_ = block;
    rebuildTable();
    invalidateReadiness();
}

void Glob::invalidateReadiness()
{
    loaded_ = collisionReady_ = renderReady_ = false;
}

// Removes every block at once. The loop needs the next pointers, so relinkPool runs only after it.
// Afterwards the empty glob counts as not loaded but as collision ready, with a collision radius
// of 0.
void Glob::clear()
{
    releaseFrozenBatches();
    for (GlobBlock* b = active_; b; b = b->next) {
        if (PixGlobBlockListener* listener = editor_.listener())
            listener->blockRemoved(b);
        releaseMaterials(b->desc);
        if (b->model)
            releaseModel(b->model);
        b->model = nullptr;
        dropPresence(b);
    }
    relinkPool();
    rebuildMaterialTable();
    invalidateReadiness();
    computeLoaded();
    computeCollisionReady();
    if (editor_.isOpen())
        editor_.emptyLog();
}

// False also while the model is still loading, so callers that report an error must check
// isLoaded() first, as checkBlocksExist does.
bool Glob::blockExists(GlobBlock* block)
{
    PixSom* model = block->model;
    if (!model || !model->isLoaded())
        return false;
    PixSomGeometry* g = model->loadedGeometry();
    return g && block->desc.blockFamilyIndex < g->numGeometryFamilies();
}

bool Glob::checkBlocksExist()
{
    for (GlobBlock* b = active_; b; b = b->next) {
        if (!b->model)
            continue;
        if (!b->model->isLoaded())
            return false;
        if (!blockExists(b)) {
            ZLOG(sLog, 3, u"Art error! Glob refers to non-existent block #%d in bubl file.\n-   Glob =%s.\n-   Bubl = %s\n",
                 int(b->desc.blockFamilyIndex), name_.chars() ? name_.chars() : u"", b->model->name().chars());
            return false;
        }
    }
    return true;
}

// Sets the block's render box from its geometry and the sphere from that box. recomputeSpheres
// later reuses the stored box when only the matrices change.
void Glob::makeRenderSphere(GlobBlock* block)
{
    PixSom* model = block->model;
    PixSomGeometry* g = model ? model->loadedGeometry() : nullptr;
    ZeroBox(block->renderBox);
    if (g && blockExists(block) && !GeometryBox(g, block->desc.blockFamilyIndex, block->renderBox))
        ZeroBox(block->renderBox);
    if (g) {
        Mat4Float m1, m2;
        block->transforms(&m1, &m2);
        SphereOfBox(block->renderBox, m1, m2, &block->renderCentre, &block->renderRadius);
    } else {
        block->renderCentre = Triple(0, 0, 0);
        block->renderRadius = 0.0;
    }
}

void Glob::computeLoaded()
{
    if (loaded_)
        return;
    // An empty glob never counts as loaded.
    loaded_ = blockCount_ != 0;
    for (GlobBlock* b = active_; b && loaded_; b = b->next)
        if (b->model && (!b->model->isLoaded() || !b->model->loadedGeometry()))
            loaded_ = false;
    if (loaded_ && !checkBlocksExist())
        loaded_ = false;
    for (GlobBlock* b = active_; b; b = b->next)
        makeRenderSphere(b);
    if (loaded_) {
        releaseSpider();
        buildDrawRecords();
        renderRadius_ = 0.0;
        // The radius is measured from the glob's origin and must reach the far side of each
        // sphere: a centre 3 away with radius 2 needs 5.
        for (GlobBlock* b = active_; b; b = b->next)
            renderRadius_ = std::max(renderRadius_, b->renderCentre.length() + b->renderRadius);
    } else {
        renderRadius_ = GlobDefaultRadius;
    }
    if (subviewable_)
        subviewable_->loaded = loaded_ ? 1 : 0;
}

// Refreshes the collision box and sphere and keeps the presence registration in step: a block with
// a mesh is registered, one without it, or made intangible by the user, is dropped.
void Glob::updateCollision(GlobBlock* block)
{
    ZeroBox(block->collisionBox);
    PixCollisionMesh* mesh = nullptr;
    const bool tangible = !(user_ && user_->isBlockIntangible(block));
    // blockExists() must stay first, because it rejects a null model before the next test reads
    // through it.
    if (blockExists(block) && block->model->isCollisionLoaded() && tangible)
        mesh = block->collisionMesh();
    if (mesh) {
        Extent e;
        mesh->bounds(&e, nullptr, nullptr);
        mesh->extent(block->collisionBox, nullptr, nullptr);
    }
    if (!block->model || BoxIsZero(block->collisionBox)) {
        block->collisionCentre = Triple(0, 0, 0);
        block->collisionRadius = 0.0;
    } else {
        Mat4Float m1, m2;
        block->transforms(&m1, &m2);
        SphereOfBox(block->collisionBox, m1, m2, &block->collisionCentre, &block->collisionRadius);
    }
    const bool registered = mesh != nullptr;
    if (registered && !block->presenceNode && presenceDirectory_) {
        block->presenceNode = presenceDirectory_->addPresence(static_cast<PiWobPresence*>(block));
        // Only a real node is counted, which matches dropPresence, where the count falls only for
        // a block that has one.
        if (block->presenceNode)
            ++presenceRegistrations_;
    } else if (!registered) {
        dropPresence(block);
    }
    updatePresence(block);
}

void Glob::updatePresence(GlobBlock* block)
{
    if (!block->presenceNode || !presenceDirectory_)
        return;
    Triple turned;
    FastOri::apply(block->collisionCentre, orientation_, &turned);
    turned.add(position_);
    presenceDirectory_->updatePresence(block->presenceNode, turned, block->collisionRadius);
}

// Does nothing for a block without a node, so it can be called repeatedly. The node is forgotten
// and the count lowered even when there is no directory left to tell.
void Glob::dropPresence(GlobBlock* block)
{
    if (!block->presenceNode)
        return;
    if (presenceDirectory_)
        presenceDirectory_->removePresence(block->presenceNode);
    block->presenceNode = nullptr;
    --presenceRegistrations_;
}

void Glob::computeCollisionReady()
{
    if (collisionReady_)
        return;
    collisionReady_ = true;
    for (GlobBlock* b = active_; b; b = b->next)
        if (b->model && !b->model->isCollisionLoaded())
            collisionReady_ = false;
    // checkBlocksExist() also fails while a model's geometry is loading, so collision is not ready
    // until both the collision data and the geometry are there.
    if (collisionReady_ && !checkBlocksExist())
        collisionReady_ = false;
    collisionRadius_ = 0.0;
    for (GlobBlock* b = active_; b; b = b->next) {
        updateCollision(b);
        collisionRadius_ = std::max(collisionRadius_, b->collisionCentre.length() + b->collisionRadius);
    }
}

// Rebuilds both spheres from the stored boxes, without asking the mesh again, after the pose or
// the matrices change.
void Glob::recomputeSpheres(GlobBlock* block)
{
    if (!block->model) {
        block->renderCentre = block->collisionCentre = Triple(0, 0, 0);
        block->renderRadius = block->collisionRadius = 0.0;
        return;
    }
    Mat4Float m1, m2;
    block->transforms(&m1, &m2);
    if (block->model->loadedGeometry())
        SphereOfBox(block->renderBox, m1, m2, &block->renderCentre, &block->renderRadius);
    if (BoxIsZero(block->collisionBox)) {
        block->collisionCentre = Triple(0, 0, 0);
        block->collisionRadius = 0.0;
    } else {
        SphereOfBox(block->collisionBox, m1, m2, &block->collisionCentre, &block->collisionRadius);
    }
    updatePresence(block);
}

void* Glob::presenceQueryInterface(const StringId& name, s32 index)
{
    // In the user's domain: a user that faults ends its own domain and answers none.
    void* answer = nullptr;
    if (PixGlobUser* user = user_)
        FidGuardedCall(user, [&] { answer = user->queryInterface(name, index); });
    return answer;
}

u64 Glob::userStep(bool presence)
{
    u64 step = 0;
    if (PixGlobUser* user = user_)
        FidGuardedCall(user, [&] { step = presence ? user->presenceStep() : user->currentStep(); });
    return step;
}

int Glob::presencePositionAt(u64 step, Triple* position, double* radius)
{
    positionAndRadiusAt(step, position, radius);
    return 0;
}

int Glob::presenceOrientationAt(u64 step, FastOri* orientation)
{
    orientationAt(orientation, step);
    return 0;
}

// Gives the render radius for the glob as a whole, whereas the blocks answer the same question
// with their collision spheres.
void Glob::positionAndRadiusAt(u64 time, Triple* position, double* radius)
{
    poseUpdate(time);
    *position = position_;
    *radius = renderRadius_;
}
