/*
 * Keeps trees of tagged elements with a value, attributes and singly linked children, and
 * searches, copies, prints and checksums them. Elements come from a process-wide free list, or the
 * system domain's heap when that is empty; deleteMe returns a whole subtree to the list. Storage
 * for copied text is chosen by length, and the mode or pool index kept with it says how to free
 * it. Locks cover the list and the pools but not the trees, so a changing tree needs one user at a
 * time. Whole-tree walks use explicit stacks or relinked siblings, not recursion.
 */
#include "TxmlSources/PoXmlElement.h"

#include "Fid/Fid.h"
#include "Script/ScriptValue.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "Unicode/UniString.h"
#include "ZamtaText/Base64.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/Lock.h"
#include "Zamta/MemoryBlockPool.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "Math/Triple.h"


// One block holds an attribute and, behind it, the value it was made with (capacity units with
// the terminator); a later value that does not fit there gets a block of its own.
struct PoXmlElement::Attr
{
    Attr* prev;
    Attr* next;
    StringId name;
    // Points at the inline text behind this struct until a value arrives that does not fit there,
    // then at an array from NewHeapText. After that move it does not return inline.
    WChar* value;
    // Room of the inline storage, which it goes on describing after the value has moved out.
    u32 capacity;
    u32 pool;  // index of the attribute pool of the block; kHeapAttr: from the heap

    // Relies on the block having been allocated with capacity units after the struct, as newAttr
    // does.
    WChar* inlineValue() { return reinterpret_cast<WChar*>(this + 1); }
    bool valueInline() { return value == inlineValue(); }
};

// Made by the first setAttribute and kept when removeAttribute takes out the last entry, so a
// non-null attributes_ does not mean there are attributes; count does.
struct PoXmlElement::XmlAttributes
{
    Attr* first = nullptr;
    Attr* last = nullptr;
    u32 count = 0;
};

namespace {

// Room for 21 units. A block must also hold a pointer while it waits in ShortBlocks, and since 42
// is not a multiple of the pointer size, that pointer may be unaligned.
constexpr size_t kShortStringBlockBytes = 42;
// Attribute blocks hold their first value: pools by capacity in units (terminator included).
constexpr u32 kAttrPoolUnits[] = {8, 16, 32, 64};
// attrPools spells out one initialiser per capacity, so a capacity added above needs one there
// too.
constexpr u32 kAttrPools = sizeof(kAttrPoolUnits) / sizeof(kAttrPoolUnits[0]);
// No index into attrPools can have this value, which is how deleteAttr tells a heap block from a
// pooled one.
constexpr u32 kHeapAttr = ~0u;
constexpr size_t kFormattedValueCapacity = 1024;

// Process-wide state, made on first use in the system domain and never destroyed.
struct XmlElementGlobals
{
    Lock freeListLock{u"XmlElement::gFreeListLock"};
    Lock shortStringPoolLock{u"XmlElement::gShortStringPoolLock"};
    MemoryBlockPool2Helper shortStringPool{__FILE__, __LINE__, false};
    // Attribute blocks, attribute lists and string values of 19 to 63 units.
    Lock blockPoolLock{u"XmlElement::gBlockPoolLock"};
    MemoryBlockPool2Helper attrPools[kAttrPools] = {{__FILE__, __LINE__, false},
                                                   {__FILE__, __LINE__, false},
                                                   {__FILE__, __LINE__, false},
                                                   {__FILE__, __LINE__, false}};
    MemoryBlockPool2Helper listPool{__FILE__, __LINE__, false};
    MemoryBlockPool2Helper value32Pool{__FILE__, __LINE__, false};
    MemoryBlockPool2Helper value64Pool{__FILE__, __LINE__, false};
    PoXmlElement* freeList = nullptr;
    size_t freeCount = 0;
    StringIdLeaky cdata;
};

// The function-local static is initialised once even when threads race for the first call. Block
// sizes are set before the pointer is returned, so no pool hands out a block before it knows its
// size. The scope makes the storage the system domain's, whichever domain calls first.
XmlElementGlobals& Globals()
{
    static XmlElementGlobals* globals = [] {
        FidSystemScope scope;
        XmlElementGlobals* g = new (AllocTag{__FILE__, __LINE__, "XmlElementGlobals", SystemNew, true}) XmlElementGlobals;
        g->shortStringPool.setBlockSize(kShortStringBlockBytes);
        g->shortStringPool.setLeaky(true);
        for (u32 i = 0; i < kAttrPools; ++i) {
            // An attribute block is the struct and its text in one piece: the pool for 16 units
            // gives sizeof(Attr) plus 32 bytes, enough for a value of 15 units and its terminator.
            g->attrPools[i].setBlockSize(sizeof(PoXmlElement::Attr) + kAttrPoolUnits[i] * sizeof(WChar));
            g->attrPools[i].setLeaky(true);
        }
        g->listPool.setBlockSize(sizeof(PoXmlElement::XmlAttributes));
        g->listPool.setLeaky(true);
        g->value32Pool.setBlockSize(32 * sizeof(WChar));
        g->value32Pool.setLeaky(true);
        g->value64Pool.setBlockSize(64 * sizeof(WChar));
        g->value64Pool.setLeaky(true);
        g->cdata = StringIdToStringIdLeaky(GetStringId(u"cdata"));
        return g;
    }();
    return *globals;
}

// A block of a pool whose lock the caller holds; a new chunk is the system domain's.
void* NewLockedPoolBlock(MemoryBlockPool2Helper& pool)
{
    // A pool with a free block needs no new memory, so the scope is entered just when newBlock has
    // to allocate a chunk.
    if (pool.free() != 0)
        return pool.newBlock();
    FidSystemScope scope;
    return pool.newBlock();
}

// A block of one of the pools under the block pool lock.
void* PoolNew(MemoryBlockPool2Helper& pool)
{
    XmlElementGlobals& g = Globals();
    g.blockPoolLock.hold();
    void* block = NewLockedPoolBlock(pool);
    g.blockPoolLock.release();
    return block;
}

void PoolDelete(MemoryBlockPool2Helper& pool, void* block)
{
    XmlElementGlobals& g = Globals();
    g.blockPoolLock.hold();
    pool.deleteBlock(block);
    g.blockPoolLock.release();
}

// Made at start-up so that the cdata tag exists before any parser runs.
[[maybe_unused]] const bool gGlobalsMade = (Globals(), true);

void RetagBlock(void* data, const char* typeName, const char* file, int line)
{
    // Changes the type name and source position that the owning store records for a block, so a
    // recycled element carries its new maker's position and a released one the name
    // FreeXmlElement. Blocks without a store, or with another magic, are left alone.
    PixStore* owner = HeapHeaderOf(data)->owner;
    if (owner && HeapHeaderOf(data)->magic == HeapMagicStore)
        owner->retag(data, typeName, file, line);
}

WChar* NewHeapText(const WChar* text, size_t length)
{
    WChar* copy = new (AllocTag{__FILE__, __LINE__, "wchar_t[ len ]", SystemNew, false}) WChar[length + 1];
    std::memcpy(copy, text, length * sizeof(WChar));
    copy[length] = 0;
    return copy;
}

bool SameText(const WChar* a, const WChar* b)
{
    // Null equals null and nothing else, not even an empty text. For "ab" and "abc" the loop stops
    // with the terminator against c, and the last comparison gives false.
    if (!a || !b)
        return a == b;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The interned form of a text used as a lookup key; *found is false when no equal text is
// interned (then nothing can carry it).
StringId LookupKey(const WChar* text, bool* found)
{
    // A null text is a valid key: its null id matches elements without a tag.
    if (!text) {
        *found = true;
        return StringId();
    }
    StringId id = LookupStringId(text);
    *found = !id.isNull();
    return id;
}

// Parses "(x,y,z)" or "x,y,z" (text after z ignored).
bool ReadTripleText(const WChar* text, double xyz[3])
{
    // Reading starts after the first parenthesis wherever it stands, or at the beginning if there
    // is none. Two commas are required: "(1,2,3)" gives 1, 2 and 3, while "1,2" fails at the
    // search for the second comma. Anything between a number and its comma is skipped. On failure
    // xyz may be partly written, so callers pass a local array.
    if (!text)
        return false;
    const WChar* p = text;
    for (const WChar* q = text; *q; ++q) {
        if (*q == u'(') {
            p = q + 1;
            break;
        }
    }
    for (int i = 0; i < 3; ++i) {
        WChar* end = nullptr;
        xyz[i] = StrtodU(p, &end);
        if (i == 2)
            break;
        const WChar* comma = end;
        while (*comma && *comma != u',')
            ++comma;
        if (!*comma)
            return false;
        p = comma + 1;
    }
    return true;
}


bool StoreTriple(Triple* triple, const double xyz[3])
{
    triple->set(xyz[0], xyz[1], xyz[2]);
    return true;
}

}  // namespace

// --- Life cycle ---------------------------------------------------------------------------------

PoXmlElement* NewXmlElement_(const char* file, int line)
{
    XmlElementGlobals& g = Globals();
    PoXmlElement* element = nullptr;
    g.freeListLock.hold();
    if (g.freeList) {
        element = g.freeList;
        g.freeList = element->freeNext_;
        --g.freeCount;
    }
    g.freeListLock.release();
    // A recycled element needs no clearing, since releaseSelf has already emptied it; just its
    // label, its link and live_ change.
    if (element) {
        RetagBlock(element, "XmlElement", file, line);
        element->freeNext_ = nullptr;
    } else {
        // Elements outlive the domain that asks for them (they are recycled process-wide), so
        // they come from the system domain's heap.
        FidSystemScope scope;
        element = new (AllocTag{file, line, "XmlElement", SystemNew, false}) PoXmlElement;
    }
    element->live_ = true;
    return element;
}

PoXmlElement* VNewXmlElement_(const char* file, int line, PoXmlElement* parent, const StringId& tag,
                              const WChar* format, PrintfArgList args)
{
    // The element is filled before the parent gets it. With a null parent the caller owns the
    // result and releases it with deleteMe.
    PoXmlElement* element = NewXmlElement_(file, line);
    element->setTag(tag);
    element->vsetFormattedValue(format, args);
    if (parent)
        parent->appendChild(element);
    return element;
}

PoXmlElement* VNewXmlElement_(const char* file, int line, PoXmlElement* parent, const WChar* tag,
                              const WChar* format, PrintfArgList args)
{
    return VNewXmlElement_(file, line, parent, GetStringId(tag), format, args);
}

PoXmlElement* XmlElementReserve::newElement(const char* file, int line)
{
    // Refills from the free list in one locked step, so a run of elements does not take the lock
    // for each. first_, last_ and count_ describe the reserve's own chain, whose elements stay not
    // live until they are handed out.
    if (!first_) {
        constexpr size_t kLargestBatch = 64;
        XmlElementGlobals& g = Globals();
        g.freeListLock.hold();
        PoXmlElement* taken = g.freeList;
        size_t n = 0;
        PoXmlElement* tail = nullptr;
        // Walks at most batch_ links, leaving tail on the last element to take. With batch_ at 16
        // and 5 elements free it stops at 5, and the free list becomes empty.
        for (PoXmlElement* e = taken; e && n < batch_; e = e->freeNext_) {
            tail = e;
            ++n;
        }
        if (tail) {
            g.freeList = tail->freeNext_;
            g.freeCount -= n;
            tail->freeNext_ = nullptr;
        }
        g.freeListLock.release();
        // Nothing was free, so this one element comes from NewXmlElement_ and batch_ keeps its
        // size.
        if (!tail)
            return NewXmlElement_(file, line);
        first_ = taken;
        last_ = tail;
        count_ = n;
        // Each successful refill doubles the next one until 64 is reached: 16, 32, 64, then no
        // further.
        if (batch_ < kLargestBatch)
            batch_ *= 2;
    }
    PoXmlElement* element = first_;
    first_ = element->freeNext_;
    if (!first_)
        last_ = nullptr;
    --count_;
    RetagBlock(element, "XmlElement", file, line);
    element->freeNext_ = nullptr;
    element->live_ = true;
    return element;
}

void XmlElementReserve::giveBack()
{
    // last_ makes the splice one step however long the chain is; it is set whenever first_ is.
    // Until this runs, the elements held in the reserve are missing from the process-wide list and
    // its count.
    if (!first_)
        return;
    XmlElementGlobals& g = Globals();
    g.freeListLock.hold();
    last_->freeNext_ = g.freeList;
    g.freeList = first_;
    g.freeCount += count_;
    g.freeListLock.release();
    first_ = last_ = nullptr;
    count_ = 0;
}

void ClearXmlElementFreeList()
{
    XmlElementGlobals& g = Globals();
    g.freeListLock.hold();
    // The list is taken off under the lock and deleted outside it, so other threads do not wait
    // for the heap. next must be read before the element is deleted.
    PoXmlElement* list = g.freeList;
    g.freeList = nullptr;
    g.freeCount = 0;
    g.freeListLock.release();
    while (list) {
        PoXmlElement* next = list->freeNext_;
        delete list;
        list = next;
    }
}

size_t XmlElementFreeListSize()
{
    XmlElementGlobals& g = Globals();
    g.freeListLock.hold();
    size_t n = g.freeCount;
    g.freeListLock.release();
    return n;
}

void PoXmlElement::checkLive() const
{
    // Catches use after release while the element waits in the free list or a reserve. Once it is
    // handed out again live_ is true, and an old pointer passes this test.
    if (!live_)
        RaiseAccessFault();
}

PoXmlElement* PoXmlElement::releaseSelf(PoXmlElement* freed, ShortBlocks& shortBlocks)
{
    // Empties one element and puts it in front of freed, returning the new head. Its children are
    // forgotten here, not released, so the caller must have taken them and next_ beforehand.
    tag_ = StringId();
    // Short blocks are collected rather than freed through freeValue, which would take the pool's
    // lock for each element.
    if (mode_ == ValueShort) {
        shortBlocks.add(valueText_);
        valueText_ = nullptr;
        mode_ = ValueNone;
    } else {
        freeValue();
    }
    removeAllAttributes();
    firstChild_ = lastChild_ = nullptr;
    numChildren_ = 0;
    next_ = nullptr;
    live_ = false;
    freeNext_ = freed;
    RetagBlock(this, "FreeXmlElement", __FILE__, __LINE__);
    return this;
}

void PoXmlElement::ShortBlocks::add(void* block)
{
    // The link lives in the block itself, which may sit at any even address.
    std::memcpy(block, &first, sizeof first);
    first = block;
}

void PoXmlElement::ShortBlocks::giveBack()
{
    if (!first)
        return;
    XmlElementGlobals& g = Globals();
    g.shortStringPoolLock.hold();
    while (first) {
        void* block = first;
        // The link is read before deleteBlock gives the memory away.
        std::memcpy(&first, block, sizeof first);
        g.shortStringPool.deleteBlock(block);
    }
    g.shortStringPoolLock.release();
}

void PoXmlElement::deleteMe()
{
    checkLive();
    // The descendants are spliced into one work list through their sibling links, so a tree of
    // any depth is released without recursion. The released elements are chained here, each in
    // front of the one before, and join the free list under one hold of its lock; their short
    // string values go back to their pool under one hold of its lock.
    PoXmlElement* work = firstChild_;
    // This element is released first, so it ends as the tail of the freed chain, where the old
    // free list is hooked on at the end. A parent is not told: an element that is still in a child
    // list must be taken out with removeChild first.
    PoXmlElement* const last = this;
    ShortBlocks shortBlocks;
    PoXmlElement* freed = releaseSelf(nullptr, shortBlocks);
    size_t count = 1;
    while (work) {
        PoXmlElement* element = work;
        element->checkLive();
        work = element->next_;
        // Children go in front of the remaining work by linking the last child to it. For a root
        // with children a and b, where a has the child c, the work is a and b, then c and b, then
        // b. This has to happen before releaseSelf, which clears the links.
        if (element->firstChild_) {
            element->lastChild_->next_ = work;
            work = element->firstChild_;
        }
        freed = element->releaseSelf(freed, shortBlocks);
        ++count;
    }
    shortBlocks.giveBack();
    XmlElementGlobals& g = Globals();
    g.freeListLock.hold();
    last->freeNext_ = g.freeList;
    g.freeList = freed;
    g.freeCount += count;
    g.freeListLock.release();
}

// --- Tag -------------------------------------------------------------------------------------

void PoXmlElement::setTag(const StringId& tag)
{
    checkLive();
    tag_ = tag;
}

void PoXmlElement::setTag(const WChar* tag) { setTag(GetStringId(tag)); }

const WChar* PoXmlElement::tag() const { return tag_.chars(); }

StringId PoXmlElement::stringIdTag() const { return tag_; }

bool PoXmlElement::isCdata() const
{
    // Tags are interned, so comparing the addresses is enough; an element without a tag is not
    // cdata.
    const WChar* chars = tag_.chars();
    return chars && chars == Globals().cdata.chars();
}

// --- Children --------------------------------------------------------------------------------

bool PoXmlElement::children() const { return firstChild_ != nullptr; }

u32 PoXmlElement::numChildren() const { return numChildren_; }

u32 PoXmlElement::numChildren(const StringId& tag) const
{
    u32 n = 0;
    for (PoXmlElement* c = firstChild_; c; c = c->next_)
        if (c->tag_ == tag)
            ++n;
    return n;
}

u32 PoXmlElement::numChildren(const WChar* tag) const
{
    bool found;
    StringId id = LookupKey(tag, &found);
    return found ? numChildren(id) : 0;
}

u32 PoXmlElement::numChildren(const ScriptValue& tag) const { return numChildren(static_cast<const WChar*>(tag)); }

PoXmlElement* PoXmlElement::nthChild(u32 n) const
{
    // Counts from 0 and gives null when n is past the end.
    PoXmlElement* c = firstChild_;
    for (; c && n; --n)
        c = c->next_;
    return c;
}

PoXmlElement* PoXmlElement::nthTagElement(const StringId& tag, u32 n) const
{
    for (PoXmlElement* c = firstChild_; c; c = c->next_) {
        if (c->tag_ == tag) {
            // n counts matching children alone: among the tags x, y, x, asking for x with n = 1
            // gives the third child.
            if (n == 0)
                return c;
            --n;
        }
    }
    return nullptr;
}

PoXmlElement* PoXmlElement::nthTagElement(const ScriptValue& tag, u32 n) const
{
    return nthTagElement(static_cast<const WChar*>(tag), n);
}

PoXmlElement* PoXmlElement::nthTagElement(const WChar* tag, u32 n) const
{
    bool found;
    StringId id = LookupKey(tag, &found);
    return found ? nthTagElement(id, n) : nullptr;
}

void PoXmlElement::appendChild(PoXmlElement* child)
{
    // From here on the child belongs to this element, whose deleteMe releases it. next_ is
    // overwritten, so a child that is still in another list must be removed there first.
    checkLive();
    child->checkLive();
    child->next_ = nullptr;
    if (lastChild_)
        lastChild_->next_ = child;
    else
        firstChild_ = child;
    lastChild_ = child;
    ++numChildren_;
}

void PoXmlElement::insert(PoXmlElement* child, u32 position)
{
    checkLive();
    child->checkLive();
    // Past the end means append, and that also covers the empty list. Below, at least one child
    // follows the insertion point, so lastChild_ needs no change and before cannot be null.
    if (position >= numChildren_) {
        appendChild(child);
        return;
    }
    if (position == 0) {
        child->next_ = firstChild_;
        firstChild_ = child;
    } else {
        PoXmlElement* before = nthChild(position - 1);
        child->next_ = before->next_;
        before->next_ = child;
    }
    ++numChildren_;
}

Result PoXmlElement::removeChild(PoXmlElement* child, bool deleteChild)
{
    checkLive();
    // The list has no links back, so the walk remembers the predecessor. If child is not directly
    // below this element the result is Error and nothing changes.
    PoXmlElement* prev = nullptr;
    PoXmlElement* c = firstChild_;
    while (c && c != child) {
        prev = c;
        c = c->next_;
    }
    if (!c)
        return Error;
    if (prev)
        prev->next_ = c->next_;
    else
        firstChild_ = c->next_;
    if (lastChild_ == c)
        lastChild_ = prev;
    --numChildren_;
    c->next_ = nullptr;
    // Without deleteChild the caller owns the detached child.
    if (deleteChild)
        c->deleteMe();
    return Ok;
}

void PoXmlElement::removeAllChildren()
{
    checkLive();
    // The element is made childless first, then the old children are released one by one; next is
    // read ahead because deleteMe puts the child on the free list.
    PoXmlElement* c = firstChild_;
    firstChild_ = lastChild_ = nullptr;
    numChildren_ = 0;
    while (c) {
        PoXmlElement* next = c->next_;
        c->next_ = nullptr;
        c->deleteMe();
        c = next;
    }
}

// --- Value faces -----------------------------------------------------------------------------

const PiXmlValue* PoXmlElement::value() const
{
    // The first source that applies is the answer: the element's own text, then non-empty Base64
    // text, then a lone cdata child. An empty own text still counts, as it is not null. With two
    // or more children a cdata child is not considered.
    if (stringValue())
        return this;
    if (mode_ == ValueBinary && valueText_ && valueText_[0])
        return this;
    if (numChildren_ == 1 && firstChild_->isCdata())
        return firstChild_;
    return nullptr;
}

PiXmlValue* PoXmlElement::value() { return const_cast<PiXmlValue*>(static_cast<const PoXmlElement*>(this)->value()); }

PiXmlValue* PoXmlElement::createValue()
{
    checkLive();
    // A lone cdata child is another place for the element's text. It goes before a new value is
    // set, or printing would give the old text followed by the new.
    if (numChildren_ == 1 && firstChild_->isCdata())
        removeChild(firstChild_, true);
    return this;
}

void PoXmlElement::freeValue()
{
    // mode_ is the sole record of where valueText_ came from, so the two must change together.
    // Ending at ValueNone makes a second call harmless.
    switch (mode_) {
    case ValueShort: {
        XmlElementGlobals& g = Globals();
        g.shortStringPoolLock.hold();
        g.shortStringPool.deleteBlock(valueText_);
        g.shortStringPoolLock.release();
        break;
    }
    case ValueHeap:
    case ValueBinary:
        delete[] valueText_;
        break;
    case ValuePooled32:
        PoolDelete(Globals().value32Pool, valueText_);
        break;
    case ValuePooled64:
        PoolDelete(Globals().value64Pool, valueText_);
        break;
    case ValueStringId:
        valueId_ = StringId();
        break;
    case ValueNone:
        break;
    }
    valueText_ = nullptr;
    mode_ = ValueNone;
}

const WChar* PoXmlElement::stringValue() const
{
    // Null for Base64 values, so the number and bool readers below treat a binary value as
    // missing.
    switch (mode_) {
    case ValueHeap:
    case ValueShort:
    case ValuePooled32:
    case ValuePooled64:
        return valueText_;
    case ValueStringId:
        return valueId_.chars();
    default:
        return nullptr;
    }
}

const WChar* PoXmlElement::valueText() const { return mode_ == ValueBinary ? valueText_ : stringValue(); }

u32 PoXmlElement::uint32Value() const
{
    const WChar* s = stringValue();
    return s ? StrtoulU(s, nullptr, 10) : 0;
}

// Reads unsigned and converts, so 4294967295 comes out as -1.
int PoXmlElement::intValue() const { return static_cast<int>(uint32Value()); }

u64 PoXmlElement::uint64Value() const
{
    const WChar* s = stringValue();
    return s ? StrtoullU(s, nullptr, 10) : 0;
}

s64 PoXmlElement::int64Value() const { return static_cast<s64>(uint64Value()); }

float PoXmlElement::floatValue() const { return static_cast<float>(realValue()); }

double PoXmlElement::doubleValue() const
{
    const WChar* s = stringValue();
    return s ? StrtodU(s, nullptr) : 0.0;
}

double PoXmlElement::realValue() const { return doubleValue(); }

bool PoXmlElement::boolValue() const { return StringBoolValue(stringValue()); }

bool PoXmlElement::tripleValue(Triple* triple) const
{
    double xyz[3];
    if (!triple || !ReadTripleText(stringValue(), xyz))
        return false;
    return StoreTriple(triple, xyz);
}

u8* PoXmlElement::binaryValue(u32* length) const
{
    *length = 0;
    const WChar* text = valueText();
    if (!text)
        return nullptr;
    const WChar* end = text + WcslenU(text);
    // The first call has no output and gives the size; the second fills the array, and its count
    // is the one reported. The caller frees the bytes with delete[]. On a null return the length
    // is 0.
    size_t n = Base64Decode(text, end, nullptr, nullptr);
    if (n == 0)
        return nullptr;
    u8* bytes = new (AllocTag{__FILE__, __LINE__, "uint8[ valueLen ]", SystemNew, false}) u8[n];
    n = Base64Decode(text, end, bytes, bytes + n);
    *length = static_cast<u32>(n);
    return bytes;
}

void PoXmlElement::vsetFormattedValue(const WChar* format, PrintfArgList args)
{
    // The result is put together on the stack before the old value is freed, so an argument may
    // point to that value. At most 1024 units are kept.
    WChar buffer[kFormattedValueCapacity + 1];
    VsnprintfU(buffer, ZAMTA_ARRAY_COUNT(buffer), format, args);
    setStringValue(buffer);
}

void PoXmlElement::setStringIdValue(const StringId& id)
{
    checkLive();
    // id may be this element's own valueId_, which freeValue clears, so a copy is taken first.
    StringId keep = id;
    freeValue();
    valueId_ = keep;
    mode_ = ValueStringId;
}

void PoXmlElement::setStringValue(const WChar* text)
{
    checkLive();
    if (!text) {
        freeValue();
        return;
    }
    // The new storage is filled before the old value goes: text may point into it.
    size_t length = WcslenU(text);
    WChar* storage;
    ValueMode mode;
    // Each limit leaves one unit for the terminator: 31 units fit the pool of 32, 32 go to the
    // pool of 64, and 64 or more to the heap. mode must name the storage taken, because freeValue
    // goes by it.
    if (length <= ShortStringMaxLength) {
        XmlElementGlobals& g = Globals();
        g.shortStringPoolLock.hold();
        storage = static_cast<WChar*>(NewLockedPoolBlock(g.shortStringPool));
        g.shortStringPoolLock.release();
        mode = ValueShort;
    } else if (length < 32) {
        storage = static_cast<WChar*>(PoolNew(Globals().value32Pool));
        mode = ValuePooled32;
    } else if (length < 64) {
        storage = static_cast<WChar*>(PoolNew(Globals().value64Pool));
        mode = ValuePooled64;
    } else {
        storage = new (AllocTag{__FILE__, __LINE__, "wchar_t[ len ]", SystemNew, false}) WChar[length + 1];
        mode = ValueHeap;
    }
    std::memcpy(storage, text, length * sizeof(WChar));
    storage[length] = 0;
    freeValue();
    valueText_ = storage;
    mode_ = mode;
}

void PoXmlElement::setBinaryValue(const u8* data, u32 length)
{
    checkLive();
    // The old value goes first, so data must not point into it. Null or empty data leaves the
    // element without a value.
    freeValue();
    if (!data || length == 0)
        return;
    // Base64 needs 4 units for each 3 bytes begun, plus a terminator. Twice the length is too
    // little for a few bytes (1 byte needs 4 units, not 2), which the minimum of 20 covers; at 10
    // bytes the double is 20 units against 16 and a terminator.
    size_t units = 2 * static_cast<size_t>(length);
    if (units < 20)
        units = 20;
    WChar* text = new (AllocTag{__FILE__, __LINE__, "wchar_t[ len ]", SystemNew, false}) WChar[units];
    Base64Encode(data, data + length, text, text + units);
    valueText_ = text;
    mode_ = ValueBinary;
}

// --- Attributes ------------------------------------------------------------------------------

PoXmlElement::Attr* PoXmlElement::findAttribute(const StringId& name) const
{
    if (!attributes_)
        return nullptr;
    for (Attr* a = attributes_->first; a; a = a->next)
        if (a->name == name)
            return a;
    return nullptr;
}

bool PoXmlElement::hasAttribute(const StringId& name) const { return findAttribute(name) != nullptr; }

const WChar* PoXmlElement::attributeValue(const StringId& name) const
{
    Attr* a = findAttribute(name);
    return a ? a->value : nullptr;
}

bool PoXmlElement::uint64AttributeValue(const StringId& name, u64* out) const
{
    const WChar* v = attributeValue(name);
    if (!v)
        return false;
    // The whole text must be a number that fits: "12x" fails because end stops at the x. The
    // output is written in that case as well, so callers must go by the result.
    WChar* end = nullptr;
    bool fits = true;
    *out = StrtoullUFits(v, &end, 10, &fits);
    return *end == 0 && fits;
}

bool PoXmlElement::doubleAttributeValue(const StringId& name, double* out) const
{
    const WChar* v = attributeValue(name);
    if (!v)
        return false;
    WChar* end = nullptr;
    *out = StrtodU(v, &end);
    return *end == 0;
}

u32 PoXmlElement::numAttributes() const { return attributes_ ? attributes_->count : 0; }

bool PoXmlElement::nthAttribute(u32 n, StringId* name, const WChar** value) const
{
    if (!attributes_)
        return false;
    Attr* a = attributes_->first;
    for (; a && n; --n)
        a = a->next;
    if (!a)
        return false;
    // Either output may be null. The value pointer leads into the attribute's storage and lasts
    // until that attribute is changed or removed.
    if (name)
        *name = a->name;
    if (value)
        *value = a->value;
    return true;
}

void PoXmlElement::removeAttribute(const StringId& name)
{
    // Each neighbour is linked past the entry, and where there is none the end of the list moves
    // instead. An unknown name is ignored.
    Attr* a = findAttribute(name);
    if (!a)
        return;
    (a->prev ? a->prev->next : attributes_->first) = a->next;
    (a->next ? a->next->prev : attributes_->last) = a->prev;
    --attributes_->count;
    deleteAttr(a);
}

PoXmlElement::Attr* PoXmlElement::newAttr(Attr* prev, const StringId& name, const WChar* value, size_t length)
{
    static_assert(sizeof(Attr) % alignof(void*) == 0);
    // Picks the smallest pool that holds the text and its terminator: 7 units go to the pool of 8,
    // 8 to the pool of 16, and 64 to a heap block of exact size.
    u32 pool = 0;
    while (pool < kAttrPools && kAttrPoolUnits[pool] < length + 1)
        ++pool;
    void* block;
    u32 capacity;
    if (pool < kAttrPools) {
        block = PoolNew(Globals().attrPools[pool]);
        capacity = kAttrPoolUnits[pool];
    } else {
        block = new (AllocTag{__FILE__, __LINE__, "Attr", SystemNew, false})
            unsigned char[sizeof(Attr) + (length + 1) * sizeof(WChar)];
        capacity = static_cast<u32>(length + 1);
        pool = kHeapAttr;
    }
    Attr* a = new (block) Attr{prev, nullptr, name, nullptr, capacity, pool};
    a->value = a->inlineValue();
    std::memcpy(a->value, value, length * sizeof(WChar));
    a->value[length] = 0;
    return a;
}

void PoXmlElement::deleteAttr(Attr* a)
{
    if (!a->valueInline())
        delete[] a->value;
    // pool is read before the destructor ends the object's life. The struct was built by placement
    // new in raw memory, so it is destroyed by hand and the memory returned as what it was
    // allocated as.
    const u32 pool = a->pool;
    a->~Attr();
    if (pool == kHeapAttr)
        delete[] reinterpret_cast<unsigned char*>(a);
    else
        PoolDelete(Globals().attrPools[pool], a);
}

void PoXmlElement::removeAllAttributes()
{
    if (!attributes_)
        return;
    Attr* a = attributes_->first;
    while (a) {
        Attr* next = a->next;
        deleteAttr(a);
        a = next;
    }
    attributes_->~XmlAttributes();
    PoolDelete(Globals().listPool, attributes_);
    attributes_ = nullptr;
}

void PoXmlElement::setAttribute(const StringId& name, const WChar* value)
{
    checkLive();
    if (!value)
        value = u"";
    const size_t length = WcslenU(value);
    if (Attr* a = findAttribute(name)) {
        // The new value is copied before the old one goes: value may point into it.
        if (a->valueInline() && length < a->capacity) {
            // memmove because value may overlap the text it replaces, as when the tail of the old
            // value is set.
            std::memmove(a->value, value, length * sizeof(WChar));
            a->value[length] = 0;
            return;
        }
        // An entry whose value already has its own array gets a new one even for a short text,
        // since capacity speaks of the inline room.
        WChar* copy = NewHeapText(value, length);
        if (!a->valueInline())
            delete[] a->value;
        a->value = copy;
        return;
    }
    if (!attributes_)
        attributes_ = new (PoolNew(Globals().listPool)) XmlAttributes;
    // New names go to the end, so printing and the checksum meet attributes in the order they were
    // added; changing a value keeps its place.
    Attr* a = newAttr(attributes_->last, name, value, length);
    (attributes_->last ? attributes_->last->next : attributes_->first) = a;
    attributes_->last = a;
    ++attributes_->count;
}

// --- Search ----------------------------------------------------------------------------------

namespace {

// Pre-order walk (the element before its children) down to depth levels (-1: all); gives the
// first element for which match is true. The walk goes down to first children and on to next
// siblings; each level it goes down keeps where to go on once that subtree is done.
template <class Match>
const PoXmlElement* WalkPreOrder(const PoXmlElement* root, int depth, Match match)
{
    // A depth of 0 looks at the root alone, 1 adds its children, and a negative depth sets no
    // limit.
    if (match(root))
        return root;
    if (depth == 0 || !root->firstChild())
        return nullptr;
    struct Resume
    {
        const PoXmlElement* element;
        int depth;
    };
    // On the stack while the tree is no deeper than this, as the usual records are.
    constexpr size_t kInline = 64;
    Resume inlineEntries[kInline];
    std::vector<Resume> spill;
    Resume* stack = inlineEntries;
    size_t room = kInline;
    size_t size = 0;
    auto push = [&](const PoXmlElement* element, int d) {
        // Runs when the room is used up. The first time, the inline entries are copied into the
        // vector; later resize keeps its own contents. stack is set again because resize may move
        // them.
        if (size == room) {
            spill.resize(room * 2);
            if (stack == inlineEntries)
                std::copy(inlineEntries, inlineEntries + size, spill.begin());
            stack = spill.data();
            room = spill.size();
        }
        stack[size++] = {element, d};
    };
    const PoXmlElement* e = root->firstChild();
    // d is how many levels below e may still be entered. With depth 2 the children get 1 and the
    // grandchildren 0, which stops the descent there.
    int d = depth < 0 ? -1 : depth - 1;
    for (;;) {
        if (match(e))
            return e;
        const PoXmlElement* next = e->nextSibling();
        if (d != 0 && e->firstChild()) {
            // A sibling is saved just when the walk goes down past it, so the stack grows with the
            // depth and not with the number of children; a last child needs no entry.
            if (next)
                push(next, d);
            e = e->firstChild();
            d = d < 0 ? -1 : d - 1;
        } else if (next) {
            e = next;
        } else if (size > 0) {
            const Resume r = stack[--size];
            e = r.element;
            d = r.depth;
        } else {
            return nullptr;
        }
    }
}

const PoXmlElement* FindTagged(const PoXmlElement* root, const WChar* tag, int depth)
{
    bool found;
    StringId id = LookupKey(tag, &found);
    if (!found)
        return nullptr;
    // Interned tags are equal when their texts are the same object.
    const WChar* chars = id.chars();
    return WalkPreOrder(root, depth, [chars](const PoXmlElement* e) { return e->tag() == chars; });
}

}  // namespace

const WChar* PoXmlElement::foundStringValue(const PoXmlElement* found)
{
    // Null means that no element was found; an element without a string value, a Base64 one among
    // them, gives an empty text instead.
    if (!found)
        return nullptr;
    const PiXmlValue* v = found->value();
    const WChar* s = v ? v->stringValue() : nullptr;
    return s ? s : u"";
}

const WChar* PoXmlElement::searchTreeForStringValue(const WChar* tag, int depth) const
{
    return foundStringValue(FindTagged(this, tag, depth));
}

void PoXmlElement::searchTreeForXmlElements(const StringId* tags, size_t count, const PoXmlElement** found,
                                            int depth) const
{
    // One walk serves all tags. Each entry gets the first match in document order or stays null,
    // and the walk ends early when left reaches 0; a tag listed twice fills both entries.
    for (size_t i = 0; i < count; ++i)
        found[i] = nullptr;
    if (count == 0)
        return;
    size_t left = count;
    WalkPreOrder(this, depth, [&](const PoXmlElement* e) {
        const WChar* chars = e->tag_.chars();
        for (size_t i = 0; i < count; ++i)
            if (found[i] == nullptr && tags[i].chars() == chars) {
                found[i] = e;
                --left;
            }
        return left == 0;
    });
}

bool PoXmlElement::searchTreeForNumericValue(const WChar* tag, u64* out, int depth) const
{
    const WChar* s = searchTreeForStringValue(tag, depth);
    if (!s)
        return false;
    // Same rule as for attributes: the text must be a number to its end and must fit, and the
    // output is written even when that test fails.
    WChar* end = nullptr;
    bool fits = true;
    *out = StrtoullUFits(s, &end, 10, &fits);
    return *end == 0 && fits;
}

bool PoXmlElement::searchTreeForDoubleNumericValue(const WChar* tag, double* out, int depth) const
{
    const WChar* s = searchTreeForStringValue(tag, depth);
    if (!s)
        return false;
    WChar* end = nullptr;
    *out = StrtodU(s, &end);
    return *end == 0;
}

bool PoXmlElement::searchTreeForTripleValue(const WChar* tag, Triple* out, int depth) const
{
    double xyz[3];
    if (!out || !ReadTripleText(searchTreeForStringValue(tag, depth), xyz))
        return false;
    return StoreTriple(out, xyz);
}

u8* PoXmlElement::searchTreeForBinaryValue(const WChar* tag, u32* length, int depth) const
{
    *length = 0;
    bool found;
    StringId id = LookupKey(tag, &found);
    if (!found)
        return nullptr;
    const WChar* chars = id.chars();
    // Unlike the search for strings, an element with the right tag but no value is passed over and
    // the walk goes on to the next one.
    const PoXmlElement* e = WalkPreOrder(this, depth, [chars](const PoXmlElement* x) {
        return x->tag() == chars && x->value() != nullptr;
    });
    return e ? e->value()->binaryValue(length) : nullptr;
}

bool PoXmlElement::searchTreeForFixedSizeBinaryValue(const WChar* tag, u8* buffer, u32 size, int depth) const
{
    u32 length = 0;
    u8* bytes = searchTreeForBinaryValue(tag, &length, depth);
    if (!bytes)
        return false;
    // The length must match exactly; otherwise buffer is left untouched. The decoded bytes are
    // freed either way.
    bool fits = length == size;
    if (fits)
        std::memcpy(buffer, bytes, size);
    delete[] bytes;
    return fits;
}

PoXmlElement* PoXmlElement::searchTreeForXmlElement(const WChar* tag, int depth) const
{
    return const_cast<PoXmlElement*>(FindTagged(this, tag, depth));
}

// --- Printing --------------------------------------------------------------------------------

void PoXmlElement::printToSink(PixXmlTextSink& sink, bool fullEndTags, bool printTags, bool indent) const
{
    // An element that has been opened and not yet closed. next is the child to open next; when it
    // is null the value and the end tag follow, so an element's own text comes after its children.
    struct Frame
    {
        const PoXmlElement* element;
        const PoXmlElement* next;
        u32 level;
        bool tags;
    };
    std::vector<Frame> stack;
    auto text = [&sink](const WChar* t) { sink.appendText(t, WcslenU(t)); };
    auto tagText = [](const PoXmlElement* e) { return e->tag_.chars() ? e->tag_.chars() : u"ERRORNOTAG"; };

    auto open = [&](const PoXmlElement* e, u32 level, bool tags) {
        // A childless cdata element stands for plain text: its escaped text is printed without
        // tags, and no frame is pushed.
        if (!e->firstChild_ && e->isCdata() && e->stringValue()) {
            XmlEntityEscapeStringToSink(sink, e->stringValue());
            return;
        }
        // printTags reaches the root alone; children are opened with tags whatever it says.
        if (tags) {
            if (indent) {
                text(u"\n");
                for (u32 i = 0; i < level; ++i)
                    text(u"  ");
            }
            text(u"<");
            text(tagText(e));
            if (e->attributes_) {
                for (Attr* a = e->attributes_->first; a; a = a->next) {
                    text(u" ");
                    text(a->name.chars());
                    text(u"=\"");
                    XmlEntityEscapeStringToSink(sink, a->value);
                    text(u"\"");
                }
            }
            text(u">");
        }
        stack.push_back({e, e->firstChild_, level, tags});
    };

    open(this, 0, printTags);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next) {
            const PoXmlElement* child = top.next;
            // next must be advanced before open, which may push a frame and move the vector's
            // storage; top must not be used after that.
            top.next = child->next_;
            open(child, top.level + 1, true);
            continue;
        }
        const PoXmlElement* e = top.element;
        bool tags = top.tags;
        stack.pop_back();
        // The Base64 alphabet has no character that needs escaping, so this text goes out as it
        // is.
        if (e->mode_ == ValueBinary)
            text(e->valueText_);
        else if (const WChar* s = e->stringValue())
            XmlEntityEscapeStringToSink(sink, s);
        if (tags) {
            if (fullEndTags) {
                text(u"</");
                text(tagText(e));
                text(u">");
            } else {
                text(u"</>");
            }
        }
    }
}

namespace {

// Appends printed text to a printable chain.
class ChainSink final : public PixXmlTextSink
{
public:
    explicit ChainSink(PoPrintableTbufChain* chain) : chain_(chain) {}
    void appendText(const WChar* text, size_t length) override
    {
        chain_->appendData(text, static_cast<u32>(length * sizeof(WChar)));
    }

private:
    PoPrintableTbufChain* chain_;
};

}  // namespace

void PoXmlElement::printToTbufChain(PoPrintableTbufChain* chain, bool fullEndTags, bool printTags, bool indent) const
{
    ChainSink sink(chain);
    printToSink(sink, fullEndTags, printTags, indent);
}

PoTbufChain* PoXmlElement::tbufChain(const char* file, int line, bool fullEndTags, bool printTags, bool indent) const
{
    PoPrintableTbufChain out(file, line);
    printToTbufChain(&out, fullEndTags, printTags, indent);
    return out.getTbufChain();
}

namespace {

// Writes into a bounded character buffer; what does not fit is dropped.
class BoundedSink final : public PixXmlTextSink
{
public:
    // A negative room counts as none. No terminator is written, so the caller must go by
    // written().
    BoundedSink(WChar* out, int room) : out_(out), room_(room > 0 ? room : 0) {}

    void appendText(const WChar* text, size_t length) override
    {
        // With room 8, a text of 5 units is taken whole and a following one of 6 gives its first
        // 3. written_ cannot pass room_, so the difference is never negative; at 0 the output is
        // not touched.
        size_t fit = std::min(length, static_cast<size_t>(room_ - written_));
        if (fit)
            std::memcpy(out_ + written_, text, fit * sizeof(WChar));
        written_ += static_cast<int>(fit);
    }
    int written() const { return written_; }

private:
    WChar* out_;
    int room_;
    int written_ = 0;
};

class XmlPrintfExtension final : public PixStdioPrintfExtension
{
public:
    int format(WChar* out, int room, const WChar* percent, PrintfArgSource& source) override
    {
        // The specifier runs from the percent sign to X, and an l in it asks for indenting: %lX
        // against %X.
        bool indent = false;
        const WChar* p = percent + 1;
        for (; *p && *p != u'X'; ++p)
            if (*p == u'l')
                indent = true;
        const void* element = nullptr;
        // Takes the next argument and checks its kind; if the check fails, nothing is printed.
        if (!PrintfObjectArgument(source.next(), PrintfArg::Kind::XmlElement, percent, static_cast<int>(p + 1 - percent),
                                  &element))
            return 0;
        return XmlElementPrintfFormat(out, room, static_cast<const PoXmlElement*>(element), indent);
    }
};

XmlPrintfExtension gXmlPrintfExtension;
// Registers the X conversion during static initialisation. The extension object is defined above
// it in the same file, so it is initialised by then.
[[maybe_unused]] const bool gXmlPrintfRegistered = (SetStdioPrintfExtension(u'X', &gXmlPrintfExtension), true);

}  // namespace

int XmlElementPrintfFormat(WChar* out, int room, const PoXmlElement* element, bool indent)
{
    BoundedSink sink(out, room);
    if (!element)
        sink.appendText(u"(null xml)", 10);
    else
        element->printToSink(sink, true, true, indent);
    return sink.written();
}

// --- Copy, swap, checksum --------------------------------------------------------------------

void PoXmlElement::copyElement(const char* file, int line, const PoXmlElement* source)
{
    // Depth first in document order, each copy made just before its own children: the copies are
    // taken from the free list in the order a walk over the new tree meets them. Each level keeps
    // the copy being filled and the next source child to copy into it.
    struct Level
    {
        PoXmlElement* dst;
        const PoXmlElement* next;
    };
    // Tags, string values and the child structure are taken over. Children already in this element
    // stay, ahead of the copies.
    setTag(source->tag_);
    if (const WChar* s = source->stringValue())
        setStringValue(s);
    if (!source->firstChild_)
        return;
    std::vector<Level> levels;
    levels.reserve(16);
    levels.push_back({this, source->firstChild_});
    while (!levels.empty()) {
        Level& level = levels.back();
        const PoXmlElement* c = level.next;
        if (!c) {
            levels.pop_back();
            continue;
        }
        // level is not used after the push at the end of the round, which may move the vector's
        // storage and leave the reference dangling.
        level.next = c->next_;
        PoXmlElement* copy = NewXmlElement_(file, line);
        level.dst->appendChild(copy);
        copy->setTag(c->tag_);
        if (const WChar* s = c->stringValue())
            copy->setStringValue(s);
        if (c->firstChild_)
            levels.push_back({copy, c->firstChild_});
    }
}

void PoXmlElement::swap(PoXmlElement* other)
{
    // Children carry no pointer to their parent, so exchanging the list ends moves whole subtrees
    // at once. next_ is not exchanged: each element keeps its place among its own siblings.
    checkLive();
    other->checkLive();
    std::swap(tag_, other->tag_);
    std::swap(firstChild_, other->firstChild_);
    std::swap(lastChild_, other->lastChild_);
    std::swap(numChildren_, other->numChildren_);
    std::swap(mode_, other->mode_);
    std::swap(valueText_, other->valueText_);
    std::swap(valueId_, other->valueId_);
}

u32 PoXmlElement::checksum(u32 crc) const
{
    XmlChecksum sum(crc);
    sum.add(this);
    return sum.value();
}

void XmlChecksum::add(const PoXmlElement* element)
{
    struct Frame
    {
        const PoXmlElement* element;
        const PoXmlElement* next;
    };
    // Frames of the first levels in place, deeper ones on the heap.
    constexpr size_t InlineDepth = 32;
    Frame inlineFrames[InlineDepth];
    std::vector<Frame> deepFrames;
    size_t depth = 0;
    auto open = [&](const PoXmlElement* e) {
        // No text of such an element enters the sum, and with no frame pushed its children are
        // left out too.
        if (SameText(e->tag_.chars(), u"txmlChecksum"))
            return;
        // Text enters as the tag, then each attribute's name and value, then the children, and the
        // element's own value last. An element a with x="1" and the value v feeds a, x, 1, v; the
        // result depends on this order.
        addText(e->tag_.chars());
        if (e->attributes_) {
            for (PoXmlElement::Attr* a = e->attributes_->first; a; a = a->next) {
                addText(a->name.chars());
                addText(a->value);
            }
        }
        if (depth >= InlineDepth)
            deepFrames.push_back({e, e->firstChild_});
        else
            inlineFrames[depth] = {e, e->firstChild_};
        ++depth;
    };
    open(element);
    while (depth > 0) {
        // depth counts the open frames. Up to 32 the top one is inline at depth - 1; beyond that
        // it is the vector's last entry.
        Frame& top = depth > InlineDepth ? deepFrames.back() : inlineFrames[depth - 1];
        if (top.next) {
            const PoXmlElement* child = top.next;
            top.next = child->next_;
            open(child);
            continue;
        }
        addText(top.element->valueText());
        --depth;
        // depth has just been lowered, so it is now the index of the frame that ended; 32 or more
        // means that frame was in the vector.
        if (depth >= InlineDepth)
            deepFrames.pop_back();
    }
}

u32 XmlChecksum::value()
{
    // Units may still wait in the buffer. crc_ is kept, so more elements can be added after this
    // and the value asked for again.
    flush();
    return crc_;
}

// Each unit enters as two bytes, low byte first: the units themselves on a little-endian machine.
// Copied eight at a time, with room for eight checked once (a flush before the buffer is full
// leaves the CRC the same).
void XmlChecksum::addText(const WChar* text)
{
    if (!text)
        return;
    for (;;) {
        if (Units - n_ < 8)
            flush();
        WChar* to = units_ + n_;
#pragma GCC unroll 8
        for (size_t i = 0; i < 8; ++i) {
            const WChar c = text[i];
            // Units are read one by one up to the terminator, so nothing past the text is touched.
            // A text of 10 units takes a full round of 8 and then 2, and n_ grows by those 2; the
            // terminator is not part of the sum.
            if (c == 0) {
                n_ += i;
                return;
            }
            to[i] = c;
        }
        n_ += 8;
        text += 8;
    }
}

void XmlChecksum::flush()
{
    // An empty buffer leaves crc_ as it is. zlib's crc32 carries on from the value given and takes
    // a length in bytes, two per unit.
    if (n_ == 0)
        return;
    static_assert(sizeof(WChar) == 2);
    if constexpr (std::endian::native == std::endian::little) {
        crc_ = static_cast<u32>(crc32(crc_, reinterpret_cast<const Bytef*>(units_), static_cast<uInt>(2 * n_)));
    } else {
        u8 bytes[2 * Units];
        for (size_t i = 0; i < n_; ++i) {
            // The unit 0x0041 becomes the bytes 41 and 00, which is what little-endian memory
            // holds.
            bytes[2 * i] = static_cast<u8>(units_[i] & 0xff);
            bytes[2 * i + 1] = static_cast<u8>(units_[i] >> 8);
        }
        crc_ = static_cast<u32>(crc32(crc_, bytes, static_cast<uInt>(2 * n_)));
    }
    n_ = 0;
}

// --- Iterator --------------------------------------------------------------------------------

PoXmlIterator::PoXmlIterator(const PoXmlElement* element) : element_(element), position_(element->firstChild_) {}

void PoXmlIterator::setTagFilter(const WChar* tag)
{
    // The text is copied, so the caller's may go away. It is cut to TagFilterCapacity - 1 units; a
    // null or empty text removes the filter.
    size_t i = 0;
    if (tag)
        for (; i + 1 < TagFilterCapacity && tag[i]; ++i)
            filter_[i] = tag[i];
    filter_[i] = 0;
}

PoXmlElement* PoXmlIterator::next()
{
    while (position_) {
        PoXmlElement* c = position_;
        // Moved on before the child is returned, so the caller may remove or delete that child and
        // go on; the one after it must stay.
        position_ = c->next_;
        bool match;
        // With a filter the tag alone decides, cdata included; without one cdata children are
        // skipped unless includeCdata_ is set.
        if (filter_[0])
            match = SameText(c->tag_.chars(), filter_);
        else
            match = includeCdata_ || !c->isCdata();
        if (match)
            return c;
    }
    return nullptr;
}

// Starts again from the current first child and keeps the filter.
void PoXmlIterator::reset() { position_ = element_->firstChild_; }

// Meant for iterators made by NewXmlIterator; one on the stack must not call this.
void PoXmlIterator::deleteMe() { delete this; }

PoXmlIterator* NewXmlIterator(PoXmlElement* element, const WChar* tag)
{
    return NewXmlIterator(static_cast<const PoXmlElement*>(element), tag);
}

PoXmlIterator* NewXmlIterator(const PoXmlElement* element, const WChar* tag)
{
    PoXmlIterator* it = new (AllocTag{__FILE__, __LINE__, "XmlIterator", SystemNew, false}) PoXmlIterator(element);
    it->setTagFilter(tag);
    return it;
}
