/*
 * Holds one chassis model and a skeleton over it, and serves both to the parts framework. load()
 * makes the pair, the model's arrival is noted by callback or by asking it, and skeletonReady()
 * then builds the skeleton. After that bindJoints() maps the fixed joint list to skeleton indexes,
 * and framePose() needs that map to compute a pose. release() undoes all of it and also runs at
 * the start of each new load, so indexes never outlive their model.
 */
#include "Buggy/BuggyChassis.h"

#include "LogApi/Log.h"
#include "Ren/PixMaterial.h"
#include "Material/ImpMaterialSet1.h"
#include "Som/LoadedSomAsset1.h"
#include "Som/SomAssetManager.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"Buggy");

struct JointEntry
{
    const WChar* name;
    bool required;
};

// Indexed by BuggyJoint, so the rows must stay in the order of that enum; joints_ and found_ use
// the same index.
const JointEntry kJoints[BuggyJointCount] = {
    {u"Bb_wheel_fl", true},       {u"Bb_wheel_fr", true},       {u"Bb_wheel_rl", true},
    {u"Bb_wheel_rr", true},       {u"Bb_body", false},          {u"Antenna00", true},
    {u"Bb_engine", true},         {u"Exhaust00", true},         {u"Exhaust01", true},
    {u"Driver", true},            {u"Passenger", true},         {u"Passenger01", false},
    {u"Passenger02", false},      {u"Bb_door_left", false},     {u"Bb_door_right", false},
    {u"Bb_hood", false},          {u"Bb_steerwheel", true},     {u"Driver00_hand00_l", true},
    {u"Driver00_hand00_r", true}, {u"Glass", false},
};

// Model names are told apart on their first 192 characters.
std::u16string Compared(const StringId& name)
{
    // A name without characters compares as an empty one.
    std::u16string text = name.chars() != nullptr ? name.chars() : u"";
    if (text.size() > 192)
        text.resize(192);
    return text;
}

}  // namespace

const WChar* BuggyJointName(int joint)
{
    return joint >= 0 && joint < BuggyJointCount ? kJoints[joint].name : nullptr;
}

bool BuggyJointRequired(int joint)
{
    return joint >= 0 && joint < BuggyJointCount && kJoints[joint].required;
}

BuggyChassis::BuggyChassis()
{
    for (int& j : joints_)
        j = -1;
}

BuggyChassis::~BuggyChassis()
{
    release();
}

bool BuggyChassis::holds(const StringId& name) const
{
    return model_ != nullptr && Compared(name) == Compared(name_);
}

bool BuggyChassis::load(PixSomFactory* factory, const StringId& name)
{
    // Loading the same model again leaves the skeleton and the bound joints as they are.
    if (holds(name))
        return false;
    // The old model goes before the new one is asked for, so a null factory, a null name or a
    // failed makeSom leaves the chassis empty rather than on its former model.
    release();
    if (factory == nullptr || name.isNull())
        return false;
    model_ = factory->makeSom(name);
    if (model_ == nullptr)
        return false;
    name_ = name;
    model_->setReadyCallback(this, 0);
    // Asks at once as well as registering the callback, so a model that is loaded already counts
    // without waiting for somReady().
    loaded_ = model_->isLoaded();
    skeleton_ = NewSkeleton();
    // The skeleton fetches its asset through skeletonAsset() on this object, which gives null
    // until the model is loaded.
    skeleton_->setAssetProvider(this);
    return true;
}

void BuggyChassis::release()
{
    // The skeleton goes first because its asset comes from the model. Each member is cleared
    // before its object is released, so anything that calls back here meanwhile finds null.
    if (skeleton_ != nullptr) {
        PixSkeleton* skeleton = skeleton_;
        skeleton_ = nullptr;
        skeleton->release();
    }
    if (model_ != nullptr) {
        PixSom* model = model_;
        model_ = nullptr;
        // Unhooked before the release, so that the model keeps no pointer to a listener that may
        // be about to be destroyed.
        model->setReadyCallback(nullptr, 0);
        model->releaseSom();
    }
    name_ = StringId();
    loaded_ = false;
    bound_ = false;
    for (int& j : joints_)
        j = -1;
    for (bool& f : found_)
        f = false;
    for (u32& word : mask_)
        word = 0;
}

void BuggyChassis::somReady(PixSom* som, u32)
{
    // A notice from any model but the current one is ignored.
    if (som == model_)
        loaded_ = true;
}

PixSkeletonAssetQuery* BuggyChassis::skeletonAsset()
{
    return model_ != nullptr && (loaded_ || model_->isLoaded()) ? model_->skeleton(0) : nullptr;
}

bool BuggyChassis::skeletonReady()
{
    // The order matters: ensureBuilt() is reached only once there is an asset to build from.
    return skeleton_ != nullptr && skeletonAsset() != nullptr && skeleton_->ensureBuilt();
}

void BuggyChassis::bindJoints(u64 doid)
{
    if (bound_ || skeleton_ == nullptr)
        return;
    // Set whatever the lookups below give, so they run, and log, once per loaded model. Calling
    // this before skeletonReady() is true would fix the results of a skeleton not yet built until
    // the next load or release.
    bound_ = true;
    for (u32& word : mask_)
        word = 0;
    for (int j = 0; j < BuggyJointCount; ++j) {
        const int index = skeleton_->jointIndexByName(kJoints[j].name);
        if (index < 0 && kJoints[j].required)
            ZLOG(sLog, 3, u"Buggy: %llu model %s is missing joint %s\n", static_cast<unsigned long long>(doid),
                 name_.chars() != nullptr ? name_.chars() : u"", kJoints[j].name);
        // Index 0 stands in for a missing joint so that joint() still gives a usable index. found_
        // tells that case from a joint that really is number 0.
        joints_[j] = index < 0 ? 0 : index;
        found_[j] = index >= 0;
    }
    for (int j : {BuggyJointWheelFrontLeft, BuggyJointWheelFrontRight, BuggyJointWheelRearLeft,
                  BuggyJointWheelRearRight, BuggyJointSteeringWheel}) {
        const int index = joints_[j];
        // Joint 37, for example, sets bit 5 of word 1. Four words hold 128 joints, so higher
        // indexes are left out.
        if (index >= 0 && index < 128)
            mask_[index / 32] |= 1u << (index % 32);
    }
}

bool BuggyChassis::framePose(const Triple wheels[4])
{
    // The remaining members keep their defaults: unturned wheels, no shake, and lids and steering
    // at zero.
    BuggyChassisPose pose;
    for (int w = 0; w < 4; ++w)
        pose.wheels[w] = wheels[w];
    return framePose(pose);
}

bool BuggyChassis::framePose(const BuggyChassisPose& pose)
{
    if (!bound_)
        return false;
    u32 count = 0;
    const SkeletonJointTemplate* joints = templates(&count);
    if (joints == nullptr || count == 0)
        return false;
    // Each joint's own turn and the place that overrides its offset (the wheels).
    std::vector<FastOri> turns(count, FastOri::identity());
    std::vector<Triple> offsets(count);
    std::vector<bool> placed(count, false);
    std::vector<Triple> wheelAt(count);
    for (u32 j = 0; j < count; ++j)
        offsets[j] = joints[j].localPosition;
    // A joint the model lacks took index 0: that joint is not posed for it.
    auto posed = [this, count](int which) {
        // Also checks the index against the current joint count, since it goes straight into the
        // arrays sized by count.
        return found_[which] && joints_[which] >= 0 && static_cast<u32>(joints_[which]) < count;
    };
    const int wheelJoints[4] = {BuggyJointWheelFrontLeft, BuggyJointWheelFrontRight, BuggyJointWheelRearLeft,
                                BuggyJointWheelRearRight};
    for (int w = 0; w < 4; ++w) {
        const int index = joints_[wheelJoints[w]];
        if (!posed(wheelJoints[w]))
            continue;
        turns[static_cast<u32>(index)] = pose.wheelTurns[w];
        placed[static_cast<u32>(index)] = true;
        wheelAt[static_cast<u32>(index)] = pose.wheels[w];
    }
    if (posed(BuggyJointEngine))
        offsets[static_cast<u32>(joints_[BuggyJointEngine])].add(pose.engineShake);
    // The joints rest unturned, so a yaw about the steering wheel's own axes is the yaw itself.
    const struct
    {
        int joint;
        Triple axis;
        double degrees;
    } lids[] = {
        {BuggyJointSteeringWheel, Triple(0, 1, 0), pose.steeringYaw},
        {BuggyJointHood, Triple(1, 0, 0), pose.hoodPitch},
        {BuggyJointDoorLeft, Triple(0, 1, 0), pose.doorLeftYaw},
        {BuggyJointDoorRight, Triple(0, 1, 0), pose.doorRightYaw},
    };
    for (const auto& lid : lids) {
        // A zero angle keeps the identity already in turns.
        if (posed(lid.joint) && lid.degrees != 0.0)
            turns[static_cast<u32>(joints_[lid.joint])].setAxisAngle(lid.axis, lid.degrees);
    }
    positions_.assign(count, Triple(0, 0, 0));
    orientations_.assign(count, FastOri::identity());
    // One pass is enough because a parent with a lower index is already posed when its child is
    // reached. A joint whose parent is negative or not lower than itself is treated as a root, so
    // no entry is read before it is computed.
    for (u32 j = 0; j < count; ++j) {
        const s32 parent = joints[j].parent;
        // A wheel's place is already in the model's frame, so the parent's position is not added.
        // Its turn still follows the parent's orientation.
        if (placed[j]) {
            positions_[j] = wheelAt[j];
            orientations_[j] = turns[j];
            if (parent >= 0 && static_cast<u32>(parent) < j)
                FastOri::apply(turns[j], orientations_[static_cast<u32>(parent)], &orientations_[j]);
        } else if (parent < 0 || static_cast<u32>(parent) >= j) {
            positions_[j] = offsets[j];
            orientations_[j] = turns[j];
        } else {
            const u32 p = static_cast<u32>(parent);
            // The offset is turned by the parent and then moved to it: with the parent at (1,0,0),
            // unturned, an offset of (0,2,0) gives (1,2,0).
            FastOri::apply(offsets[j], orientations_[p], &positions_[j]);
            positions_[j].add(positions_[p]);
            FastOri::apply(turns[j], orientations_[p], &orientations_[j]);
        }
    }
    return true;
}

const SkeletonJointTemplate* BuggyChassis::templates(u32* count)
{
    *count = 0;
    // The count is already zero here, so callers that see null also see no joints.
    if (!skeletonReady())
        return nullptr;
    return skeleton_->joints(count);
}

u32 BuggyChassis::nodeCount()
{
    u32 count = 0;
    templates(&count);
    return count;
}

const WChar* BuggyChassis::nodeName(u32 node)
{
    u32 count = 0;
    const SkeletonJointTemplate* joints = templates(&count);
    return joints != nullptr && node < count ? joints[node].name : nullptr;
}

// Adds up offsets from the node to its root: for node 5 under 2 under 0, those of 5, 2 and 0. The
// hop limit ends the walk even if the parent links form a loop. An unknown node or an unready
// skeleton gives the zero vector.
Triple BuggyChassis::nodePosition(u32 node)
{
    u32 count = 0;
    const SkeletonJointTemplate* joints = templates(&count);
    Triple at(0, 0, 0);
    if (joints == nullptr || node >= count)
        return at;
    // At rest no joint turns: the offsets add up the parent chain (parents come first).
    for (s32 j = static_cast<s32>(node), hops = 0; j >= 0 && j < static_cast<s32>(count) && hops <= static_cast<s32>(count);
         j = joints[j].parent, ++hops)
        at.add(joints[j].localPosition);
    return at;
}

FastOri BuggyChassis::nodeOrientation(u32)
{
    return FastOri::identity();
}

bool BuggyChassis::isReady()
{
    // Loaded is not enough: the model must also report itself ready to draw. The level-of-detail
    // readers below go through this test and give zero until it passes.
    return model_ != nullptr && (loaded_ || model_->isLoaded()) && model_->readyToDraw();
}

bool BuggyChassis::hasMaterialList()
{
    return model_ != nullptr && model_->overrides() != nullptr;
}

bool BuggyChassis::materialListReady()
{
    return hasMaterialList() && isReady();
}

u32 BuggyChassis::materialCount()
{
    PixMaterialSet* set = model_ != nullptr ? model_->overrides() : nullptr;
    const int n = set != nullptr ? set->numMaterials() : 0;
    // A negative count becomes 0 instead of wrapping to a huge unsigned number.
    return n > 0 ? static_cast<u32>(n) : 0;
}

const WChar* BuggyChassis::materialName(u32 material)
{
    PixMaterialSet* set = model_ != nullptr ? model_->overrides() : nullptr;
    PixMaterial* m = set != nullptr ? set->material(static_cast<int>(material)) : nullptr;
    return m != nullptr ? m->name() : nullptr;
}

const WChar* BuggyChassis::textureName(u32 material, PartsChassisMap map)
{
    PixMaterialSet* set = model_ != nullptr ? model_->overrides() : nullptr;
    PixMaterial* m = set != nullptr ? set->material(static_cast<int>(material)) : nullptr;
    if (m == nullptr)
        return nullptr;
    // The starting value also serves a map outside the listed ones, which then reads as colour.
    int index = MaterialColorMap;
    switch (map) {
    case PartsChassisMap::Color: index = MaterialColorMap; break;
    case PartsChassisMap::Opacity: index = MaterialOpacityMap; break;
    case PartsChassisMap::Cutout: index = MaterialCutoutMap; break;
    case PartsChassisMap::Detail: index = MaterialDetailMap; break;
    case PartsChassisMap::Reflect: index = MaterialReflectivityMap; break;
    }
    const WChar* texture = m->mapProp(index);
    // An empty name counts as no texture, so callers need to test only for null.
    return texture != nullptr && texture[0] != 0 ? texture : nullptr;
}

u32 BuggyChassis::lodCount()
{
    PixSomGeometry* g = isReady() ? model_->loadedGeometry() : nullptr;
    return g != nullptr ? g->lodCount() : 0;
}

double BuggyChassis::lodDistance(u32 lod)
{
    PixSomGeometry* g = isReady() ? model_->loadedGeometry() : nullptr;
    const RenLodEntry* lods = g != nullptr ? g->lodSet() : nullptr;
    // The lod is checked against the count before indexing; one past the end gives 0.
    return lods != nullptr && lod < g->lodCount() ? lods[lod].lodDistance : 0.0;
}

u32 BuggyChassis::lodVertexCount(u32 lod)
{
    PixSomGeometry* g = isReady() ? model_->loadedGeometry() : nullptr;
    const RenLodEntry* lods = g != nullptr ? g->lodSet() : nullptr;
    return lods != nullptr && lod < g->lodCount() ? lods[lod].numVertices : 0;
}

void BuggyChassis::applyModelSettings(const ScriptValue& settings)
{
    // The settings are not kept here, so they have to be applied again after another model is
    // loaded.
    if (model_ != nullptr)
        model_->applyMaterialOverridesFromScriptValue(settings);
}
