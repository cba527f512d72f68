/*
 * Gives UniString its two kinds of node and builds the StringId and formatting helpers on top.
 * setRef makes a node with one reference, either an own copy of the text or a pooled node that
 * shares an interned string; when the last UniString lets go, release() calls destroy(), which
 * returns the memory the way that kind obtained it. The pool is shared between threads and locked,
 * while the counts in the nodes are not. Helpers that parse text rely on the number functions of
 * the wide-character layer.
 */
#include "Unicode/UniString.h"

#include "Fid/Fid.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/Lock.h"
#include "Zamta/MemoryBlockPool.h"
#include "ZamtaText/Name.h"
#include "ZamtaText/Utf8.h"

#include <cstring>
#include <new>

namespace {

// A unit that iswupperU does not report stays as it is, even if towlowerU would map it.
WChar LowerUnit(WChar c)
{
    return iswupperU(c) ? towlowerU(c) : c;
}

// A node with its characters in the same allocation.
class OwnCopyNode final : public UniStringNode
{
public:
    // units must include the terminator. The characters are left unset, so the caller has to fill
    // buffer() before the node is read.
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

    // The node was built by placement new in raw memory, so the destructor and the deallocation
    // are separate steps; the one deallocation frees the characters too.
    void destroy() override
    {
        this->~OwnCopyNode();
        ::operator delete(static_cast<void*>(this));
    }
};
// buffer() starts right behind the object, and this keeps that address aligned for WChar.
static_assert(sizeof(OwnCopyNode) % alignof(WChar) == 0);

// The pool of shared-interned nodes, shared by every thread.
struct StringIdNodePool
{
    Lock lock{u"UniStringPool"};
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
    // Never deleted, so UniStrings released while statics are being destroyed still find the pool.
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
        // The lock covers just the pool call; the new block belongs to this thread alone, so the
        // node is filled in outside it.
        LockHolder hold(&p.lock);
        block = p.pool.newBlock();
    }
    StringIdNode* node = new (block) StringIdNode;
    // Takes a reference on the interned string, which destroy() gives back.
    node->chars = SafeUnicodeStringTableReferenceStringId(id);
    node->references = 1;
    return node;
}

void StringIdNode::destroy()
{
    // Must come first, as it reads chars from the node. The block goes back last, because another
    // thread may receive it as soon as the lock is released.
    SafeUnicodeStringTableDereferenceStringId(chars);
    this->~StringIdNode();
    StringIdNodePool& p = NodePool();
    LockHolder hold(&p.lock);
    p.pool.deleteBlock(this);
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
    // The old node may be freed here, before the copy, so text must not point into it.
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
    const size_t units = Utf8NumGlyphs(utf8) + 1;
    OwnCopyNode* node = OwnCopyNode::make(units);
    Utf8ToWchars(node->buffer(), units, utf8);
    node_ = node;
}

// Formats on the stack first, so the node is allocated for the real length and not for 1,024
// units.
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
    // Hashes the characters and not the node, so equal texts in different nodes agree. No text
    // hashes like the empty text, although the two keys compare unequal.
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
    // Counts UTF-16 units, so a surrogate pair counts as two.
    return id.isNull() ? 0 : static_cast<int>(WcslenU(id.chars()));
}

StringId LowerCaseStringId(const WChar* text)
{
    if (!text)
        return StringId();
    const size_t n = WcslenU(text);
    // 127 characters and the terminator just fill buf. Both loops run to i <= n so that the
    // terminator is copied as well.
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
    WChar* end = nullptr;
    bool fits = true;
    const u64 v = StrtoullUFits(text, &end, 10, &fits);
    // Text behind the digits is accepted: "42abc" gives 42.
    if (end == text || !fits)
        return false;
    *value = v;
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
    // The first character picks the number reading, so "0.5" and "10abc" are true, "0" is false,
    // and "-" is false because nothing was read.
    if ((*text >= u'0' && *text <= u'9') || *text == u'.' || *text == u'-') {
        WChar* end = nullptr;
        const double v = StrtodU(text, &end);
        return end != text && v != 0.0;
    }
    // word must be lower case. The text's terminator differs from any letter, so a shorter text
    // stops the loop; the final test rejects longer ones such as "yes ".
    auto equalsIgnoringCase = [text](const char* word) {
        size_t i = 0;
        for (; word[i]; ++i)
            if (LowerUnit(text[i]) != static_cast<WChar>(word[i]))
                return false;
        return text[i] == 0;
    };
    return equalsIgnoringCase("on") || equalsIgnoringCase("true") || equalsIgnoringCase("yes");
}

// A thread has one stored position, so splitting a second text before the first is finished loses
// the first one's place.
WChar* StrtokU(WChar* text, const WChar* delimiters, WChar**)
{
    return WcstokU(text, delimiters, &tStrtokPosition);
}
