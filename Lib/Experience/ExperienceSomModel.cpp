/*
 * Answers node lookups from the skeleton of a loaded model, fetching it anew on each call, so a
 * model that finishes loading later starts to answer without further setup.
 */
#include "Experience/ExperienceSomModel.h"

#include "Som/PixSkeletonAssetQuery.h"
#include "Som/Som1.h"

namespace {

PixSkeletonAssetQuery* Skeleton(PixSom* som)
{
    return som && som->isLoaded() ? som->skeleton(0) : nullptr;
}

}  // namespace

s32 ExperienceSomModel::findNode(const WChar* name)
{
    PixSkeletonAssetQuery* skeleton = Skeleton(som_);
    return skeleton && name ? skeleton->jointIndex(name) : -1;
}

bool ExperienceSomModel::nodePose(s32 node, Triple* position, FastOri* orientation)
{
    PixSkeletonAssetQuery* skeleton = Skeleton(som_);
    // The negative test comes before the unsigned cast and rejects the -1 that findNode gives for
    // no skeleton. On false the outputs are untouched.
    if (!skeleton || node < 0 || static_cast<u32>(node) >= skeleton->jointCount())
        return false;
    skeleton->modelPosition(node, position);
    skeleton->orientation(orientation, node, false);
    return true;
}

s32 ExperienceSomModel::nodeCount()
{
    PixSkeletonAssetQuery* skeleton = Skeleton(som_);
    return skeleton ? static_cast<s32>(skeleton->jointCount()) : 0;
}
