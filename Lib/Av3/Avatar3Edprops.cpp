// The avatar's editable properties.
#include "Av3/Avatar3Edprops.h"

#include "Av3/Av3Brain.h"
#include "Av3/Avatar3.h"
#include "Av3/Avatar3Looks.h"
#include "Av3/Avatar3LooksFace.h"
#include "Av3/AvatarUi1StateDasp.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/PixDiraAdmin.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Roviv/RovivPosOrDel.h"
#include "Roviv/RovivSimpleObject.h"
#include "Skute/SkuteAggregateSkinHelperDasp.h"
#include "SkuteNames/SkuteAssetNames.h"
#include "Swob/SwobQuantize.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>
#include <string>

static LogFacilityHandle sLog(u"Avatar3");

namespace {

constexpr u32 NameLimit = 128;      // a name has fewer characters
constexpr u32 FileNameLimit = 192;  // a file name has fewer characters

// Indexed like UiField and UiStepsField. Entries 0 and 6 are step counts; the others pass through
// RoundUi before they are handed out.
const double kUiDefaults[17] = {6, 1, 1, 0.35, 0.35, 0.35, 6, 0, 1, 0, 1, 10, 7, 0.2, 0.5, 8, 1};
// In the order of OriField: four angle limits, the friction and two force multipliers.
const double kOriDefaults[7] = {60, -75, 70, -70, 0.4, 400, 1000};

// Maps a property's offset in the movement block to its field, so the order here must follow the
// property indices. Slots 0 and 6 are null because they are whole step counts; callers ask
// UiStepsField first and dereference this result untested. n must be below 17.
double* UiField(Avatar3DaspUiTuning& t, u32 n)
{
    double* fields[17] = {nullptr,
                          &t.sprintingSpeed,
                          &t.runningSpeed,
                          &t.walkingSpeed,
                          &t.backwardSpeed,
                          &t.strafeSpeed,
                          nullptr,
                          &t.forwardConstantDecay,
                          &t.forwardPercentDecay,
                          &t.backwardConstantDecay,
                          &t.backwardPercentDecay,
                          &t.maxTurnValue,
                          &t.turningScale,
                          &t.turnReductionStart,
                          &t.turnReductionPercent,
                          &t.runSpeedMax,
                          &t.jumpStrengthFactor};
    return fields[n];
}

// The counterpart of UiField for the two whole-number slots; null sends the caller on to UiField.
u32* UiStepsField(Avatar3DaspUiTuning& t, u32 n)
{
    return n == 0 ? &t.keyUpDelay : n == 6 ? &t.stepsBeforeMovementDecay : nullptr;
}

// Chooses the rounding by slot, for stored values and for defaults alike, so both land on the same
// steps.
double RoundUi(u32 n, double v)
{
    // The backward speed (4) and backward constant decay (9) take the slow-speed rounding, while
    // the forward constant decay (7) takes the plain one. Slots that are not listed are speeds as
    // well.
    switch (n) {
    case 4:
    case 7:
    case 9:
        return n == 7 ? RoundAvatarUi1Speed(v) : RoundAvatarUi1SlowSpeed(v);
    case 8:
    case 10:
    case 13:
    case 14:
        return RoundAvatarUi1Fraction(v);
    case 11:
    case 12:
        return RoundAvatarUi1Turn(v);
    case 16:
        return RoundAvatarUi1JumpFactor(v);
    default:
        return RoundAvatarUi1Speed(v);
    }
}

// n must be 0 to 6; there is no check here, and callers derive it from an index range they have
// already tested.
double* OriField(Avatar3DaspOriAdvisorTuning& t, u32 n)
{
    double* fields[7] = {&t.maxPitch,  &t.minPitch,           &t.maxHeading,           &t.minHeading,
                         &t.oriFriction, &t.pitchForceMultiplier, &t.headingForceMultiplier};
    return fields[n];
}

// The slots fall into groups: 0 to 3 are angle limits, 4 is the friction, 5 and 6 are the
// multipliers. Reordering OriField would give fields the wrong rounding.
double RoundOri(u32 n, double v)
{
    return n < 4 ? RoundAvatar3OriLimit(v) : n == 4 ? RoundAvatar3OriFriction(v) : RoundAvatar3ForceMultiplier(v);
}

// The order must follow the accoutrement property indices. The last two slots hold the last
// applied lookset and outfit rather than an item worn. n must be below 12.
u64* AccoutrementField(Avatar3DaspAccoutrements& a, u32 n)
{
    u64* fields[12] = {&a.upperBodyPoid,     &a.lowerBodyPoid, &a.hairPoid,    &a.contactsPoid,
                       &a.shoesPoid,         &a.lipstickPoid,  &a.eyebrowPencilPoid, &a.glassesPoid,
                       &a.earringsPoid,      &a.facePoid,      &a.lastAppliedLookset, &a.lastAppliedOutfit};
    return fields[n];
}

// A number in whatever numeric form the type has.
double NumberOf(const EdpropValue& v)
{
    switch (v.type) {
    case EdpropTypeIntegerRange:
        return v.integerRange;
    case EdpropTypeFloatRange:
        return v.floatRange;
    case EdpropTypeEnumeration:
        return v.enumeration;
    // A double holds whole numbers exactly only up to 2^53, so larger values lose their low bits
    // here; ids go through IdOf instead.
    default:
        return static_cast<double>(v.uint64);
    }
}

// Reads an id without a detour through double, which keeps all 64 bits of a Doid or uint64 value.
// A negative integer is sign-extended, so -1 becomes the largest u64.
u64 IdOf(const EdpropValue& v)
{
    switch (v.type) {
    case EdpropTypeIntegerRange:
        return static_cast<u64>(static_cast<s64>(v.integerRange));
    case EdpropTypeEnumeration:
        return v.enumeration;
    case EdpropTypeFloatRange:
        return static_cast<u64>(v.floatRange);
    default:
        return v.uint64;
    }
}

// Stores a number in the form the property's type asks for. Integers round to the nearest with
// halves going up (2.5 gives 3, -2.5 gives -2), while enumerations and 64-bit values drop the
// fraction. The range is not checked, so the number must fit the type.
void SetNumber(EdpropValue* out, EdpropType type, double number)
{
    out->type = type;
    switch (type) {
    case EdpropTypeIntegerRange:
        out->integerRange = static_cast<s32>(MathFloor(number + 0.5));
        break;
    case EdpropTypeFloatRange:
        out->floatRange = static_cast<float>(number);
        break;
    case EdpropTypeEnumeration:
        out->enumeration = static_cast<u32>(number);
        break;
    default:
        out->uint64 = static_cast<u64>(number);
        break;
    }
}

// Doid and uint64 properties take the id whole. Other types go through SetNumber, and so through a
// double.
void SetId(EdpropValue* out, EdpropType type, u64 id)
{
    if (type == EdpropTypeDoid || type == EdpropTypeUint64) {
        out->type = type;
        out->uint64 = id;
    } else {
        SetNumber(out, type, static_cast<double>(id));
    }
}

void SetText(EdpropValue* out, EdpropType type, const StringIdLeaky& text)
{
    out->type = type;
    out->string = text;
}

// Turns a null string into an empty one, so that Length and the name checks can walk the result
// without a test of their own.
const WChar* TextOf(const EdpropValue& v)
{
    const WChar* t = v.string.chars();
    return t != nullptr ? t : u"";
}

// The casts keep the low 8 bits, so 0x123456 splits into 0x12, 0x34 and 0x56, and anything above
// 24 bits is dropped. ColourOf puts the three back together.
void SetColour(EdpropValue* out, EdpropType type, u32 rgb)
{
    out->type = type;
    out->rgb8BitColor.red = static_cast<u8>(rgb >> 16);
    out->rgb8BitColor.green = static_cast<u8>(rgb >> 8);
    out->rgb8BitColor.blue = static_cast<u8>(rgb);
}

u32 ColourOf(const EdpropValue& v)
{
    return (static_cast<u32>(v.rgb8BitColor.red) << 16) | (static_cast<u32>(v.rgb8BitColor.green) << 8) |
           v.rgb8BitColor.blue;
}

// Counts UTF-16 units up to the terminator, so a character stored as a surrogate pair counts as
// two towards the name limits. The text must not be null.
size_t Length(const WChar* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// Both ends are allowed. A NaN fails the comparisons and is refused.
bool WeightOk(double w)
{
    return w >= -2.0 && w <= 1.984375;
}

// A file name from the editor: short enough, below the resources, normalised to its base name.
bool NormalisedFileName(const EdpropValue& v, bool dropExtension, StringIdLeaky* out)
{
    const WChar* text = TextOf(v);
    // The length and the name are tested before GetStringId is given the text. On refusal the
    // output is left untouched, so callers can return without undoing anything.
    if (Length(text) >= FileNameLimit || !Av3AssetNameUsable(text))
        return false;
    *out = StringIdToStringIdLeaky(AssetBaseNameStringId(GetStringId(text), dropExtension));
    return true;
}

// Which skin an index names and how: 0 skute, 1 first texture, 2 phenomorph weight n.
bool SkinSlot(u32 index, u32* skin, int* kind, u32* n)
{
    // Tries each skin's skute, texture and phenomorph run in turn. Only the first four skins have
    // phenomorphs, and n is written only for kind 2, so callers must look at kind before they use
    // it. If a run began at 60 with 5 weights, index 62 would give n = 2.
    for (u32 s = 0; s < 8; ++s) {
        if (Avatar3EdpropSkute[s] == static_cast<int>(index)) {
            *skin = s;
            *kind = 0;
            return true;
        }
        if (Avatar3EdpropTexture[s] == static_cast<int>(index)) {
            *skin = s;
            *kind = 1;
            return true;
        }
        if (s < 4 && static_cast<int>(index) >= Avatar3EdpropPhenoFirst[s] &&
            static_cast<int>(index) < Avatar3EdpropPhenoFirst[s] + Avatar3EdpropPhenoCount[s]) {
            *skin = s;
            *kind = 2;
            *n = index - static_cast<u32>(Avatar3EdpropPhenoFirst[s]);
            return true;
        }
    }
    return false;
}

}  // namespace

WChar* Avatar3Edprops::kindText(WChar* buffer)
{
    SnprintfU(buffer, EditableObjectKindTextSize, u"%s", u"Avatar3");
    return buffer;
}

u64 Avatar3Edprops::doid()
{
    return a_.doid_;
}

void* Avatar3Edprops::getInterface(const StringId& name, int index)
{
    return a_.getInterface(name, index);
}

RunMode Avatar3Edprops::runMode()
{
    return static_cast<RunMode>(a_.runMode_);
}

const EdpropTypeDesc* Avatar3Edprops::edpropTypeDescs()
{
    return Avatar3EdpropDescriptors();
}

// Picks the source by index, mostly from the avatar's table, and writes it in the form the
// descriptor's type asks for. False means a bad index, a null output or a position that can't be
// read now. The last branch takes whatever index is left and answers with the dropped step, so a
// new property needs a branch of its own before it.
bool Avatar3Edprops::getEdpropValue(u32 i, EdpropValue* out)
{
    FidInnerScope inside(&a_);
    if (i >= Avatar3EdpropCount || out == nullptr)
        return false;
    const EdpropType type = Avatar3EdpropDescriptors()[i].type;
    Avatar3DaspTable& t = a_.table_;
    u32 skin = 0, n = 0;
    int kind = 0;
    if (i == Avatar3EdpropObjectName) {
        SetText(out, type, t.name.name);
    } else if (i == Avatar3EdpropPosOrDel) {
        const s64 step = static_cast<s64>(a_.physicsStep());
        Triple position(0, 0, 0), velocity(0, 0, 0);
        // The position comes from the body, not the table, so there is none unless the avatar
        // operates, the step is not 0 and bodyAt succeeds.
        if (a_.runMode_ != RunModeOperating || step == 0 || !a_.bodyAt(step, &position, &velocity))
            return false;
        out->type = type;
        out->posOrDel.posMode = 0;
        // The layer is the one last set through the position property; it is not read from the
        // body.
        out->posOrDel.layer = editedLayer_;
        out->posOrDel.position = position;
    } else if (i == Avatar3EdpropAngle) {
        SetNumber(out, type, a_.orientation_.headingAt(static_cast<s64>(a_.physicsStep())));
    } else if (i >= Avatar3EdpropUiFirst && i < Avatar3EdpropOriFirst) {
        const u32 k = i - Avatar3EdpropUiFirst;
        // The step-count slots must be tried first, because UiField is null for them.
        if (u32* steps = UiStepsField(t.uiTuningDasp, k))
            SetNumber(out, type, *steps);
        else
            SetNumber(out, type, *UiField(t.uiTuningDasp, k));
    } else if (i >= Avatar3EdpropOriFirst && i < Avatar3EdpropColorSchemeFirst) {
        SetNumber(out, type, *OriField(t.oriAdvisorTuningDasp, i - Avatar3EdpropOriFirst));
    } else if (i >= Avatar3EdpropColorSchemeFirst && i < Avatar3EdpropColorSchemeEyes) {
        // The mask leaves the three colour bytes and drops anything the table keeps above them.
        SetColour(out, type, t.colorScheme.colorSchemeArray[i - Avatar3EdpropColorSchemeFirst].color & 0xffffff);
    } else if (i == Avatar3EdpropColorSchemeEyes || i == Avatar3EdpropColorSchemeHair) {
        SetText(out, type, (i == Avatar3EdpropColorSchemeEyes ? t.colorScheme.colorSchemeEyes : t.colorScheme.colorSchemeHair).filename);
    } else if (i == Avatar3EdpropVersion) {
        SetNumber(out, type, t.skinHeader.version);
    } else if (i == Avatar3EdpropSkeletonName) {
        SetText(out, type, t.skinHeader.skeletonName.filename);
    } else if (i == Avatar3EdpropSiblingFirst || i == Avatar3EdpropSiblingFirst + 1) {
        SetNumber(out, type, t.skinHeader.siblingWeights[i - Avatar3EdpropSiblingFirst]);
    } else if (i >= Avatar3EdpropFeatureColorFirst && i < Avatar3EdpropFeatureColorFirst + 16) {
        SetColour(out, type, t.skinHeader.featureColors[i - Avatar3EdpropFeatureColorFirst].color & 0xffffff);
    } else if (SkinSlot(i, &skin, &kind, &n)) {
        const Avatar3DaspSkin& s = t.skin[skin];
        if (kind == 0)
            SetText(out, type, s.skuteName.filename);
        else if (kind == 1)
            SetText(out, type, s.textureNames[0].filename);
        else
            SetNumber(out, type, s.phenomorphWeights[n]);
    } else if (i >= Avatar3EdpropIntrinsicHairSkute && i <= Avatar3EdpropIntrinsicHeadTexture) {
        // Hair and head are told apart by the index range, skute and texture by parity. The skutes
        // must therefore keep even indices; moving this block by one would swap skute and texture
        // names, here and in set.
        const Avatar3DaspSkin& s = i < Avatar3EdpropIntrinsicHeadSkute ? t.intrinsicHair : t.intrinsicHead;
        SetText(out, type, (i % 2 == 0 ? s.skuteName : s.textureNames[0]).filename);
    } else if (i == Avatar3EdpropTeleportingState) {
        SetId(out, type, t.teleportingState.playTeleportInAnimationAfterStep);
    } else if (i >= Avatar3EdpropAccoutrementFirst && i < Avatar3EdpropPrivileges) {
        SetId(out, type, *AccoutrementField(t.accoutrements, i - Avatar3EdpropAccoutrementFirst));
    } else if (i == Avatar3EdpropPrivileges) {
        SetId(out, type, t.privileges.privilegebits);
    } else if (i == Avatar3EdpropOptions) {
        SetId(out, type, t.privileges.optionbits);
    } else if (i >= Avatar3EdpropSuspensionFirst && i < Avatar3EdpropForcefield) {
        const u32 bit = i - Avatar3EdpropSuspensionFirst;
        u64 end = 0;
        // Reads at most 64 entries. If a privilege is listed more than once the last entry wins,
        // and one that is not listed, or a table without suspensions, gives 0.
        for (u32 k = 0; t.suspensionsPresent && k < std::min<u32>(t.suspensions.suspensionsSize, 64); ++k)
            if (t.suspensions.suspensions[k].avPrivId == bit)
                end = t.suspensions.suspensions[k].time;
        SetId(out, type, end);
    } else if (i == Avatar3EdpropForcefield) {
        SetNumber(out, type, t.forcefield.on);
    } else if (i == Avatar3EdpropAutoChatGroup) {
        SetNumber(out, type, t.autoChatGroup.on);
    } else if (i == Avatar3EdpropVisClass) {
        SetNumber(out, type, t.dStatic.visClass);
    } else if (i == Avatar3EdpropRetrieveStep) {
        SetId(out, type, t.retrieve.step);
    } else if (i == Avatar3EdpropRetainOldStep) {
        SetNumber(out, type, t.retrieve.retain);
    } else {
        SetId(out, type, t.retrieve.droppedStep);
    }
    return true;
}

// Lets a value through to set only when its type equals the descriptor's. No conversion is tried,
// even though NumberOf could read several types.
EdpropSetResult Avatar3Edprops::setEdpropValue(u32 index, const EdpropValue& value)
{
    FidInnerScope inside(&a_);
    if (index >= Avatar3EdpropCount)
        return EdpropSetResultUnidentifiableEdprop;
    if (value.type != Avatar3EdpropDescriptors()[index].type)
        return EdpropSetResultUnusableValue;
    return set(index, value);
}

// Each branch tests its value before it changes anything, so a refused value leaves the table and
// the avatar as they were. Branches that write the table then post the part they changed; posting
// is the branch's own duty, so a new one that writes a field must call the matching post method.
EdpropSetResult Avatar3Edprops::set(u32 i, const EdpropValue& v)
{
    constexpr EdpropSetResult bad = EdpropSetResultUnusableValue;
    Avatar3DaspTable& t = a_.table_;
    Avatar3DaspTableUser* user = a_.tableUser_;
    // Tests the value against its descriptor. It is called by the branches that need it, since the
    // others have tests of their own.
    const auto descriptorCheck = [&] { return Avatar3EdpropDescriptorsCheck(i, v); };
    u32 skin = 0, n = 0;
    int kind = 0;
    if (i == Avatar3EdpropObjectName) {
        if (Length(TextOf(v)) >= NameLimit)
            return bad;
        t.name.name = v.string;
        t.postName(user, 1);
    } else if (i == Avatar3EdpropPosOrDel) {
        const EdpropPosOrDel& p = v.posOrDel;
        // A place in the world (farther than the shared limit from the centre); no delete.
        if (p.posMode != 0 || !CheckRovivPosOrDelEdpropValue(v))
            return bad;
        editedLayer_ = p.layer;
        // The velocity is set to zero, so an avatar moved by the editor does not carry its old
        // speed to the new place.
        a_.body_->setPosVel(a_.worldStep(), p.position, Triple(0, 0, 0));
    } else if (i == Avatar3EdpropAngle) {
        if (!descriptorCheck())
            return bad;
        const s64 s = a_.worldStep();
        // While operating, setting the heading advises the look itself.
        a_.orientation_.setHeading(s, RoundSwobHeading(NumberOf(v)));
        // Before the defaults have been applied there is no re-aim here, because resetToDefaults
        // does it itself once its values are set.
        if (a_.runMode_ != RunModeOperating && defaultsApplied_)
            a_.orientation_.reAim(s);
    } else if (i >= Avatar3EdpropUiFirst && i < Avatar3EdpropOriFirst) {
        if (!descriptorCheck())
            return bad;
        const u32 k = i - Avatar3EdpropUiFirst;
        // Step counts are rounded to whole numbers, 5.5 to 6 for example; the other slots get the
        // rounding of their kind.
        if (u32* steps = UiStepsField(t.uiTuningDasp, k))
            *steps = static_cast<u32>(MathFloor(NumberOf(v) + 0.5));
        else
            *UiField(t.uiTuningDasp, k) = RoundUi(k, NumberOf(v));
        t.postUiTuningDasp(user, 1);
    } else if (i >= Avatar3EdpropOriFirst && i < Avatar3EdpropColorSchemeFirst) {
        if (!descriptorCheck())
            return bad;
        const u32 k = i - Avatar3EdpropOriFirst;
        *OriField(t.oriAdvisorTuningDasp, k) = RoundOri(k, NumberOf(v));
        t.postOriAdvisorTuningDasp(user, 1);
    } else if (i >= Avatar3EdpropColorSchemeFirst && i < Avatar3EdpropColorSchemeEyes) {
        const u32 k = i - Avatar3EdpropColorSchemeFirst;
        t.colorScheme.colorSchemeArray[k].color = ColourOf(v);
        // Grows the count to take in the slot just set: setting slot 5 of a scheme of 3 makes the
        // size 6, and slots 3 and 4 then count with whatever they hold.
        if (t.colorScheme.colorSchemeSize <= k)
            t.colorScheme.colorSchemeSize = k + 1;
        t.postColorScheme(user, 1);
    } else if (i == Avatar3EdpropColorSchemeEyes || i == Avatar3EdpropColorSchemeHair) {
        StringIdLeaky name;
        if (!NormalisedFileName(v, true, &name))
            return bad;
        (i == Avatar3EdpropColorSchemeEyes ? t.colorScheme.colorSchemeEyes : t.colorScheme.colorSchemeHair).filename = name;
        t.postColorScheme(user, 1);
    } else if (i == Avatar3EdpropVersion) {
        const double number = NumberOf(v);
        // Limits the version to 0 to 255; a fraction is cut off by the cast, so 7.9 is stored as
        // 7.
        if (number < 0 || number > 255)
            return bad;
        t.skinHeader.version = static_cast<u32>(number);
        t.postSkinHeader(user, 1);
    } else if (i == Avatar3EdpropSkeletonName) {
        StringIdLeaky name;
        if (!NormalisedFileName(v, true, &name))
            return bad;
        t.skinHeader.skeletonName.filename = name;
        t.postSkinHeader(user, 1);
    } else if (i == Avatar3EdpropSiblingFirst || i == Avatar3EdpropSiblingFirst + 1) {
        if (!WeightOk(NumberOf(v)))
            return bad;
        // The weight is rounded before it is stored, so reading the property back can give a
        // slightly different number from the one set.
        t.skinHeader.siblingWeights[i - Avatar3EdpropSiblingFirst] = static_cast<float>(RoundSkuteSkinWeight(NumberOf(v)));
        t.postSkinHeader(user, 1);
    } else if (i >= Avatar3EdpropFeatureColorFirst && i < Avatar3EdpropFeatureColorFirst + 16) {
        const u32 k = i - Avatar3EdpropFeatureColorFirst;
        // The looks are asked for the colour to use in this slot, so the stored one may differ
        // from the one the editor sent.
        t.skinHeader.featureColors[k].color = a_.looks_->forceLegalFeatureColor(k, ColourOf(v));
        if (t.skinHeader.numFeatureColors <= k)
            t.skinHeader.numFeatureColors = k + 1;
        t.postSkinHeader(user, 1);
    } else if (SkinSlot(i, &skin, &kind, &n)) {
        Avatar3DaspSkin& s = t.skin[skin];
        if (kind == 2) {
            if (!WeightOk(NumberOf(v)))
                return bad;
            s.phenomorphWeights[n] = static_cast<float>(RoundSkuteSkinWeight(NumberOf(v)));
        } else {
            StringIdLeaky name;
            // The extension is dropped from a skute's name and kept on a texture's.
            if (!NormalisedFileName(v, kind == 0, &name))
                return bad;
            (kind == 0 ? s.skuteName : s.textureNames[0]).filename = name;
        }
        // Posts just the skin that changed, whichever of its names or weights it was.
        t.postSkin(user, skin, 1);
    } else if (i >= Avatar3EdpropIntrinsicHairSkute && i <= Avatar3EdpropIntrinsicHeadTexture) {
        const bool hair = i < Avatar3EdpropIntrinsicHeadSkute;
        const bool skute = i % 2 == 0;
        Avatar3DaspSkin& s = hair ? t.intrinsicHair : t.intrinsicHead;
        StringIdLeaky name;
        if (!NormalisedFileName(v, skute, &name))
            return bad;
        if (skute) {
            s.skuteName.filename = name;
        } else {
            s.textureNames[0].filename = name;
            // A first texture needs a count of at least 1 to be part of the list; a larger count
            // is left alone.
            if (s.numTextureNames < 1)
                s.numTextureNames = 1;
        }
        if (hair)
            t.postIntrinsicHair(user, 1);
        else
            t.postIntrinsicHead(user, 1);
    } else if (i == Avatar3EdpropTeleportingState) {
        t.teleportingState.playTeleportInAnimationAfterStep = IdOf(v);
        t.postTeleportingState(user, 1);
    } else if (i >= Avatar3EdpropAccoutrementFirst && i < Avatar3EdpropPrivileges) {
        *AccoutrementField(t.accoutrements, i - Avatar3EdpropAccoutrementFirst) = IdOf(v);
        t.postAccoutrements(user, 1);
        // Setting the shoes also resets the movement, whatever the shoe id is, 0 included. The
        // five slots are the top run speed, walking, backward and running speed and the jump
        // factor, with the same values as in kUiDefaults.
        if (i == Avatar3EdpropShoesPoid) {
            // The shoes' movement: each value through the avatar's own set.
            const struct
            {
                u32 index;
                double value;
            } shoes[] = {{Avatar3EdpropUiFirst + 15, 8}, {Avatar3EdpropUiFirst + 3, 0.35},
                         {Avatar3EdpropUiFirst + 4, 0.35}, {Avatar3EdpropUiFirst + 2, 1},
                         {Avatar3EdpropUiFirst + 16, 1}};
            // Calls back into setEdpropValue, so each value is checked, rounded and posted like
            // one from the editor. The nesting ends there, because none of these indices is the
            // shoes' own.
            for (const auto& s : shoes) {
                EdpropValue value;
                SetNumber(&value, Avatar3EdpropDescriptors()[s.index].type, s.value);
                setEdpropValue(s.index, value);
            }
        }
    } else if (i == Avatar3EdpropPrivileges) {
        t.privileges.privilegebits = IdOf(v);
        t.postPrivileges(user, 1);
    } else if (i == Avatar3EdpropOptions) {
        // Options are stored in 32 bits, so higher bits of the value are cut off, whereas the
        // privileges above keep all 64.
        t.privileges.optionbits = static_cast<u32>(IdOf(v));
        t.postPrivileges(user, 1);
    } else if (i >= Avatar3EdpropSuspensionFirst && i < Avatar3EdpropForcefield) {
        // The avatar keeps the suspension list itself. The value is the suspension's time, which
        // getEdpropValue reads back for the same privilege.
        a_.setSuspension(i - Avatar3EdpropSuspensionFirst, IdOf(v), true);
    } else if (i == Avatar3EdpropForcefield || i == Avatar3EdpropAutoChatGroup) {
        const double on = NumberOf(v);
        // Only exactly 0 or 1 is taken; 0.5 is refused rather than rounded.
        if (on != 0 && on != 1)
            return bad;
        if (i == Avatar3EdpropForcefield) {
            t.forcefield.on = static_cast<u32>(on);
            t.postForcefield(user, 1);
        } else {
            t.autoChatGroup.on = static_cast<u32>(on);
            t.postAutoChatGroup(user, 1);
        }
    } else {
        // The remaining properties are set through the content's own admin object and not written
        // to the table here. Without an admin, or when it refuses, the value counts as unusable.
        PixDiraAdmin* admin = a_.contentVp_->ownDira();
        const double number = NumberOf(v);
        if (i == Avatar3EdpropVisClass) {
            // The tests run from left to right: the range 0 to below 16 and the null check come
            // before the call, so a value out of range does not reach the admin.
            if (number < 0 || number >= 16 || admin == nullptr || !admin->setVisClass(static_cast<u32>(number)))
                return bad;
        } else if (i == Avatar3EdpropRetrieveStep) {
            if (admin == nullptr || !admin->setRetrieveStep(IdOf(v)))
                return bad;
        } else if (i == Avatar3EdpropRetainOldStep) {
            if ((number != 0 && number != 1) || admin == nullptr || !admin->setRetain(number != 0))
                return bad;
        } else if (admin == nullptr || !admin->setDroppedStep(IdOf(v))) {
            return bad;
        }
    }
    return EdpropSetResultOk;
}

// Gives the value a property has in a fresh avatar. The position has none, so it returns false
// there. Properties that no branch names, such as the angle, the version, the sibling weights and
// the phenomorph weights, end in the last two branches and come out as 0.
bool Avatar3Edprops::defaultEdpropValue(u32 i, EdpropValue* out)
{
    if (i >= Avatar3EdpropCount || out == nullptr || i == Avatar3EdpropPosOrDel)
        return false;
    const EdpropType type = Avatar3EdpropDescriptors()[i].type;
    u32 skin = 0, n = 0;
    int kind = 0;
    const StringIdLeaky empty = StringIdToStringIdLeaky(GetStringId(u""));
    if (i == Avatar3EdpropObjectName)
        SetText(out, type, StringIdToStringIdLeaky(GetStringId(u"Avatar3")));
    else if (i >= Avatar3EdpropUiFirst && i < Avatar3EdpropOriFirst) {
        const u32 k = i - Avatar3EdpropUiFirst;
        // Slots 0 and 6 are whole step counts and skip RoundUi, which would treat them as speeds.
        SetNumber(out, type, k == 0 || k == 6 ? kUiDefaults[k] : RoundUi(k, kUiDefaults[k]));
    } else if (i >= Avatar3EdpropOriFirst && i < Avatar3EdpropColorSchemeFirst)
        SetNumber(out, type, RoundOri(i - Avatar3EdpropOriFirst, kOriDefaults[i - Avatar3EdpropOriFirst]));
    else if (i >= Avatar3EdpropColorSchemeFirst && i < Avatar3EdpropColorSchemeEyes)
        SetColour(out, type, 0xffffff);
    else if (i == Avatar3EdpropColorSchemeEyes || i == Avatar3EdpropColorSchemeHair)
        SetText(out, type, empty);
    else if (i == Avatar3EdpropSkeletonName)
        SetText(out, type, StringIdToStringIdLeaky(GetStringId(u"mt0")));
    else if (i >= Avatar3EdpropFeatureColorFirst && i < Avatar3EdpropFeatureColorFirst + 16)
        SetColour(out, type, 0);
    else if ((SkinSlot(i, &skin, &kind, &n) && kind != 2) ||
             (i >= Avatar3EdpropIntrinsicHairSkute && i <= Avatar3EdpropIntrinsicHeadTexture))
        SetText(out, type, empty);
    else if (i == Avatar3EdpropForcefield || i == Avatar3EdpropAutoChatGroup || i == Avatar3EdpropVisClass)
        SetNumber(out, type, 1);
    else if (type == EdpropTypeDoid || type == EdpropTypeUint64)
        SetId(out, type, 0);
    else
        SetNumber(out, type, 0);
    return true;
}

// Sends each default through setEdpropValue, so it is checked and posted as an edit would be; a
// refused one is passed over and the rest still go on. The position is set only when the caller
// gives one.
void Avatar3Edprops::resetToDefaults(EdpropPosOrDel* position)
{
    FidInnerScope inside(&a_);
    for (u32 i = 0; i < Avatar3EdpropCount; ++i) {
        EdpropValue v;
        if (i == Avatar3EdpropPosOrDel) {
            if (position == nullptr)
                continue;
            v.type = EdpropTypePosOrDel;
            v.posOrDel = *position;
        } else if (!defaultEdpropValue(i, &v)) {
            continue;
        }
        setEdpropValue(i, v);
    }
    // The step is read once, after the loop, so that the brain restarts and the look is aimed at
    // the same step, with the new heading already set.
    const s64 s = a_.worldStep();
    if (a_.brain_ != nullptr)
        a_.brain_->resetStateAtStep(s);
    a_.orientation_.reAim(s);
    // Set last: during a first reset, the angle set in the loop then does not re-aim, and the
    // single reAim above does it.
    defaultsApplied_ = true;
    ZLOG(sLog, 6, u"Avatar %lld defaults applied at step %lld\n", static_cast<long long>(a_.doid_),
         static_cast<long long>(s));
}

// Gives the editor a box for the avatar: a scale matrix in m, which must have room for 16 doubles,
// and the place and orientation beside it. It works under the same conditions as reading the
// position property. On false m is not written, but position may have been passed to bodyAt
// already, so the caller should not use it.
bool Avatar3Edprops::editorBox(double* m, Triple* position, FastOri* orientation)
{
    FidInnerScope inside(&a_);
    const s64 step = static_cast<s64>(a_.physicsStep());
    Triple velocity(0, 0, 0);
    if (a_.runMode_ != RunModeOperating || step == 0 || !a_.bodyAt(step, position, &velocity))
        return false;
    for (int k = 0; k < 16; ++k)
        m[k] = 0.0;
    // Elements 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix, which makes the box four
    // times as long along its second axis as along the other two.
    m[0] = 0.5;
    m[5] = 2.0;
    m[10] = 0.5;
    m[15] = 1.0;
    FastOri o = FastOri::identity();
    // Passes position again, so a successful call may refine what bodyAt gave. On failure o is set
    // afresh, so that nothing left in it by the call is used and the box stands unrotated.
    if (!a_.stateAtStep(step, position, &o))
        o = FastOri::identity();
    *orientation = o;
    return true;
}
