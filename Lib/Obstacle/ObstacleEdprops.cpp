// The obstacle's editable properties: where each of the 157 values lives (the replicated state,
// the edit buffer or the host's record of the object), what a write checks and marks, the defaults
// and the reset; and its editable children.
#include "Obstacle/Obstacle.h"

#include "Activity/ActivobRoot.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/PixDiraAdmin.h"
#include "Editor/EdpropsBuffer.h"
#include "Editor/NullEditableObjects.h"
#include "Experience/ExperienceFramework1.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitFramework1.h"
#include "Glob/Glob.h"
#include "Obstacle/ObstacleSwobHelpers.h"
#include "Obstacle/ObstacleTexts.h"
#include "Swob/SwobQuantize.h"
#include "SwobArt/SwobArtHelper.h"
#include "Zone/Zone.h"

#include <cmath>

namespace {

// Row numbers of ObstacleEdpropTable. They must follow the table's order, since reading, writing
// and the defaults pick the storage by them. Some rows without a name are reached by offset: 7 to
// 9 as kLod0 + 1 to + 3, 74 as kInertia + 1, 83 as kDiffuseRed + 1, 148 as kActivityFlagLifespan -
// 1, and the text slots between 86 and 135 by range.
enum : u32
{
    kObjectName = 0,
    kPosOrDel = 1,
    kHeading = 2,
    kLastLocal = 3,
    kLastHeading = 4,
    kLod0 = 6,
    kLabelPriority = 11,
    kUseOriginForSink = 12,
    kStickToFloor = 13,
    kUseFloorNormal = 14,
    kGroupStatus = 15,
    kIcon = 16,
    kScale = 17,
    kIsMegaphone = 18,
    kIsCarriable = 19,
    kUsesDefaultCounting = 20,
    kIsCarriableByAnyone = 21,
    kUsesExperience = 22,
    kUsesActivob = 23,
    kUsesGameKit = 24,
    kUsesCoordPoly = 25,
    kUsesTeleportGeneric = 26,
    kUsesMusicHelper = 27,
    kUsesMovieHelper = 28,
    kIsMannequin = 29,
    kIsLightSource = 30,
    kIsTorch = 31,
    kIsDispersionPoint = 32,
    kTiltX = 33,
    kTiltZ = 34,
    kGroupTypes = 35,
    kGroupCount = 36,
    kRandomSeed = 37,
    kGroupWidthX = 38,
    kGroupWidthZ = 39,
    kInKillListMode = 40,
    kInShowIdMode = 41,
    kResetKillList = 42,
    kUseAggregateMesh = 43,
    kKillListHex = 44,
    kMinSpacing = 45,
    kMinScale = 46,
    kMaxScale = 47,
    kMinSink = 48,
    kMaxSink = 49,
    kMaxSpin = 50,
    kMaxTilt = 51,
    kNumTiltIterations = 52,
    kDropMinutesLimit = 53,
    kRealEstateStatus = 54,
    kZoneBoundaryType = 55,
    kSquareSideLength = 56,
    kCornerModelName = 57,
    kRopeHeight = 58,
    kRopeThickness = 59,
    kRopeTexture = 60,
    kSquareVisibilityRadius = 61,
    kRopeUvScale = 62,
    kDropMinutesRemaining = 63,
    kShowActivobBoundary = 64,
    kLayoutOwner = 65,
    kCustomEntryIsSet = 66,
    kCustomEntryPos = 67,
    kCustomEntryHdg = 68,
    kGlobName = 69,
    kAnimationScript = 71,
    kInertia = 73,
    kConstantRotation = 75,
    kAttenuateConstant = 76,
    kDiffuseRed = 82,
    kDiffuseBlue = 84,
    kTextSlot0 = 86,
    kTextSlot49 = 135,
    kSignScript = 136,
    kMegaphoneGroupId = 137,
    kTorchHeight = 138,
    kTorchWidth = 139,
    kTorchSpeed = 140,
    kParticleScript = 141,
    kViewUrlText = 142,
    kAvailableLinks = 143,
    kActivityFlagLifespan = 149,
    kProductId = 150,
    kOwnerDoid = 151,
    kVisClass = 152,
    kIsUuDob = 153,
    kRetrieveStep = 154,
    kRetainOldStep = 155,
    kDroppedStep = 156,
};

constexpr const WChar* kBarrelModel = u"Obstacle/barrel.model";

// Tells whether a row lives in edprops_ instead of the replicated state. getEdpropValue and
// setEdpropValue both branch on it, so changing the answer for a row moves its storage on both
// sides, and a case for a buffered row in setStateEdprop would not be reached. The range from
// kGlobName stops at 85, just before the first text slot.
bool Buffered(u32 i)
{
    return (i >= 5 && i <= 11) || i == kIcon || i == kDropMinutesRemaining || i == kShowActivobBoundary ||
           (i >= kGlobName && i <= 85) || i == kSignScript || (i >= kTorchHeight && i <= kTorchSpeed) ||
           (i >= kAvailableLinks && i <= kActivityFlagLifespan);
}

bool FileNameRow(u32 i)
{
    return i == kSignScript || i == kParticleScript || i == kAnimationScript || i == kGlobName || i == kIcon ||
           i == kCornerModelName;
}

// Names from data never leave their root: refused when absolute, with a drive or with a ".."
// component. (A NUL cannot be inside an interned name: it ends it.)
bool StaysBelowRoot(const WChar* name)
{
    // No name at all counts as an empty one and passes.
    if (name == nullptr)
        return true;
    if (name[0] == u'/' || name[0] == u'\\')
        return false;
    // The test of the first character keeps name[1] from being read behind the end of an empty
    // name.
    if (name[0] != 0 && name[1] == u':')
        return false;
    const WChar* start = name;
    for (const WChar* p = name;; ++p) {
        if (*p == 0 || *p == u'/' || *p == u'\\') {
            // Only a component of exactly two dots is refused. "a/../b" fails at its second slash
            // and "a/.." at the end of the text, while "a..b/c" passes because its first component
            // is four characters long.
            if (p - start == 2 && start[0] == u'.' && start[1] == u'.')
                return false;
            if (*p == 0)
                return true;
            start = p + 1;
        }
    }
}

StringIdLeaky Leaky(const WChar* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// Compares the characters, with null equal to empty. The loop stops at the first difference or at
// the end of x, so the last comparison is true only when both texts end together: "ab" and "abc"
// differ there as 0 against c.
bool SameText(const StringIdLeaky& a, const StringIdLeaky& b)
{
    const WChar* x = a.chars() != nullptr ? a.chars() : u"";
    const WChar* y = b.chars() != nullptr ? b.chars() : u"";
    while (*x != 0 && *x == *y) {
        ++x;
        ++y;
    }
    return *x == *y;
}

// Lower-case digits give -1, so setKillListHex refuses them. killListHex writes capitals, which
// keeps a text that was read acceptable for writing.
int HexDigit(WChar c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

}  // namespace

bool ObstacleNameStaysBelowRoot(const WChar* name)
{
    return StaysBelowRoot(name);
}

// --- Reading ---------------------------------------------------------------------------------

// A flag or number of the config arm (and its parts), with the group statuses a write needs (bit
// per status; 0xF any) and how it is held.
struct ObstacleConfigField
{
    // At most one of u and d is set. It points into the config itself, so a write through it
    // changes the stored value at once. When both are null, the row has no plain field.
    u32* u = nullptr;
    double* d = nullptr;
    // Bit n stands for group status n: 1u << 1 is the single custom obstacle, 0xC (bits 2 and 3)
    // both kinds of group, 1u << 3 the custom group alone.
    u32 statuses = 0xF;
    // Set only on some number rows; null means that the value is stored as it was given.
    double (*round)(double) = nullptr;
};

// Maps a row to its plain field in the config. Reading, the choice of a quantiser and writing
// share this map, so a row without side effects needs just one case here. A row that must do more
// when written has its own case in setStateEdprop, which is tried first.
static ObstacleConfigField ConfigField(ObstacleDaspConfig& c, u32 i)
{
    // A custom group carries a stock group of its own. Statuses 0 and 1 fall to groupStock too,
    // where the 0xC mask keeps writes out; reads do not look at the mask.
    ObstacleDaspStockGroup& stock = c.groupStatus == 3 ? c.groupCustom.stockGroup : c.groupStock;
    switch (i) {
    // With one initialiser the rest keep their defaults: no number field, any status, no
    // quantiser.
    case kUseFloorNormal: return {&c.useFloorNormal};
    case kUsesDefaultCounting: return {&c.useDefaultCounting};
    case kIsCarriableByAnyone: return {&c.isCarriableByAnyone};
    case kUsesCoordPoly: return {&c.useCoordPoly};
    case kUsesTeleportGeneric: return {&c.useTeleportGeneric};
    case kUsesExperience: return {&c.useExperienceFramework};
    case kUsesActivob: return {&c.useActivob};
    case kUsesGameKit: return {&c.useGameKit};
    case kUsesMusicHelper: return {&c.useMusicHelper};
    case kUsesMovieHelper: return {&c.useMovieHelper};
    case kIsMannequin: return {&c.isMannequin};
    case kUseOriginForSink: return {&c.useOriginForSink};
    case kStickToFloor: return {&c.stickToFloor};
    case kIsCarriable: return {&c.carriable};
    case kGroupStatus: return {&c.groupStatus};
    case kScale: return {nullptr, &c.singleCustom.scale, 1u << 1, RoundSwobScale};
    case kIsMegaphone: return {&c.singleCustom.inMegaphoneMode, nullptr, 1u << 1};
    case kIsLightSource: return {&c.singleCustom.inLightSourceMode, nullptr, 1u << 1};
    case kIsTorch: return {&c.singleCustom.inTorchMode, nullptr, 1u << 1};
    case kIsDispersionPoint: return {&c.singleCustom.isDispersionPoint, nullptr, 1u << 1};
    case kTiltX: return {&c.singleCustom.tiltDegreesX, nullptr, 1u << 1};
    case kTiltZ: return {&c.singleCustom.tiltDegreesZ, nullptr, 1u << 1};
    case kGroupTypes: return {&stock.numTypes, nullptr, 0xC};
    case kGroupCount: return {&stock.numObstacles, nullptr, 0xC};
    case kRandomSeed: return {&stock.rndSeed, nullptr, 0xC};
    case kGroupWidthX: return {&stock.groupWidthX, nullptr, 0xC};
    case kGroupWidthZ: return {&stock.groupWidthZ, nullptr, 0xC};
    case kInKillListMode: return {&stock.inKillMode, nullptr, 0xC};
    case kInShowIdMode: return {&stock.inShowIdMode, nullptr, 0xC};
    case kResetKillList: return {&stock.resetKillListFlag, nullptr, 0xC};
    case kUseAggregateMesh: return {&stock.useAggregateMesh, nullptr, 0xC};
    case kMinSpacing: return {&c.groupCustom.minSpace, nullptr, 1u << 3};
    case kMinScale: return {nullptr, &c.groupCustom.scaleMin, 1u << 3, RoundSwobScale};
    case kMaxScale: return {nullptr, &c.groupCustom.scaleMax, 1u << 3, RoundSwobScale};
    case kMinSink: return {&c.groupCustom.minSinkPercent, nullptr, 1u << 3};
    case kMaxSink: return {&c.groupCustom.maxSinkPercent, nullptr, 1u << 3};
    case kMaxSpin: return {&c.groupCustom.maxSpinDegrees, nullptr, 1u << 3};
    case kMaxTilt: return {&c.groupCustom.maxTiltDegrees, nullptr, 1u << 3};
    case kNumTiltIterations: return {&c.groupCustom.numTiltIterations, nullptr, 1u << 3};
    case kDropMinutesLimit: return {&c.activobExtras.dropMinutesLimit};
    case kRealEstateStatus: return {&c.activobExtras.realEstateStatus};
    case kZoneBoundaryType: return {&c.activobExtras.zoneBoundaryType};
    case kSquareSideLength: return {nullptr, &c.activobExtras.square.sideLength, 0xF, RoundObstacleSquareDistance};
    case kRopeHeight: return {nullptr, &c.activobExtras.square.ropeHeight, 0xF, RoundSwobUnitFraction};
    case kRopeThickness: return {nullptr, &c.activobExtras.square.ropeThickness, 0xF, RoundSwobUnitFraction};
    case kSquareVisibilityRadius:
        return {nullptr, &c.activobExtras.square.visibilityRadius, 0xF, RoundObstacleSquareDistance};
    case kRopeUvScale: return {nullptr, &c.activobExtras.square.ropeUvScale, 0xF, RoundSwobUnitFraction};
    case kCustomEntryIsSet: return {&c.activobExtras.customEntryInfo.isSet};
    case kCustomEntryHdg: return {nullptr, &c.activobExtras.customEntryInfo.heading, 0xF, RoundSwobHeading};
    default: return {};
    }
}

// Looks in three places in turn: the edit buffer for buffered rows, a case for rows with a shape
// of their own, then the text slots and the plain config fields. A bad index or a null out leaves
// the output untouched. A row without a value also gives false, but by then the output is cleared
// and carries the row's type.
bool Obstacle::getEdpropValue(u32 index, EdpropValue* out)
{
    FidInnerScope inside(this);
    if (index >= ObstacleEdpropTableCount || out == nullptr)
        return false;
    const EdpropTypeDesc& row = ObstacleEdpropTable()[index];
    *out = EdpropValue();
    out->type = row.type;
    if (Buffered(index)) {
        // The buffer's own entry only: without one the read produces nothing.
        for (u32 i = 0; i < edprops_->count(); ++i)
            if (edprops_->keyAt(i) == index) {
                const bool found = edprops_->getEdpropValue(index, out);
                // The buffer keeps a member's kind (a file name as a text): the row's type stands.
                out->type = row.type;
                return found;
            }
        return false;
    }
    ObstacleDaspConfig& c = warehouse_.config;
    switch (index) {
    case kObjectName:
        out->string = warehouse_.name.name;
        return true;
    case kPosOrDel: {
        u64 carrier = carrierNow();
        // The present carrier goes first. The local record is asked only when there is none, and
        // its carrier counts only in the carried-and-hidden mode.
        if (carrier == 0 && warehouse_.localPresent && warehouse_.local.local.posMode == ObstaclePosCarriedAndHidden)
            carrier = warehouse_.local.local.carriedAndHidden;
        if (carrier != 0) {
            // Mode 3 reports the carrier and mode 0 a place of its own; setPosOrDel reads the same
            // numbers back.
            out->posOrDel.posMode = 3;
            out->posOrDel.posDelegate = carrier;
        } else {
            out->posOrDel.posMode = 0;
            out->posOrDel.position = position_;
        }
        out->posOrDel.layer = static_cast<u8>(warehouse_.global.globalLayer);
        return true;
    }
    case kHeading:
        out->floatRange = static_cast<float>(warehouse_.local.heading);
        return true;
    case kLastLocal:
        out->cartesianPos = Triple(warehouse_.lastLocal.local.xPos, warehouse_.lastLocal.local.yPos,
                                   warehouse_.lastLocal.local.zPos);
        return true;
    case kLastHeading:
        out->floatRange = static_cast<float>(warehouse_.lastLocal.heading);
        return true;
    case kKillListHex: {
        // Room for 33 digits and the terminator, which killListHex writes as well.
        WChar hex[34];
        killListHex(hex);
        out->string = Leaky(hex);
        return true;
    }
    case kCornerModelName:
        out->filename = c.activobExtras.square.cornerModel.filename;
        return true;
    case kRopeTexture:
        out->filename = c.activobExtras.square.ropeTexture.filename;
        return true;
    case kParticleScript:
        out->filename = warehouse_.torch.particleScript.filename;
        return true;
    case kViewUrlText:
        out->string = c.viewUrlText;
        return true;
    case kLayoutOwner:
        out->doid = warehouse_.serverSecretActivobExtras.layoutOwner;
        return true;
    case kMegaphoneGroupId:
        out->doid = c.singleCustom.megaphoneGroupId;
        return true;
    case kCustomEntryPos: {
        const ObstacleDaspPos& p = c.activobExtras.customEntryInfo.local;
        out->cartesianPos = Triple(p.xPos, p.yPos, p.zPos);
        return true;
    }
    case kProductId:
        out->doid = warehouse_.dStatic.productId;
        return true;
    case kOwnerDoid:
        out->doid = warehouse_.dStatic.ownerDoid;
        return true;
    case kVisClass:
        out->enumeration = warehouse_.dStatic.visClass;
        return true;
    case kIsUuDob:
        out->integerRange = static_cast<s32>(warehouse_.dStatic.isUuDob);
        return true;
    case kRetrieveStep:
        out->uint64 = warehouse_.retrieve.step;
        return true;
    case kRetainOldStep:
        out->integerRange = static_cast<s32>(warehouse_.retrieve.retain);
        return true;
    case kDroppedStep:
        out->uint64 = warehouse_.retrieve.droppedStep;
        return true;
    default:
        break;
    }
    // The 50 text rows lie side by side, so row 88 is slot 2.
    if (index >= kTextSlot0 && index <= kTextSlot49) {
        out->string = warehouse_.textSlot[index - kTextSlot0].text;
        return true;
    }
    const ObstacleConfigField f = ConfigField(c, index);
    if (f.d != nullptr) {
        out->floatRange = static_cast<float>(*f.d);
        return true;
    }
    if (f.u != nullptr) {
        // Flags, counts and enumerations share the u32 field, so only the table's type tells which
        // member of the value to fill. setStateEdprop makes the same choice when writing.
        if (row.type == EdpropTypeEnumeration)
            out->enumeration = *f.u;
        else
            out->integerRange = static_cast<s32>(*f.u);
        return true;
    }
    return false;
}

// Writes the kill list of the group in force as 33 digits, the high half of a byte first: a first
// byte of 0x5A starts the text with "5A". 33 digits cover 16 and a half bytes, so the low half of
// byte 16 is not shown. An obstacle that is no group gives 33 zeros.
void Obstacle::killListHex(WChar out[34])
{
    const ObstacleDaspConfig& c = warehouse_.config;
    const bool group = c.groupStatus == 2 || c.groupStatus == 3;
    const ObstacleDaspStockGroup& stock = c.groupStatus == 3 ? c.groupCustom.stockGroup : c.groupStock;
    static const WChar kDigits[] = u"0123456789ABCDEF";
    for (int d = 0; d < 33; ++d) {
        const u8 byte = group ? stock.killList.bytes[d / 2] : 0;
        out[d] = kDigits[(d % 2 == 0) ? (byte >> 4) : (byte & 0xF)];
    }
    out[33] = 0;
}

// --- Writing ---------------------------------------------------------------------------------

void Obstacle::markConfig()
{
    // Has to follow a change to warehouse_.config, or the change is not posted. rebuildGroupStatus
    // does not call it and leaves that to its caller.
    warehouse_.postConfig(&tableUser_, 1);
}

// Checks first and stores last: the index, then the value against its row, then the path of a file
// name. Only a value that passes is rounded and handed to the edit buffer or to setStateEdprop.
// The index test must stay first, because the later steps use the index to look up the table.
EdpropSetResult Obstacle::setEdpropValue(u32 index, const EdpropValue& value)
{
    FidInnerScope inside(this);
    if (index >= ObstacleEdpropTableCount)
        return EdpropSetResultUnidentifiableEdprop;
    if (!ObstacleEdpropTableCheck(index, value))
        return EdpropSetResultUnusableValue;
    if (FileNameRow(index) && !StaysBelowRoot(value.filename.chars()))
        return EdpropSetResultUnusableValue;
    // Rounding changes the value, so it works on a copy of the caller's.
    EdpropValue v = value;
    const EdpropTypeDesc& row = ObstacleEdpropTable()[index];
    // Rows with a quantiser store the rounded value.
    if (row.type == EdpropTypeFloatRange) {
        double (*round)(double) = nullptr;
        // Rows stored outside the config have no entry in ConfigField, so their quantisers are
        // chosen here by row. The remaining number rows take theirs from ConfigField, and a row
        // with none is stored unrounded.
        if (index == kHeading || index == kLastHeading || index == kCustomEntryHdg)
            round = RoundSwobHeading;
        else if (index == kInertia)
            round = RoundObstacleInertia;
        else if (index == kInertia + 1)
            round = RoundObstacleFriction;
        else if (index == kConstantRotation)
            round = RoundObstacleConstantRotation;
        else if (index >= kTorchHeight && index <= kTorchWidth)
            round = RoundObstacleTorchSize;
        else if (index == kTorchSpeed)
            round = RoundObstacleTorchSpeed;
        else if (index == kActivityFlagLifespan - 1)
            round = RoundObstacleActivityFlagRadius;
        else if (index == kActivityFlagLifespan)
            round = RoundObstacleActivityFlagLifespan;
        else
            round = ConfigField(warehouse_.config, index).round;
        if (round != nullptr)
            v.floatRange = static_cast<float>(round(v.floatRange));
    }
    if (Buffered(index))
        return edprops_->setEdpropValue(index, v);
    return setStateEdprop(index, v);
}

// Being carriable wins here: a request to stick to the floor becomes 0. The kIsCarriable case of
// setStateEdprop settles the same conflict from the other side by clearing stickToFloor, so
// neither of these writes leaves both flags on.
void Obstacle::setStickToFloor(u32 on)
{
    ObstacleDaspConfig& c = warehouse_.config;
    if (on && c.carriable) {
        ObstacleLog(4, u"tag=ff24985b Obstacle %lld cannot be carriable and stickToFloor, setting stickToFloor to false\n",
                    static_cast<long long>(doid_));
        on = 0;
    }
    // Compared after the override, so that a refused request on an obstacle that does not stick
    // posts nothing.
    if (c.stickToFloor == on)
        return;
    c.stickToFloor = on;
    // The offsets belong to the old setting and must be marked invalid before the config is
    // posted.
    c.yOffsets.valid = 0;
    markConfig();
}

// Gives the arm of the new status fresh starting values and leaves the other arms alone. Calling
// it with the status already in force would wipe what was edited, so setStateEdprop does so only
// on a real change. The caller stores the status itself and posts the config.
void Obstacle::rebuildGroupStatus(u32 status)
{
    ObstacleDaspConfig& c = warehouse_.config;
    switch (status) {
    case 1:
        c.singleCustom = ObstacleDaspSingleCustom{};
        c.singleCustom.scale = 1.0;
        break;
    case 2:
        c.groupStock = ObstacleDaspStockGroup{};
        c.groupStock.numTypes = 1;
        c.groupStock.numObstacles = 1;
        c.groupStock.rndSeed = 12345;
        c.groupStock.groupWidthX = 100;
        c.groupStock.groupWidthZ = 100;
        // 17 bytes hold the 33 hex digits of the kill list with half a byte to spare.
        c.groupStock.killList.count = 17;
        break;
    case 3:
        c.groupCustom = ObstacleDaspGroupCustom{};
        c.groupCustom.stockGroup.numTypes = 1;
        c.groupCustom.stockGroup.numObstacles = 1;
        c.groupCustom.stockGroup.rndSeed = 12345;
        c.groupCustom.stockGroup.groupWidthX = 100;
        c.groupCustom.stockGroup.groupWidthZ = 100;
        c.groupCustom.stockGroup.killList.count = 17;
        // Both scale limits start at 1, so a new custom group has no spread of sizes until one of
        // them is edited.
        c.groupCustom.scaleMin = 1.0;
        c.groupCustom.scaleMax = 1.0;
        break;
    // Status 0 has no arm to prepare.
    default:
        break;
    }
}

// Goes through setEdpropValue so that the table's check applies to texts set from code too. The
// result is not passed on: a refused text leaves the slot as it was, and a slot outside 0 to 49 is
// ignored.
void Obstacle::setTextSlot(int slot, const WChar* text)
{
    if (slot < 0 || slot > static_cast<int>(kTextSlot49 - kTextSlot0))
        return;
    EdpropValue v;
    v.type = ObstacleEdpropTable()[kTextSlot0 + slot].type;
    // Null is turned into an empty text. That empties a slot that is present and does nothing to
    // one that is not.
    v.string = Leaky(text != nullptr ? text : u"");
    setEdpropValue(kTextSlot0 + static_cast<u32>(slot), v);
}

// Null for a slot out of range or not present, so callers must test the result before using it as
// text.
const WChar* Obstacle::textSlot(int slot) const
{
    if (slot < 0 || slot > static_cast<int>(kTextSlot49 - kTextSlot0) || !warehouse_.textSlotPresent[slot])
        return nullptr;
    return warehouse_.textSlot[slot].text.chars();
}

// The reverse of killListHex. A text shorter than 33 digits is filled up with zeros: "5A" sets the
// first byte to 0x5A and clears the digits after it, so an empty text empties the list.
EdpropSetResult Obstacle::setKillListHex(const EdpropValue& value)
{
    ObstacleDaspConfig& c = warehouse_.config;
    const bool group = c.groupStatus == 2 || c.groupStatus == 3;
    ObstacleDaspStockGroup& stock = c.groupStatus == 3 ? c.groupCustom.stockGroup : c.groupStock;
    const WChar* text = value.string.chars() != nullptr ? value.string.chars() : u"";
    bool ended = false;
    for (int d = 0; d < 33; ++d) {
        int digit = 0;
        // Once the end is seen, text[d] is not read again, as it would lie behind the terminator.
        if (!ended && text[d] == 0)
            ended = true;
        if (!ended) {
            digit = HexDigit(text[d]);
            if (digit < 0)
                return EdpropSetResultUnusableValue;
        }
        // On an obstacle that is no group the digits are still checked but go nowhere, and the
        // write counts as successful.
        if (group) {
            u8& byte = stock.killList.bytes[d / 2];
            // Replaces one half of the byte and keeps the other. From 0x00, the digit 5 at an even
            // place gives 0x50, and A at the next gives 0x5A.
            byte = d % 2 == 0 ? static_cast<u8>((byte & 0x0F) | (digit << 4)) : static_cast<u8>((byte & 0xF0) | digit);
        }
    }
    if (group) {
        stock.killList.count = 17;
        markConfig();
    }
    return EdpropSetResultOk;
}

// Takes the layer whatever the mode, then acts on the mode: 0 places the obstacle, where placeAt
// may refuse, and 2 and 3 both hand it to a carrier. Reading gives only 0 or 3, so an obstacle
// written with mode 2 does not read back as 2.
EdpropSetResult Obstacle::setPosOrDel(const EdpropPosOrDel& p)
{
    ObstacleDaspGlobal& g = warehouse_.global;
    g.globalLayer = p.layer;
    if (p.posMode == 0)
        return placeAt(p.position) ? EdpropSetResultOk : EdpropSetResultUnusableValue;
    if (p.posMode == 2 || p.posMode == 3) {
        handToCarrier(p.posDelegate);
        return EdpropSetResultOk;
    }
    return EdpropSetResultUnusableValue;
}

// Stores a row that is not in the edit buffer. It relies on setEdpropValue having checked and
// rounded the value and does not test the range again. Rows with side effects have a case, text
// slots go by range, and the rest is written through ConfigField. A record is posted by its own
// post call, so a new case must post the record that it changes.
EdpropSetResult Obstacle::setStateEdprop(u32 index, const EdpropValue& v)
{
    ObstacleDaspConfig& c = warehouse_.config;
    switch (index) {
    case kObjectName:
        warehouse_.name.name = v.string;
        warehouse_.postName(&tableUser_, 1);
        return EdpropSetResultOk;
    case kPosOrDel:
        return setPosOrDel(v.posOrDel);
    case kHeading:
        warehouse_.local.heading = v.floatRange;
        warehouse_.postLocal(&tableUser_, 1);
        return EdpropSetResultOk;
    case kLastLocal:
        warehouse_.lastLocal.local.xPos = v.cartesianPos.x();
        warehouse_.lastLocal.local.yPos = v.cartesianPos.y();
        warehouse_.lastLocal.local.zPos = v.cartesianPos.z();
        warehouse_.postLastLocal(&tableUser_, 1);
        return EdpropSetResultOk;
    case kLastHeading:
        warehouse_.lastLocal.heading = v.floatRange;
        warehouse_.postLastLocal(&tableUser_, 1);
        return EdpropSetResultOk;
    case kUseOriginForSink:
        // The offsets depend on this flag. The comparison keeps a write of the same value from
        // invalidating them and posting the config for nothing.
        if (c.useOriginForSink != static_cast<u32>(v.integerRange)) {
            c.useOriginForSink = static_cast<u32>(v.integerRange);
            c.yOffsets.valid = 0;
            markConfig();
        }
        return EdpropSetResultOk;
    case kStickToFloor:
        setStickToFloor(static_cast<u32>(v.integerRange));
        return EdpropSetResultOk;
    case kIsCarriable: {
        const u32 on = static_cast<u32>(v.integerRange);
        if (c.carriable == on)
            return EdpropSetResultOk;
        c.carriable = on;
        // The newer wish wins: making the obstacle carriable takes it off the floor, and the
        // offsets worked out for sticking go with it. Both changes are posted together below.
        if (on && c.stickToFloor) {
            ObstacleLog(4,
                        u"tag=ff24985b Obstacle %lld cannot be carriable and stickToFloor, setting stickToFloor to "
                        u"false\n",
                        static_cast<long long>(doid_));
            c.stickToFloor = 0;
            c.yOffsets.valid = 0;
        }
        markConfig();
        return EdpropSetResultOk;
    }
    case kUsesDefaultCounting:
        if (c.useDefaultCounting != static_cast<u32>(v.integerRange)) {
            c.useDefaultCounting = static_cast<u32>(v.integerRange);
            markConfig();
        }
        return EdpropSetResultOk;
    case kGroupStatus:
        // Without this test, writing back the status already in force would reset the whole arm to
        // its starting values.
        if (c.groupStatus != v.enumeration) {
            rebuildGroupStatus(v.enumeration);
            c.groupStatus = v.enumeration;
            c.yOffsets.valid = 0;
            markConfig();
        }
        return EdpropSetResultOk;
    case kUsesExperience:
        // Made at once, so that the experience's own edprops later in the same document reach it.
        c.useExperienceFramework = static_cast<u32>(v.integerRange);
        // There is no comparison with the old flag, so useExperience is called on every write,
        // even of the same value.
        useExperience(c.useExperienceFramework != 0);
        markConfig();
        return EdpropSetResultOk;
    case kUsesActivob:
        // The parts, like the experience, are made at once for their own edprops that follow.
        c.useActivob = static_cast<u32>(v.integerRange);
        useActivob(c.useActivob != 0);
        // Moves editVersion, so that an editor looks at the list of children again.
        ++helperChanges_;
        markConfig();
        return EdpropSetResultOk;
    case kUsesGameKit:
        // Must come before the assignment, as it needs the old flag.
        if (c.useGameKit && !v.integerRange)
            ObstacleLog(4, u"%llu warehouseSetObstacleUsesGameKit changed digUseGameKit_ from 1 to 0.. highly suspicious",
                        static_cast<unsigned long long>(doid_));
        c.useGameKit = static_cast<u32>(v.integerRange);
        useGameKit(c.useGameKit != 0);
        markConfig();
        return EdpropSetResultOk;
    case kUsesMusicHelper:
    case kUsesMovieHelper:
    case kIsMannequin: {
        const bool music = index == kUsesMusicHelper;
        const bool movie = index == kUsesMovieHelper;
        // One body serves three rows: the row picks the flag to change and the kind of helper to
        // switch, and the two choices must stay in step.
        u32& flag = music ? c.useMusicHelper : movie ? c.useMovieHelper : c.isMannequin;
        flag = static_cast<u32>(v.integerRange);
        useSwobHelper(music   ? ObstacleHelperKind::Jukebox
                      : movie ? ObstacleHelperKind::MovieScreen
                              : ObstacleHelperKind::Mannequin,
                      flag != 0);
        markConfig();
        return EdpropSetResultOk;
    }
    case kResetKillList: {
        const bool group = c.groupStatus == 2 || c.groupStatus == 3;
        // The row works as a command: writing 1 empties the kill list of a group. Any other value
        // is refused, including a plain 0, and so is the command on another dira type or on a
        // single obstacle.
        if (v.integerRange != 1 || diraType_ != ObstacleSob || !group)
            return EdpropSetResultUnusableValue;
        ObstacleDaspStockGroup& stock = c.groupStatus == 3 ? c.groupCustom.stockGroup : c.groupStock;
        stock.killList = DaspcBytes<17>{};
        stock.killList.count = 17;
        // The flag goes back to 0, so that a later read does not show the command as still set.
        stock.resetKillListFlag = 0;
        markConfig();
        return EdpropSetResultOk;
    }
    case kKillListHex:
        return setKillListHex(v);
    case kZoneBoundaryType:
        c.activobExtras.zoneBoundaryType = v.enumeration;
        // A write of the type also resets the side length and the corner model, even when the type
        // stays the same. Their rows, 56 and 57, follow the type's row 55, so writes in row order
        // put the wanted values back afterwards. Writing the type last would lose them.
        c.activobExtras.square.sideLength = 10.0;
        c.activobExtras.square.cornerModel.filename = Leaky(kBarrelModel);
        markConfig();
        return EdpropSetResultOk;
    case kCornerModelName:
        c.activobExtras.square.cornerModel.filename = v.filename;
        markConfig();
        return EdpropSetResultOk;
    case kRopeTexture:
        c.activobExtras.square.ropeTexture.filename = v.filename;
        markConfig();
        return EdpropSetResultOk;
    case kViewUrlText:
        c.viewUrlText = v.string;
        markConfig();
        return EdpropSetResultOk;
    case kLayoutOwner:
        warehouse_.serverSecretActivobExtras.layoutOwner = v.doid;
        warehouse_.postServerSecretActivobExtras(&tableUser_, 1);
        return EdpropSetResultOk;
    case kCustomEntryPos:
        c.activobExtras.customEntryInfo.local.xPos = v.cartesianPos.x();
        c.activobExtras.customEntryInfo.local.yPos = v.cartesianPos.y();
        c.activobExtras.customEntryInfo.local.zPos = v.cartesianPos.z();
        markConfig();
        return EdpropSetResultOk;
    case kMegaphoneGroupId:
        // Only a single custom model may have a group; the owner check decides the binding.
        if (c.groupStatus != 1)
            return EdpropSetResultUnusableValue;
        // Nothing is stored or posted in this case, so Ok means that the group was handed on and
        // not that it is bound.
        megaphoneGroupEvent(v.doid);
        return EdpropSetResultOk;
    case kParticleScript:
        // A write of the same name posts nothing, and null against empty counts as the same.
        if (!SameText(warehouse_.torch.particleScript.filename, v.filename)) {
            warehouse_.torch.particleScript.filename = v.filename;
            warehouse_.postTorch(&tableUser_, 1);
        }
        return EdpropSetResultOk;
    case kProductId:
    case kOwnerDoid:
    case kVisClass:
    case kIsUuDob:
    case kRetrieveStep:
    case kRetainOldStep:
    case kDroppedStep: {
        // These seven rows belong to the host's record and are changed only through its admin,
        // although getEdpropValue reads them from warehouse_. Without an admin, or when it
        // refuses, the write fails.
        PixDiraAdmin* admin = ownAdmin();
        bool ok = false;
        if (admin != nullptr) {
            switch (index) {
            case kProductId: ok = admin->setProductId(v.doid); break;
            case kOwnerDoid: ok = admin->setOwnerDoid(v.doid); break;
            case kVisClass: ok = admin->setVisClass(v.enumeration); break;
            case kIsUuDob: ok = admin->setIsUuDob(v.integerRange != 0); break;
            case kRetrieveStep: ok = admin->setRetrieveStep(v.uint64); break;
            case kRetainOldStep: ok = admin->setRetain(v.integerRange != 0); break;
            // kDroppedStep is the only row left here. A row added to the outer cases needs its own
            // line above, or it would be written as the dropped step.
            default: ok = admin->setDroppedStep(v.uint64); break;
            }
        }
        return ok ? EdpropSetResultOk : EdpropSetResultUnusableValue;
    }
    default:
        break;
    }
    if (index >= kTextSlot0 && index <= kTextSlot49) {
        const u32 slot = index - kTextSlot0;
        const bool empty = v.string.chars() == nullptr || v.string.chars()[0] == 0;
        // An empty text does not create a slot. A reset, which writes the 50 slots, therefore
        // posts only those already present.
        if (!warehouse_.textSlotPresent[slot] && empty)
            return EdpropSetResultOk;
        warehouse_.textSlot[slot].text = v.string;
        // Posts this slot alone and not the other texts.
        warehouse_.postTextSlot(&tableUser_, slot, 1);
        return EdpropSetResultOk;
    }
    const ObstacleConfigField f = ConfigField(c, index);
    // Checks the mask of the row against the status. Status 1 is bit value 2, which 0xC lacks, so
    // a group row is refused on a single obstacle. The & 3 keeps the shift small for a status
    // above 3, which the second test then refuses. A row that ConfigField does not know passes the
    // mask and is refused below for having no field.
    if ((f.statuses & (1u << (c.groupStatus & 3))) == 0 || c.groupStatus > 3)
        return EdpropSetResultUnusableValue;
    if (f.d != nullptr)
        *f.d = v.floatRange;
    else if (f.u != nullptr)
        *f.u = ObstacleEdpropTable()[index].type == EdpropTypeEnumeration ? v.enumeration
                                                                          : static_cast<u32>(v.integerRange);
    else
        return EdpropSetResultUnusableValue;
    if (index == kGroupCount) {
        // A glob draws one model; animated models are at most six.
        const WChar* glob = warehouse_.globPresent ? warehouse_.glob.filename.chars() : nullptr;
        // f.u points at the stored count, so the limit changes what is posted. A write of 20
        // becomes 1 with a glob, or 6 with an animation mode and no glob, and still returns Ok: a
        // caller that needs the real count must read it back.
        if (glob != nullptr && glob[0] != 0 && *f.u > 1)
            *f.u = 1;
        if (warehouse_.animationMode != 0 && *f.u > 6)
            *f.u = 6;
    }
    // Only now, after the limits, so that a count above them is not posted.
    markConfig();
    return EdpropSetResultOk;
}

// --- Defaults and reset ----------------------------------------------------------------------

bool Obstacle::defaultEdpropValue(u32 index, EdpropValue* out)
{
    // Rows without a case below keep what a fresh EdpropValue holds and still return true. A
    // default that is not zero or empty therefore needs a case.
    FidInnerScope inside(this);
    if (index >= ObstacleEdpropTableCount || out == nullptr)
        return false;
    *out = EdpropValue();
    out->type = ObstacleEdpropTable()[index].type;
    // A place has no default. The caller has to supply one, as resetToDefaults does with its
    // argument.
    if (index == kPosOrDel)
        return false;
    // Narrows a default to the float that the value holds. Defaults given here without a
    // quantiser, such as the rope height, are rounded when setEdpropValue stores them.
    auto real = [&](double v) { out->floatRange = static_cast<float>(v); };
    switch (index) {
    case kObjectName: out->string = Leaky(u"Obstacle"); break;
    case kHeading:
    case kLastHeading:
    case kCustomEntryHdg: real(RoundSwobHeading(-181.0)); break;
    case kLod0: out->integerRange = 80; break;
    case kLod0 + 1: out->integerRange = 140; break;
    case kLod0 + 2: out->integerRange = 280; break;
    case kLod0 + 3: out->integerRange = 800; break;
    case kLabelPriority: out->integerRange = 10; break;
    case kIcon: out->filename = Leaky(u"Icon/ico_block.png"); break;
    case kScale:
    case kMinScale:
    case kMaxScale: real(RoundSwobScale(1.0)); break;
    case kUsesDefaultCounting:
    case kGroupTypes:
    case kGroupCount:
    case kShowActivobBoundary:
    case kIsUuDob: out->integerRange = 1; break;
    case kRandomSeed: out->integerRange = 12345; break;
    case kGroupWidthX:
    case kGroupWidthZ: out->integerRange = 100; break;
    case kDropMinutesLimit: out->integerRange = 1073741822; break;
    case kSquareSideLength: real(10.0); break;
    case kRopeHeight: real(0.2); break;
    case kRopeThickness:
    case kRopeUvScale: real(0.05); break;
    case kRopeTexture: out->filename = Leaky(u"tv/t060tv_minorpostwithropes.jpg"); break;
    case kInertia: real(0.5); break;
    case kConstantRotation: real(1.0); break;
    case kAttenuateConstant:
    case kDiffuseRed:
    case kDiffuseRed + 1:
    case kDiffuseBlue: out->integerRange = 255; break;
    case kTorchHeight:
    case kTorchSpeed: real(1.0); break;
    case kTorchWidth: real(0.3); break;
    default: break;
    }
    return true;
}

// Writes the rows in rising order through setEdpropValue, so that checks, side effects and posts
// happen as in an edit. The order matters: the group status (15) prepares its arm before the
// group's rows, and the zone type (55) resets the side length before row 56 writes it. Results are
// ignored, so a row that the present status refuses is passed over.
void Obstacle::resetToDefaults(EdpropPosOrDel* position)
{
    FidInnerScope inside(this);
    for (u32 i = 0; i < ObstacleEdpropTableCount; ++i) {
        EdpropValue v;
        if (i == kPosOrDel) {
            // Without a given position the obstacle stays where it is.
            if (position == nullptr)
                continue;
            v.type = EdpropTypePosOrDel;
            v.posOrDel = *position;
        } else {
            defaultEdpropValue(i, &v);
        }
        setEdpropValue(i, v);
    }
    // numChildren is asked again on each turn, so a reset that shortens the list cannot carry the
    // loop past its end. child may give null for a part that does not exist, hence the test.
    for (u32 i = 0; i < numChildren(); ++i)
        if (PixEditableObject* c = child(i))
            c->resetToDefaults(position);
}

// --- Children --------------------------------------------------------------------------------

namespace {

// Ids and names run in parallel in the order that child uses: the zone, the art helpers, then the
// large records. Both arrays must change together with that method.
constexpr const WChar* kChildIds[6] = {u"zone", u"artHelper0", u"artHelper1", u"artHelper2", u"artHelper3",
                                       u"largeDaspMan"};
constexpr const WChar* kChildNames[6] = {u"Zone subthob", u"Art Files 0", u"Art Files 1", u"Art Files 2",
                                         u"Art Files 3", u"Override Data"};
// One zone, ObstacleMaxModelTypes art helpers and the large records. If that constant changes,
// this count and the two arrays above have to follow.
constexpr u32 kFixedChildren = 6;

// A helper listed after the fixed children while it is in use and exists.
struct DynamicChild
{
    const WChar* id = nullptr;
    const WChar* name = nullptr;
    PixEditableObject* object = nullptr;
};

// The helpers the obstacle uses, in the order they are listed after the fixed children.
struct DynamicParts
{
    // A null pointer here means that the part is not listed; dynamicChild sets only those in use.
    PixEditableObject* activob = nullptr;
    GameKitFramework1* kit = nullptr;
    ExperienceFramework1* experience = nullptr;
    SwobMusicHelper* music = nullptr;
    SwobMovieHelper* movie = nullptr;
};

// The size of the output array: one place for each test in DynamicChildren, so a sixth helper
// needs a larger number here.
constexpr u32 kHelperChildren = 5;

// Packs the parts in use without gaps, so an index depends on the others present: with only the
// game kit and the movie screen, these are 0 and 1. When the activity root is added they become 1
// and 2, so an index must not be kept across a change of the list.
u32 DynamicChildren(const DynamicParts& parts, DynamicChild (&out)[kHelperChildren])
{
    u32 n = 0;
    if (parts.activob != nullptr)
        out[n++] = {u"activob", u"Activob", parts.activob};
    // The game kit is also left out while it has no editable object; the parts below are tested
    // for their presence only.
    if (parts.kit != nullptr && parts.kit->editableObject() != nullptr)
        out[n++] = {u"gamekit", u"GameKit", parts.kit->editableObject()};
    if (parts.experience != nullptr)
        out[n++] = {u"experience", u"Experience", parts.experience->editableObject()};
    if (parts.music != nullptr)
        out[n++] = {u"MusicHelper", u"MusicHelper", parts.music->editableObject()};
    if (parts.movie != nullptr)
        out[n++] = {u"MovieHelper", u"MovieHelper", parts.movie->editableObject()};
    return n;
}

}  // namespace

// Finds a child by its index after the fixed ones and returns how many such children there are,
// whatever the index. The three outputs are written only when the index is found, so callers set
// them beforehand to what they want for a miss.
u32 Obstacle::dynamicChild(u32 index, const WChar** id, const WChar** name, PixEditableObject** object)
{
    // Each helper only while its switch is on and it exists, then the glob's own children.
    DynamicParts parts;
    if (digUseActivob_ != 0 && activob_ != nullptr)
        parts.activob = activob_->editableObject();
    if (digUseGameKit_ != 0)
        parts.kit = gameKit();
    if (digUseExperienceFramework_ != 0)
        parts.experience = experienceFramework();
    if (digUseMusicHelper_ != 0 && swobHelpers_ != nullptr)
        parts.music = swobHelpers_->music();
    if (digUseMovieHelper_ != 0 && swobHelpers_ != nullptr)
        parts.movie = swobHelpers_->movie();
    DynamicChild children[kHelperChildren];
    const u32 n = DynamicChildren(parts, children);
    if (index < n) {
        *id = children[index].id;
        *name = children[index].name;
        *object = children[index].object;
    }
    // The glob lists its models' entries by name and id; they carry no editable object of their
    // own, so the editor is given the null one.
    const u32 globbed = globChildren();
    // With 2 helpers and 3 glob entries, index 3 is the glob's entry 1 and the total is 5. The
    // first test keeps the unsigned subtraction from wrapping for a helper's index.
    if (index >= n && index - n < globbed) {
        *id = glob_->obstacletteKind(index - n);
        *name = glob_->obstacletteName(index - n);
        *object = GetNullEditableObject();
    }
    return n + globbed;
}

u32 Obstacle::globChildren()
{
    // A count of 0 without a glob is also what keeps dynamicChild from using a null glob_.
    return hasGlob_ && glob_ != nullptr ? glob_->obstacletteCount() : 0;
}

int Obstacle::editVersion()
{
    FidInnerScope inside(this);
    // A change of the glob's list moves the version by 65536, so that an editor notices children
    // appearing there as well as helpers.
    const u32 globList = hasGlob_ && glob_ != nullptr ? glob_->readinessCounter() : 0;
    // 3 helper changes and a glob counter of 2 give 131075. The sum is unsigned and may wrap, so
    // the version is to be compared for a difference and not for being larger.
    return static_cast<int>(helperChanges_ + 65536u * globList);
}

u32 Obstacle::numChildren()
{
    FidInnerScope inside(this);
    // The fixed children (zone, four art helpers, the large records), then the activity root, the
    // game kit, the experience, the jukebox and the movie screen while in use, then the glob's.
    const WChar* id = nullptr;
    const WChar* name = nullptr;
    PixEditableObject* object = nullptr;
    // Index 0 and the three outputs only satisfy the call; the returned count is what is wanted.
    return kFixedChildren + dynamicChild(0, &id, &name, &object);
}

// A missing zone is answered with the null object, but a missing art helper or missing large
// records give a null pointer, and so does an index past the end. Callers must test the result.
PixEditableObject* Obstacle::child(u32 index)
{
    FidInnerScope inside(this);
    if (index == 0)
        return zone_ != nullptr ? zone_->editableObject() : GetNullEditableObject();
    // Child 1 is art helper 0, as the zone takes the first place.
    if (index >= 1 && index <= ObstacleMaxModelTypes)
        return artHelpers_[index - 1] != nullptr ? artHelpers_[index - 1]->editableObject() : nullptr;
    if (index == ObstacleMaxModelTypes + 1)
        return largeDasp_ != nullptr ? largeDasp_->editableObject() : nullptr;
    const WChar* id = nullptr;
    const WChar* name = nullptr;
    PixEditableObject* object = nullptr;
    if (index >= kFixedChildren)
        dynamicChild(index - kFixedChildren, &id, &name, &object);
    return object;
}

const WChar* Obstacle::childDescription(u32 index)
{
    FidInnerScope inside(this);
    // Stands as the answer for an index past the end, because dynamicChild then leaves id and name
    // alone.
    const WChar* id = u"Index Out Of Range";
    const WChar* name = id;
    PixEditableObject* object = nullptr;
    if (index >= kFixedChildren)
        dynamicChild(index - kFixedChildren, &id, &name, &object);
    // The comparison also guards the array: kChildNames has entries for the fixed children only.
    return index < kFixedChildren ? kChildNames[index] : name;
}

// The same lookup as childDescription, but it returns the id: child 1 is "artHelper0" here and
// "Art Files 0" there.
const WChar* Obstacle::childEditableName(u32 index)
{
    FidInnerScope inside(this);
    const WChar* id = u"Index Out Of Range";
    const WChar* name = id;
    PixEditableObject* object = nullptr;
    if (index >= kFixedChildren)
        dynamicChild(index - kFixedChildren, &id, &name, &object);
    return index < kFixedChildren ? kChildIds[index] : id;
}

// Ranks a category by its exact name, capitals included: 100 for the nine listed ones, 50 to 52
// for the three custom and group ones, and 0 for null or a name not known here. A renamed category
// falls to 0 unless it is renamed here too.
int Obstacle::categoryRank(const WChar* category)
{
    if (category == nullptr)
        return 0;
    // The view makes == compare the characters; comparing the bare pointers would only compare
    // addresses.
    const std::u16string_view c(category);
    for (const char16_t* top : {u"Counters", u"Animation", u"LightSource", u"Sign", u"Megaphone", u"Torch",
                                u"Visibility", u"Product", u"Owner"})
        if (c == top)
            return 100;
    if (c == u"Single Custom")
        return 50;
    if (c == u"Group Stock")
        return 51;
    if (c == u"Group Custom")
        return 52;
    return 0;
}

u32 Obstacle::numSubparts()
{
    FidInnerScope inside(this);
    // Counts the instances of the group and has nothing to do with numChildren.
    return group_.instanceCount();
}

// The caller owns the new buffer and gives it back through deleteEdpropsBuffer. The buffer is
// configured with its owner before it is handed out.
EdpropsBuffer* Obstacle::newEdpropsBuffer(PixEditableObject* owner)
{
    auto* b = new EdpropsBuffer();
    b->configure(owner);
    return b;
}

void Obstacle::deleteEdpropsBuffer(EdpropsBuffer* buffer)
{
    // Null is allowed, as delete ignores it.
    delete buffer;
}
