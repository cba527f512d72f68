// What piece controllers drive on a piece: the pose source it follows, the hotspots and anchors of
// its model, its dynamic surface, and its hosted experience with the emotions that experience plays.
#include "GamePiece/GamePiece1.h"

// The provider answers first, with 0 meaning success; without one, or when it fails, the piece's
// own pose stands in.
Triple GamePieceProvidedPose::positionAt(u64 step)
{
    Triple position(0, 0, 0);
    if (provider && provider->computePosOri(s64(step), &position, nullptr, nullptr, nullptr) == 0)
        return position;
    piece_->posOri(&position, nullptr);
    return position;
}

Triple GamePieceProvidedPose::velocityAt(u64 step)
{
    Triple velocity(0, 0, 0);
    // A failed call may have written to velocity, so it is zeroed again; unlike position and
    // orientation, it has no fallback to the piece.
    if (!provider || provider->computePosOri(s64(step), nullptr, &velocity, nullptr, nullptr) != 0)
        velocity = Triple(0, 0, 0);
    return velocity;
}

FastOri GamePieceProvidedPose::orientationAt(u64 step)
{
    FastOri orientation = FastOri::identity();
    if (provider && provider->computePosOri(s64(step), nullptr, nullptr, &orientation, nullptr) == 0)
        return orientation;
    // Back to identity, so that nothing a failed provider wrote remains if posOri leaves the value
    // alone.
    orientation = FastOri::identity();
    piece_->posOri(nullptr, &orientation);
    return orientation;
}

void GamePiece1::setPositionProvider(PixGamePiecePositionProvider* provider)
{
    // Stored before the source is set, so the source can already answer from it. On clearing, the
    // motion source is removed only if it is this one; a source set by someone else stays.
    providedPose_.provider = provider;
    if (provider)
        setRovivPosVelOriAveSource(&providedPose_);
    else if (motionSource_ == &providedPose_)
        setRovivPosVelOriAveSource(nullptr);
}

bool GamePiece1::hotspot(const WChar* name, Triple* offset, FastOri* orientation)
{
    bool found = false;
    // Both answers count: the lookup must return 0 and the node must have been found.
    return name && modelNode(name, &found, offset, orientation) == 0 && found;
}

// Returns 0 on success and 1 when the anchor or the piece's pose is missing. The results are built
// in locals, so on failure the caller's values stay untouched, and either pointer may be null.
int GamePiece1::anchorPosOri(const WChar* anchor, Triple* position, FastOri* orientation)
{
    Triple piecePosition(0, 0, 0), nodePosition(0, 0, 0);
    FastOri pieceOrientation = FastOri::identity(), nodeOrientation = FastOri::identity();
    if (!hotspot(anchor, &nodePosition, &nodeOrientation) || posOri(&piecePosition, &pieceOrientation) != 0)
        return 1;
    Triple worldPosition;
    FastOri worldOrientation;
    GamePieceNodeWorldPose(piecePosition, pieceOrientation, nodePosition, nodeOrientation, &worldPosition,
                           &worldOrientation);
    if (position)
        *position = worldPosition;
    if (orientation)
        *orientation = worldOrientation;
    return 0;
}

void GamePiece1::setEmotionListener(PixGamePieceEmotionListener* listener)
{
    // Kept as well as passed on, because createExperience hands it to an experience made later.
    emotionListener_ = listener;
    inExperience([&](PixGamePieceExperience* e) { e->setEmotionListener(listener); });
}

PixControlledPieceExperience* GamePiece1::experience()
{
    // The caller gets the piece itself, not the hosted object, so its calls still pass through
    // inExperience. Null until setup has reached the started mark.
    return experience_ && experienceStarted_ ? static_cast<PixControlledPieceExperience*>(this) : nullptr;
}

void GamePiece1::playEmotion(u32 slot, u8 requestId, const WChar* emotion, s64 startStep, s64 a, s64 b, int fadeIn,
                             s64 c, s64 duration, s64 d, s64 hold, float speed, float weight, bool loop)
{
    inExperience([&](PixGamePieceExperience* e) {
        e->playEmotion(slot, requestId, emotion, startStep, a, b, fadeIn, c, duration, d, hold, speed, weight, loop);
    });
}

bool GamePiece1::avatarNodePosOri(u32 slot, const WChar* node, Triple* position, FastOri* orientation)
{
    // Stays false if the call into the experience does not run or is cut short.
    bool found = false;
    inExperience([&](PixGamePieceExperience* e) { found = e->avatarNodePosOri(slot, node, position, orientation); });
    return found;
}

StringId GamePiece1::avatarLooksName(u32 slot)
{
    StringId looks;
    inExperience([&](PixGamePieceExperience* e) { looks = e->avatarLooksName(slot); });
    return looks;
}
