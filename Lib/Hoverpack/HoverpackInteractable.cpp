/*
 * Turns the rider's input into the hoverpack's control word and uses it to steer the rider's goal
 * orientation and place the camera. initialize finds the driver seat and the tuning, and step then
 * runs per frame. The control word is written first, because the steering later in the same step
 * reads its left and right bits.
 */
#include "Hoverpack/HoverpackInteractable.h"

#include "Hoverpack/HoverpackRecords.h"
#include "Hovercraft/HoverVehicleGoal.h"

#include <string_view>
#include <utility>

// Builds the word afresh from the controls active now, so a released key drops out. Controls 1 and
// 64 together give HoverpackForward | HoverpackTurbo.
u32 HoverpackControlWord(PixHoverVehicleRiderLink* link)
{
    const std::pair<u32, u32> sources[] = {{1, HoverpackForward}, {2, HoverpackBrake},   {4, HoverpackLeft},
                                           {8, HoverpackRight},   {64, HoverpackTurbo}, {128, HoverpackThrust}};
    u32 word = 0;
    for (const auto& [control, bit] : sources)
        if (link->controlActive(control))
            word |= bit;
    if (link->cursorHidden())
        word |= HoverpackLookSteer;
    return word;
}

void HoverpackInteractable::initialize()
{
    seat_ = link_->seatByName(HoverpackDriverSeatName);
    u32 length = 0;
    const void* bytes = link_->params(&length);
    // The size must match exactly before the bytes are read as a struct. The pointer refers to the
    // link's data and is not a copy.
    params_ = bytes && length == sizeof(HoverpackParams) ? static_cast<const HoverpackParams*>(bytes) : nullptr;
}

void HoverpackInteractable::step()
{
    u32* word = link_->controlWord();
    if (word)
        *word = HoverpackControlWord(link_);
    // Without its tuning or its seat the hoverpack has no driver to steer.
    if (!params_ || seat_ == HoverVehicleNoId)
        return;
    const HoverpackParams& q = *params_;

    const char16_t* cameraSeat = link_->cameraSeatName();
    if (link_->seatOccupant(seat_) != 0 && cameraSeat && std::u16string_view(cameraSeat) == HoverpackDriverSeatName) {
        HoverVehicleCamera camera;
        camera.target = link_->objectPosition();
        camera.orientation = link_->occupantGoalOrientation(seat_);
        camera.up = link_->upAt(camera.target);
        camera.upDistance = q.cameraUpDistance;
        camera.backDistance = q.cameraBackDistance;
        camera.focusPullTightness = q.cameraFocusPullTightness;
        camera.pitchFocusTightness = q.cameraPitchFocusTightness;
        camera.positionPullTightness = q.cameraPositionPullTightness;
        link_->setCamera(camera);
    }

    HoverVehicleGoalRecord* record = link_->goalRecord(seat_);
    if (!record)
        return;
    // Without a control word both turn flags are false, and the goal is still updated.
    HoverVehicleSteerGoal(record, word && (*word & HoverpackLeft), word && (*word & HoverpackRight), q.keyboardTurnRate,
                          link_->objectOrientation(),
                          {q.goalOriPitchMin, q.goalOriPitchMax, q.goalOriPitchSpringConstant, q.goalOriHeadingMin,
                           q.goalOriHeadingMax, q.goalOriHeadingSpringConstant});
}
