/*
 * Holds the editable settings of an activity zone and turns changes to them into records for other
 * hosts. Eight properties, addressed by index, are stored in six members, the units that are
 * digested and sent. A local edit passes through set() to changed(), which marks its member for
 * sending and digests it at once or leaves it for digestPending(). A received record enters
 * through warehouse(), which marks it for digestion but not for sending, so a copy doesn't echo
 * it. sendPending() then writes one record per marked member.
 */
#include "Activity/ActivobRootProperties.h"

namespace {

// The position is the stored enumeration value: 2 is AnyoneButIgnores, 3 is Group. Reordering
// would change the meaning of values already stored or sent, and the length must stay equal to
// kPermissionCount.
const WChar* const kPermissionNames[] = {
    u"OperatorOnly", u"Buddies", u"AnyoneButIgnores", u"Group", u"UserSettableCutoff", u"NoOne", u"Event", u"Everyone",
};
constexpr u32 kPermissionCount = 8;
constexpr u32 kDefaultCapacity = 50;
constexpr u32 kDefaultPermission = 2;
constexpr u32 kGroupPermission = 3;
constexpr unsigned kRecordBytes = 16;

EdpropTypeDesc Integer(const WChar* id, s32 minimum, s32 maximum)
{
    EdpropTypeDesc d;
    d.type = EdpropTypeIntegerRange;
    d.integerRange = {minimum, maximum, 1, {0, 0}};
    d.editableId = id;
    d.name = id;
    d.category = u"Activob";
    return d;
}

// Ids carry no range, so set() checks only the value's type for them.
EdpropTypeDesc Id(const WChar* id)
{
    EdpropTypeDesc d;
    d.type = EdpropTypeDoid;
    d.editableId = id;
    d.name = id;
    d.category = u"Activob";
    d.flags = EdpropFlagClusterSpecific;
    return d;
}

EdpropTypeDesc Permission()
{
    EdpropTypeDesc d;
    d.type = EdpropTypeEnumeration;
    d.enumeration = {kPermissionCount, kPermissionNames};
    d.editableId = u"entryPermissionType";
    d.name = u"entryPermissionType";
    d.category = u"Activob";
    return d;
}

}  // namespace

const EdpropTypeDesc* ActivobRootProperties::table()
{
    // Entries must stand in the order of the property indices, because get() and set() look up the
    // descriptor by index. The table is built on the first call and lives until the program ends,
    // so callers may keep the pointer.
    static const EdpropTypeDesc kTable[Count] = {
        Integer(u"userCapacity", 1, 100), Permission(),
        Integer(u"useZoneMegaphone", 0, 1), Id(u"conversationId"),
        Id(u"entryGroupId"),              Id(u"manipulateGroupId"),
        Integer(u"hideMenuOptionInfo", 0, 1), Integer(u"hideMenuOptionExit", 0, 1),
    };
    return kTable;
}

u32 ActivobRootProperties::selector(Member member)
{
    // Indexed by Member. These numbers become the low byte of a record code and must agree with
    // the cases in warehouse(), or a record would land in another member.
    static const u32 kSelectors[MemberCount] = {16, 17, 18, 32, 33, 34};
    return member < MemberCount ? kSelectors[member] : 0;
}

ActivobRootProperties::ActivobRootProperties()
{
    // Written directly instead of through set(), so a new object has nothing marked to send or
    // digest.
    state_.userCapacity = kDefaultCapacity;
    state_.config.entryPermissionType = kDefaultPermission;
}

ActivobRootProperties::Member ActivobRootProperties::memberOf(u32 index)
{
    switch (index) {
    case UserCapacity:
        return MemberUserCapacity;
    case UseZoneMegaphone:
        return MemberUseZoneMegaphone;
    case ConversationId:
        return MemberConversationId;
    case EntryGroupId:
        return MemberEntryGroupId;
    case ManipulateGroupId:
        return MemberManipulateGroupId;
    // The entry permission and both menu options share one member, so editing any of them sends
    // the whole config.
    default:
        return MemberConfig;
    }
}

bool ActivobRootProperties::get(u32 index, EdpropValue* out) const
{
    if (index >= Count)
        return false;
    out->type = table()[index].type;
    switch (index) {
    case UserCapacity:
        out->integerRange = static_cast<s32>(state_.userCapacity);
        return true;
    case EntryPermissionType:
        out->enumeration = state_.config.entryPermissionType;
        return true;
    case UseZoneMegaphone:
        out->integerRange = static_cast<s32>(state_.useZoneMegaphone);
        return true;
    case ConversationId:
        out->doid = state_.conversationId;
        return true;
    case EntryGroupId:
        out->doid = state_.entryGroupId;
        return true;
    case ManipulateGroupId:
        out->doid = state_.manipulateGroupId;
        return true;
    case HideMenuOptionInfo:
        out->integerRange = static_cast<s32>(state_.config.hideMenuOptionInfo);
        return true;
    // The index was checked above, so only HideMenuOptionExit arrives here.
    default:
        out->integerRange = static_cast<s32>(state_.config.hideMenuOptionExit);
        return true;
    }
}

bool ActivobRootProperties::defaultValue(u32 index, EdpropValue* out) const
{
    if (index >= Count)
        return false;
    out->type = table()[index].type;
    // Zero serves as the default of the other six properties: no id, option off.
    out->uint64 = 0;
    if (index == UserCapacity)
        out->integerRange = kDefaultCapacity;
    else if (index == EntryPermissionType)
        out->enumeration = kDefaultPermission;
    return true;
}

// Refuses a bad index, type or range before touching any state. A capacity of 0 or 101 is
// unusable, for example, as its range is 1 to 100. An accepted value counts as a change even when
// it equals the old one.
EdpropSetResult ActivobRootProperties::set(u32 index, const EdpropValue& value)
{
    if (index >= Count)
        return EdpropSetResultUnidentifiableEdprop;
    const EdpropTypeDesc& desc = table()[index];
    if (value.type != desc.type)
        return EdpropSetResultUnusableValue;
    if (desc.type == EdpropTypeIntegerRange &&
        (value.integerRange < desc.integerRange.minimum || value.integerRange > desc.integerRange.maximum))
        return EdpropSetResultUnusableValue;
    if (desc.type == EdpropTypeEnumeration && value.enumeration >= kPermissionCount)
        return EdpropSetResultUnusableValue;
    switch (index) {
    case UserCapacity:
        state_.userCapacity = static_cast<u32>(value.integerRange);
        break;
    case EntryPermissionType:
        state_.config.entryPermissionType = value.enumeration;
        // An entry group has meaning only under Group permission. Going from 3 to 2 with a group
        // set clears the id and marks two members: the entry group here and the config below. The
        // new permission is already stored, so a digest callback run from here sees both new
        // values.
        if (value.enumeration != kGroupPermission && state_.entryGroupId != 0) {
            state_.entryGroupId = 0;
            changed(MemberEntryGroupId);
        }
        break;
    case UseZoneMegaphone:
        state_.useZoneMegaphone = static_cast<u32>(value.integerRange);
        break;
    case ConversationId:
        state_.conversationId = value.doid;
        break;
    case EntryGroupId:
        state_.entryGroupId = value.doid;
        break;
    case ManipulateGroupId:
        state_.manipulateGroupId = value.doid;
        break;
    case HideMenuOptionInfo:
        state_.config.hideMenuOptionInfo = static_cast<u32>(value.integerRange);
        break;
    default:
        state_.config.hideMenuOptionExit = static_cast<u32>(value.integerRange);
        break;
    }
    changed(memberOf(index));
    return EdpropSetResultOk;
}

void ActivobRootProperties::changed(Member member)
{
    Flags& f = flags_[member];
    f.present = true;
    f.toSend = true;
    anyToSend_ = true;
    // While operating, the callbacks run inside the set() call, after the new value is stored.
    // Otherwise several edits to one member collapse into a single later digest.
    if (operating_) {
        if (digest_)
            digest_(member);
        if (changed_)
            changed_();
    } else {
        f.toDigest = true;
        anyToDigest_ = true;
    }
}

// Goes through set(), so every member ends up marked for sending, even those already at their
// default.
void ActivobRootProperties::resetToDefaults()
{
    for (u32 i = 0; i < Count; ++i) {
        EdpropValue v;
        defaultValue(i, &v);
        set(i, v);
    }
}

void ActivobRootProperties::warehouse(const ActivobRootDasp& dasp)
{
    Member member;
    // Only the low byte selects the member: with component 133 the base is 34048, and code 34081
    // gives 33, the config. An unknown selector leaves state and flags as they were.
    switch (dasp.code & 0xFF) {
    case 16:
        member = MemberUseZoneMegaphone;
        state_.useZoneMegaphone = dasp.useZoneMegaphone;
        break;
    case 17:
        member = MemberConversationId;
        state_.conversationId = dasp.conversationId;
        break;
    case 18:
        member = MemberEntryGroupId;
        state_.entryGroupId = dasp.entryGroupId;
        break;
    case 32:
        member = MemberUserCapacity;
        state_.userCapacity = dasp.userCapacity;
        break;
    case 33:
        member = MemberConfig;
        state_.config = dasp.config;
        break;
    case 34:
        member = MemberManipulateGroupId;
        state_.manipulateGroupId = dasp.manipulateGroupId;
        break;
    default:
        return;
    }
    // Two records for one member before the next digest leave the later value and cause one
    // callback.
    flags_[member].present = true;
    flags_[member].toDigest = true;
    anyToDigest_ = true;
}

void ActivobRootProperties::digestPending()
{
    if (!anyToDigest_)
        return;
    // Both this flag and the member's own are cleared before the callback, so a change made from
    // inside it is marked again and not lost.
    anyToDigest_ = false;
    for (u32 m = 0; m < MemberCount; ++m) {
        if (!flags_[m].toDigest)
            continue;
        flags_[m].toDigest = false;
        if (digest_)
            digest_(static_cast<Member>(m));
    }
}

// The low byte of codeBase must be zero, since the selector is added to it. The bytes passed to
// send are valid only during that call, because the buffer is local to the loop.
void ActivobRootProperties::sendPending(u32 codeBase, const std::function<void(const u8*, unsigned)>& send)
{
    if (!anyToSend_)
        return;
    for (u32 m = 0; m < MemberCount; ++m) {
        if (!flags_[m].toSend)
            continue;
        ActivobRootDasp dasp = state_;
        dasp.code = codeBase + selector(static_cast<Member>(m));
        u8 bytes[kRecordBytes];
        const unsigned used = ActivobRootDaspMarshal(dasp, bytes, sizeof bytes);
        // A member that could not be marshalled keeps its mark and is tried again at the next
        // call.
        if (used == 0)
            continue;
        send(bytes, used);
        flags_[m].toSend = false;
    }
    anyToSend_ = false;
    // Recomputed from the members, so the early return above can't hide one that was skipped.
    for (const Flags& f : flags_)
        anyToSend_ = anyToSend_ || f.toSend;
}
