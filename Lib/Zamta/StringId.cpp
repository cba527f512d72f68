#include "ZamtaCore/StringId.h"

#include "Zamta/UnicodeStringTable.h"

#include <cstddef>

namespace {

// The empty text's entry lives here, so that StringIdEmpty names it before any initialiser runs;
// the table links it in when it is made.
struct StaticEntry
{
    uintptr_t owner;
    s32 count;
    WChar chars[1];
};
static_assert(offsetof(StaticEntry, chars) == UnicodeStringTable::HeaderBytes);

constinit StaticEntry gEmptyEntry = {UnicodeStringTable::OwnerStatic, 1, {0}};

inline void AddReference(const WChar* chars) { UnicodeStringTableInstance().changeReference(chars, +1); }

inline void DropReference(const WChar* chars) { UnicodeStringTableInstance().changeReference(chars, -1); }

}  // namespace

const WChar* UnicodeStringTableStaticEmptyChars() { return gEmptyEntry.chars; }

constinit const StringId StringIdNull;
constinit const StringId StringIdEmpty(StringId::Adopt{}, gEmptyEntry.chars);

StringId::StringId(const WChar* text, int length)
    : chars_(text ? UnicodeStringTableInstance().intern(text, length, true) : nullptr)
{
}

StringId::StringId(const StringId& other) : chars_(other.chars_)
{
    if (chars_)
        AddReference(chars_);
}

StringId::StringId(const StringIdLeaky& other) : chars_(other.chars())
{
    if (chars_)
        AddReference(chars_);
}

StringId::~StringId()
{
    if (chars_)
        DropReference(chars_);
}

StringId& StringId::operator=(StringId&& other) noexcept
{
    if (this != &other) {
        const WChar* old = chars_;
        chars_ = other.chars_;
        other.chars_ = nullptr;
        if (old)
            DropReference(old);
    }
    return *this;
}

StringId& StringId::operator=(const StringIdLeaky& other)
{
    assignChars(other.chars());
    return *this;
}

void StringId::copy(const StringId& other) { assignChars(other.chars_); }

void StringId::copy(const StringIdLeaky& other) { assignChars(other.chars()); }

void StringId::assignChars(const WChar* chars)
{
    // The new reference is taken first, so assigning a StringId its own value keeps the entry.
    if (chars)
        AddReference(chars);
    const WChar* old = chars_;
    chars_ = chars;
    if (old)
        DropReference(old);
}

StringId GetStringId(const WChar* text, int length) { return StringId(text, length); }

StringId LookupStringId(const WChar* text)
{
    UnicodeStringTable* table = UnicodeStringTableIfMade();
    if (!table || !text)
        return StringId();
    return StringId(StringId::Adopt{}, table->intern(text, -1, false));
}

StringIdLeaky StringIdToStringIdLeaky(const StringId& id)
{
    if (id.chars())
        AddReference(id.chars());
    return StringIdLeaky(StringId::Adopt{}, id.chars());
}

const WChar* UnicodeStringTableReferenceStringId(const StringId& id)
{
    AddReference(id.chars());
    return id.chars();
}

const WChar* SafeUnicodeStringTableReferenceStringId(const StringId& id)
{
    if (id.isNull())
        return nullptr;
    return UnicodeStringTableReferenceStringId(id);
}

void UnicodeStringTableReferenceStringId(const WChar* chars) { AddReference(chars); }

void UnicodeStringTableDereferenceStringId(const WChar* chars) { DropReference(chars); }

void SafeUnicodeStringTableReferenceStringId(const WChar* chars)
{
    if (chars)
        AddReference(chars);
}

void SafeUnicodeStringTableDereferenceStringId(const WChar* chars)
{
    if (chars)
        UnicodeStringTableDereferenceStringId(chars);
}

StringId UnicodeStringTableCopyStringId(const WChar* chars)
{
    AddReference(chars);
    return StringId(StringId::Adopt{}, chars);
}

StringId SafeUnicodeStringTableCopyStringId(const WChar* chars)
{
    if (!chars)
        return StringId();
    return UnicodeStringTableCopyStringId(chars);
}

namespace {

// The kernel's shared name set, interned when the library loads.
const StringId kSharedNames[] = {
    StringId(u"avatars"),
    StringId(u"lastupdatedate"),
    StringId(u"subtreeid"),
    StringId(u"oidpropnodes"),
    StringId(u"subtreenameref"),
    StringId(u"subtreerelativenameref"),
    StringId(u"oidpropsubtrees"),
    StringId(u"grouptype"),
    StringId(u"grouptracker"),
    StringId(u"creationdate"),
    StringId(u"city"),
    StringId(u"filesystem"),
    StringId(u"ctime"),
    StringId(u"substring(data,1)"),
    StringId(u":pathname"),
    StringId(u"returnpricegrids_id"),
    StringId(u"paperobjects"),
    StringId(u"possessor_id"),
    StringId(u"avprivileges"),
    StringId(u"products_pid"),
    StringId(u"purchasetime"),
    StringId(u"purchaseprice"),
    StringId(u"users_userid"),
    StringId(u"discountpercent"),
    StringId(u"templates_templateid"),
    StringId(u"signaturephrase"),
    StringId(u"publishonlinestatus"),
    StringId(u"hidden"),
    StringId(u"curravailability"),
    StringId(u"availidletimeminutes"),
    StringId(u"availidleenabled"),
    StringId(u"groups"),
    StringId(u"gid"),
    StringId(u"allowMemberRemoveSelf"),
    StringId(u"allowMemberRemoveAny"),
    StringId(u"allowMemberInspectMembership"),
    StringId(u"allowMemberAdd"),
    StringId(u"allowAnyInspectMembership"),
    StringId(u"allowAnyAdd"),
    StringId(u"HttpClient"),
    StringId(u"users"),
    StringId(u"password"),
    StringId(u"lastname"),
    StringId(u"firstname"),
    StringId(u"accounts_acctid"),
    StringId(u"workphone"),
    StringId(u"userid"),
    StringId(u"secretquestions_questionid"),
    StringId(u"secretanswer"),
    StringId(u"postalcode"),
    StringId(u"isacolyte"),
    StringId(u"invalidsecretanswercount"),
    StringId(u"invalidpasswordonchangecount"),
    StringId(u"homephone"),
    StringId(u"countries_countrycode"),
    StringId(u"bitfield"),
    StringId(u"birthdate"),
    StringId(u"addressline2"),
    StringId(u"addressline1"),
    StringId(u"UserServiceFactory"),
    StringId(u"subtype"),
    StringId(u"zones"),
    StringId(u"zoneoid"),
    StringId(u"zonelocation"),
    StringId(u"usemegaphone"),
    StringId(u"urlpicture"),
    StringId(u"urlmap"),
    StringId(u"urlfloorplan"),
    StringId(u"team2position"),
    StringId(u"team2heading"),
    StringId(u"team1position"),
    StringId(u"team1heading"),
    StringId(u"systemtitle"),
    StringId(u"systemdescription"),
    StringId(u"requiresclubassociation"),
    StringId(u"rejectposition"),
    StringId(u"rejectheading"),
    StringId(u"permissionbits"),
    StringId(u"region"),
    StringId(u"islisted"),
    StringId(u"entryposition"),
    StringId(u"entrypermissiontype"),
    StringId(u"GroupTrackerServiceFactory"),
    StringId(u"zonetype"),
    StringId(u"zonedoid"),
    StringId(u"count"),
    StringId(u":state"),
    StringId(u":grouptype"),
    StringId(u":doid"),
    StringId(u":sid"),
    StringId(u":nref"),
    StringId(u":value"),
    StringId(u":version"),
    StringId(u":type"),
    StringId(u":poid"),
    StringId(u":application"),
    StringId(u":sequence"),
    StringId(u":channel"),
    StringId(u":zoneoid"),
    StringId(u":payload"),
    StringId(u":details"),
    StringId(u":atranid"),
    StringId(u":updatetime"),
    StringId(u":offset"),
    StringId(u":data"),
    StringId(u":oid"),
    StringId(u":subtreeid"),
    StringId(u":parentSubtreeId"),
    StringId(u":subtreenameref"),
};
static_assert(sizeof(kSharedNames) / sizeof(kSharedNames[0]) == 109);

}  // namespace
