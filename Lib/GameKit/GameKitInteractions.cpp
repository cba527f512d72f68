// The pilot's interactions with a kit: decorating, and while a piece is under placement placing,
// putting away and putting back that piece; and the piece services the menu choices use.
#include "GameKit/GameKitFramework1.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitPieceClasses.h"
#include "GameKit/GameKitText.h"
#include "Math/MathGeometry.h"

#include <algorithm>
#include <cstring>

// Handles the pilot's choices for a kit and its piece under placement. selectedSlot tells whether
// there is such a piece, and the state, name and text methods answer from it.
// executeNthInteraction turns a chosen kind into a drop, a pick-up or a put-back. A drop uses the
// pilot's present pose, while a put-back sends an event with the stored placement pose.
static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr u32 kNoSlot = 255;
constexpr u32 kPlaceEvent = 22;
constexpr int kPlaceHere = 1;
constexpr int kPutAway = 2;
constexpr int kPutBack = 3;

const WChar* KindName(int kind)
{
    switch (kind) {
    case kPlaceHere:
        return u"Place Here";
    case kPutAway:
        return u"Put Away";
    case kPutBack:
        return u"Put Back";
    default:
        return u"decorate";
    }
}

}  // namespace

// A placingSlot_ outside the table and one naming an empty slot both give kNoSlot, so any other
// result can index pieces_ and be dereferenced.
u32 GameKitFramework1::selectedSlot() const
{
    return placingSlot_ < GameKitPieceSlots && pieces_[placingSlot_] ? placingSlot_ : kNoSlot;
}

// Suspension outranks placement: 0 while suspended, 1 without a selected piece, 3 with one, and 4
// once Place Here has been chosen.
int GameKitFramework1::kitInteractionState()
{
    FidObjectScope inKit(this);
    if (kitSuspended_)
        return 0;
    if (selectedSlot() == kNoSlot)
        return 1;
    return placeHereChosen_ ? 4 : 3;
}

// Without a selected piece any kind is answered with "decorate" and shown. With one, kind 0 is
// hidden and the other kinds are shown.
StringId GameKitFramework1::interaction(int kind, PiWobAvatar*, bool* shown)
{
    FidObjectScope inKit(this);
    if (selectedSlot() == kNoSlot) {
        *shown = true;
        return GetStringId(KindName(0));
    }
    *shown = kind != 0;
    return GetStringId(KindName(kind));
}

bool GameKitFramework1::executeNthInteraction(int kind, PiWobAvatar*)
{
    FidObjectScope inKit(this);
    const u32 slot = selectedSlot();
    if (slot == kNoSlot)
        return false;
    // Block ids are slots shifted by GameKitFirstPieceBlockId; dropPieceAsCurrent and putBackPiece
    // subtract it again to reach pieces_.
    const u8 block = static_cast<u8>(GameKitFirstPieceBlockId + slot);
    switch (kind) {
    case kPlaceHere:
        // While the flag is set a repeated Place Here is refused, so the same choice does not
        // start a second drop.
        if (placeHereChosen_)
            return false;
        placeHereChosen_ = true;
        dropPieceAsCurrent(block);
        return true;
    case kPutAway: {
        // Stays false when there is no logic unit, and the pick-up goes ahead; a logic unit can
        // veto it.
        bool blocked = false;
        if (PixGameLogicUnit* logic = logic_)
            FidGuardedCall(logic, [&] { blocked = logic->blocksPickUp(block); });
        if (blocked)
            return false;
        requestPickUp(block);
        return true;
    }
    case kPutBack:
        putBackPiece(block);
        return true;
    default:
        return false;
    }
}

bool GameKitFramework1::executeNamedInteraction(const StringId& name, PiWobAvatar*)
{
    FidObjectScope inKit(this);
    ZLOG(sLog, 3, u"%llu GameKitFramework1::executeNamedInteraction does not take interaction %s\n",
         GameKitUll(doid_), GameKitText(name).c_str());
    return false;
}

char* GameKitFramework1::interactableName(char* buffer, u32 length)
{
    if (length == 0)
        return buffer;
    const char name[] = "GameKit";
    // Leaves room for the terminator and cuts the name to fit: a length of 4 yields "Gam". A
    // length of 0 has returned already, as length - 1 would wrap.
    const size_t n = std::min<size_t>(length - 1, sizeof name - 1);
    std::memcpy(buffer, name, n);
    buffer[n] = 0;
    return buffer;
}

bool GameKitFramework1::interactionAvailable(int kind)
{
    FidObjectScope inKit(this);
    if (kitSuspended_)
        return false;
    if (kind == 0)
        return pilotCanManipulate() && selectedSlot() != kNoSlot;
    if (kind == 1)
        return pilotCanManipulate() && !decoratorMode_ && !logic_;
    // Kinds other than 0 and 1 need nothing more than a kit that is not suspended.
    return true;
}

std::u16string GameKitFramework1::interactionText(int kind)
{
    FidObjectScope inKit(this);
    switch (kind) {
    case 0: {
        const u32 slot = selectedSlot();
        // Filled by going from piece class to layout class to class name. If any step yields
        // nothing it stays empty and "Furniture" is returned.
        std::u16string name;
        if (slot != kNoSlot) {
            const std::u16string pieceClass = GameKitText(pieces_[slot]->pieceClass());
            const StringId layoutClass = pieceClassPropertiesFromPieceClass(pieceClass.c_str());
            if (!layoutClass.isNull())
                name = GameKitText(className(layoutClass.chars(), false));
        }
        return name.empty() ? u"Furniture" : name;
    }
    case 2:
        return decoratorMode_ ? u"" : u"decorate";
    case 4:
        return decoratorMode_ ? u"" : u"Go to \"This Place\" \n menu to start.";
    default:
        return u"";
    }
}

bool GameKitFramework1::interactionPosition(Triple* position)
{
    FidObjectScope inKit(this);
    const u32 slot = selectedSlot();
    if (slot == kNoSlot) {
        *position = kitPosition_;
        return true;
    }
    FastOri o;
    // The piece's own override comes first; the pose worked out for the placer is used when the
    // piece gives none.
    if (pieces_[slot]->overridePosOri(position, &o))
        return true;
    double heading = 0.0;
    placementPose(records_.placement.placerDoid, position, &o, &heading);
    return true;
}

// On failure the outputs are left untouched, so a caller's starting values survive.
bool GameKitFramework1::pilotRelativePose(const Triple& offset, Triple* position, FastOri* orientation,
                                          double* heading)
{
    const u64 pilot = pilotDoid();
    if (pilot == 0 || !environment_ || !rovivCompass())
        return false;
    auto* tracker = static_cast<PixAccAvatarTracker*>(environment_->variable(StringId(AccAvatarTrackerEnvName)));
    if (!tracker)
        return false;
    const AccAvatarInfo& info = tracker->avatarInfo(pilot);
    // The tracker's entry must be valid, belong to the pilot and carry the id asked for, or its
    // pose is not used.
    if (!info.valid || !info.isPilot || info.doid != pilot)
        return false;
    *orientation = info.ori;
    Triple turned;
    // The offset is given in the pilot's frame, so it is turned by the pilot's orientation before
    // being added to the world position. A zero offset gives the pilot's own position.
    FastOri::apply(offset, info.ori, &turned);
    *position = Triple(info.pos.x() + turned.x(), info.pos.y() + turned.y(), info.pos.z() + turned.z());
    double pitch = 0.0;
    // Heading is measured in the ground frame at the resulting position, not at the pilot's; the
    // pitch is dropped.
    MathRelativePitchHeading(groundFrame(*position), info.ori, &pitch, heading);
    return true;
}

void GameKitFramework1::dropPieceAsCurrent(u8 blockId)
{
    if (diraType_ == GameKitSob || refuseComponent(blockId, u"dropPieceAsCurrent"))
        return;
    PixGamePiece* piece = pieces_[blockId - GameKitFirstPieceBlockId];
    if (!piece)
        return;
    Triple position(0, 0, 0);
    FastOri orientation = FastOri::identity();
    double heading = 0.0;
    pilotRelativePose(Triple(0, 0, 0), &position, &orientation, &heading);
    // dropPieceCommon gets pointers into these two strings, so they are held in locals that
    // outlive the call.
    const std::u16string pieceClass = GameKitText(piece->pieceClass());
    const std::u16string script = GameKitText(piece->scriptName());
    dropPieceCommon(position, heading, pieceClass.c_str(), script.c_str(), piece->poid(), false, 2,
                    u"TakeDropSoundFromClass", false);
    pickedUpExisting_ = false;
}

void GameKitFramework1::putBackPiece(u8 blockId)
{
    if (diraType_ == GameKitSob || refuseComponent(blockId, u"putBackPiece"))
        return;
    PixGamePiece* piece = pieces_[blockId - GameKitFirstPieceBlockId];
    if (!piece)
        return;
    const std::u16string pieceClass = GameKitText(piece->pieceClass());
    const std::u16string script = GameKitText(piece->scriptName());
    GameKitFrameworkDeve event{};
    event.code = hostMemberCode_ + kPlaceEvent;
    GameKitPlace& p = event.place;
    p.pieceClassId = GameKitLeaky(pieceClass.c_str());
    p.pieceScriptId = GameKitLeaky(script.c_str());
    p.piecePoid = piece->poid();
    p.pos = GameKitWorldPos{placementPos_.x(), placementPos_.y(), placementPos_.z()};
    double pitch = 0.0, heading = 0.0;
    // The event carries a heading rather than an orientation, so it is derived from the stored
    // orientation in the ground frame at the stored position.
    MathRelativePitchHeading(groundFrame(placementPos_), placementOri_, &pitch, &heading);
    p.heading = NormalizeGameKitHeading(heading);
    // The fudge fields are zeroed and isFudged cleared, so the event asks for the stored pose
    // without an adjustment.
    p.fudgePos = GameKitWorldPos{0, 0, 0};
    p.fudgeHeading = 0.0;
    p.isFudged = 0;
    p.subcode = 3;
    sendEvent(event);
    // Keeps a copy of the event just sent as the last place event.
    lastSentPlaceEvent_ = event;
}

u32 GameKitFramework1::carriedSlot()
{
    const u32 slot = selectedSlot();
    const u64 pilot = pilotDoid();
    // The test for pilot 0 matters: with no pilot and no placer both ids would be 0 and compare
    // equal.
    return slot != kNoSlot && pilot != 0 && records_.placement.placerDoid == pilot ? slot : kNoSlot;
}
