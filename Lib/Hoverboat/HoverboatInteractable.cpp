/*
 * Turns the local user's controls into a control word, a steering goal and a camera. step() writes
 * the word first, then needs the tuning found by initialize() and the simulator's shared block
 * before it goes on to the camera and the steering. The shared block is fetched again on each
 * step, while the tuning pointer is kept. The chosen view and the two smoothed orientations last
 * from step to step, so initialize() has to reset them before the first step.
 */
#include "Hoverboat/HoverboatInteractable.h"

#include "Hovercraft/HoverVehicleGoal.h"

#include <string_view>
#include <utility>

namespace {

// The titles of interactions 1 to 5, the animob's seats in the configuration's order.
constexpr const char16_t* kSeatTitles[5] = {u"Left front", u"Right back", u"Left back", u"Right front", u"Drive"};

}  // namespace

// Key 0 goes from the chase view to view 0 and from any other view to the shoulder view; key 1
// goes from the shoulder view to view 0 and otherwise to the chase view. Keys 2 and 3 walk round
// the ring of fixed views, and enter it at view 0 from views 8 and 9.
s32 HoverboatNextView(s32 view, s32 key)
{
    const bool fixed = view >= 0 && view < HoverboatChaseView;
    switch (key) {
    case 0:
        return view == HoverboatChaseView ? 0 : HoverboatShoulderView;
    case 1:
        return view == HoverboatShoulderView ? 0 : HoverboatChaseView;
    case 2:
        // Adding 7 steps back by one without a negative remainder: view 0 gives 7 and view 3 gives
        // 10 % 8 = 2.
        return fixed ? (view + 7) % 8 : 0;
    case 3:
        return fixed ? (view + 1) % 8 : 0;
    default:
        return view;
    }
}

void HoverboatInteractable::initialize()
{
    u32 length = 0;
    const void* bytes = link_->params(&length);
    // Keeps a pointer into the link's block, not a copy. It is looked up only here, so while it is
    // null step() stops after writing the control word.
    params_ = bytes && length == sizeof(HoverboatParams) ? static_cast<const HoverboatParams*>(bytes) : nullptr;
    // With both flags cleared, the next updateCamera() takes the orientations as they are instead
    // of blending from old ones.
    boatStarted_ = driverStarted_ = false;
    lastKey_ = newKey_ = -1;
    view_ = HoverboatChaseView;
}

const HoverboatSharedBlock* HoverboatInteractable::shared()
{
    u32 length = 0;
    const void* bytes = link_->sharedBlock(&length);
    return bytes && length == sizeof(HoverboatSharedBlock) ? static_cast<const HoverboatSharedBlock*>(bytes) : nullptr;
}

// Reads params_ without a test, so it may be called only after step() has checked that pointer.
u32 HoverboatInteractable::driverSeatId(const HoverboatSharedBlock& block) const
{
    return block.seats[params_->debugDriveFromBackRight != 0 ? HoverboatBackRightSeat : HoverboatDriverSeat].id;
}

// Finds the seat by comparing the text of the camera's seat name with the names in the table. An
// entry without an id, a name or an occupant cannot match.
s32 HoverboatInteractable::localSeat(const HoverboatSharedBlock& block)
{
    const char16_t* name = link_->cameraSeatName();
    if (!name)
        return -1;
    for (u32 i = 0; i < HoverboatSeatCount; ++i) {
        const HoverboatSeatEntry& seat = block.seats[i];
        if (seat.id != HoverVehicleNoId && seat.name.chars() && link_->seatOccupant(seat.id) != 0 &&
            std::u16string_view(name) == seat.name.chars())
            return static_cast<s32>(i);
    }
    return -1;
}

void HoverboatInteractable::step()
{
    s32 key = -1;
    // The position in this list is the key number that HoverboatNextView() takes: forward 0,
    // backward 1, left 2, right 3. If several are held, the last one wins, so forward with right
    // gives 3.
    const u32 keys[4] = {1, 2, 4, 8};
    for (s32 i = 0; i < 4; ++i)
        if (link_->controlActive(keys[i]))
            key = i;
    // A key counts only on the step where it follows no key at all. Held keys of -1, 2, 2, 3, -1,
    // 3 give new keys of -1, 2, -1, -1, -1, 3, so holding a key does not spin through the views.
    newKey_ = lastKey_ == -1 && key != -1 ? key : -1;
    lastKey_ = key;

    u32* word = link_->controlWord();
    if (word) {
        const std::pair<u32, u32> sources[] = {{1, HoverboatForward},    {2, HoverboatBackward}, {4, HoverboatLeft},
                                               {8, HoverboatRight},      {64, HoverboatBackward2},
                                               {128, HoverboatForward2}};
        // The word is rebuilt from zero, so the bit of a released control drops out on the next
        // step.
        u32 w = 0;
        for (const auto& [control, bit] : sources)
            if (link_->controlActive(control))
                w |= bit;
        if (link_->cursorHidden())
            w |= HoverboatCursorHidden;
        *word = w;
    }

    const HoverboatSharedBlock* block = shared();
    // Without the tuning or the simulator's table there is no boat to look at or steer yet.
    if (!link_->physicalMassAtStep() || !params_ || !block)
        return;
    const HoverboatParams& q = *params_;
    // Runs before the view changes below, so a newly chosen view reaches the camera on the next
    // step.
    updateCamera(*block);
    if (localSeat(*block) < 0)
        view_ = HoverboatChaseView;

    const u32 driverSeat = driverSeatId(*block);
    // A goal record for the driver's seat means steering, and the return then skips the view keys:
    // the turn keys steer and the view stays on chase. Without a control word both turn flags are
    // false.
    if (HoverVehicleGoalRecord* record = driverSeat != HoverVehicleNoId ? link_->goalRecord(driverSeat) : nullptr) {
        HoverVehicleSteerGoal(record, word && (*word & HoverboatLeft), word && (*word & HoverboatRight),
                              q.keyboardTurnRate, link_->objectOrientation(),
                              {q.goalOriPitchMin, q.goalOriPitchMax, q.goalOriPitchSpringConstant, q.goalOriHeadingMin,
                               q.goalOriHeadingMax, q.goalOriHeadingSpringConstant});
        view_ = HoverboatChaseView;
        return;
    }
    view_ = HoverboatNextView(view_, newKey_);
}

void HoverboatInteractable::updateCamera(const HoverboatSharedBlock& block)
{
    const HoverboatParams& q = *params_;
    const FastOri boat = link_->objectOrientation();
    // The first pass copies the boat's orientation, since a blend would start from the initial
    // value of boat_. Later passes move the held orientation towards the boat's by the tightness.
    if (boatStarted_)
        boat_.slerp(boat_, boat, q.fixedCameraOriChaseTightness);
    else
        boat_ = boat;
    boatStarted_ = true;

    const u32 driverSeat = driverSeatId(block);
    const bool driven = driverSeat != HoverVehicleNoId && link_->seatOccupant(driverSeat) != 0;
    if (driven) {
        const FastOri goal = link_->occupantGoalOrientation(driverSeat);
        if (driverStarted_)
            driver_.slerp(driver_, goal, q.chaseCameraOriChaseTightness);
        else
            driver_ = goal;
        driverStarted_ = true;
    } else {
        // Makes the next driver's goal be taken directly, not blended from the previous driver's.
        driverStarted_ = false;
    }

    const s32 local = localSeat(block);
    // Placed after the smoothing, so both orientations stay current while the user is not seated.
    // It also ensures that local is a valid index below.
    if (local < 0 || view_ < 0)
        return;
    const Triple position = link_->objectPosition();
    const Triple& up = block.analysis.up;
    const Triple& back = block.analysis.back;
    HoverVehicleCamera camera;
    if (view_ < HoverboatChaseView) {
        camera.target = TripleSum(position, TripleScaled(up, q.fixedCameraUpOffset));
        // The offset is negated because the axis points backwards, so a positive value moves the
        // target forward.
        camera.target.addScaled(back, -q.fixedCameraForwardOffset);
        FastOri turn;
        // Eight views of 45 degrees make the full circle: view 2 turns by 90 and view 7 by 315.
        turn.setHpr(view_ * 45.0, 0, 0);
        camera.orientation = boat_;
        camera.orientation.postApply(turn);
        camera.up = link_->upAt(position);
        camera.upDistance = q.fixedCameraUpDistance;
        camera.backDistance = q.fixedCameraBackDistance;
        camera.focusPullTightness = q.fixedCameraFocusPullTightness;
        camera.pitchFocusTightness = q.fixedCameraPitchFocusTightness;
        camera.positionPullTightness = q.fixedCameraPositionPullTightness;
    } else if (view_ == HoverboatChaseView) {
        camera.target = TripleSum(position, TripleScaled(up, q.chaseCameraUpOffset));
        if (driven) {
            camera.orientation = driver_;
        } else {
            FastOri pitch;
            pitch.setHpr(0, q.chaseOriNoDriverPitchDownDegrees, 0);
            // Without a driver the boat's present orientation is used, not the smoothed boat_ of
            // the fixed views.
            camera.orientation = boat;
            camera.orientation.preApply(pitch);
        }
        camera.up = link_->upAt(position);
        camera.upDistance = q.chaseCameraUpDistance;
        camera.backDistance = q.chaseCameraBackDistance;
        camera.focusPullTightness = q.chaseCameraFocusPullTightness;
        camera.pitchFocusTightness = q.chaseCameraPitchFocusTightness;
        camera.positionPullTightness = q.chaseCameraPositionPullTightness;
    } else {
        const u32 seat = block.seats[local].id;
        const Triple user = link_->occupantPosition(seat);
        Triple offset;
        // The offset is given along the occupant's own axes, so it is rotated by the occupant's
        // orientation before it is added to a world position.
        FastOri::apply(Triple(q.overTheShoulderCameraRightOffset, q.overTheShoulderCameraUpOffset,
                              q.overTheShoulderCameraBackOffset),
                       link_->occupantOrientation(seat), &offset);
        camera.target = TripleSum(user, offset);
        camera.orientation = link_->occupantGoalOrientation(seat);
        camera.up = link_->upAt(user);
        camera.upDistance = q.overTheShoulderCameraUpDistance;
        camera.backDistance = q.overTheShoulderCameraBackDistance;
        camera.focusPullTightness = q.overTheShoulderCameraFocusPullTightness;
        camera.pitchFocusTightness = q.overTheShoulderCameraPitchFocusTightness;
        camera.positionPullTightness = q.overTheShoulderCameraPositionPullTightness;
    }
    link_->setCamera(camera);
}

void HoverboatInteractable::updateInteractions()
{
    // Interactions count from 1, so entry 0, "Left front", goes to interaction 1 and entry 4,
    // "Drive", to interaction 5.
    for (u32 i = 0; i < 5; ++i)
        link_->retitleInteraction(i + 1, 255, kSeatTitles[i]);
}
