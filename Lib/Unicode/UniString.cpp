#include "Unicode/UniString.h"

#include "Fid/Fid.h"
#include "Os/OsCriticalSection.h"
#include "Unicode/StdlibU.h"
#include "Unicode/UnicodeFunctions.h"
#include "Zamta/HashFunctions.h"
#include "Zamta/Heap.h"
#include "Zamta/MemoryBlockPool.h"
#include "Zamta/Name.h"

#include <charconv>
#include <cstring>
#include <new>

namespace {

// A node with its characters in the same allocation.
class OwnCopyNode final : public UniStringNode
{
public:
    static OwnCopyNode* make(size_t units)
    {
        void* memory = ::operator new(sizeof(OwnCopyNode) + units * sizeof(WChar),
                                      AllocTag{__FILE__, __LINE__, "UniString", DefaultNew, false});
        OwnCopyNode* node = new (memory) OwnCopyNode;
        node->chars = node->buffer();
        node->references = 1;
        return node;
    }

    WChar* buffer() { return reinterpret_cast<WChar*>(this + 1); }

    void destroy() override
    {
        this->~OwnCopyNode();
        ::operator delete(static_cast<void*>(this));
    }
};
static_assert(sizeof(OwnCopyNode) % alignof(WChar) == 0);

// The pool of shared-interned nodes, shared by every thread.
struct StringIdNodePool
{
    OsCriticalSection lock;
    MemoryBlockPoolHelper pool{__FILE__, __LINE__};

    StringIdNodePool();
};

class StringIdNode final : public UniStringNode
{
public:
    static StringIdNode* make(const StringId& id);
    void destroy() override;
};

StringIdNodePool::StringIdNodePool()
{
    pool.setBlockSize(sizeof(StringIdNode));
    pool.setBlockName(Name(u"UniStringNodeStringId"));
}

StringIdNodePool& NodePool()
{
    static StringIdNodePool* pool = new StringIdNodePool;
    return *pool;
}

// Made during static initialisation, before threads start.
[[maybe_unused]] StringIdNodePool& sPoolAtStart = NodePool();

StringIdNode* StringIdNode::make(const StringId& id)
{
    StringIdNodePool& p = NodePool();
    void* block;
    {
        OsCriticalSectionHold hold(p.lock);
        block = p.pool.newBlock();
    }
    StringIdNode* node = new (block) StringIdNode;
    node->chars = SafeUnicodeStringTableReferenceStringId(id);
    node->references = 1;
    return node;
}

void StringIdNode::destroy()
{
    SafeUnicodeStringTableDereferenceStringId(chars);
    this->~StringIdNode();
    StringIdNodePool& p = NodePool();
    OsCriticalSectionHold hold(p.lock);
    p.pool.deleteBlock(this);
}

// Lower case of one unit: ASCII, Latin-1, Latin Extended-A pairs, Greek and Cyrillic capitals.
WChar LowerUnit(WChar c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<WChar>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<WChar>(c + 32);
    if (c >= 0x100 && c <= 0x137 && (c & 1) == 0)
        return static_cast<WChar>(c + 1);
    if (c >= 0x139 && c <= 0x148 && (c & 1) == 1)
        return static_cast<WChar>(c + 1);
    if (c >= 0x14A && c <= 0x177 && (c & 1) == 0)
        return static_cast<WChar>(c + 1);
    if (c == 0x178)
        return 0xFF;
    if ((c == 0x179 || c == 0x17B || c == 0x17D))
        return static_cast<WChar>(c + 1);
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return static_cast<WChar>(c + 32);
    if (c >= 0x410 && c <= 0x42F)
        return static_cast<WChar>(c + 32);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<WChar>(c + 80);
    return c;
}

bool IsSpace(WChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// A decimal floating-point number in the C locale, after leading white space; end is set to the
// start when no number is there.
double ParseDouble(const WChar* text, const WChar** end)
{
    const WChar* p = text;
    while (IsSpace(*p))
        ++p;
    char buf[128];
    size_t n = 0;
    const WChar* q = p;
    if (*q == u'+')
        ++q;
    while (n + 1 < sizeof buf && *q && *q < 0x80 &&
           ((*q >= u'0' && *q <= u'9') || *q == u'.' || *q == u'e' || *q == u'E' || *q == u'-' || *q == u'+'))
        buf[n++] = static_cast<char>(*q++);
    double value = 0;
    const auto r = std::from_chars(buf, buf + n, value, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) {
        *end = text;
        return 0;
    }
    *end = (*p == u'+' ? p + 1 : p) + (r.ptr - buf);
    return value;
}

constinit thread_local WChar* tStrtokPosition = nullptr;

}  // namespace

void UniString::setRef(const StringId& id)
{
    release();
    if (!id.isNull())
        node_ = StringIdNode::make(id);
}

void UniString::setRef(const WChar* text)
{
    release();
    if (!text)
        return;
    const size_t n = WcslenU(text);
    OwnCopyNode* node = OwnCopyNode::make(n + 1);
    std::memcpy(node->buffer(), text, (n + 1) * sizeof(WChar));
    node_ = node;
}

void UniString::setRef(const char* utf8)
{
    release();
    if (!utf8)
        return;
    const u32 bytes = static_cast<u32>(std::strlen(utf8));
    const u32 units = Utf8ToWcharLength(utf8, bytes);
    OwnCopyNode* node = OwnCopyNode::make(units + 1);
    const u32 written = ConvertUtf8ToWchar(node->buffer(), units, utf8, bytes);
    node->buffer()[written] = 0;
    node_ = node;
}

UniString VsprintfUniString(const WChar* format, PrintfArgList args)
{
    WChar buf[1024];
    VsnprintfU(buf, 1024, format, args);
    return UniString(buf);
}

StringId VsprintfStringId(const WChar* format, PrintfArgList args)
{
    WChar buf[1024];
    VsnprintfU(buf, 1024, format, args);
    return GetStringId(buf);
}

u32 SimpleHashTableUniStringPolicyType::hash(const UniString& key)
{
    const WChar* t = key.text();
    return PhongHash(t ? WcslenU(t) * sizeof(WChar) : 0, t ? static_cast<const void*>(t) : "");
}

StringId EmptyStringId()
{
    return StringIdEmpty;
}

bool IsNullOrEmptyStringId(const StringId& id)
{
    return id.isNull() || id.chars()[0] == 0;
}

int StringLength(const StringId& id)
{
    return id.isNull() ? 0 : static_cast<int>(WcslenU(id.chars()));
}

StringId LowerCaseStringId(const WChar* text)
{
    if (!text)
        return StringId();
    const size_t n = WcslenU(text);
    if (n < 128) {
        WChar buf[128];
        for (size_t i = 0; i <= n; ++i)
            buf[i] = LowerUnit(text[i]);
        return GetStringId(buf);
    }
    FidSystemScope system;
    WChar* copy = ZAMTA_NEW_TAG("str", DefaultNew, false) WChar[n + 1];
    for (size_t i = 0; i <= n; ++i)
        copy[i] = LowerUnit(text[i]);
    StringId id = GetStringId(copy);
    delete[] copy;
    return id;
}

bool StringToNumericValue(const WChar* text, u64* value)
{
    *value = 0;
    if (!text)
        return false;
    const WChar* p = text;
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == u'-') {
        negative = true;
        ++p;
    }
    u64 v = 0;
    bool overflow = false;
    while (*p >= u'0' && *p <= u'9') {
        const u64 digit = static_cast<u64>(*p - u'0');
        if (v > (~0ull - digit) / 10)
            overflow = true;
        v = v * 10 + digit;
        ++p;
    }
    if (p == text)
        return false;
    if (overflow)
        v = ~0ull;
    *value = negative ? 0 - v : v;
    return true;
}

bool NumericValue(const StringId& id, u64* value)
{
    if (IsNullOrEmptyStringId(id)) {
        *value = 0;
        return false;
    }
    return StringToNumericValue(id.chars(), value);
}

bool StringBoolValue(const WChar* text)
{
    if (!text)
        return false;
    while (*text == u' ')
        ++text;
    if ((*text >= u'0' && *text <= u'9') || *text == u'.' || *text == u'-') {
        const WChar* end;
        const double v = ParseDouble(text, &end);
        return end != text && v != 0.0;
    }
    auto equalsIgnoringCase = [text](const char* word) {
        size_t i = 0;
        for (; word[i]; ++i)
            if (LowerUnit(text[i]) != static_cast<WChar>(word[i]))
                return false;
        return text[i] == 0;
    };
    return equalsIgnoringCase("on") || equalsIgnoringCase("true") || equalsIgnoringCase("yes");
}

WChar* StrtokU(WChar* text, const WChar* delimiters, WChar**)
{
    auto isDelimiter = [delimiters](WChar c) {
        for (const WChar* d = delimiters; *d; ++d)
            if (*d == c)
                return true;
        return false;
    };
    WChar* p = text ? text : tStrtokPosition;
    if (!p)
        return nullptr;
    while (*p && isDelimiter(*p))
        ++p;
    if (!*p) {
        tStrtokPosition = nullptr;
        return nullptr;
    }
    WChar* token = p;
    while (*p && !isDelimiter(*p))
        ++p;
    if (*p) {
        *p = 0;
        tStrtokPosition = p + 1;
    } else {
        tStrtokPosition = nullptr;
    }
    return token;
}
