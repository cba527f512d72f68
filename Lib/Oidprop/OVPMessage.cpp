/*
 * Translates between OVPMessage records and their byte form in a tbuf chain. Encoding checks paths
 * and values against the format's limits before a Writer appends anything; decoding runs a Reader
 * over the chain's bytes and reports the first error. Strings and oids seen before shrink to
 * indexes into tables that the messages themselves fill. Writer and Reader therefore have to add
 * the same items in the same order, and messages must be decoded in the order they were encoded.
 * The first byte is the type, which selects the fields; the switches in DecodeFields and
 * OVPMessageEncode have to stay in step.
 */
#include "Oidprop/OVPMessage.h"

#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/UnicodeFunctions.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Oidprop");

// An index is written as a uint of at most three bytes; a writer stops using a table before an
// index could need more. Strings are written as index + 2.
bool OidTableUsable(const OVPOidTable* oids)
{
    return oids != nullptr && oids->additions() < oids->indexLimit();
}

// The + 2 matches the shift in the written index: with a limit of 4194304 the table is last used
// at 4194301 additions, so what is written stays below the limit. Additions are counted, not items
// held, because indexes keep growing after old strings are dropped.
bool StringTableUsable(const OVPStringTable* strings)
{
    return strings != nullptr && strings->additions() + 2 < strings->indexLimit();
}

using View = std::u16string_view;

// Null and empty both give an empty view, so code that must tell them apart has to look at the
// StringId first. The view borrows the characters and is valid only while the string is.
View ViewOf(const StringId& s)
{
    return s.isNull() ? View() : View(s.chars());
}

u32 Utf8Length(View v)
{
    return WcharToUtf8Length(v.data(), static_cast<u32>(v.size()));
}

// "/a/b" gives "/a", "/b"; "a/b" gives "a", "/b".
std::vector<View> SplitComponents(View path)
{
    std::vector<View> parts;
    size_t at = 0;
    while (at < path.size()) {
        // The search starts one past the current position, so the slash that begins a component is
        // not taken for its end. Every part thus has at least one character and the loop advances:
        // "a//b" gives "a", "/", "/b".
        const size_t next = path.find(u'/', at + 1);
        const size_t end = next == View::npos ? path.size() : next;
        parts.push_back(path.substr(at, end - at));
        at = end;
    }
    return parts;
}

// Collects the message in out and updates the tables as it goes. Either table may be null, and its
// items are then written as literals. Once a literal has been added to a table, its bytes have to
// reach the reader, whose own table grows from them.
class Writer
{
public:
    Writer(OVPStringTable* strings, OVPOidTable* oids) : strings_(strings), oids_(oids) {}

    std::string out;

    void byte(u8 b) { out.push_back(static_cast<char>(b)); }

    // The top two bits of the first byte tell the length, and the value follows with its high byte
    // first. For example 300 (0x12C) becomes 0x41 0x2C, and 4194304 becomes 0xC0 0x40 0x00 0x00.
    void uint(u32 v)
    {
        if (v < 64) {
            byte(static_cast<u8>(v));
        } else if (v < 16384) {
            byte(static_cast<u8>(0x40 | (v >> 8)));
            byte(static_cast<u8>(v));
        } else if (v < 4194304) {
            byte(static_cast<u8>(0x80 | (v >> 16)));
            byte(static_cast<u8>(v >> 8));
            byte(static_cast<u8>(v));
        } else if (v < 16777216) {
            byte(0xC0);
            byte(static_cast<u8>(v >> 16));
            byte(static_cast<u8>(v >> 8));
            byte(static_cast<u8>(v));
        } else {
            byte(0xC1);
            for (int shift = 24; shift >= 0; shift -= 8)
                byte(static_cast<u8>(v >> shift));
        }
    }

    void oid(u64 oid)
    {
        u32 index;
        if (OidTableUsable(oids_)) {
            if (oids_->find(oid, &index) == 0) {
                uint(index);
                return;
            }
            // The oid is added but still written in full below, since the reader learns it from
            // that literal; the next use can be an index.
            oids_->add(oid);
        }
        // Counts the bytes needed, at least one: oid 0 is written as 0xE0 0x00 and oid 0x1234 as
        // 0xE1 0x12 0x34.
        int n = 1;
        while (n < 8 && (oid >> (8 * n)) != 0)
            ++n;
        byte(static_cast<u8>(0xE0 | (n - 1)));
        for (int i = n - 1; i >= 0; --i)
            byte(static_cast<u8>(oid >> (8 * i)));
    }

    void utf8(View v)
    {
        const u32 n = Utf8Length(v);
        const size_t at = out.size();
        out.resize(at + n);
        ConvertWcharToUtf8(out.data() + at, n, v.data(), static_cast<u32>(v.size()));
    }

    // 1 to 32 bytes.
    void literal(View v)
    {
        byte(static_cast<u8>(0xE0 | (Utf8Length(v) - 1)));
        utf8(v);
    }

    // Null, empty or held by the table: the index written, true.
    bool stringIndex(const StringId& s)
    {
        if (s.isNull()) {
            byte(0);
            return true;
        }
        if (s.chars()[0] == 0) {
            byte(1);
            return true;
        }
        u32 index;
        if (StringTableUsable(strings_) && strings_->find(s, &index) == 0) {
            // 0 and 1 are taken by null and empty, so the string at table index 5 is written as 7.
            uint(index + 2);
            return true;
        }
        return false;
    }

    void addString(const StringId& s)
    {
        // Past the limit the reader may go on adding while this table stands still. That does no
        // harm, because from then on no index is written.
        if (StringTableUsable(strings_))
            strings_->add(s);
    }

    // The path was checked with OVPPathIsWritable.
    void path(const StringId& path)
    {
        if (stringIndex(path))
            return;
        // Example: with "/a" at table index 3 and "/b" unknown, "/a/b" is written as 0xE1 (two
        // components), 0x05, then 0xE1 and the two bytes of "/b". Afterwards "/b" and "/a/b" are
        // in the table.
        const std::vector<View> parts = SplitComponents(ViewOf(path));
        std::vector<StringId> ids;
        std::vector<s64> indexes;
        // All components are looked up before the first add. An add can push an old string out of
        // the table, and the reader likewise resolves every index of the path before it changes
        // its table. A component that occurs twice and is not yet held is thus written and added
        // twice on both sides.
        for (View part : parts) {
            // The table is keyed by the address of the interned characters, so a component has to
            // be interned before it can be found.
            ids.push_back(GetStringId(std::u16string(part).c_str()));
            u32 index;
            if (StringTableUsable(strings_) && strings_->find(ids.back(), &index) == 0)
                indexes.push_back(static_cast<s64>(index) + 2);
            else
                indexes.push_back(-1);
        }
        byte(static_cast<u8>(0xE0 | (parts.size() - 1)));
        for (size_t i = 0; i < parts.size(); ++i) {
            if (indexes[i] >= 0) {
                uint(static_cast<u32>(indexes[i]));
            } else {
                addString(ids[i]);
                literal(parts[i]);
            }
        }
        // A path of one component was added as that component in the loop; adding it again would
        // use up an index that the reader does not.
        if (parts.size() > 1)
            addString(path);
    }

    // At most 256 bytes, checked before.
    void value(const StringId& value)
    {
        if (stringIndex(value))
            return;
        const View v = ViewOf(value);
        const u32 n = Utf8Length(v);
        // A literal of 32 bytes would begin with 0xE0 | 31 = 0xFF, the mark of a long value, so
        // short literals end at 31 bytes here. Long values are not added to the table on either
        // side. A value of 40 bytes starts with 0xFF 0x27; storing the length less one lets 256
        // fit in a byte.
        if (n < 32) {
            addString(value);
            literal(v);
        } else {
            byte(0xFF);
            byte(static_cast<u8>(n - 1));
            utf8(v);
        }
    }

private:
    OVPStringTable* strings_;
    OVPOidTable* oids_;
};

bool ValueIsWritable(const StringId& value)
{
    return Utf8Length(ViewOf(value)) <= OVPMaxValueBytes;
}

// Reads fields in order from borrowed bytes, which must stay valid while it is in use. A method
// that returns false has recorded an error, so calls can be chained with &&. Without tables
// literals can still be read, but indexes fail. Items added before a failure remain in the tables.
class Reader
{
public:
    Reader(const u8* data, size_t size, OVPStringTable* strings, OVPOidTable* oids)
        : data_(data), size_(size), strings_(strings), oids_(oids)
    {
    }

    const char* error = nullptr;

    bool atEnd() const { return at_ >= size_; }

    bool fail(const char* text)
    {
        // The first error is kept, as it comes from the place where reading stopped.
        if (!error)
            error = text;
        return false;
    }

    bool byte(u8* b, const char* missing)
    {
        if (atEnd())
            return fail(missing);
        *b = data_[at_++];
        return true;
    }

    bool bytes(size_t n, const char* missing, const u8** data)
    {
        // at_ never passes size_, so the subtraction cannot wrap, whereas at_ + n could for a huge
        // n.
        if (size_ - at_ < n)
            return fail(missing);
        *data = data_ + at_;
        at_ += n;
        return true;
    }

    // The value bytes after the first byte b of a uint.
    bool uintRest(u8 b, u32* value, const char* missing)
    {
        size_t n;
        u32 v;
        // With both top bits set only 0xC0 and 0xC1 are accepted, for three and four value bytes,
        // so the result fits a u32. Otherwise the top two bits count the bytes that follow and the
        // low six begin the value: 0x41 0x2C gives (1 << 8) | 0x2C = 300.
        if ((b & 0xC0) == 0xC0) {
            if (b >= 0xC2)
                return fail("bad uint length");
            n = static_cast<size_t>(b & 0x1F) + 3;
            v = 0;
        } else {
            n = b >> 6;
            v = b & 0x3F;
        }
        const u8* data;
        if (!bytes(n, missing, &data))
            return false;
        for (size_t i = 0; i < n; ++i)
            v = (v << 8) | data[i];
        *value = v;
        return true;
    }

    bool uint(u32* value, const char* firstMissing, const char* restMissing)
    {
        u8 b;
        return byte(&b, firstMissing) && uintRest(b, value, restMissing);
    }

    bool oid(u64* oid)
    {
        u8 b;
        if (!byte(&b, "not enough data in tbufChain for first byte of oid"))
            return false;
        // Both top bits set mean a literal of 1 to 8 bytes; an index never begins that way,
        // because the writer keeps indexes below 4194304.
        if ((b & 0xC0) == 0xC0) {
            const size_t n = static_cast<size_t>(b & 7) + 1;
            const u8* data;
            if (!bytes(n, "not enough data in tbufChain for oid", &data))
                return false;
            u64 v = 0;
            for (size_t i = 0; i < n; ++i)
                v = (v << 8) | data[i];
            // Added without a search for an equal oid, so that each literal takes the next index,
            // just as on the writing side.
            if (oids_)
                oids_->add(v);
            *oid = v;
            return true;
        }
        u32 index;
        if (!uintRest(b, &index, "not enough data in tbufChain for index data"))
            return false;
        if (!oids_)
            return fail("can't lookup oid by index since I don't have a oid table");
        if (oids_->get(index, oid) != 0)
            return fail("unable find index in oid table");
        return true;
    }

    // At most 256 bytes (a long value), so the text fits the stack.
    static StringId text(const u8* data, size_t n)
    {
        // UTF-8 text never becomes more UTF-16 units than it has bytes, so a buffer of the byte
        // limit is enough. The length is not checked here; callers pass at most 32 or 256 bytes.
        WChar units[OVPMaxValueBytes];
        size_t i = 0;
        // Plain ASCII is widened directly. At the first other byte the whole text is converted
        // again from its start.
        while (i < n && data[i] < 0x80) {
            units[i] = data[i];
            ++i;
        }
        if (i == n)
            return GetStringId(units, static_cast<int>(n));
        const char* chars = reinterpret_cast<const char*>(data);
        const u32 count = std::min<u32>(Utf8ToWcharLength(chars, static_cast<u32>(n)), OVPMaxValueBytes);
        ConvertUtf8ToWchar(units, count, chars, static_cast<u32>(n));
        return GetStringId(units, static_cast<int>(count));
    }

    // A string token after its first byte b; literal tells whether it was one.
    bool stringRest(u8 b, StringId* out, bool* literal)
    {
        // Literals are not added to the table here: value() adds one at once, while path() has to
        // wait until all its components are read.
        if ((b & 0xC0) == 0xC0) {
            const size_t n = static_cast<size_t>(b & 0x1F) + 1;
            const u8* data;
            if (!bytes(n, "not enough data in tbufChain for string token", &data))
                return false;
            *out = text(data, n);
            *literal = true;
            return true;
        }
        *literal = false;
        u32 index;
        if (!uintRest(b, &index, "not enough data in tbufChain for index data"))
            return false;
        if (index == 0) {
            *out = StringIdNull;
            return true;
        }
        if (index == 1) {
            *out = StringIdEmpty;
            return true;
        }
        if (!strings_)
            return fail("can't lookup string by index since I don't have a oid table");
        if (strings_->get(index - 2, out) != 0)
            return fail("unable find index in string table");
        return true;
    }

    bool path(StringId* out)
    {
        u8 b;
        if (!byte(&b, "not enough data in tbufChain for first byte of string"))
            return false;
        bool literal;
        // Without both top bits set, the token stands for the whole path: null, empty or a table
        // index. Nothing is added then.
        if ((b & 0xC0) != 0xC0)
            return stringRest(b, out, &literal);
        // The five low bits give 1 to 32 components, so OVPMaxComponents must not be less than 32
        // for the arrays below.
        const size_t count = static_cast<size_t>(b & 0x1F) + 1;
        // Literal components are held here; components from the table are read in place (the
        // table changes only after the loop).
        StringId literals[OVPMaxComponents];
        bool isLiteral[OVPMaxComponents];
        const StringId* held[OVPMaxComponents];
        WChar joined[OVPMaxPathChars];
        size_t length = 0;
        for (size_t i = 0; i < count; ++i) {
            if (!component(&literals[i], &held[i], &isLiteral[i]))
                return false;
            const View part = ViewOf(isLiteral[i] ? literals[i] : *held[i]);
            // Checked before the copy, so that joined is not overrun by a path built from long
            // table strings.
            if (length + part.size() > OVPMaxPathChars)
                return fail("path too long");
            std::copy(part.begin(), part.end(), joined + length);
            length += part.size();
        }
        // One component is the path itself.
        if (count == 1) {
            *out = isLiteral[0] ? std::move(literals[0]) : *held[0];
            if (strings_ && isLiteral[0])
                strings_->add(*out);
            return true;
        }
        *out = GetStringId(joined, static_cast<int>(length));
        // The order mirrors Writer::path: new components from left to right, then the whole path.
        // Any other order would shift the indexes of later messages.
        if (strings_) {
            for (size_t i = 0; i < count; ++i) {
                if (isLiteral[i])
                    strings_->add(std::move(literals[i]));
            }
            strings_->add(*out);
        }
        return true;
    }

    // One component of a path: a literal into *literal, or the string the index names in *held.
    bool component(StringId* literal, const StringId** held, bool* isLiteral)
    {
        u8 b;
        if (!byte(&b, "not enough data in tbufChain for first byte of string"))
            return false;
        if ((b & 0xC0) == 0xC0) {
            *isLiteral = true;
            return stringRest(b, literal, isLiteral);
        }
        *isLiteral = false;
        u32 index;
        if (!uintRest(b, &index, "not enough data in tbufChain for index data"))
            return false;
        // Points at the shared constants, so the caller can read null, empty and table strings
        // alike through *held.
        if (index < 2) {
            *held = index == 0 ? &StringIdNull : &StringIdEmpty;
            return true;
        }
        if (!strings_)
            return fail("can't lookup string by index since I don't have a oid table");
        *held = strings_->at(index - 2);
        return *held != nullptr || fail("unable find index in string table");
    }

    bool value(StringId* out)
    {
        if (atEnd())
            return fail("not enough data in tbufChain for first byte of string");
        // Tested before the general token, since stringRest would read 0xFF as a literal of 32
        // bytes.
        if (data_[at_] == 0xFF) {
            ++at_;
            u8 length;
            if (!byte(&length, "not enough data in tbufChain for the value's length byte"))
                return false;
            const u8* data;
            if (!bytes(static_cast<size_t>(length) + 1, "not enough data in tbufChain for string token", &data))
                return false;
            *out = text(data, static_cast<size_t>(length) + 1);
            return true;
        }
        u8 b = data_[at_++];
        bool literal;
        if (!stringRest(b, out, &literal))
            return false;
        // A string that came as an index is already held, and adding it again would put the table
        // out of step with the writer's.
        if (literal && strings_)
            strings_->add(*out);
        return true;
    }

    bool version(u32* v)
    {
        return uint(v, "not enough data in tbufChain for first byte of version",
                    "not enough data in tbufChain for version");
    }

private:
    const u8* data_;
    size_t size_;
    size_t at_ = 0;
    OVPStringTable* strings_;
    OVPOidTable* oids_;
};

std::vector<u8> ChainBytes(const PoTbufChain* chain)
{
    std::vector<u8> bytes(TbufChainLength(chain));
    if (!bytes.empty())
        chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
    return bytes;
}

bool DecodeFields(Reader& r, OVPMessage* m)
{
    u8 type;
    if (!r.byte(&type, "not enough data in tbufChain for message type"))
        return false;
    m->type = type;
    // Types 11 to 16 carry a single field and return from this switch. The others begin with an
    // oid and a subtree path, and are read below.
    switch (type) {
    case 11:
        if (!r.uint(&m->counter, "not enough data in tbufChain for first byte of string",
                    "not enough data in tbufChain for counter"))
            return false;
        return r.atEnd() || r.fail("didn't use all of the data in the message");
    case 12:
        return r.path(&m->subtreeName);
    case 13:
        return r.value(&m->value);
    case 14:
        return r.oid(&m->oid);
    case 15:
        return r.byte(&m->flags, "not enough data in tbufChain for flags");
    case 16:
        return r.version(&m->version);
    default:
        break;
    }
    if (!r.oid(&m->oid))
        return false;
    // Tested after the oid has been read, so a short message of an unknown type reports the
    // missing oid instead.
    if (type < 1 || type > 10)
        return r.fail("bad type");
    if (!r.path(&m->subtreeName))
        return false;
    bool ok = true;
    switch (type) {
    case OVPMessageTypeSubscribe:
        ok = r.byte(&m->makeIfNecessary, "not enough data in tbufChain for uint8");
        break;
    case OVPMessageTypeSet:
        ok = r.path(&m->nodeName) && r.value(&m->value) && r.version(&m->version);
        break;
    case OVPMessageTypeSubscriptionCancelled:
        ok = r.byte(&m->reason, "not enough data in tbufChain for uint8");
        break;
    case OVPMessageTypeSubscriptionSynced:
        ok = r.version(&m->version) && r.byte(&m->flags, "not enough data in tbufChain for flags");
        break;
    case OVPMessageTypeChildSubtreeAdded:
    case OVPMessageTypeChildSubtreeRemoved:
        ok = r.path(&m->nodeName);
        break;
    case OVPMessageTypeSetFlags:
        ok = r.byte(&m->flags, "not enough data in tbufChain for flags");
        break;
    // The remaining types consist of the oid and subtree alone.
    default:
        break;
    }
    if (!ok)
        return false;
    return r.atEnd() || r.fail("didn't use all of the data in the message");
}

} // namespace

// Tells whether Writer::path can express the path. The total length counts UTF-16 units but each
// component counts UTF-8 bytes: 20 letters of two bytes each count as 40. Null and empty pass, as
// each has a one-byte token.
bool OVPPathIsWritable(const StringId& path)
{
    const View v = ViewOf(path);
    if (v.size() > OVPMaxPathChars)
        return false;
    if (v.empty())
        return true;
    const std::vector<View> parts = SplitComponents(v);
    if (parts.size() > OVPMaxComponents)
        return false;
    for (View part : parts) {
        if (Utf8Length(part) > OVPMaxComponentBytes)
            return false;
    }
    return true;
}

PoTbufChain* OVPMessageEncode(const OVPMessage& m, OVPStringTable* strings, OVPOidTable* oids)
{
    if (m.type < 1 || m.type > 16)
        return nullptr;
    const bool hasSubtree = m.type <= 10 || m.type == 12;
    const bool hasNode = m.type == OVPMessageTypeSet || m.type == OVPMessageTypeChildSubtreeAdded ||
                         m.type == OVPMessageTypeChildSubtreeRemoved;
    const bool hasValue = m.type == OVPMessageTypeSet || m.type == 13;
    // All refusals come before the Writer is made. A message refused halfway would leave items in
    // the tables that the reader never receives.
    if ((hasSubtree && !OVPPathIsWritable(m.subtreeName)) || (hasNode && !OVPPathIsWritable(m.nodeName))) {
        ZLOG(sLog, 3, u"OVPMessageEncode: type %d, oid %llu, a path cannot be written: %s %s\n", int(m.type),
             static_cast<unsigned long long>(m.oid), m.subtreeName, m.nodeName);
        return nullptr;
    }
    if (hasValue && !ValueIsWritable(m.value)) {
        ZLOG(sLog, 3, u"OVPMessageEncode: type %d, oid %llu, %s %s, the value is longer than %u bytes\n",
             int(m.type), static_cast<unsigned long long>(m.oid), m.subtreeName, m.nodeName, OVPMaxValueBytes);
        return nullptr;
    }
    Writer w(strings, oids);
    w.byte(m.type);
    switch (m.type) {
    case 11:
        w.uint(m.counter);
        break;
    case 12:
        w.path(m.subtreeName);
        break;
    case 13:
        w.value(m.value);
        break;
    case 14:
        w.oid(m.oid);
        break;
    case 15:
        w.byte(m.flags);
        break;
    case 16:
        w.uint(m.version);
        break;
    default:
        w.oid(m.oid);
        w.path(m.subtreeName);
        switch (m.type) {
        case OVPMessageTypeSubscribe:
            w.byte(m.makeIfNecessary);
            break;
        case OVPMessageTypeSet:
            w.path(m.nodeName);
            w.value(m.value);
            w.uint(m.version);
            break;
        case OVPMessageTypeSubscriptionCancelled:
            w.byte(m.reason);
            break;
        case OVPMessageTypeSubscriptionSynced:
            w.uint(m.version);
            w.byte(m.flags);
            break;
        case OVPMessageTypeChildSubtreeAdded:
        case OVPMessageTypeChildSubtreeRemoved:
            w.path(m.nodeName);
            break;
        case OVPMessageTypeSetFlags:
            w.byte(m.flags);
            break;
        default:
            break;
        }
    }
    // The chain is made once the bytes are complete, so its single extend can ask for the exact
    // size. The caller receives the chain; null means that nothing was encoded.
    PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
    u8* data = chain->extend(static_cast<u32>(w.out.size()), TBUF_HERE);
    std::copy(w.out.begin(), w.out.end(), data);
    return chain;
}

int OVPMessageDecode(PoTbufChain* chain, OVPStringTable* strings, OVPOidTable* oids, OVPMessage* message,
                     std::u16string* error)
{
    // A message of one buffer is read in place when its bytes lie in one block, else from a copy.
    const u32 size = TbufChainLength(chain);
    // Declared outside the branches because data may point into scratch or copy until decoding
    // ends.
    u8 scratch[1024];
    std::vector<u8> copy;
    const u8* data = nullptr;
    if (size == 0) {
        // Any valid pointer will do for an empty chain; the Reader then fails on the missing type
        // byte.
        data = scratch;
    } else if (size <= sizeof(scratch) && chain->constRest() == nullptr) {
        data = chain->constHead()->getData(0, scratch, size);
    } else {
        copy = ChainBytes(chain);
        data = copy.data();
    }
    Reader r(data, size, strings, oids);
    *message = OVPMessage();
    const bool decoded = DecodeFields(r, message);
    // The chain is deleted only now, since data may point into its buffer. This happens on failure
    // too, so the caller must not use the chain after this call.
    TbufChainDelete(chain, TBUF_HERE);
    if (decoded)
        return 0;
    const std::string text(r.error ? r.error : "parse error");
    // Widening byte by byte is correct because the error texts are plain ASCII.
    const std::u16string wide(text.begin(), text.end());
    if (error)
        *error = wide;
    ZLOG(sLog, 3, u"OVPMessageDecode: parse error: %s\n", wide.c_str());
    return 1;
}

// Looks at the type without consuming the chain or touching any table, so the same chain can still
// be passed to OVPMessageDecode. The type's range is not checked, and on a result of 1 *type is
// left unset.
int OVPMessageDecodeType(const PoTbufChain* chain, u8* type)
{
    if (TbufChainLength(chain) == 0) {
        ZLOG(sLog, 3, u"OVPMessageDecodeType: parse error: %s\n", u"not enough data in tbufChain for message type");
        return 1;
    }
    chain->copyChainData(0, type, 1);
    return 0;
}
