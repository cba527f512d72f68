/*
 * Packs a role and an index into one 32-bit host id, converts that id to and from texts such as
 * "avman12", and builds the labels used in DNS names. The packing and unpacking functions are
 * inverses over the low 24 bits of the index, and the text functions rest on them and on one table
 * of role names. The role accessors raise an access fault for a bad role, while the parsers and
 * lookups return 0, null, false or Error. The encoder and decoder share one set of escapes and
 * must change together.
 */
#include "Tns/TnsHostId.h"

#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Fatal.h"

namespace {

// Indexed by RoleType, so the order must follow the enum: entry 3 is the name of RoleTypeAvman.
// The empty entry 0 keeps the index equal to the role.
const WChar* const kRoleNames[RoleTypeCount] = {
    u"",          u"zivoz",   u"vis",     u"avman",    u"cluman",   u"dns",        u"oracle",
    u"webapp",    u"developer", u"siebel", u"ntp",     u"zudadir",  u"udptest",    u"forumsfe",
    u"forumsdb",  u"www",     u"rizurizev", u"support", u"billing", u"siebelmail", u"billingssl",
};

// The shortest text is one character of a name and one digit; the upper limit leaves room for the
// terminator.
constexpr int kRoleIdMinLength = 2;
constexpr int kRoleIdMaxLength = RoleIdStringSize - 1;

// Programming errors of the role accessors end the running fault-isolation domain.
void RequireRole(u32 role)
{
    if (role == RoleTypeNone || role >= RoleTypeCount)
        RaiseAccessFault();
}

bool IsDigit(WChar c) { return c >= u'0' && c <= u'9'; }

// A malformed escape still decodes to something instead of stopping the decoder: "0g5" gives 0 *
// 16 + 5.
int HexValue(WChar c)
{
    // Anything but a digit counts as 0.
    const int v = HexDigitValueU(c);
    return v < 0 ? 0 : v;
}

// The escape letter of a character with a two-character form, or 0.
WChar ShortEscape(WChar c)
{
    // 0 and - introduce escapes in the encoded text, so both must be escaped themselves.
    switch (c) {
    case u'@': return u'a';
    case u'.': return u'b';
    case u'_': return u'c';
    case u'/': return u'd';
    case u'0': return u'e';
    case u'+': return u'f';
    case u'-': return u'-';
    default: return 0;
    }
}

// Must stay the inverse of ShortEscape; an unknown letter gives 0, which the decoder stores as a
// character.
WChar ShortUnescape(WChar c)
{
    switch (c) {
    case u'-': return u'-';
    case u'a': return u'@';
    case u'b': return u'.';
    case u'c': return u'_';
    case u'd': return u'/';
    case u'e': return u'0';
    case u'f': return u'+';
    default: return 0;
    }
}

bool IsPlain(WChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'1' && c <= u'9'); }

} // namespace

HostId MakeHostId(RoleType role, u32 index)
{
    // Index 0x012345 with role 3 becomes 0x45230103: the role in the low byte, the lowest index
    // byte at the top.
    return static_cast<u32>(role) | (((index >> 16) & 0xFFu) << 8) | (((index >> 8) & 0xFFu) << 16) |
           ((index & 0xFFu) << 24);
}

HostId ZivozHostId(u32 index) { return MakeHostId(RoleTypeZivoz, index); }
HostId ViewServerHostId(u32 index) { return MakeHostId(RoleTypeVis, index); }
HostId AvmanHostId(u32 index) { return MakeHostId(RoleTypeAvman, index); }

RoleType HostIdHostType(HostId id)
{
    RequireRole(id & 0xFFu);
    return static_cast<RoleType>(id & 0xFFu);
}

u32 HostIdHostIndex(HostId id) { return ((id >> 8) & 0xFFu) << 16 | ((id >> 16) & 0xFFu) << 8 | (id >> 24); }

Result HostTypeAndIndex(HostId id, RoleType* role, u32* index)
{
    const u32 type = id & 0xFFu;
    const u32 number = HostIdHostIndex(id);
    // Narrower than what MakeHostId can pack. The outputs stay untouched on Error, so
    // HostIdentifier reads them only after Ok.
    if (id == 0 || type < RoleTypeZivoz || type > RoleTypeAvman || number < 1 || number > 0xFFFFu)
        return Error;
    if (role != nullptr)
        *role = static_cast<RoleType>(type);
    if (index != nullptr)
        *index = number;
    return Ok;
}

StringId HostIdentifier(HostId id)
{
    RoleType role;
    u32 index;
    if (HostTypeAndIndex(id, &role, &index) != Ok)
        return StringId();
    WChar text[32];
    SnprintfU(text, ZAMTA_ARRAY_COUNT(text), u"%s%d", kRoleNames[role], static_cast<int>(index));
    return GetStringId(text);
}

StringId HostTypePrefix(RoleType role)
{
    if (role == RoleTypeNone || role >= RoleTypeCount)
        return StringId();
    return GetStringId(kRoleNames[role]);
}

const WChar* RoleTypeToName(RoleType role)
{
    RequireRole(role);
    return kRoleNames[role];
}

StringId RoleTypeToStringId(RoleType role) { return GetStringId(RoleTypeToName(role)); }

bool RoleNameToType(const WChar* name, RoleType* role)
{
    if (name == nullptr)
        return false;
    // Starting at 1 skips the empty entry, so an empty name matches nothing.
    for (int i = RoleTypeZivoz; i < RoleTypeCount; ++i) {
        const WChar* a = name;
        const WChar* b = kRoleNames[i];
        while (*a != 0 && *a == *b) {
            ++a;
            ++b;
        }
        // Both texts must end together, or "billingssl" would be taken for "billing", which stands
        // earlier in the table.
        if (*a == 0 && *b == 0) {
            if (role != nullptr)
                *role = static_cast<RoleType>(i);
            return true;
        }
    }
    return false;
}

void RoleIdToString(HostId id, WChar* out)
{
    if (id == 0 || HostIdHostIndex(id) == 0)
        RaiseAccessFault();
    const RoleType role = HostIdHostType(id);
    SnprintfU(out, RoleIdStringSize, u"%s%u", kRoleNames[role], HostIdHostIndex(id));
}

StringId RoleIdToStringId(HostId id)
{
    WChar text[RoleIdStringSize];
    RoleIdToString(id, text);
    return GetStringId(text);
}

HostId RoleIdFromString(const WChar* text)
{
    if (text == nullptr)
        return 0;
    int length = 0;
    // Counting stops at 15, so an overlong text is refused without being read to its end.
    while (text[length] != 0 && length <= kRoleIdMaxLength)
        ++length;
    if (length < kRoleIdMinLength || length > kRoleIdMaxLength)
        return 0;
    // Splits from the back: "avman12" has length 7 and start 5, giving "avman" and 12. A text
    // without closing digits leaves start at length, and one of digits alone brings it to 0.
    int start = length;
    while (start > 0 && IsDigit(text[start - 1]))
        --start;
    if (start == length || start == 0)
        return 0;
    // At most 13 digits: no overflow in 64 bits.
    u64 number = 0;
    for (int i = start; i < length; ++i)
        number = number * 10 + static_cast<u64>(text[i] - u'0');
    if (number == 0)
        return 0;
    WChar name[RoleIdStringSize];
    for (int i = 0; i < start; ++i)
        name[i] = text[i];
    name[start] = 0;
    RoleType role;
    if (!RoleNameToType(name, &role))
        return 0;
    return MakeHostId(role, static_cast<u32>(number & 0xFFFFFFu));
}

HostId ParseHostId(const WChar* text) { return RoleIdFromString(text); }

void HostAddrToReverseRoleString(HostAddr host, WChar* out)
{
    const InetAddr address = HostAddrInetAddr(host);
    const u32 o1 = address & 0xFFu;
    const u32 o2 = (address >> 8) & 0xFFu;
    const u32 o3 = (address >> 16) & 0xFFu;
    const u32 o4 = address >> 24;
    const u32 port = InetPortFromNet(HostAddrNetPort(host));
    SnprintfU(out, ReverseRoleStringSize, u"%u_%u_%u_%u_%u.%u.role", o4, o3, o2, o1, port, o4 % 10);
}

// "a.b 0" becomes "a-bb020-e". An item is written whole or not at all, so a shortened output never
// ends in half an escape.
int TnsAlphanumericEncode(WChar* out, int capacity, const WChar* source, int sourceLength)
{
    static const WChar kHex[] = u"0123456789abcdef";
    const bool counting = out == nullptr;
    if (!counting && capacity <= 0)
        return 0;
    int written = 0;
    for (int i = 0; source != nullptr && (sourceLength == 0 || i < sourceLength) && source[i] != 0; ++i) {
        const WChar c = source[i];
        WChar item[3];
        int size;
        if (IsPlain(c)) {
            item[0] = c;
            size = 1;
        } else if (const WChar letter = ShortEscape(c); letter != 0) {
            item[0] = u'-';
            item[1] = letter;
            size = 2;
        } else {
            item[0] = u'0';
            item[1] = kHex[(c >> 4) & 0xF];
            item[2] = kHex[c & 0xF];
            size = 3;
        }
        if (!counting) {
            // A plain character needs written < capacity - 1; an escape of size n needs
            // written + n < capacity - 1.
            const int need = size == 1 ? written : written + size;
            if (need >= capacity - 1)
                break;
            for (int k = 0; k < size; ++k)
                out[written + k] = item[k];
        }
        written += size;
    }
    if (!counting)
        out[written] = 0;
    return written;
}

int TnsAlphanumericDecode(WChar* out, int capacity, const WChar* encoded, int encodedLength)
{
    const bool counting = out == nullptr;
    if (capacity < 0)
        capacity = 0;
    int decoded = 0;
    int i = 0;
    // Walks from the current item up to at, so that the characters of an escape are looked at only
    // while no terminator came before them.
    auto inSource = [&](int at) {
        if (encodedLength != 0 && at >= encodedLength)
            return false;
        for (int k = i; k <= at; ++k) {
            if (encoded[k] == 0)
                return false;
        }
        return true;
    };
    while (encoded != nullptr && inSource(i)) {
        if (!counting && decoded >= capacity)
            break;
        WChar c = encoded[i];
        int size = 1;
        if (c == u'-') {
            if (!inSource(i + 1))
                break;
            c = ShortUnescape(encoded[i + 1]);
            size = 2;
        } else if (c == u'0') {
            if (!inSource(i + 2))
                break;
            c = static_cast<WChar>(HexValue(encoded[i + 1]) * 16 + HexValue(encoded[i + 2]));
            size = 3;
        }
        if (!counting)
            out[decoded] = c;
        ++decoded;
        i += size;
    }
    if (!counting)
        out[decoded] = 0;
    return decoded;
}

u16 TnsConvertInetAddrToServerNumber(InetAddr address)
{
    return static_cast<u16>(((address >> 16) & 0xFFu) * 256 + (address >> 24));
}

InetAddr TnsConvertServerNumberToInetAddr(u16 number)
{
    return MakeInetAddr(0, 0, static_cast<u8>(number / 256), static_cast<u8>(number % 256));
}
