#include "Prop/Prop.h"

#include "Animob/AnimobSimulator.h"
#include "Emotion/PixMoodicloudGroup.h"
#include "Script/ScriptValue.h"

namespace {

StringIdLeaky Name(const ScriptValue& v)
{
    return StringIdToStringIdLeaky(GetStringId(static_cast<const WChar*>(v)));
}

}  // namespace

void PropSimulator::preinitialize()
{
    // Carriable and held from the start; mass physics (as the drink).
    helper_->setSteppingMode(2);
    helper_->setPhysicsMode(1);
}

void PropSimulator::initialize()
{
    PropNodeDefs defs;
    const ScriptValue* found = helper_->configScriptValue(u"nodeDefs", nullptr);
    if (found && found->isTable()) {
        const ScriptValue table = *found;
        ScriptKeyIterator* it = table.newKeyIterator();
        for (int k = 0; k < PropNodeCount; ++k) {
            const ScriptValue key = *it->next();
            if (!key.isString())
                break;
            const ScriptValue node = table.get(key);
            if (!node.isTable())
                continue;
            const ScriptValue joint = node["modelJoint"];
            const ScriptValue point = node["controlPoint"];
            if (!joint.isString() || !point.isString())
                continue;
            defs.nodes[k].valid = 1;
            defs.nodes[k].modelJoint = Name(joint);
            defs.nodes[k].controlPoint = Name(point);
        }
        it->release();
    }
    helper_->setProductConfig(&defs, sizeof defs);
    u32 length = 0;
    const void* kept = helper_->productConfig(&length);
    defs_ = kept && length == sizeof(PropNodeDefs) ? static_cast<const PropNodeDefs*>(kept) : nullptr;
}

void PropViewable::initialize()
{
    const PropNodeDefs* defs = link_->nodeDefs();
    effect_ = link_->startBackgroundEffect();
    PixSkeletonControlPoints* skeleton = link_->holderSkeleton();
    for (int i = 0; i < PropNodeCount; ++i) {
        bindings_[i] = PropBinding();
        if (!defs || !skeleton || !defs->nodes[i].valid)
            continue;
        const PropNodeDef& d = defs->nodes[i];
        bindings_[i].modelJoint = link_->modelJointIndex(d.modelJoint);
        bindings_[i].controlPoint = skeleton->controlPointIndex(StringId(d.controlPoint));
        bindings_[i].bound = bindings_[i].modelJoint != -1 && bindings_[i].controlPoint != -1 ? 1 : 0;
    }
}

void PropViewable::poseJoints(AnimobPoseHookRecord* pose)
{
    if (!pose || !pose->jointOrientations)
        return;
    PixSkeletonControlPoints* skeleton = link_->holderSkeleton();
    if (!skeleton)
        return;
    const Triple at = link_->position();
    FastOri inverse;
    FastOri::invert(link_->orientation(), &inverse);
    for (const PropBinding& b : bindings_) {
        if (!b.bound || b.modelJoint < 0 || static_cast<u32>(b.modelJoint) >= pose->jointCount)
            continue;
        Triple point;
        FastOri pointOri;
        if (!skeleton->controlPointPlacement(b.controlPoint, &point, &pointOri))
            continue;
        Triple offset = point;
        offset.subtract(at);
        FastOri::apply(offset, inverse, &offset);
        FastOri local;
        FastOri::apply(pointOri, inverse, &local);
        local.normalize();
        pose->jointOrientations[b.modelJoint] = local;
        if (pose->jointPositions) {
            pose->jointPositions[b.modelJoint] = FastTriple(static_cast<float>(offset.x()), static_cast<float>(offset.y()),
                                                            static_cast<float>(offset.z()));
            pose->jointPositionsSet = true;
        }
    }
}
