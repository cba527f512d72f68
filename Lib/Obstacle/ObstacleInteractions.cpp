// The obstacle's interaction menu as its instances offer it: the name and show flag of each of the
// 58 indices for an avatar, the default interaction and the menu title; and each instance's
// interaction face, which forwards to the obstacle.
#include "Obstacle/Obstacle.h"

#include "ContentVp/ContentVp1.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "Obstacle/ObstacleTexts.h"
#include "Obstacle/ObstacleSignText.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Zamta/InterfaceStringId.h"
#include "ZoneApi/PixActivityZone.h"

#include <cstring>

namespace {

constexpr int kEndActivityFormat = 10;

// A null text has no prefix, while an empty prefix fits every text that is not null. A text
// shorter than the prefix ends the loop at its terminating zero, which differs from the prefix
// character there, so nothing past its end is read: "Zamta" against "ZamtaDocUrl" stops at index
// 5.
bool BeginsWith(const WChar* text, const WChar* prefix)
{
    if (text == nullptr)
        return false;
    for (; *prefix != 0; ++prefix, ++text)
        if (*text != *prefix)
            return false;
    return true;
}

// Two null texts do not count as the same. The null tests must come first, because a string view
// cannot be built from a null pointer.
bool SameText(const WChar* a, const WChar* b)
{
    return a != nullptr && b != nullptr && std::u16string_view(a) == std::u16string_view(b);
}

// The text is formatted once, on the first call, and each later call returns that same id. A
// failed format gives the null id, and that is kept too.
const StringId& EndActivityName()
{
    static const StringId name = [] {
        DataDrivenFormatter f(const_cast<_dataDrivenSprintfHandle*>(ObstacleFormat(kEndActivityFormat)));
        WChar text[256];
        return f.format(text, 256) >= 0 ? StringId(text) : StringId();
    }();
    return name;
}

}  // namespace

// What the menu's rules know of the acting avatar, read once per question.
struct ObstacleActor
{
    u64 doid = 0;
    PiWobPresence* presence = nullptr;
    u32 privileges[2] = {0, 0};

    // A null avatar leaves the doid at 0 and the presence null, the two values interactionName()
    // tests before it offers anything.
    explicit ObstacleActor(PiWobAvatar* avatar)
    {
        if (avatar == nullptr)
            return;
        // A fault in the avatar leaves the facts at their defaults.
        FidGuardedCall(avatar, [&] {
            doid = avatar->doid();
            avatar->privileges(privileges);
            presence = static_cast<PiWobPresence*>(avatar->getInterface(InterfaceStringId<PiWobPresence>(), -1));
            // An avatar that does not answer the presence interface itself is asked for its main
            // presence instead.
            if (presence == nullptr)
                presence = avatar->avatarMainPresence();
        });
    }
    // True for a holder of privilege 0 or 1, the two lowest bits of the first word.
    // Obstacle::ownerOrPrivileged() applies the same mask to the sender of a kill message, so the
    // two must change together.
    bool privileged() const { return (privileges[0] & 3u) != 0; }
    // k must be below 64, since there are two words of 32 bits. Privilege 6 is bit 6 of word 0
    // (0x40), and privilege 33 would be bit 1 of word 1.
    bool holdsPrivilege(u32 k) const { return (privileges[k / 32] & (1u << (k % 32))) != 0; }
};

// A registered helper answers only while the flag of its kind is on, so callers must expect null
// even after setInteractionHelper().
PixObstacleInteractionHelper* Obstacle::hostedHelper(ObstacleHelperKind kind)
{
    const u8 on = kind == ObstacleHelperKind::Jukebox       ? digUseMusicHelper_
                  : kind == ObstacleHelperKind::MovieScreen ? digUseMovieHelper_
                                                            : digIsMannequin_;
    return on ? interactionHelpers_[static_cast<int>(kind)] : nullptr;
}

// Turns a menu index into a helper kind and that helper's local index. The ranges are half open: 8
// to 14 jukebox, 31 to 46 movie screen, 48 to 57 mannequin, which leaves 47 to the switch in
// interactionName(). Index 50 gives the mannequin, local 2 and the text of slot 22. The outputs
// are written only when the result is true.
bool Obstacle::helperBlock(int n, ObstacleHelperKind* kind, int* local, StringId* entry)
{
    struct Block
    {
        int first;
        int count;
        ObstacleHelperKind kind;
    };
    for (const Block& b : {Block{ObstacleJukeboxFirst, ObstacleJukeboxCount, ObstacleHelperKind::Jukebox},
                           Block{ObstacleMovieFirst, ObstacleMovieCount, ObstacleHelperKind::MovieScreen},
                           Block{ObstacleMannequinFirst, ObstacleMannequinCount, ObstacleHelperKind::Mannequin}}) {
        if (n < b.first || n >= b.first + b.count)
            continue;
        *kind = b.kind;
        *local = n - b.first;
        *entry = StringId();
        // Computed for each kind but used only for the mannequin, whose local indices 0 to 9 give
        // slots 20 to 29.
        const u32 slot = ObstacleMannequinFirstSlot + static_cast<u32>(*local);
        if (b.kind == ObstacleHelperKind::Mannequin && warehouse_.textSlotPresent[slot])
            *entry = StringId(warehouse_.textSlot[slot].text.chars());
        return true;
    }
    return false;
}

// Only the pointer is kept, and the helper's protected destructor rules out deleting it through
// this type. The helper must therefore stay alive while it is registered; passing null withdraws
// it.
void Obstacle::setInteractionHelper(ObstacleHelperKind kind, PixObstacleInteractionHelper* helper)
{
    interactionHelpers_[static_cast<int>(kind)] = helper;
}

// Answers one index in three stages: an unusable avatar is turned away, then the helper blocks are
// tried, then the switch decides. The returned name and the show flag are separate answers: many
// cases return a name for an entry that is hidden, so callers must go by *shown and not by whether
// the name is null.
StringId Obstacle::interactionName(u32 instance, int context, int n, PiWobAvatar* avatar, bool* shown)
{
    namespace N = ObstacleInteractionNames;
    *shown = true;
    const ObstacleActor actor(avatar);
    // This comes before the helper blocks, so a helper is never asked on behalf of an avatar
    // without a doid or a presence.
    if (actor.doid == 0 || actor.presence == nullptr) {
        *shown = false;
        return GuiConstantsCommonWordUnknown.stringId();
    }
    const ObstacleDaspConfig& c = warehouse_.config;
    // An owner of 0 means none is known. The tests below demand a nonzero owner, so that an
    // unknown owner never equals an unknown pilot.
    const u64 owner = warehouse_.dStaticPresent ? warehouse_.dStatic.ownerDoid : 0;
    const bool isOwner = owner != 0 && owner == actor.doid;
    const bool privileged = actor.privileged();
    const u64 pilot = cvp1_ != nullptr ? cvp1_->pilotDoid() : 0;
    const bool pilotOwns = owner != 0 && pilot == owner;
    // A missing url becomes an empty text, so that the cases below can read viewUrl[0] without a
    // null test.
    const WChar* viewUrl = c.viewUrlText.chars() != nullptr ? c.viewUrlText.chars() : u"";
    const int type = zoneType();
    // Zone types 10 to 13 count as a lot, both ends included. funSpot excludes them, so the two
    // are never true together.
    const bool lot = type >= 10 && type <= 13;
    const bool funSpot = c.carriable && c.useActivob && !lot;
    const bool flag = activityFlag_.isActivityFlag();
    // The carrier is looked up only for a carriable obstacle. beingCarried rests on
    // trackedCarrier_ instead of this lookup, so the two come from different sources.
    const u64 carrier = c.carriable ? carrierNow() : 0;
    const bool carriedByActor = c.carriable && carrier != 0 && carrier == actor.doid;
    const bool beingCarried = c.carriable && trackedCarrier_ != 0;

    // The hosted helpers' blocks.
    ObstacleHelperKind kind;
    int local = 0;
    StringId entry;
    // The helpers' indices are settled here and never reach the switch, which is why it has no
    // cases for them.
    if (helperBlock(n, &kind, &local, &entry)) {
        PixObstacleInteractionHelper* helper = hostedHelper(kind);
        if (helper == nullptr) {
            *shown = false;
            return StringId();
        }
        StringId name;
        FidGuardedCall(helper, [&] { name = helper->helperInteraction(local, avatar, shown, entry); });
        return name;
    }

    // Whether this instance's obstacle shows editable sign text; without a viewer, whether it
    // names a sign script.
    const bool viewed = cvp1_ != nullptr && cvp1_->viewer() != nullptr;
    const bool signNamed = warehouse_.signScriptPresent && warehouse_.signScript.filename.chars() != nullptr &&
                           warehouse_.signScript.filename.chars()[0] != 0;
    const bool signShown = signTextShown();
    // Null both when the obstacle hosts no zone and when the hosted zone cannot be had.
    // insideZone() uses the pointer unchecked, so callers test it for null first, as cases 3 and 4
    // do.
    PixActivityZone* zone = hostsActivityZone() ? activityZone() : nullptr;
    auto insideZone = [&] {
        Triple at{0, 0, 0};
        // A presence whose position cannot be read counts as outside the zone, as does a fault in
        // the zone's own test.
        if (!FidGuardedCall(actor.presence, [&] { at = actor.presence->presencePosition(); }))
            return false;
        bool inside = false;
        FidGuardedCall(zone, [&] { inside = zone->containsPoint(at); });
        return inside;
    };

    switch (n) {
    // Both start entries share one rule: megaphone mode, the pilot as owner, no group bound and
    // none pending. The pending test keeps a second start from being offered while the first is
    // still being settled.
    case 0:
    case 1:
        *shown = group_.megaphoneMode && pilotOwns && group_.megaphoneGroupId == 0 && pendingGroup_ == 0;
        return StringId(n == 0 ? N::StartOneWay : N::StartTwoWay);
    // Needs a bound group where the start entries need none, so Close is never shown together with
    // them.
    case 2:
        *shown = group_.megaphoneMode && pilotOwns && group_.megaphoneGroupId != 0;
        return StringId(N::Close);
    case 3: {
        // With a viewer the sign must really be showing; without one, a configured script name is
        // enough.
        const bool editable = viewed ? signShown : signNamed;
        *shown = editable && !flag && (isOwner || privileged);
        if (hostsActivityZone()) {
            if (zone == nullptr || insideZone())
                *shown = false;
            return StringId(N::Customize);
        }
        // The order of the next two tests matters. A sign that is not editable hides the entry,
        // but a url beginning with "ZamtaDocUrl" then brings it back for the owner or a privileged
        // avatar, whatever the earlier tests said.
        if (!signEditable())
            *shown = false;
        if (BeginsWith(viewUrl, u"ZamtaDocUrl") && (isOwner || privileged))
            *shown = true;
        return StringId(N::Edit);
    }
    // The tests run from weak to strong and the last one that applies wins. A sign shows the entry
    // to avatars other than the owner, a url shows it to everyone, and then the game kit on
    // instance 0, the activity zone or the vending machine can hide it. With the url
    // "VendingMachine" the flag goes true and then false, and the obstacle is offered through
    // Browse (18) instead.
    case 4: {
        *shown = false;
        if (signShown && !isOwner && !group_.megaphoneMode)
            *shown = true;
        if (viewUrl[0] != 0)
            *shown = true;
        if (instance == 0 && digUseGameKit_)
            *shown = false;
        if (hostsActivityZone()) {
            if (zone == nullptr || insideZone())
                *shown = false;
            static const StringId read(N::Read);
            return read;
        }
        if (SameText(viewUrl, u"VendingMachine"))
            *shown = false;
        return GuiConstantsCommonWordRead.stringId();
    }
    // A copy needs a link still available, permission to copy and a document edited at least once.
    // Otherwise the entry goes by the common "Read" name but stays hidden.
    case 5: {
        const ObstacleDaspZamtaDoc& doc = warehouse_.zamtaDoc;
        const bool copy = warehouse_.zamtaDocPresent && doc.availableLinks > 0 && doc.takingCopiesAllowed != 0 &&
                          doc.editedAtLeastOnce != 0;
        *shown = copy;
        return copy ? StringId(N::TakeACopy) : GuiConstantsCommonWordRead.stringId();
    }
    case 6:
        *shown = carriedByActor && actor.holdsPrivilege(6);
        return GuiConstantsCommonWordTakeOut.stringId();
    // The carriable test stands before carrying(), so the carrying part is consulted only for an
    // obstacle that can be carried.
    case 7:
        *shown = context != 1 && c.carriable && carrier == 0 && actor.holdsPrivilege(6) &&
                 carrying()->mayBeCarriedBy(actor.doid);
        return GuiConstantsCommonWordPickUpAndPutAway.stringId();
    // Entries 15 and 16 split on isKilled(), so in kill mode exactly one of them is shown for an
    // instance, beside Exit Kill Mode.
    case 15:
        *shown = group_.killMode && isKilled(instance);
        return StringId(N::AddToList);
    case 16:
        *shown = group_.killMode && !isKilled(instance);
        return StringId(N::KillFromList);
    case 17:
        *shown = group_.killMode;
        return StringId(N::ExitKillMode);
    case 18:
        *shown = SameText(viewUrl, u"VendingMachine");
        return GuiConstantsCommonWordBrowse.stringId();
    case 19:
        *shown = (warehouse_.dStaticPresent && warehouse_.dStatic.productId != 0) || flag;
        return GuiConstantsCommonWordAbout.stringId();
    // The activity's host sees this on an activity flag; a privileged avatar sees it on any
    // obstacle.
    case 20:
        *shown = (flag && actor.doid == activityFlag_.hostDoid()) || privileged;
        return EndActivityName();
    case 21:
    // Four refill choices numbered from 0, so index 23 asks for choice 2. In context 1 they appear
    // only while the obstacle is being carried. A choice without a label leaves the name null, and
    // that hides the entry.
    case 22:
    case 23:
    case 24: {
        StringId name;
        if ((context != 1 || beingCarried) && funSpot) {
            WChar text[256] = {};
            if (refillChoiceLabel(static_cast<u32>(n - 21), actor.doid, text, 256))
                name = StringId(text);
        }
        *shown = !name.isNull();
        return name;
    }
    // The name tells what choosing the entry would do, so a boundary now showing gives "Hide
    // Boundary".
    case 25:
        *shown = context != 1 && pilotOwns && c.carriable && c.useActivob && type != 15 && !beingCarried;
        return StringId(warehouse_.activobExtras.showActivobBoundary ? N::HideBoundary : N::ShowBoundary);
    case 26:
    case 27:
        *shown = false;
        return StringId();
    case 28: {
        StringId name;
        if (c.useTeleportGeneric && warehouse_.textSlotPresent[ObstacleTeleportNameSlot])
            name = StringId(warehouse_.textSlot[ObstacleTeleportNameSlot].text.chars());
        *shown = !name.isNull();
        return name;
    }
    // A lastLocal_ of exactly (0, 0, 0) counts as having no place to put the obstacle back to.
    case 29:
        *shown = carriedByActor && (type == 11 || type == 13 || funSpot) &&
                 !(lastLocal_.x() == 0 && lastLocal_.y() == 0 && lastLocal_.z() == 0);
        return GuiConstantsCommonWordPutBack.stringId();
    case 30:
        *shown = carriedByActor && (lot || funSpot);
        return GuiConstantsCommonWordPreVis.stringId();
    case 47: {
        // An unknown owner of 0 cannot match here, because an actor whose doid is 0 was turned
        // away at the top. Privilege 0 is enough by itself, even when the obstacle is not a
        // mannequin.
        const bool mannequinOwner = c.isMannequin && actor.doid == owner;
        const bool name = mannequinOwner || actor.holdsPrivilege(0);
        *shown = name;
        return name ? StringId(N::EditMannequin) : StringId();
    }
    // The cases above and the helper blocks together take all of 0 to 57, so only an index outside
    // the menu arrives here.
    default:
        *shown = false;
        return GuiConstantsCommonWordUnknown.stringId();
    }
}

// Finds where to anchor the highlight. Mode 0 needs an entry that the avatar is shown by default,
// mode 1 does not ask, and other modes fail. The point may have been written even when the result
// is false, so callers may use it only on true.
bool Obstacle::interactionPoint(u32 instance, int mode, PiWobAvatar* avatar, Triple* point)
{
    if (doid_ == 0 || (mode != 0 && mode != 1))
        return false;
    if (mode == 0 && defaultInteractionIndex(instance, 0, avatar) == -1)
        return false;
    // The model's high point holds the point where it is.
    const bool fixed = highPoint(point);
    if (signTextShown()) {
        // The faces are brought up to date before faceValid() and centre() are read, since both
        // depend on them.
        signText_->updateFaces(true);
        if (signText_->faceValid()) {
            if (!fixed) {
                *point = signText_->centre();
                if (mode == 1) {
                    // Mode 1 lifts the point half a unit along the local up direction: with up (0,
                    // 1, 0), a centre at y = 2 becomes y = 2.5.
                    const Triple up = upAt(*point);
                    *point = Triple(point->x() + 0.5 * up.x(), point->y() + 0.5 * up.y(), point->z() + 0.5 * up.z());
                }
            }
            return true;
        }
    }
    // The nearest surface point of the instance: no presence answers it yet.
    return false;
}

// The lowest shown index wins, so the numbering of the menu is also its priority: if 3 and 19 are
// both shown, the answer is 3. Each step is a full interactionName() call, which reads the avatar
// again and may ask a helper. The result is -1 when nothing is shown.
int Obstacle::defaultInteractionIndex(u32 instance, int context, PiWobAvatar* avatar)
{
    for (int n = 0; n < ObstacleNumInteractions; ++n) {
        bool shown = false;
        interactionName(instance, context, n, avatar, &shown);
        if (shown)
            return n;
    }
    return -1;
}

StringId Obstacle::interactionTitle(int kind)
{
    if (kind != 0)
        return StringId();
    // A sign that is shown but not editable does not give the title; the obstacle's configured
    // name does.
    if (signTextShown() && signEditable())
        return StringId(group_.megaphoneMode ? ObstacleInteractionNames::Megaphone : ObstacleInteractionNames::Sign);
    return warehouse_.namePresent ? StringId(warehouse_.name.name.chars()) : StringId();
}

// --- The instance's interaction face -----------------------------------------------------------

int ObstacleTrampoline::numInteractions(PiWobAvatar*)
{
    FidInnerScope inside(this);
    return ObstacleNumInteractions;
}

StringId ObstacleTrampoline::interaction(int index, PiWobAvatar* avatar, bool* shown)
{
    FidInnerScope inside(this);
    return obstacle_->interactionName(index_, 0, index, avatar, shown);
}

// The menu kind is handed on as the context, so kind 1 drops entries such as picking up, which
// interaction() with its fixed context 0 can offer.
StringId ObstacleTrampoline::nthInteraction(int menuKind, int index, PiWobAvatar* avatar, bool* offered, u8* extra)
{
    FidInnerScope inside(this);
    *extra = 0;
    return obstacle_->interactionName(index_, menuKind, index, avatar, offered);
}

// True says only that the request was passed on, not that the index did anything.
bool ObstacleTrampoline::executeNthInteraction(int index, PiWobAvatar* avatar)
{
    FidInnerScope inside(this);
    obstacle_->executeInteraction(index_, index, avatar);
    return true;
}

bool ObstacleTrampoline::executeNamedInteraction(const StringId& name, PiWobAvatar* avatar)
{
    return obstacle_->executeNamedInteraction(index_, name, avatar);
}

int ObstacleTrampoline::defaultInteraction(PiWobAvatar* avatar)
{
    FidInnerScope inside(this);
    return obstacle_->defaultInteractionIndex(index_, 0, avatar);
}

void* ObstacleTrampoline::interactableQueryInterface(const StringId& name, s32 index)
{
    return queryInterface(name, index);
}

char* ObstacleTrampoline::interactableName(char* buffer, u32 length)
{
    return obstacle_->carriable()->name(buffer, length);
}

StringId ObstacleTrampoline::objectName(bool flag)
{
    FidInnerScope inside(this);
    // A true flag asks for kind 1, for which the title is the null id.
    return obstacle_->interactionTitle(flag ? 1 : 0);
}

bool ObstacleTrampoline::highlightAnchor(int mode, PixWobHighlightContext*, Triple* point)
{
    FidInnerScope inside(this);
    // The point is judged for the pilot's avatar, as the caller names none; in mode 0 it therefore
    // depends on what the pilot is offered.
    return obstacle_->interactionPoint(index_, mode, obstacle_->pilotAvatar(), point);
}

bool ObstacleTrampoline::inKillMode()
{
    return obstacle_->group().killMode;
}
