/*
 * Reads node poses from a model's skeleton, with the joints serving as nodes, and carries such a
 * pose from model space into the world.
 */
#include "GamePiece/GamePieceNodes.h"

#include "Som/PixSkeletonAssetQuery.h"

bool GamePieceSkeletonNodes::nodePose(const WChar* name, Triple* position, FastOri* orientation)
{
    if (!skeleton_)
        return false;
    const int index = skeleton_->jointIndex(name);
    if (index < 0)
        return false;
    nodePoseAt(u32(index), position, orientation);
    return true;
}

u32 GamePieceSkeletonNodes::nodeCount()
{
    return skeleton_ ? skeleton_->jointCount() : 0;
}

const WChar* GamePieceSkeletonNodes::nodeName(u32 index)
{
    return skeleton_ ? skeleton_->jointName(int(index)) : nullptr;
}

// Needs a skeleton, which nodePose checks first; other callers are covered by staying below
// nodeCount, which is 0 without one. Either output may be null.
void GamePieceSkeletonNodes::nodePoseAt(u32 index, Triple* position, FastOri* orientation)
{
    if (position)
        skeleton_->modelPosition(int(index), position);
    if (orientation)
        skeleton_->orientation(orientation, int(index), true);
}

void GamePieceNodeWorldPose(const Triple& piecePosition, const FastOri& pieceOrientation, const Triple& nodePosition,
                            const FastOri& nodeOrientation, Triple* position, FastOri* orientation)
{
    // A piece at (10, 0, 0) turned by 180 degrees about Y puts a node at (1, 2, 0) at (9, 2, 0).
    Triple turned;
    FastOri::apply(nodePosition, pieceOrientation, &turned);
    position->setToSum(turned, piecePosition);
    FastOri composed = nodeOrientation;
    composed.postApply(pieceOrientation);
    *orientation = composed;
}
