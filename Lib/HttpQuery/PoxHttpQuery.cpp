#include "HttpQuery/PoxHttpQuery.h"

#include "HttpQuery/HttpQueryFunctions.h"
#include "HttpQuery/HttpQueryIterator.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/StdlibU.h"
#include "Unicode/UniString.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <string_view>
#include <utility>


[[maybe_unused]] static LogFacilityHandle sLog(u"HttpQuery");

// One allocation: the node, then the key and the value, each terminated.
struct PoxHttpQuery::HqNode
{
    WChar* key;
    WChar* value;
    HqNode* next;
};

namespace {

constexpr size_t kFormattedValueCapacity = 128;

// towlowerU, with the ASCII units of keys kept inline.
inline WChar LowerUnit(WChar c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? static_cast<WChar>(c + 32) : c;
    return towlowerU(c);
}


// The token of a value without the white space around it; false when empty or when white space
// stands inside it.
bool Token(const WChar* text, WChar* out, size_t room)
{
    if (!text)
        return false;
    while (*text && iswspaceU(*text))
        ++text;
    size_t n = 0;
    while (text[n] && !iswspaceU(text[n]))
        ++n;
    for (const WChar* p = text + n; *p; ++p)
        if (!iswspaceU(*p))
            return false;
    if (n == 0 || n >= room)
        return false;
    std::memcpy(out, text, n * sizeof(WChar));
    out[n] = 0;
    return true;
}

// Reads a whole token with read(text, &end); false unless every character was used.
template <class T, class Read>
bool ReadWhole(const WChar* text, T* out, Read read)
{
    WChar token[128];
    if (!Token(text, token, ZAMTA_ARRAY_COUNT(token)))
        return false;
    WChar* end = nullptr;
    T v = read(token, &end);
    if (!end || *end)
        return false;
    *out = v;
    return true;
}

bool ReadUnsigned(const WChar* text, u64* out)
{
    // A number beyond 64 bits is no number: the token counts as not read.
    return ReadWhole(text, out, [](const WChar* t, WChar** e) {
        bool fits = true;
        const u64 v = StrtoullUFits(t, e, 10, &fits);
        if (!fits)
            *e = nullptr;
        return v;
    });
}

}  // namespace

PoxHttpQuery::PoxHttpQuery(const PoxHttpQuery& other) : caseSensitive_(other.caseSensitive_)
{
    setQueryString(other.queryString());
}

PoxHttpQuery& PoxHttpQuery::operator=(const PoxHttpQuery& other)
{
    if (this != &other) {
        caseSensitive_ = other.caseSensitive_;
        setQueryString(other.queryString());
    }
    return *this;
}

PoxHttpQuery::~PoxHttpQuery()
{
    clear();
    while (iterators_)
        iterators_->detach();
}

void PoxHttpQuery::deleteMe() { delete this; }

PoxHttpQuery* NewHttpQuery()
{
    return new (AllocTag{__FILE__, __LINE__, "PoxHttpQuery", SystemNew, false}) PoxHttpQuery;
}

void PoxHttpQuery::dropCache() const
{
    delete[] cached_;
    cached_ = nullptr;
}

void PoxHttpQuery::invalidateIterators()
{
    for (HttpQueryIterator* it = iterators_; it; it = it->nextIterator_)
        it->current_ = nullptr;
}

const PoxHttpQuery::HqNode* PoxHttpQuery::nextPair(const HqNode* position) { return position ? position->next : nullptr; }

const WChar* PoxHttpQuery::pairKey(const HqNode* position) { return position ? position->key : nullptr; }

const WChar* PoxHttpQuery::pairValue(const HqNode* position) { return position ? position->value : nullptr; }

void PoxHttpQuery::append(const WChar* key, size_t keyLength, const WChar* value, size_t valueLength)
{
    dropCache();
    invalidateIterators();
    size_t bytes = sizeof(HqNode) + sizeof(WChar) * (keyLength + valueLength + 2);
    void* memory = ::operator new(
        bytes, AllocTag{__FILE__, __LINE__, "char[ sizeof( HqNode ) + sizeof( wchar_t ) * (keyLength + valueLength + 2) ]",
                        SystemNew, false});
    HqNode* node = static_cast<HqNode*>(memory);
    node->key = reinterpret_cast<WChar*>(node + 1);
    node->value = node->key + keyLength + 1;
    node->next = nullptr;
    for (size_t i = 0; i < keyLength; ++i)
        node->key[i] = caseSensitive_ ? key[i] : LowerUnit(key[i]);
    node->key[keyLength] = 0;
    std::memcpy(node->value, value, valueLength * sizeof(WChar));
    node->value[valueLength] = 0;
    (last_ ? last_->next : first_) = node;
    last_ = node;
}

void PoxHttpQuery::removeNode(HqNode* node, HqNode* previous)
{
    dropCache();
    invalidateIterators();
    (previous ? previous->next : first_) = node->next;
    if (last_ == node)
        last_ = previous;
    ::operator delete(node);
}

PoxHttpQuery::HqNode* PoxHttpQuery::find(const WChar* key, HqNode** previous) const
{
    if (!key)
        return nullptr;
    // The lookup form of key: its first LookupKeyMaxLength units, folded to lower case unless the
    // query is case-sensitive (folded once here); a stored key (kept folded) matches when it is
    // exactly that form.
    WChar folded[LookupKeyMaxLength];
    size_t length = 0;
    for (; length < LookupKeyMaxLength && key[length]; ++length)
        folded[length] = caseSensitive_ ? key[length] : LowerUnit(key[length]);
    HqNode* prev = nullptr;
    for (HqNode* node = first_; node; prev = node, node = node->next) {
        const WChar* a = node->key;
        size_t i = 0;
        while (i < length && a[i] == folded[i])
            ++i;
        if (i == length && a[i] == 0) {
            if (previous)
                *previous = prev;
            return node;
        }
    }
    return nullptr;
}

void PoxHttpQuery::parse(const WChar* text, bool decode, bool allEscapes)
{
    clear();
    if (!text)
        return;
    auto find = [](const WChar* from, const WChar* end, WChar c) {
        for (; from < end; ++from)
            if (*from == c)
                return from;
        return static_cast<const WChar*>(nullptr);
    };
    auto findText = [](const WChar* from, const WChar* end, const WChar* what) {
        size_t n = WcslenU(what);
        for (; from + n <= end; ++from)
            if (std::memcmp(from, what, n * sizeof(WChar)) == 0)
                return from;
        return static_cast<const WChar*>(nullptr);
    };
    const WChar* const end = text + WcslenU(text);
    WChar* keyBuffer = nullptr;
    WChar* valueBuffer = nullptr;
    size_t bufferRoom = 0;
    for (const WChar* p = text; p < end;) {
        const WChar* segmentEnd = find(p, end, u'&');
        const WChar* next;
        if (segmentEnd) {
            next = segmentEnd + 1;
        } else if (allEscapes && (segmentEnd = findText(p, end, u"%26")) != nullptr) {
            next = segmentEnd + 3;
        } else {
            segmentEnd = end;
            next = end;
        }
        const WChar* key = p;
        const WChar* keyEnd = segmentEnd;
        const WChar* value = segmentEnd;
        if (const WChar* eq = find(p, segmentEnd, u'=')) {
            keyEnd = eq;
            value = eq + 1;
        } else if (allEscapes && !find(p, end, u'=')) {
            if (const WChar* esc = findText(p, segmentEnd, u"%3d")) {
                keyEnd = esc;
                value = esc + 3;
            }
        }
        size_t keyLength = static_cast<size_t>(keyEnd - key);
        size_t valueLength = static_cast<size_t>(segmentEnd - value);
        if (!decode) {
            append(key, keyLength, value, valueLength);
        } else {
            size_t need = (keyLength > valueLength ? keyLength : valueLength) + 1;
            if (need > bufferRoom) {
                delete[] keyBuffer;
                delete[] valueBuffer;
                keyBuffer = new (AllocTag{__FILE__, __LINE__, "wchar_t[ len ]", SystemNew, false}) WChar[need];
                valueBuffer = new (AllocTag{__FILE__, __LINE__, "wchar_t[ len ]", SystemNew, false}) WChar[need];
                bufferRoom = need;
            }
            size_t k = UrlDecode(keyBuffer, keyLength, key, keyLength);
            size_t v = UrlDecode(valueBuffer, valueLength, value, valueLength);
            append(keyBuffer, k, valueBuffer, v);
        }
        p = next;
    }
    delete[] keyBuffer;
    delete[] valueBuffer;
}

void PoxHttpQuery::setQueryString(const WChar* text) { parse(text, true, false); }

void PoxHttpQuery::setUnescapedQueryString(const WChar* text) { parse(text, false, false); }

void PoxHttpQuery::setQueryStringAllEsc(const WChar* text) { parse(text, true, true); }

namespace {

// A last pair without key or value is written "=": a bare "&" at the end, or an empty text, would
// parse back to no pair at all.
bool EmptyLastPair(const PoxHttpQuery::HqNode* node)
{
    return !PoxHttpQuery::nextPair(node) && !PoxHttpQuery::pairKey(node)[0] && !PoxHttpQuery::pairValue(node)[0];
}

}  // namespace

const WChar* PoxHttpQuery::queryString() const
{
    if (cached_)
        return cached_;
    size_t length = 0;
    for (HqNode* node = first_; node; node = node->next) {
        if (node != first_)
            ++length;
        length += UrlEncodedLength(node->key, 0, true);
        if (node->value[0] || EmptyLastPair(node))
            length += 1 + UrlEncodedLength(node->value, 0, true);
    }
    WChar* text = new (AllocTag{__FILE__, __LINE__, "wchar_t[ length + 1 ]", SystemNew, false}) WChar[length + 1];
    size_t o = 0;
    for (HqNode* node = first_; node; node = node->next) {
        if (node != first_)
            text[o++] = u'&';
        o += UrlQueryEncode(text + o, length + 1 - o, node->key, 0);
        if (node->value[0] || EmptyLastPair(node)) {
            text[o++] = u'=';
            o += UrlQueryEncode(text + o, length + 1 - o, node->value, 0);
        }
    }
    text[o] = 0;
    cached_ = text;
    return cached_;
}

u32 PoxHttpQuery::numKeys() const
{
    u32 n = 0;
    for (HqNode* node = first_; node; node = node->next)
        ++n;
    return n;
}

const WChar* PoxHttpQuery::nthKey(u32 n) const
{
    HqNode* node = first_;
    for (; node && n; --n)
        node = node->next;
    return node ? node->key : nullptr;
}

const WChar* PoxHttpQuery::value(const WChar* key) const
{
    HqNode* node = find(key, nullptr);
    return node ? node->value : nullptr;
}

bool PoxHttpQuery::multiValues(const WChar* key, const WChar** values, u32* count) const
{
    u32 room = *count;
    u32 stored = 0;
    HqNode* node = find(key, nullptr);
    if (node) {
        const WChar* stored_key = node->key;
        for (; node && stored < room; node = node->next)
            if (std::u16string_view(node->key) == std::u16string_view(stored_key))
                values[stored++] = node->value;
    }
    *count = stored;
    return stored > 0;
}

bool PoxHttpQuery::multiNumericValues(const WChar* key, u64* values, u32* count) const
{
    u32 room = *count;
    u32 stored = 0;
    HqNode* node = find(key, nullptr);
    if (node) {
        const WChar* stored_key = node->key;
        for (; node && stored < room; node = node->next) {
            u64 v;
            if (std::u16string_view(node->key) == std::u16string_view(stored_key) && ReadUnsigned(node->value, &v))
                values[stored++] = v;
        }
    }
    *count = stored;
    return stored > 0;
}

bool PoxHttpQuery::numericValue(const WChar* key, u64* out) const { return ReadUnsigned(value(key), out); }

bool PoxHttpQuery::signedNumericValue(const WChar* key, int* out) const
{
    return ReadWhole(value(key), out, [](const WChar* t, WChar** e) { return static_cast<int>(StrtolU(t, e, 10)); });
}

bool PoxHttpQuery::doubleNumericValue(const WChar* key, double* out) const
{
    return ReadWhole(value(key), out, [](const WChar* t, WChar** e) { return StrtodU(t, e); });
}

bool PoxHttpQuery::numericValuesCommaSeparated(const WChar* key, u64* values, u64* count) const
{
    const WChar* text = value(key);
    if (!text || !*text)
        return false;
    // Without an array only counting is asked: no room is needed.
    const u64 room = values ? *count : ~u64{0};
    *count = 0;
    if (room == 0)
        return true;
    const WChar* p = text;
    for (;;) {
        WChar* end = nullptr;
        bool fits = true;
        u64 v = StrtoullUFits(p, &end, 10, &fits);
        if (end == p || !fits)
            return false;
        if (values)
            values[*count] = v;
        if (++*count == room)
            return true;
        if (*end == 0)
            return true;
        if (*end != u',')
            return false;
        p = end + 1;
        if (*p == 0)
            return true;
    }
}

bool PoxHttpQuery::boolValue(const WChar* key) const { return StringBoolValue(value(key)); }

void PoxHttpQuery::setValue(const WChar* key, const WChar* value, bool replace)
{
    if (!key || !value)
        return;
    const size_t keyLength = WcslenU(key);
    const size_t valueLength = WcslenU(value);
    if (replace) {
        HqNode* previous = nullptr;
        HqNode* node = find(key, &previous);
        // The replaced pair goes last, as removing it and appending the new one would leave it;
        // its storage serves again when the new value fits where the old one was.
        if (node && keyLength < LookupKeyMaxLength && valueLength <= WcslenU(node->value)) {
            dropCache();
            invalidateIterators();
            if (node != last_) {
                (previous ? previous->next : first_) = node->next;
                node->next = nullptr;
                last_->next = node;
                last_ = node;
            }
            // value may be the pair's own value.
            std::memmove(node->value, value, valueLength * sizeof(WChar));
            node->value[valueLength] = 0;
            return;
        }
        // The new pair first: key or value may be the old pair's own.
        append(key, keyLength, value, valueLength);
        if (node)
            removeNode(node, previous);
        return;
    }
    append(key, keyLength, value, valueLength);
}

void PoxHttpQuery::setValueFromTbufChain(const WChar* key, PoTbufChain* chain, bool replace)
{
    if (!chain)
        return;
    u32 bytes = chain->chainLength();
    size_t units = bytes / sizeof(WChar);
    WChar* text = new (AllocTag{__FILE__, __LINE__, "wchar_t[ len ]", SystemNew, false}) WChar[units + 1];
    chain->copyChainData(0, text, static_cast<u32>(units * sizeof(WChar)));
    text[units] = 0;
    chain->deleteMe(__FILE__, __LINE__);
    if (key) {
        if (replace)
            unSetValue(key);
        append(key, WcslenU(key), text, units);
    }
    delete[] text;
}

void PoxHttpQuery::setNumericValue(const WChar* key, u64 value, bool replace)
{
    WChar text[kFormattedValueCapacity];
    SnprintfU(text, ZAMTA_ARRAY_COUNT(text), u"%llu", static_cast<unsigned long long>(value));
    setValue(key, text, replace);
}

void PoxHttpQuery::setSignedNumericValue(const WChar* key, int value, bool replace)
{
    WChar text[kFormattedValueCapacity];
    SnprintfU(text, ZAMTA_ARRAY_COUNT(text), u"%ld", value);
    setValue(key, text, replace);
}

void PoxHttpQuery::setBoolValue(const WChar* key, bool value, bool replace)
{
    setValue(key, value ? u"1" : u"0", replace);
}

void PoxHttpQuery::setDoubleNumericValue(const WChar* key, double value, bool replace)
{
    WChar text[kFormattedValueCapacity];
    SnprintfU(text, ZAMTA_ARRAY_COUNT(text), u"%lf", value);
    setValue(key, text, replace);
}

void PoxHttpQuery::unSetValue(const WChar* key)
{
    HqNode* previous = nullptr;
    if (HqNode* node = find(key, &previous))
        removeNode(node, previous);
}

void PoxHttpQuery::clear()
{
    dropCache();
    invalidateIterators();
    HqNode* node = first_;
    first_ = last_ = nullptr;
    while (node) {
        HqNode* next = node->next;
        ::operator delete(node);
        node = next;
    }
}

void PoxHttpQuery::swap(PoxHttpQuery& other)
{
    invalidateIterators();
    other.invalidateIterators();
    std::swap(first_, other.first_);
    std::swap(last_, other.last_);
    std::swap(cached_, other.cached_);
    std::swap(caseSensitive_, other.caseSensitive_);
}
