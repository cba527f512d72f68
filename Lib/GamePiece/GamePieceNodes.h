// The named nodes of a piece's model in model space, as the piece reads them.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixSkeletonAssetQuery;

class GamePieceNodes
{
public:
    // False when the model has no node of that name.
    virtual bool nodePose(const WChar* name, Triple* position, FastOri* orientation) = 0;
    virtual u32 nodeCount() = 0;
    virtual const WChar* nodeName(u32 index) = 0;
    virtual void nodePoseAt(u32 index, Triple* position, FastOri* orientation) = 0;

protected:
    ~GamePieceNodes() = default;
};

// The joints of a model's skeleton as nodes.
class GamePieceSkeletonNodes final : public GamePieceNodes
{
public:
    explicit GamePieceSkeletonNodes(PixSkeletonAssetQuery* skeleton) : skeleton_(skeleton) {}
    bool nodePose(const WChar* name, Triple* position, FastOri* orientation) override;
    u32 nodeCount() override;
    const WChar* nodeName(u32 index) override;
    void nodePoseAt(u32 index, Triple* position, FastOri* orientation) override;

private:
    PixSkeletonAssetQuery* skeleton_;
};

// The world pose of a node: the piece's orientation applied to the node's position plus the
// piece's position; the node's orientation followed by the piece's.
void GamePieceNodeWorldPose(const Triple& piecePosition, const FastOri& pieceOrientation, const Triple& nodePosition,
                            const FastOri& nodeOrientation, Triple* position, FastOri* orientation);
