/*
 * Lets an editor read and change a zone's record as a numbered list of edprops. Values that are
 * set pass ZoneEdpropCheck and wait in an EdpropsBuffer; the record itself changes only in
 * updateCustomTransferEdprops, which copies between the buffer and the zone's store in either
 * direction. On the way into the record it notes which parts changed and then posts each of those
 * once. The edprop index ties everything together: MemberOf, GridOf, Entries, BuildTable and
 * defaultEdpropValue each switch on or index by the same numbers, so a new or moved edprop has to
 * be changed in all of them.
 */
#include "Zone/ZoneEditable.h"

#include "Daspc/Daspc.h"
#include "Editor/EdpropsBuffer.h"
#include "Zone/Zone.h"
#include "UnicodeApi/StdlibU.h"

#include <cmath>
#include <string>

namespace {

// The position in this list is the number kept in the record's opinion field: 0 DontCare, 1 Deny,
// 2 Permit. Reordering the texts would change the meaning of stored opinions.
const WChar* const OpinionTexts[3] = {u"DontCare", u"Deny", u"Permit"};

// How an edprop maps onto the record: its field's kind and the part it belongs to.
enum class Kind
{
    Integer,
    Real,
    Enumeration,
    Text,
    File,
    Doid,
};

// One bit for each piece of the record that is posted separately. The bits are gathered in one
// word during a transfer, so several changed fields of one part lead to a single post.
enum Part : u32
{
    PartCommon = 1u << 0,
    PartOpinions = 1u << 1,
    PartSoundName = 1u << 2,
    PartSoundVolume = 1u << 3,
    PartSoundNest = 1u << 4,
    PartSoundWalls = 1u << 5,
    PartMusicName = 1u << 6,
    PartMusicVolume = 1u << 7,
    PartMusicNest = 1u << 8,
    PartMusicWalls = 1u << 9,
    PartClubId = 1u << 10,
};

// Points into the store given to MemberOf and is good only as long as that store. Just the pointer
// that belongs to the kind is set: integer serves Integer and Enumeration, text serves Text and
// File. ValueOf and Load follow that pointer without testing it, so kind and pointer must match.
struct Member
{
    Kind kind;
    Part part;
    u32* integer = nullptr;
    double* real = nullptr;
    StringIdLeaky* text = nullptr;
    u64* doid = nullptr;
};

// The record field of edprops 0 to 37.
Member MemberOf(ZoneDaspStore& s, u32 index)
{
    ZoneDaspCommon& c = s.common;
    ZoneDaspPermissionOpinions& o = s.permissionOpinions;
    // The order here is that of edprops 14 to 25 and must agree with the Permissions rows of
    // Entries. Index 21, for example, picks opinions[7], LiveMap, and row 21 is useLiveMap.
    u32* const opinions[12] = {&o.Paintguns,      &o.Buggies,  &o.Jetpacks,   &o.Zamtaballs,
                               &o.Dynavs,         &o.GameGear, &o.ChangeClothing,
                               &o.LiveMap,        &o.Forcefield,  // the editor lists LiveMap first
                               &o.DropAnything,   &o.PickupAnything, &o.Portazones};
    switch (index) {
    case 0: return {Kind::Integer, PartCommon, &c.active};
    case 1: return {Kind::Text, PartCommon, nullptr, nullptr, &c.name};
    case 2: return {Kind::Integer, PartCommon, &c.maxCapacity};
    case 3: return {Kind::Real, PartCommon, nullptr, &c.zoneHeight};
    case 4: return {Kind::Real, PartCommon, nullptr, &c.maxHeight};
    case 5: return {Kind::Integer, PartCommon, &c.zoneType};
    case 6: return {Kind::Real, PartCommon, nullptr, &c.minHeight};
    case 7: return {Kind::Integer, PartCommon, &c.priority};
    case 8: return {Kind::Integer, PartCommon, &c.interior};
    case 9: return {Kind::Integer, PartCommon, &c.atomic};
    case 10: return {Kind::Integer, PartCommon, &c.dispersionExempt};
    case 11: return {Kind::Integer, PartCommon, &c.oneway};
    case 12: return {Kind::Real, PartCommon, nullptr, &c.width};
    case 13: return {Kind::Real, PartCommon, nullptr, &c.length};
    case 26: return {Kind::File, PartSoundName, nullptr, nullptr, &s.soundScapeName.filename};
    case 27: return {Kind::Real, PartSoundVolume, nullptr, &s.soundScapeVolume};
    case 28: return {Kind::Real, PartSoundNest, nullptr, &s.soundScapeNestLevel};
    case 29: return {Kind::Real, PartSoundWalls, nullptr, &s.soundScapeVolumeThroughWalls};
    case 30: return {Kind::File, PartMusicName, nullptr, nullptr, &s.musicScapeName.filename};
    case 31: return {Kind::Real, PartMusicVolume, nullptr, &s.musicScapeVolume};
    case 32: return {Kind::Real, PartMusicNest, nullptr, &s.musicScapeNestLevel};
    case 33: return {Kind::Real, PartMusicWalls, nullptr, &s.musicScapeVolumeThroughWalls};
    case 34: return {Kind::Text, PartCommon, nullptr, nullptr, &c.zoneHouseName};
    case 35: return {Kind::Text, PartCommon, nullptr, nullptr, &c.zoneEnvControlScript};
    case 36: return {Kind::Text, PartCommon, nullptr, nullptr, &c.zoneWeatherName};
    case 37: return {Kind::Doid, PartClubId, nullptr, nullptr, nullptr, &s.zoneClubId};
    // Takes every index without a case of its own, which is right only for 14 to 25. An index
    // above 37 would read past the twelve opinions, so callers stay below the named attributes.
    default: return {Kind::Enumeration, PartOpinions, opinions[index - 14]};
    }
}

// The record field a real edprop is rounded to: bits and range.
struct Grid
{
    u32 bits;
    double minimum, maximum;
};

// The grid is as wide as or wider than the range BuildTable offers for the same edprop, so a value
// that passed the range check also lies on the grid. With both ends included, 14 bits over 0 to
// 8191.5 make 16383 steps of 0.5, and 2 bits over 100 to 400 make the four levels 100, 200, 300
// and 400.
Grid GridOf(u32 index)
{
    switch (index) {
    case 3:
    case 4:
    case 6: return {26, 0.0, 6710886.3};
    case 12:
    case 13: return {14, 0.0, 8191.5};
    case 28:
    case 32: return {2, 100.0, 400.0};
    default: return {7, 0.0, 127.0};  // the volumes
    }
}

struct Entry
{
    const WChar* id;
    const WChar* label;
    const WChar* category;
};

// The row number is the edprop index. A row put in the middle would shift all later ones away from
// the cases in the switches.
const Entry Entries[38] = {
    {u"active", u"Active flag", u"Zone Info"},
    {u"zoneName", u"Name of Zone", u"Zone Info"},
    {u"maxCapacity", u"Max avatars allowed in zone", u"Zone Info"},
    {u"zoneHeight", u"Zone Height", u"Zone Info"},
    {u"maxHeight", u"Z-Coord of Zone Top", u"Zone Info"},
    {u"zoneType", u"What type of zone it is", u"Zone Info"},
    {u"minHeight", u"Z-Coord of Zone Bottom", u"Zone Info"},
    {u"priority", u"Zone priority", u"Zone Info"},
    {u"interior", u"Interior Zone", u"Zone Info"},
    {u"atomic", u"Atomic Zone", u"Zone Info"},
    {u"dispersionExempt", u"Dispersion Exempt", u"Zone Info"},
    {u"oneway", u"One-Way Zone", u"Zone Info"},
    {u"polyWidth", u"Width of zone poly", u"Zone Info"},
    {u"polyLength", u"Length of zone poly", u"Zone Info"},
    {u"usePaintguns", u"usePaintguns", u"Permissions"},
    {u"useBuggies", u"useBuggies", u"Permissions"},
    {u"useJetpacks", u"useJetpacks", u"Permissions"},
    {u"useZamtaballs", u"useZamtaballs", u"Permissions"},
    {u"useDynavs", u"useDynavs", u"Permissions"},
    {u"useGameGear", u"useGameGear", u"Permissions"},
    {u"useChangeClothing", u"useChangeClothing", u"Permissions"},
    {u"useLiveMap", u"useLiveMap", u"Permissions"},
    {u"useForcefield", u"useForcefield", u"Permissions"},
    {u"canDropAnything", u"canDropAnything", u"Permissions"},
    {u"canPickupAnything", u"canPickupAnything", u"Permissions"},
    {u"usePortazones", u"usePortazones", u"Permissions"},
    {u"soundScapeName", u"soundScapeName", u"Sound Scape"},
    {u"soundScapeVolume", u"soundScapeVolume", u"Sound Scape"},
    {u"soundScapeNestLevel", u"soundScapeNestLevel", u"Sound Scape"},
    {u"soundScapeVolumeThruWalls", u"soundScapeVolumeThruWalls", u"Sound Scape"},
    {u"musicScapeName", u"musicScapeName", u"Music Scape"},
    {u"musicScapeVolume", u"musicScapeVolume", u"Music Scape"},
    {u"musicScapeNestLevel", u"musicScapeNestLevel", u"Music Scape"},
    {u"musicScapeVolumeThruWalls", u"musicScapeVolumeThruWalls", u"Music Scape"},
    {u"zoneHouseName", u"Unique name of the house or funzone", u"Zone Info"},
    {u"zoneEnvControlScript", u"Environment Control Script", u"Zone Info"},
    {u"zoneWeatherName", u"Weather Override Name", u"Zone Info"},
    {u"zoneClubId", u"ClubId associated with this clubHouse", u"Zone Info"},
};

// "namedAttribute0" to "namedAttribute29".
const WChar* AttributeId(u32 i)
{
    // Made once and kept for the process's life.
    static const std::u16string* names = [] {
        // The descriptor table keeps bare pointers to these characters, so the strings must
        // neither be freed nor assigned again after this.
        auto* made = new std::u16string[30];
        for (int k = 0; k < 30; ++k) {
            const std::string n = "namedAttribute" + std::to_string(k);
            made[k].assign(n.begin(), n.end());
        }
        return made;
    }();
    return names[i].c_str();
}

void Integer(EdpropTypeDesc* d, s32 minimum, s32 maximum, s32 step)
{
    d->type = EdpropTypeIntegerRange;
    d->integerRange = {minimum, maximum, step, {0, 0}};
}

// The limit is exclusive, since ZoneEdpropCheck refuses a length equal to it: 33 admits at most 32
// characters.
void Text(EdpropTypeDesc* d, u32 limit)
{
    d->type = EdpropTypeString;
    d->string.maxLength = limit;
}

void File(EdpropTypeDesc* d)
{
    d->type = EdpropTypeFilename;
    d->filename.maxLength = EdpropFilenameMaxLength;
    d->filename.directoryVariable = StringIdToStringIdLeaky(GetStringId(u"Resources"));
    d->filename.patternVariable = StringIdToStringIdLeaky(GetStringId(u"*.xmi"));
}

// Fills a static table whose address stays valid for the whole run. It is meant to be called once,
// through ZoneEdpropTypeDescs, because a second call would rewrite descriptors that others may be
// reading.
EdpropTypeDesc* BuildTable()
{
    static EdpropTypeDesc table[ZoneEdpropCount];
    for (u32 i = 0; i < ZoneEdpropCount; ++i) {
        EdpropTypeDesc& d = table[i];
        // Named attributes have no row in Entries, so they are finished here, before Entries is
        // indexed.
        if (i >= ZoneEdpropFirstNamedAttribute) {
            d.type = EdpropTypeNamedAttribute;
            d.editableId = d.name = AttributeId(i - ZoneEdpropFirstNamedAttribute);
            d.category = u"Zone Info";
            continue;
        }
        d.editableId = Entries[i].id;
        d.name = Entries[i].label;
        d.category = Entries[i].category;
        switch (i) {
        case 0:
        case 8:
        case 9:
        case 10:
        case 11: Integer(&d, 0, 1, 1); break;
        case 1: Text(&d, 33); break;
        case 2: Integer(&d, 1, 100, 1); break;
        case 3:
        case 4:
        case 6: EdpropSetFloatRange(&d, 0.0, 6100000.0, 0.1); break;
        case 5: Integer(&d, 0, 255, 1); break;
        case 7: Integer(&d, 1, 15, 1); break;
        case 12:
        case 13: EdpropSetFloatRange(&d, 0.0, 5000.0, 0.5); break;
        case 26:
        case 30: File(&d); break;
        case 27:
        case 29:
        case 31:
        case 33: EdpropSetFloatRange(&d, 0.0, 100.0, 1.0); break;
        case 28:
        case 32: EdpropSetFloatRange(&d, 100.0, 400.0, 100.0); break;
        case 34:
        case 35: Text(&d, 41); break;
        case 36: Text(&d, 17); break;
        case 37: d.type = EdpropTypeDoid; break;
        // The indices left over are the opinions, 14 to 25. A new edprop without a case would
        // silently become an enumeration as well.
        default:
            d.type = EdpropTypeEnumeration;
            d.enumeration = {3, OpinionTexts};
            break;
        }
    }
    return table;
}

// A null id counts as empty, so the zero test and the length checks need no null test of their
// own.
size_t TextLength(const StringIdLeaky& s)
{
    return s.isNull() ? 0 : std::char_traits<char16_t>::length(s.chars());
}

// Tells the transfer which values count as unset. A named attribute is never zero here; its slots
// are copied by separate loops that do not ask.
bool Zero(const EdpropValue& v)
{
    switch (v.type) {
    case EdpropTypeIntegerRange: return v.integerRange == 0;
    case EdpropTypeFloatRange: return v.floatRange == 0.0f;
    case EdpropTypeEnumeration: return v.enumeration == 0;
    case EdpropTypeString: return TextLength(v.string) == 0;
    case EdpropTypeFilename: return TextLength(v.filename) == 0;
    case EdpropTypeDoid: return v.doid == 0;
    default: return false;
    }
}

// The type must come from the descriptor of the same index as the member, because the kind decides
// which field of the value is filled and the type tells readers which one to read.
EdpropValue ValueOf(const Member& m, EdpropType type)
{
    EdpropValue v;
    v.type = type;
    switch (m.kind) {
    case Kind::Integer: v.integerRange = static_cast<s32>(*m.integer); break;
    case Kind::Enumeration: v.enumeration = *m.integer; break;
    case Kind::Real: v.floatRange = static_cast<float>(*m.real); break;
    case Kind::Text: v.string = *m.text; break;
    case Kind::File: v.filename = *m.text; break;
    case Kind::Doid: v.doid = *m.doid; break;
    }
    return v;
}

// Copies the value into the member; true when it changed.
bool Load(const Member& m, const EdpropValue& v)
{
    // Each case compares before it stores, so that loading an unchanged value reports false and
    // causes no post. The caller must already have matched the value's type to the edprop, as only
    // the member's kind is looked at here.
    switch (m.kind) {
    case Kind::Integer: {
        const u32 n = static_cast<u32>(v.integerRange);
        if (n == *m.integer)
            return false;
        *m.integer = n;
        return true;
    }
    case Kind::Enumeration:
        if (v.enumeration == *m.integer)
            return false;
        *m.integer = v.enumeration;
        return true;
    case Kind::Real:
        if (static_cast<double>(v.floatRange) == *m.real)
            return false;
        *m.real = v.floatRange;
        return true;
    case Kind::Text:
    case Kind::File: {
        const StringIdLeaky& t = m.kind == Kind::Text ? v.string : v.filename;
        // Null and equal texts are left to StringId's own comparison; the record's id is replaced
        // only when the two differ.
        if (StringId(t) == StringId(*m.text))
            return false;
        *m.text = t;
        return true;
    }
    case Kind::Doid:
        if (v.doid == *m.doid)
            return false;
        *m.doid = v.doid;
        return true;
    }
    return false;
}

}  // namespace

const EdpropTypeDesc* ZoneEdpropTypeDescs()
{
    // The static initialiser runs BuildTable on the first call only, even when several threads
    // arrive together.
    static const EdpropTypeDesc* table = BuildTable();
    return table;
}

// Checks a value against its descriptor and rounds a real one in place, so the caller must go on
// with the changed value. The index is tested before the table is read, and the type before any
// typed field is.
EdpropSetResult ZoneEdpropCheck(u32 index, EdpropValue* v)
{
    if (index >= ZoneEdpropCount)
        return EdpropSetResultUnidentifiableEdprop;
    const EdpropTypeDesc& d = ZoneEdpropTypeDescs()[index];
    if (v->type != d.type)
        return EdpropSetResultUnusableValue;
    switch (d.type) {
    case EdpropTypeIntegerRange:
        if (v->integerRange < d.integerRange.minimum || v->integerRange > d.integerRange.maximum)
            return EdpropSetResultUnusableValue;
        break;
    case EdpropTypeFloatRange: {
        const double x = v->floatRange;
        // The finite test is needed for NaN, which compares false with both limits and would
        // otherwise pass.
        if (!std::isfinite(x) || x < d.floatRange.minimum || x > d.floatRange.maximum)
            return EdpropSetResultUnusableValue;
        const Grid g = GridOf(index);
        // Rounding here makes the buffer hold what the record field can carry. A polyWidth of 10.3
        // lies between two steps of 0.5 and does not stay 10.3.
        v->floatRange = static_cast<float>(DaspQuantizeDouble(x, g.minimum, g.maximum, g.bits));
        break;
    }
    case EdpropTypeEnumeration:
        if (v->enumeration >= d.enumeration.count)
            return EdpropSetResultUnusableValue;
        break;
    case EdpropTypeString:
        if (TextLength(v->string) >= d.string.maxLength)
            return EdpropSetResultUnusableValue;
        break;
    case EdpropTypeFilename:
        if (TextLength(v->filename) >= d.filename.maxLength)
            return EdpropSetResultUnusableValue;
        break;
    // Doids and named attributes have no range to test and are accepted once their type matches.
    default: break;
    }
    return EdpropSetResultOk;
}

// The zone is kept as a bare pointer and is not deleted here, so it has to outlive this object.
// The buffer is owned and goes with it.
ZoneEditable::ZoneEditable(Zone* zone) : zone_(zone), buffer_(new EdpropsBuffer)
{
    buffer_->configure(this);
}

ZoneEditable::~ZoneEditable()
{
    delete buffer_;
}

WChar* ZoneEditable::kindText(WChar* buffer)
{
    // The caller's buffer must have room for EditableObjectKindTextSize characters.
    SnprintfU(buffer, EditableObjectKindTextSize, u"%s", u"Zone");
    return buffer;
}

u64 ZoneEditable::doid()
{
    return zone_->doid();
}

void* ZoneEditable::getInterface(const StringId& name, int index)
{
    if (name.isNull())
        return nullptr;
    std::string narrow;
    // The zone looks interfaces up by narrow names. A character beyond ASCII becomes a question
    // mark instead of being cut to its low byte, which could turn it into some other letter.
    for (const WChar* p = name.chars(); *p != 0; ++p)
        narrow.push_back(*p < 128 ? static_cast<char>(*p) : '?');
    // This one name is answered by the object itself; any other goes on to the zone.
    if (narrow == "PixEditableObject")
        return static_cast<PixEditableObject*>(this);
    return zone_->getInterface(narrow.c_str(), index);
}

RunMode ZoneEditable::runMode()
{
    return static_cast<RunMode>(zone_->runModeValue());
}

// Searches the buffer's keys first, so that an edprop with no buffered value is reported as absent
// instead of being read as some value. When the key is not found, out is left untouched.
bool ZoneEditable::buffered(u32 index, EdpropValue* out)
{
    for (u32 i = 0; i < buffer_->count(); ++i)
        if (buffer_->keyAt(i) == index)
            return buffer_->getEdpropValue(index, out);
    return false;
}

bool ZoneEditable::getEdpropValue(u32 index, EdpropValue* out)
{
    return index < ZoneEdpropCount && buffered(index, out);
}

EdpropSetResult ZoneEditable::setEdpropValue(u32 index, const EdpropValue& value)
{
    // The check rounds in place and the argument is const, so a copy is checked and stored. A
    // refused value leaves the buffer as it was, and even an accepted one does not reach the
    // record until the next transfer.
    EdpropValue v;
    CopyEdprop(&v, value);
    const EdpropSetResult checked = ZoneEdpropCheck(index, &v);
    if (checked != EdpropSetResultOk)
        return checked;
    return buffer_->setEdpropValue(index, v);
}

bool ZoneEditable::defaultEdpropValue(u32 index, EdpropValue* out)
{
    if (index >= ZoneEdpropCount)
        return false;
    EdpropValue v;
    // Taking the type from the descriptor gives the default the same type that ZoneEdpropCheck
    // demands.
    v.type = ZoneEdpropTypeDescs()[index].type;
    // Edprops whose range excludes zero need a case here: priority starts at 1 and the nest levels
    // at 100.
    switch (index) {
    case 0:
    case 7: v.integerRange = 1; break;
    case 1: v.string = StringIdToStringIdLeaky(GetStringId(u"Unnamed")); break;
    case 2: v.integerRange = 50; break;
    case 3: v.floatRange = 6.0f; break;
    case 12: v.floatRange = 10.0f; break;
    case 13: v.floatRange = 15.0f; break;
    case 27:
    case 31: v.floatRange = 80.0f; break;
    case 28:
    case 32: v.floatRange = 100.0f; break;
    case 34: v.string = StringIdToStringIdLeaky(GetStringId(u"None")); break;
    case 26:
    case 30: v.filename = StringIdToStringIdLeaky(GetStringId(u"")); break;
    case 35:
    case 36: v.string = StringIdToStringIdLeaky(GetStringId(u"")); break;
    default:
        if (v.type == EdpropTypeNamedAttribute) {
            v.namedAttribute.type = 0;
            v.namedAttribute.name = StringIdToStringIdLeaky(GetStringId(u""));
            v.namedAttribute.value = StringIdToStringIdLeaky(GetStringId(u""));
        }
        break;
    }
    // Rounded on the same grid as a value that is set, so a default and the same number entered by
    // hand compare equal.
    if (v.type == EdpropTypeFloatRange) {
        const Grid g = GridOf(index);
        v.floatRange = static_cast<float>(DaspQuantizeDouble(v.floatRange, g.minimum, g.maximum, g.bits));
    }
    *out = v;
    return true;
}

void ZoneEditable::resetToDefaults(EdpropPosOrDel*)
{
    // Only the buffer is filled, and without ZoneEdpropCheck, so defaults must already be within
    // range. The record follows with the next transfer out of the buffer.
    for (u32 i = 0; i < ZoneEdpropCount; ++i) {
        EdpropValue v;
        if (defaultEdpropValue(i, &v))
            buffer_->setEdpropValue(i, v);
    }
}

void ZoneEditable::updateCustomTransferEdprops(EdpropUpdateDirection direction)
{
    ZoneDaspStore& s = zone_->store_;
    // Decides in both directions whether zero is a real value or stands for unset. It is a real
    // value only while the zone's readOnly_ flag is on.
    const bool zeroCounts = zone_->readOnly_;
    const EdpropTypeDesc* table = ZoneEdpropTypeDescs();
    if (direction == EdpropUpdateDirectionMemberToBuffer) {
        for (u32 i = 0; i < ZoneEdpropFirstNamedAttribute; ++i) {
            const EdpropValue v = ValueOf(MemberOf(s, i), table[i].type);
            // A zero field resets its buffer entry instead of being stored, unless zeros count.
            if (Zero(v) && !zeroCounts)
                buffer_->resetEdpropValue(i);
            else
                buffer_->setEdpropValue(i, v);
        }
        for (u32 k = 0; k < 30; ++k) {
            EdpropValue v;
            // Starting from the default gives the value its type and leaves an absent slot as type
            // 0 with empty texts. Every slot is then written, so an attribute that has gone from
            // the record does not linger in the buffer.
            defaultEdpropValue(ZoneEdpropFirstNamedAttribute + k, &v);
            const ZoneDaspNamedAttribute& a = s.namedAttribute[k];
            if (s.namedAttributePresent[k] != 0 && (a.attributeType == 1 || a.attributeType == 2)) {
                v.namedAttribute.type = static_cast<s32>(a.attributeType);
                v.namedAttribute.name = a.attributeName;
                if (a.attributeType == 1) {
                    // The edprop carries its value as text whatever the attribute type, so an
                    // integer of 25 is handed over as "25".
                    const std::string n = std::to_string(a.integer);
                    const std::u16string u(n.begin(), n.end());
                    v.namedAttribute.value = StringIdToStringIdLeaky(GetStringId(u.c_str()));
                } else {
                    v.namedAttribute.value = a.string;
                }
            }
            buffer_->setEdpropValue(ZoneEdpropFirstNamedAttribute + k, v);
        }
        return;
    }
    u32 changed = 0;
    for (u32 i = 0; i < ZoneEdpropFirstNamedAttribute; ++i) {
        EdpropValue v;
        // The order of these tests matters: v is filled only if buffered succeeds, and its type
        // must be right before Zero and Load read it. A buffered zero is skipped unless zeros
        // count, so a priority of 5 in the record survives a buffered 0.
        if (!buffered(i, &v) || v.type != table[i].type || (Zero(v) && !zeroCounts))
            continue;
        const Member m = MemberOf(s, i);
        if (Load(m, v))
            changed |= m.part;
    }
    for (u32 k = 0; k < 30; ++k) {
        EdpropValue v;
        // Named attributes have no Part bit; each goes through the zone's own storing routine for
        // its slot. The zero rule does not apply, so an empty attribute is handed on too.
        if (buffered(ZoneEdpropFirstNamedAttribute + k, &v) && v.type == EdpropTypeNamedAttribute)
            zone_->storeNamedAttribute(static_cast<int>(k), v.namedAttribute);
    }
    // Posting waits until all fields are loaded, so a part goes out with its new values together.
    // If width and length both changed, they set the same bit and markCommon runs once.
    if (changed & PartCommon)
        zone_->markCommon();
    if (changed & PartOpinions)
        s.postPermissionOpinions(zone_, 1);
    if (changed & PartSoundName)
        s.postSoundScapeName(zone_, 1);
    if (changed & PartSoundVolume)
        s.postSoundScapeVolume(zone_, 1);
    if (changed & PartSoundNest)
        s.postSoundScapeNestLevel(zone_, 1);
    if (changed & PartSoundWalls)
        s.postSoundScapeVolumeThroughWalls(zone_, 1);
    if (changed & PartMusicName)
        s.postMusicScapeName(zone_, 1);
    if (changed & PartMusicVolume)
        s.postMusicScapeVolume(zone_, 1);
    if (changed & PartMusicNest)
        s.postMusicScapeNestLevel(zone_, 1);
    if (changed & PartMusicWalls)
        s.postMusicScapeVolumeThroughWalls(zone_, 1);
    // The club id is listed under Zone Info, yet it lies outside the common part of the record and
    // therefore has its own bit and post.
    if (changed & PartClubId)
        s.postZoneClubId(zone_, 1);
}
