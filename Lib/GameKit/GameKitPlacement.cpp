// Placement on the source of truth: a piece shown in front of its placer follows the placer until it
// is committed (or put down at a given pose), through the same script wait, ownership answer and
// owner confirmation as a drop. The placement record carries the machine's state to every copy.
#include "GameKit/GameKitFramework1.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitRegistrations.h"
#include "GameKit/GameKitText.h"
#include "HostApi/PixAvatarViewControls.h"
#include "LogApi/PixSysMesgSender.h"
#include "Math/MathGeometry.h"
#include "ObstacleApi/PixObstacleDiraBase.h"
#include "Roviv/RovivSingleBall.h"
#include "Script/PixScriptEngine.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cmath>

// Runs placement as a small state machine held in placeState_: 0 idle, 1 waiting for the script, 2
// to 4 ownership, 5 creating the piece, 6 following the placer, 7 committing. handlePlace turns
// place events into state changes, stepPlaceRequest advances the state once per step, and doPlace
// does the work of states 5, 6 and 7. The source of truth writes records_.placement, and the other
// copies take just states 0 and 6 from it and draw the preview with an override pose.
// placementPose is shared by creation, preview and commit, so all three aim at the same spot.
// cancelPlacement is the common way out and may be called in whatever state the machine is in.
static LogFacilityHandle sLog(u"GameKit");

namespace {

// Marks both an empty placingSlot_ and an empty record component. The component is stored as a u8,
// so the marker has to fit in 8 bits. Slots count from 0 and components from
// GameKitFirstPieceBlockId, so convert between the two before comparing.
constexpr u32 kNoSlot = 255;
constexpr u32 kNoParent = 255;
constexpr u32 kNoComponent = 255;
// Host steps between the placement helper's links to the placer's skeleton.
constexpr s64 kGrabInterval = 32;
constexpr u8 kDroppedFlag = 0x04;
// The wait is compared with a strict greater-than, so a placement started at step 100 is still
// waiting at step 1900 and is given up at step 1901.
constexpr s64 kScriptWaitSteps = 1800;
constexpr u32 kPlaceConfirmMessage = 4;
constexpr u32 kStartedMagicDropMessage = 11;
constexpr u32 kDecorateHelpTopic = 220;
constexpr u32 kMaxDeployedPieces = 64;
// Any pose computation that finds its placer sets the count back to 0, so scattered misses never
// add up to a cancel.
constexpr u32 kMissesBeforeCancel = 30;
constexpr u32 kPlaceEvent = 22;
constexpr double kPreviewDepth = 20.0;
constexpr double kGroundLift = 0.01;
constexpr double kFarFromOrigin = 5900000.0;
constexpr double kFloorMargin = 0.5;
// Above the maximum pitch the camera rule is skipped altogether, while below the minimum the pitch
// is clamped. Both limits keep the tangent in placementPose away from 90 degrees, where it grows
// without bound.
constexpr double kPitchRuleMax = 55.0;
constexpr double kPitchRuleMin = -60.0;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr int kLabZoneType = 15;
constexpr const WChar* kPickUpSound = u"GameKit/DropSounds/pickup_piece.ogg";

// Consecutive pose computations that did not find the placer, over every kit of the program.
u32 sPlacerMisses = 0;

FastOri Yaw(double heading)
{
    FastOri o = FastOri::identity();
    o.setHpr(heading, 0.0, 0.0);
    return o;
}

// Rotates a vector from the frame of o into the frame o is expressed in. placementPose uses it to
// turn offsets such as "reach ahead" (0, 0, -reach) into world offsets.
Triple Turned(const FastOri& o, const Triple& v)
{
    Triple out;
    FastOri::apply(v, o, &out);
    return out;
}

Triple Sum(const Triple& a, const Triple& b)
{
    return Triple(a.x() + b.x(), a.y() + b.y(), a.z() + b.z());
}

Triple Scaled(const Triple& v, double k)
{
    return Triple(v.x() * k, v.y() * k, v.z() * k);
}

double Dot(const Triple& a, const Triple& b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

// Repacks the request as a drop so that stepOwnership can work on place_ . Subcode and fudge
// values have no place in a drop; they stay available through lastPlaceEvent_.
GameKitDrop PlaceAsDrop(const GameKitPlace& place)
{
    GameKitDrop d{};
    d.component = 0;
    d.pieceClassId = place.pieceClassId;
    d.pieceScriptId = place.pieceScriptId;
    d.piecePoid = place.piecePoid;
    d.pos = place.pos;
    d.heading = place.heading;
    return d;
}

}  // namespace

// Without an environment or a message sender the text is dropped silently, so callers must not
// rely on the player having seen it.
void GameKitFramework1::placeMessage(u64 avatar, const WChar* text)
{
    if (PixSysMesgSender* sender = environment_ ? GetSysMesgSender(environment_) : nullptr)
        sender->sendSysMesg(avatar, 2, text);
}

// Fills both the replicated record and the local place_ request, then enters state 1. It does not
// flag the record for sending; handlePlace does that once after its switch. Callers must be in
// state 0, since an earlier piece or pending request is not cleaned up here.
void GameKitFramework1::startPlacement(u64 requester, const GameKitPlace& member, bool skip)
{
    // The script is requested before the wait begins, because state 1 merely polls isScriptLoaded
    // and never asks for it again.
    requestEpobScript(member.piecePoid, GameKitText(member.pieceScriptId).c_str());
    GameKitPlacement& r = records_.placement;
    r.placerDoid = requester;
    r.pieceClassId = member.pieceClassId;
    r.pieceScriptId = member.pieceScriptId;
    r.piecePoid = member.piecePoid;
    r.skip = skip ? 1 : 0;
    place_.requester = requester;
    place_.member = PlaceAsDrop(member);
    place_.startStep = currentStep();
    placeState_ = 1;
}

// Leaves state and skip untouched, so callers set those themselves: cancelPlacement writes state
// 0, and the put-down branch of handlePlace clears skip.
void GameKitFramework1::clearPlacementRecord()
{
    GameKitPlacement& r = records_.placement;
    r.component = kNoSlot;
    r.placerDoid = 0;
    r.pieceClassId = GameKitLeaky(u"");
    r.pieceScriptId = GameKitLeaky(u"");
    r.piecePoid = 0;
}

// Lets go of the piece without removing it, which is what a finished commit needs. placerDoid
// stays in the record, so the next idle step sees it and runs cancelPlacement to clear the rest.
// By then placingSlot_ is empty, so that cancel does not pick up the piece just placed.
void GameKitFramework1::resetPlacement()
{
    placingSlot_ = kNoSlot;
    pickedUpExisting_ = false;
    placeState_ = 0;
    records_.placement.component = kNoSlot;
    placementPos_ = Triple(0, 0, 0);
    placementOri_ = FastOri::identity();
}

// Applies one place event on the source of truth. Subcode 0 commits or restarts a carried
// placement, 1 drops, 2 picks up a piece in front of the requester, and 3 puts the carried piece
// down at the given pose. Refused requests return early and change nothing; the switch branches
// break instead, so that the record is published at the end.
void GameKitFramework1::handlePlace(u64 requester, const GameKitFrameworkDeve& record)
{
    if (diraType_ != GameKitSob)
        return;
    const GameKitPlace& member = record.place;
    GameKitPlacement& r = records_.placement;
    if (!playerCanManipulate(requester)) {
        ZLOG(sLog, 3, u"%llu ignoring placement request from %lld while in placeState %d (script %s)\n",
             GameKitUll(doid_), static_cast<long long>(requester), static_cast<int>(placeState_),
             GameKitText(member.pieceScriptId).c_str());
        placeMessage(requester, u"You cannot decorate here.");
        return;
    }
    // A nonzero placerDoid acts as the lock on the kit's single placement. The same requester may
    // send further events, while others are turned away until the record is cleared.
    if (r.placerDoid != 0 && r.placerDoid != requester) {
        placeMessage(requester, u"Someone else is currently placing an object.  Please wait until they finish.");
        return;
    }
    // Kept after the two refusals above, so a rejected requester cannot replace it. placementPose
    // falls back on its pose when the placer is not found, and the commit reads its fudge values.
    lastPlaceEvent_ = member;
    if (member.subcode == 3) {
        placementPos_ = Triple(member.pos.xPos, member.pos.yPos, member.pos.zPos);
        placementOri_ = yawInGroundFrame(placementPos_, member.heading);
    }
    switch (member.subcode) {
    case 0:
        // A carried piece is committed at once rather than on the next step, because the state
        // must be back at 0 for the new placement started just below. One event therefore places
        // the current piece and begins the next.
        if (placeState_ == 6) {
            placeState_ = 7;
            doPlace();
            resetPlacement();
        } else if (placeState_ != 0) {
            cancelPlacement();
        }
        // Tested again instead of using an else: both branches above end in state 0, so the new
        // placement starts whatever was going on before.
        if (placeState_ == 0) {
            startPlacement(requester, member, false);
            sendMessageWithHelp(requester, GameKitMessage(kStartedMagicDropMessage), kDecorateHelpTopic);
        }
        break;
    case 1:
        if (placeState_ == 0) {
            // With skip set, the request still passes the script, ownership and limit checks, but
            // state 6 hands over to 7 straight away and no preview is shown.
            startPlacement(requester, member, true);
        } else if (placeState_ == 6) {
            // The range check comes before the subtraction because the values are unsigned: an
            // empty or too small component would otherwise wrap or give a slot that does not
            // belong to a piece.
            const u32 slot = r.component >= GameKitFirstPieceBlockId && r.component <= GameKitLastPieceBlockId
                                 ? r.component - GameKitFirstPieceBlockId
                                 : kNoSlot;
            PixGamePiece* carried = slot < GameKitPieceSlots ? pieces_[slot] : nullptr;
            // A drop of the class being carried commits it on the next step. A drop of another
            // class abandons the carried piece and starts over with the new one.
            if (!carried || GameKitText(carried->pieceClass()) == GameKitText(member.pieceClassId)) {
                placeState_ = 7;
            } else {
                cancelPlacement();
                startPlacement(requester, member, true);
            }
        } else {
            ZLOG(sLog, 3, u"%llu PlaceSubstateDrop: got drop subcode while in bad place state (placeState_: %d)",
                 GameKitUll(doid_), static_cast<int>(placeState_));
            cancelPlacement();
        }
        break;
    case 2:
        if (placeState_ == 0) {
            Triple at(0, 0, 0);
            FastOri facing = FastOri::identity();
            if (!avatarPosition(requester, &at, &facing)) {
                placeMessage(requester, u"Unable to find an item of that type in front of you.");
                break;
            }
            const Triple forward = Turned(facing, Triple(0, 0, -1));
            const Triple side = Turned(facing, Triple(1, 0, 0));
            const std::u16string wanted = GameKitText(member.pieceClassId);
            u32 best = kNoSlot;
            double bestF = 0.0;
            for (u32 s = 0; s < GameKitPieceSlots; ++s) {
                Triple p;
                FastOri o = FastOri::identity();
                if (!pieces_[s] || GameKitText(pieces_[s]->pieceClass()) != wanted || pieces_[s]->posOri(&p, &o) != 0)
                    continue;
                const Triple d(p.x() - at.x(), p.y() - at.y(), p.z() - at.z());
                const double f = d.x() * forward.x() + d.y() * forward.y() + d.z() * forward.z();
                const double sd = d.x() * side.x() + d.y() * side.y() + d.z() * side.z();
                // Accepts pieces within 45 degrees to either side of the view direction and keeps
                // the one with the least forward distance. A piece 4 ahead and 3 aside qualifies;
                // one 3 ahead and 4 aside does not. Height plays no part in the test.
                if (f > 0.0 && f < 1e12 && f > std::fabs(sd) && (best == kNoSlot || f < bestF)) {
                    best = s;
                    bestF = f;
                }
            }
            if (best == kNoSlot) {
                placeMessage(requester, u"No items of that type found in front of you.");
                break;
            }
            PixGamePiece* piece = pieces_[best];
            pickedUpExisting_ = true;
            // Pose, poid and script name are all read before pickUpComponent below, since the
            // piece may not be used once its component has been picked up.
            piece->posOri(&placementPos_, &placementOri_);
            GameKitPlace carried = member;
            carried.piecePoid = piece->poid();
            const std::u16string script = GameKitText(piece->scriptName());
            carried.pieceScriptId = GameKitLeaky(script.c_str());
            pickUpComponent(best + GameKitFirstPieceBlockId);
            startPlacement(requester, carried, false);
        } else if (placeState_ == 6) {
            cancelPlacement();
        } else {
            ZLOG(sLog, 3, u"%llu PlaceSubstatePickup got pickup subcode while in bad place state (placeState_: %d)",
                 GameKitUll(doid_), static_cast<int>(placeState_));
            cancelPlacement();
        }
        break;
    case 3:
        // When no piece is being carried nothing is put down, but the placement is still reset and
        // its record cleared below.
        if (placingSlot_ < GameKitPieceSlots) {
            Triple local;
            double heading = 0.0;
            // The record holds poses relative to the kit, while the event's pose is in world
            // terms, so it is converted before it is stored.
            worldToKit(placementPos_, placementOri_, &local, &heading);
            setComponentRecord(placingSlot_, GameKitText(r.pieceClassId).c_str(), GameKitText(r.pieceScriptId).c_str(),
                               r.piecePoid, local, heading, kNoParent, -1);
            slotFlags_[placingSlot_] |= kDroppedFlag;
            if (PixGamePiece* piece = pieces_[placingSlot_]) {
                piece->applySinkToGround(true);
                piece->clearOverridePosOri();
                piece->setSuspended(false);
            }
        }
        resetPlacement();
        clearPlacementRecord();
        r.skip = 0;
        break;
    default:
        ZLOG(sLog, 3, u"%llu Unknown subcode in handlePlace", GameKitUll(doid_));
        cancelPlacement();
        break;
    }
    r.state = placeState_;
    records_.flagPlacement(true, this);
}

// Advances the placement by one step. States 1 to 5 do their work on the source of truth alone;
// state 6 also runs on the other copies, which is where the preview is drawn.
void GameKitFramework1::stepPlaceRequest()
{
    GameKitPlacement& r = records_.placement;
    if (diraType_ != GameKitSob) {
        // Copies follow just idle and carrying. The states in between concern requests and limits
        // that the source of truth settles, so a copy keeps its previous state while they pass.
        if (r.state == 0 || r.state == 6)
            placeState_ = r.state;
    }
    if (!kitScriptLoaded_)
        return;
    const s64 now = currentStep();
    const u32 before = placeState_;
    const std::u16string pieceClass = GameKitText(r.pieceClassId);
    const std::u16string script = GameKitText(r.pieceScriptId);
    switch (placeState_) {
    case 0:
        // Idle must mean no slot, no placer and no component. On a copy this is also how a preview
        // ends: the record goes from 6 to 0 while placingSlot_ is still set, and cancelPlacement
        // then drops the override pose and the helper.
        place_.startStep = now;
        if (placingSlot_ != kNoSlot || r.placerDoid != 0 || r.component != kNoSlot)
            cancelPlacement();
        break;
    case 1:
        if (diraType_ != GameKitSob)
            break;
        if (isScriptLoaded(script.c_str(), r.piecePoid)) {
            ZLOG(sLog, 4, u"%llu stepPlaceRequest sees script %s has loaded for piece %s of poid %llu",
                 GameKitUll(doid_), script.c_str(), pieceClass.c_str(), GameKitUll(r.piecePoid));
            const StringId layoutClass = pieceClassPropertiesFromPieceClass(pieceClass.c_str());
            if (GameKitText(layoutClass).empty()) {
                ZLOG(sLog, 3,
                     u"We found ourselves in stepPlacement, but could not get the layout class for pieceClass '%s",
                     pieceClass.c_str());
                cancelPlacement();
            } else if (perKitClassLimitAllows(GameKitText(layoutClass).c_str(), placingSlot_)) {
                // A poid of 0 means there is no owned object to ask about, so the ownership states
                // are skipped and the piece is created directly.
                if (r.piecePoid != 0) {
                    // Set to 2 before the request goes out, so that a failed send can overwrite it
                    // with 0 and stepOwnership then sees a refusal instead of waiting for an
                    // answer.
                    place_.ownerCheck = 2;
                    placeState_ = 2;
                    if (!sendPobOwnerCheck(r.piecePoid, r.placerDoid, &place_.ownerRequest))
                        place_.ownerCheck = 0;  // no service: not the owner
                } else {
                    placeState_ = 5;
                }
            } else {
                ZLOG(sLog, 3,
                     u"GameKitFramework1::stepPlaceRequest: cancelling placement of piece class %s, piece cannot be "
                     u"dropped",
                     pieceClass.c_str());
                placeState_ = 0;
            }
        } else if (now - place_.startStep > kScriptWaitSteps) {
            ZLOG(sLog, 3, u"%llu aborting placement request for poid %lld due to inability to load script %s\n",
                 GameKitUll(doid_), static_cast<long long>(r.piecePoid), script.c_str());
            placeState_ = 0;
        }
        // No piece exists before state 5, so slot and component are held empty throughout the
        // script wait.
        placingSlot_ = kNoSlot;
        r.component = kNoSlot;
        break;
    case 2:
    case 3:
    case 4:
        if (diraType_ != GameKitSob)
            break;
        // stepOwnership works on the state inside place_, so placeState_ is copied in before the
        // call and back out after it.
        place_.state = placeState_;
        stepOwnership(place_, u"place", kPlaceConfirmMessage);
        placeState_ = place_.state;
        break;
    case 5:
        if (diraType_ != GameKitSob)
            break;
        if (singletonCheck(r.placerDoid, pieceClass.c_str())) {
            doPlace();
            // doPlace leaves state 5 in place on success and sets 0 on refusal or cancel, so the
            // test keeps a refused placement from moving on to 6.
            if (placeState_ == 5)
                placeState_ = 6;
        } else {
            placeMessage(r.placerDoid, u"This zone already has as many of that piece as is allowed.");
            placeState_ = 0;
        }
        break;
    case 6:
        doPlace();
        break;
    case 7:
        doPlace();
        resetPlacement();
        break;
    default:
        placeState_ = 0;
        break;
    }
    // The second comparison catches changes that already reached the record, as when
    // cancelPlacement has written state 0 itself and the two states agree again.
    if (diraType_ == GameKitSob && (placeState_ != r.state || placeState_ != before)) {
        r.state = placeState_;
        records_.flagPlacement(true, this);
    }
}

// Does the work of the current state: 5 creates the hidden piece, 6 moves the preview, 7 writes
// the final pose. The placer's right to manipulate is checked on each call, so losing it while
// carrying a piece cancels the placement.
void GameKitFramework1::doPlace()
{
    FidObjectScope inKit(this);
    GameKitPlacement& r = records_.placement;
    if (!playerCanManipulate(r.placerDoid)) {
        if (diraType_ == GameKitSob)
            cancelPlacement();
        return;
    }
    const std::u16string pieceClass = GameKitText(r.pieceClassId);
    switch (placeState_) {
    case 5: {
        const ScriptValue cls = pieceClassTable(pieceClass.c_str());
        if (!cls.isTable()) {
            ZLOG(sLog, 2, u"tag=d6513391 %llu Piece (%s) not found in contents table. (script: %s)\n",
                 GameKitUll(doid_), pieceClass.c_str(), GameKitText(r.pieceScriptId).c_str());
            placeState_ = 0;
            return;
        }
        if (pieceCount_ >= kMaxDeployedPieces) {
            placeState_ = 0;
            return;
        }
        const u32 slot = firstFreeSlot();
        if (slot >= GameKitPieceSlots) {
            ZLOG(sLog, 2, u"%llu refused the placement of a %s for av %llu: every piece slot is taken\n",
                 GameKitUll(doid_), pieceClass.c_str(), GameKitUll(r.placerDoid));
            placeState_ = 0;
            return;
        }
        addNewPiece(slot, pieceClass.c_str(), r.placerDoid);
        if (pieces_[slot])
            pieces_[slot]->setSuspended(true);
        // Must be set before placementPose, which looks up the piece through placingSlot_ to read
        // its extents.
        placingSlot_ = slot;
        Triple at(0, 0, 0);
        FastOri facing = FastOri::identity();
        double heading = 0.0;
        placementPose(r.placerDoid, &at, &facing, &heading);
        // The preview starts hidden below the ground.
        at = Sum(at, Scaled(groundUp(at), -kPreviewDepth));
        Triple local;
        double localHeading = 0.0;
        worldToKit(at, facing, &local, &localHeading);
        const std::u16string id = GameKitText(scriptEngine_->getTableValue(cls, ScriptValue("id")));
        setComponentRecord(slot, id.c_str(), GameKitText(r.pieceScriptId).c_str(), r.piecePoid, local, localHeading,
                           kNoParent, -1);
        registerDeployedLocation(r.piecePoid);
        r.component = static_cast<u8>(slot + GameKitFirstPieceBlockId);
        records_.flagPlacement(true, this);
        return;
    }
    case 6: {
        // Copies never ran state 5, so the slot is worked out from the replicated component here.
        // A component outside the piece range gives no slot and therefore no piece.
        placingSlot_ = r.component >= GameKitFirstPieceBlockId && r.component <= GameKitLastPieceBlockId
                           ? r.component - GameKitFirstPieceBlockId
                           : kNoSlot;
        PixGamePiece* piece = placingSlot_ < GameKitPieceSlots ? pieces_[placingSlot_] : nullptr;
        if (!piece) {
            if (diraType_ == GameKitSob) {
                ZLOG(sLog, 2, u"%llu Sob has no piece while in PlaceStateDoingPlacement!\n", GameKitUll(doid_));
                cancelPlacement();
            }
            return;
        }
        if (r.skip == 1) {
            if (diraType_ == GameKitSob)
                placeState_ = 7;
            return;
        }
        if (diraType_ != GameKitClob || !pilotInZone())
            return;
        piece->setSuspended(true);
        piece->destroyEffects();
        Triple at(0, 0, 0);
        FastOri facing = FastOri::identity();
        double heading = 0.0;
        const bool valid = placementPose(r.placerDoid, &at, &facing, &heading);
        // While the pose is invalid the preview blinks: bit 0x10 of the step is clear for 16 steps
        // and set for the next 16, so the override pose is on for steps 0 to 15 and off for 16 to
        // 31. A valid pose is shown steadily.
        if (valid || (static_cast<u64>(currentStep()) & 0x10) == 0)
            piece->setOverridePosOri(at, facing);
        else
            piece->clearOverridePosOri();
        // The helper is created or updated before grab, which needs it to exist. On an invalid
        // pose the placer's own copy keeps its helper, and with it the nudges made so far, while
        // other copies end theirs.
        if (valid) {
            keepMagicPlacementHelper(r.placerDoid, placingSlot_);
            if (currentStep() % kGrabInterval == 0)
                magicPlacementHelper_->grab();
        } else if (pilotDoid() != r.placerDoid) {
            endMagicPlacementHelper();
            refreshDropLimitDisplay_ = true;
        }
        return;
    }
    case 7: {
        PixGamePiece* piece = placingSlot_ < GameKitPieceSlots ? pieces_[placingSlot_] : nullptr;
        if (diraType_ == GameKitSob) {
            Triple at(0, 0, 0);
            FastOri facing = FastOri::identity();
            double heading = 0.0;
            // The pose is computed afresh on the source of truth rather than taken from a preview,
            // so a spot that looked valid on another copy can still be refused here.
            if (!placementPose(r.placerDoid, &at, &facing, &heading)) {
                placeMessage(r.placerDoid, u"Cannot place item in that location.");
                cancelPlacement();
                return;
            }
            const ScriptValue cls = pieceClassTable(pieceClass.c_str());
            if (!cls.isTable() || !dropLimitCheck(r.placerDoid, cls)) {
                cancelPlacement();
                return;
            }
            Triple ground = at;
            Triple groundVector = groundUp(at);
            // Settles the piece on the ground found below it. When no ground is found, the
            // computed position and the local up direction are used instead.
            if (hostDiraBase_ && !hostDiraBase_->groundBelow(at, currentStep(), &ground, &groundVector)) {
                ground = at;
                groundVector = groundUp(at);
            }
            at = ground;
            // A fudged placement keeps the height that was found, without the small lift, and is
            // also the case in which sinking into the ground is switched on below.
            if (!lastPlaceEvent_.isFudged)
                at = Sum(at, Scaled(groundVector, kGroundLift));
            Triple local;
            double localHeading = 0.0;
            worldToKit(at, facing, &local, &localHeading);
            const std::u16string id = GameKitText(scriptEngine_->getTableValue(cls, ScriptValue("id")));
            setComponentRecord(placingSlot_, id.c_str(), GameKitText(r.pieceScriptId).c_str(), r.piecePoid, local,
                               localHeading, kNoParent, -1);
            slotFlags_[placingSlot_] |= kDroppedFlag;
            if (piece)
                piece->applySinkToGround(lastPlaceEvent_.isFudged == 1);
            recordPieceFact(true, placingSlot_, r.placerDoid, 0);
        }
        if (piece) {
            piece->clearOverridePosOri();
            piece->setSuspended(false);
        }
        endMagicPlacementHelper();
        refreshDropLimitDisplay_ = true;
        return;
    }
    default:
        placeState_ = 0;
        return;
    }
}

// Ends the placement on whichever copy calls it. The source of truth also removes the carried
// piece, clears and publishes the record and releases the poid's claim; other copies just undo
// their preview.
void GameKitFramework1::cancelPlacement()
{
    GameKitPlacement& r = records_.placement;
    if (placingSlot_ < GameKitPieceSlots) {
        if (PixGamePiece* piece = pieces_[placingSlot_])
            piece->clearOverridePosOri();
        if (diraType_ == GameKitSob)
            pickUpComponent(placingSlot_ + GameKitFirstPieceBlockId);
    }
    placingSlot_ = kNoSlot;
    placeHereChosen_ = false;
    endMagicPlacementHelper();
    if (place_.ownerRequest || place_.confirmRequest) {
        PixRequest* requests[] = {place_.ownerRequest, place_.confirmRequest};
        // The members are emptied before the requests are cancelled, so code that runs during
        // cancelRequest finds no pending request in place_.
        place_.ownerRequest = place_.confirmRequest = nullptr;
        for (PixRequest* q : requests)
            if (q)
                q->cancelRequest();
    }
    placeState_ = 0;
    place_.state = 0;
    // A piece that was picked up keeps its saved pose through the cancel; for a new piece there is
    // no earlier pose worth keeping.
    if (!pickedUpExisting_) {
        placementPos_ = Triple(0, 0, 0);
        placementOri_ = FastOri::identity();
    }
    if (diraType_ == GameKitClob)
        lastSentPlaceEvent_ = GameKitFrameworkDeve{};
    if (diraType_ == GameKitSob) {
        // Saved first because clearPlacementRecord sets the record's poid to 0, and the claim is
        // released after the cleared record has been flagged.
        const u64 poid = r.piecePoid;
        clearPlacementRecord();
        r.state = 0;
        records_.flagPlacement(true, this);
        if (poid != 0)
            releaseDeployedClaim(poid);
    }
    // Undoes the suspension and the removed effects of the preview. It runs over all the kit's
    // pieces, and a kit held by its host gets its effects destroyed instead of restored.
    for (PixGamePiece* p : pieces_) {
        if (!p)
            continue;
        if (hostHeld_) {
            p->destroyEffects();
        } else {
            p->setSuspended(false);
            p->createEffects();
        }
    }
}

// Computes where the piece would stand for a placer and returns whether it may stand there. The
// outputs are filled even when the result is false, so the preview can still be drawn. Without a
// ready model the result is false. On the thirtieth miss in a row this call itself cancels the
// placement, which changes placeState_ and placingSlot_.
bool GameKitFramework1::placementPose(u64 placer, Triple* position, FastOri* orientation, double* heading)
{
    const s64 step = currentStep();
    Triple p(0, 0, 0);
    FastOri o = FastOri::identity();
    if (avatarPosition(placer, &p, &o)) {
        sPlacerMisses = 0;
    } else {
        if (++sPlacerMisses >= kMissesBeforeCancel) {
            sPlacerMisses = 0;
            cancelPlacement();
        }
        if (diraType_ != GameKitSob) {
            *position = Triple(0, 0, 0);
            *orientation = FastOri::identity();
            *heading = 0.0;
            return false;
        }
        // The source of truth can carry on without seeing the placer, using the pose sent with the
        // last place event; other copies gave up above.
        p = Triple(lastPlaceEvent_.pos.xPos, lastPlaceEvent_.pos.yPos, lastPlaceEvent_.pos.zPos);
        o = yawInGroundFrame(p, lastPlaceEvent_.heading);
    }
    // The helper's nudges on the placing copy; on the source of truth those of a fudged place event.
    Triple fudge(0, 0, 0);
    double fudgeHeading = 0.0;
    if (magicPlacementHelper_) {
        // Nudges are given in the placer's own frame, so they are turned into world directions
        // before being added to the position.
        fudge = Turned(o, magicPlacementHelper_->fudgeOffset());
        fudgeHeading = magicPlacementHelper_->fudgeHeading();
    } else if (diraType_ == GameKitSob && lastPlaceEvent_.isFudged == 1) {
        fudge = Turned(o, Triple(lastPlaceEvent_.fudgePos.xPos, lastPlaceEvent_.fudgePos.yPos,
                                 lastPlaceEvent_.fudgePos.zPos));
        fudgeHeading = lastPlaceEvent_.fudgeHeading;
    }
    double floor = 0.0;
    const bool hasFloor = activityZone_ && activityZone_->floorHeight(&floor);
    floor -= kFloorMargin;
    PixGamePiece* piece = placingSlot_ < GameKitPieceSlots ? pieces_[placingSlot_] : nullptr;
    const bool modelReady = piece && piece->isModelReady();
    double reach = 1.0;
    double smaller = 0.0, larger = 0.0;
    // The distance ahead of the placer is 2 less the lesser extent: extents of 0.5 and 2 give a
    // reach of 1.5. It stays 1 while the model or its extents are not available.
    if (modelReady && piece->obstacletteExtents(step, &smaller, &larger))
        reach = 2.0 - std::min(smaller, larger);
    const Triple up = groundUp(p);
    Triple t;
    if (hasFloor) {
        const double h = Dot(p, up);
        double pitch = 0.0;
        if (cameraPitch(placer, &pitch) && pitch <= kPitchRuleMax) {
            pitch = std::max(pitch, kPitchRuleMin);
            // Looking down lowers the target height, but never more than 1 below the placer. With
            // reach 1.5, a pitch of -45 gives -1.5 + 1, so h - 0.5; at -60 the sum is about -1.6
            // and is held at -1. The min means the camera can lower the floor height but not raise
            // it.
            floor = std::min(floor, h + std::max(-1.0, std::tan(pitch * kRadiansPerDegree) * reach + 1.0));
        }
        t = Turned(o, Triple(0, 0, -reach));
        // Moves the target along up until its height equals floor. This relies on up having unit
        // length, which groundUp provides.
        const double lift = floor - Dot(Sum(p, t), up);
        t = Sum(t, Scaled(up, lift));
    } else {
        // With no zone floor the target starts 3 above the placer's position; at commit doPlace
        // brings it down to the ground below.
        t = Turned(o, Triple(0, 3, -reach));
    }
    const Triple fallback = Sum(p, Turned(o, Triple(0, -1, -reach)));
    Triple at = Sum(p, t);
    // Beyond this distance the heading is measured in the local ground frame, half a turn from the
    // placer's: a relative heading of 30 with no nudge gives 210 before normalizing. Nearer the
    // origin a fixed half turn is used, with no ground frame.
    if (at.length() > kFarFromOrigin) {
        FastOri frame = groundFrame(at);
        double relativePitch = 0.0, relativeHeading = 0.0;
        MathRelativePitchHeading(frame, o, &relativePitch, &relativeHeading);
        *heading = NormalizeGameKitHeading(fudgeHeading + relativeHeading + 180.0);
        *orientation = yawInGroundFrame(at, *heading);
    } else {
        *heading = 180.0;
        *orientation = Yaw(180.0);
    }
    bool valid = false;
    if (modelReady) {
        // The unnudged pose is checked first and the nudge is added after it, so the footprint
        // check has the final say on the nudged position.
        if (piece->checkPlacement(at, *orientation, step)) {
            at = Sum(at, fudge);
            valid = piece->checkFootprint(at, *orientation, step);
        } else {
            at = fallback;
            // When the first check fails, the position falls back to a point 1 below the placer
            // and reach ahead. This zone type accepts it if the zone contains the point; elsewhere
            // the pose stays invalid.
            if (activityZone_ && activityZone_->zoneType() == kLabZoneType) {
                valid = activityZone_->containsPoint(fallback);
                if (!valid)
                    placeMessage(placer, u"The root node of the object must be within your Lab Zone.");
            }
        }
    }
    *position = at;
    return valid;
}

// Creates and starts the helper on first use; later calls just tell it which piece is carried, so
// its accumulated nudges survive from step to step.
void GameKitFramework1::keepMagicPlacementHelper(u64 placer, u32 slot)
{
    const u8 piece = static_cast<u8>(slot < GameKitPieceSlots ? slot + GameKitFirstPieceBlockId : kNoComponent);
    if (magicPlacementHelper_) {
        magicPlacementHelper_->setPiece(piece);
        return;
    }
    magicPlacementHelper_.reset(ZAMTA_NEW(MagicPlacementHelper));
    magicPlacementHelper_->start(this, placer, this, piece);
}

void GameKitFramework1::endMagicPlacementHelper()
{
    if (!magicPlacementHelper_)
        return;
    // Ownership moves to a local first, so magicPlacementHelper_ is already empty while stop and
    // letGo run. The helper is destroyed when the function returns.
    std::unique_ptr<MagicPlacementHelper> helper = std::move(magicPlacementHelper_);
    helper->stop();
    helper->letGo();
}

void GameKitFramework1::stepMagicPlacementHelper()
{
    if (magicPlacementHelper_)
        magicPlacementHelper_->stepPlacement();
}

// Returns an untyped pointer, or null without a host or presence map. The caller must cast it to
// the type that the interface name stands for.
void* GameKitFramework1::magicPlacementInterface(u64 doid, const WChar* interfaceName)
{
    PixObstaclePresenceMap* map = hostDiraBase_ ? hostDiraBase_->presenceMap() : nullptr;
    return map ? map->presenceInterface(doid, interfaceName) : nullptr;
}

PixAnimatableSkeleton* GameKitFramework1::avatarSkeleton(u64 doid)
{
    return static_cast<PixAnimatableSkeleton*>(magicPlacementInterface(doid, u"PixAnimatableSkeleton"));
}

// Returns a unit vector in every case, falling back to +Y when there is no compass or its answer
// is too short to normalize.
Triple GameKitFramework1::groundUp(const Triple& position)
{
    Triple up(0, 1, 0);
    if (PixRovivCompass* compass = static_cast<PixRovivCompass*>(rovivCompass())) {
        compass->upAt(&up, position, currentStep());
        if (up.length() < 1e-12)
            return Triple(0, 1, 0);
        up.normalize();
    }
    return up;
}

FastOri GameKitFramework1::groundFrame(const Triple& position)
{
    FastOri frame = FastOri::identity();
    if (PixRovivCompass* compass = static_cast<PixRovivCompass*>(rovivCompass()))
        compass->orientationAt(position, &frame);
    return frame;
}

// Applies the yaw first and then the ground frame, so the heading turns the piece about the local
// up direction instead of the world's Y axis.
FastOri GameKitFramework1::yawInGroundFrame(const Triple& position, double heading)
{
    FastOri out;
    FastOri::apply(Yaw(heading), groundFrame(position), &out);
    return out;
}

// Returns false when there is no presence map or view interface, and placementPose then leaves the
// floor height as it was.
bool GameKitFramework1::cameraPitch(u64 avatar, double* degrees)
{
    PixObstaclePresenceMap* map = hostDiraBase_ ? hostDiraBase_->presenceMap() : nullptr;
    auto* view = map ? static_cast<PixAvatarViewControls*>(map->presenceInterface(avatar, AvatarViewControlsInterfaceName))
                     : nullptr;
    return view && view->relativeCameraPitch(degrees);
}

// Sends a pickup event from the placing side. For subcode 2, handlePlace searches in front of the
// requester by class and takes poid and script from the piece it finds, so the position and
// heading here matter just as the fallback pose in lastPlaceEvent_.
void GameKitFramework1::requestMagicPickup(const Triple& position, double heading, const WChar* pieceClass,
                                           const WChar* script, u64 poid)
{
    GameKitFrameworkDeve event{};
    event.code = hostMemberCode_ + kPlaceEvent;
    GameKitPlace& p = event.place;
    p.pieceClassId = GameKitLeaky(pieceClass);
    p.pieceScriptId = GameKitLeaky(script);
    p.piecePoid = poid;
    p.pos = GameKitWorldPos{position.x(), position.y(), position.z()};
    p.heading = heading;
    p.fudgePos = GameKitWorldPos{0, 0, 0};
    p.fudgeHeading = 0.0;
    p.isFudged = 0;
    p.subcode = 2;
    sendEvent(event);
    // Remembered as the last event sent; cancelPlacement resets it on a GameKitClob copy.
    lastSentPlaceEvent_ = event;
    playDropSound(kPickUpSound);
}
