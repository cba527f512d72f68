// XML element trees.
//
// PoXmlElement is the tree node of every service answer, configuration file and script-built
// document: a tag, an ordered attribute list, an ordered child list and at most one value.
// Character data between tags is kept as child elements tagged "cdata". The same object shows its
// value through PiXmlValue (typed readers and writers); value() hands out that face.
//
// Elements are recycled through a process-wide free list; short string values (at most 18
// characters) live in shared 42-byte pool blocks; tags are interned, so lookups given a StringId
// compare by identity. One thread works on a tree at a time.
//
//     PoXmlElement* root = NewXmlElement();
//     root->setTag(u"answer");
//     NewXmlElement(root, u"count", u"%d", 3);
//     ...
//     root->deleteMe();
//
// Walks over a tree (release, printing, checksum, search, copy) use no recursion, so trees of any
// depth are handled.
#pragma once

#include "PrintfArg/PrintfArg.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PoXmlElement;
class PoTbufChain;
class ScriptValue;
class PoPrintableTbufChain;
class Triple;

ZAMTA_KERNEL_API PoXmlElement* NewXmlElement_(const char* file, int line);
ZAMTA_KERNEL_API void ClearXmlElementFreeList();

// Receiver of printed XML text (the printer's output, whatever holds it).
class PixXmlTextSink
{
public:
    virtual void appendText(const WChar* text, size_t length) = 0;

protected:
    ~PixXmlTextSink() = default;
};

// The value of an element. Readers read the current string value; a missing value reads as an
// empty text.
class ZAMTA_KERNEL_API PiXmlValue
{
public:
    // Text of a string value; null for none or for a binary value.
    virtual const WChar* stringValue() const = 0;
    // Decimal numbers read from the start of the text up to the first character that cannot
    // continue them; no digits read as 0.
    virtual u32 uint32Value() const = 0;
    virtual int intValue() const = 0;
    virtual u64 uint64Value() const = 0;
    virtual s64 int64Value() const = 0;
    virtual float floatValue() const = 0;
    virtual double doubleValue() const = 0;
    virtual double realValue() const = 0;
    // The truth value of the text (StringBoolValue).
    virtual bool boolValue() const = 0;
    // "(x,y,z)" or "x,y,z"; the triple is written only on success.
    virtual bool tripleValue(Triple* triple) const = 0;
    // The Base64 text decoded into a new buffer (release with delete[]); no value: null, length 0.
    virtual u8* binaryValue(u32* length) const = 0;
    // Formats into at most 1,024 characters and sets the result as a string value.
    virtual void vsetFormattedValue(const WChar* format, PrintfArgList args) = 0;
    virtual void setStringIdValue(const StringId& id) = 0;
    virtual void setStringValue(const WChar* text) = 0;
    // Base64-encodes the bytes; null data or length 0 leaves no value.
    virtual void setBinaryValue(const u8* data, u32 length) = 0;

    template <PrintfArgument... A>
    void setFormattedValue(const WChar* format, const A&... args)
    {
        const auto pack = MakePrintfArgPack(args...);
        vsetFormattedValue(format, pack.list());
    }

protected:
    ~PiXmlValue() = default;
};

class ZAMTA_KERNEL_API PoXmlElement final : public PiXmlValue
{
public:
    // Values of at most this many characters live in a pool block.
    static constexpr size_t ShortStringMaxLength = 18;

    // --- Tag ---
    void setTag(const StringId& tag);
    // Interns the text.
    void setTag(const WChar* tag);
    // Text of the tag, or null.
    const WChar* tag() const;
    StringId stringIdTag() const;

    // --- Children ---
    bool children() const;
    u32 numChildren(const StringId& tag) const;
    u32 numChildren(const WChar* tag) const;
    // As the text form, with the value's text (null for a value that is not a string).
    u32 numChildren(const ScriptValue& tag) const;
    u32 numChildren() const;
    // The first child and the next sibling, for walking the child list.
    PoXmlElement* firstChild() const { return firstChild_; }
    PoXmlElement* nextSibling() const { return next_; }
    // The n-th child (from 0), or null.
    PoXmlElement* nthChild(u32 n) const;
    // The n-th child (from 0) among those with the tag, or null.
    PoXmlElement* nthTagElement(const StringId& tag, u32 n) const;
    PoXmlElement* nthTagElement(const WChar* tag, u32 n) const;
    PoXmlElement* nthTagElement(const ScriptValue& tag, u32 n) const;
    void appendChild(PoXmlElement* child);
    // Inserts before the child at position (0: first; the count or more: last).
    void insert(PoXmlElement* child, u32 position);
    // Unlinks the child and deletes it when asked (else the caller owns it). Error when it is not
    // a child of this element.
    Result removeChild(PoXmlElement* child, bool deleteChild);
    void removeAllChildren();

    // --- Value ---
    // The own value when it holds a string or non-empty binary data; else the value of a sole
    // cdata child; else null.
    PiXmlValue* value();
    const PiXmlValue* value() const;
    // Deletes a sole cdata child and returns the own value face, ready to be set.
    PiXmlValue* createValue();
    // The own value face, whatever the children.
    PiXmlValue* valueNoIgnoreCdataEncapsulation() { return this; }
    const PiXmlValue* valueNoIgnoreCdataEncapsulation() const { return this; }

    // --- Attributes (names unique; kept in insertion order) ---
    bool hasAttribute(const StringId& name) const;
    // The value, or null.
    const WChar* attributeValue(const StringId& name) const;
    // The value read as an unsigned decimal / floating-point number; true only when the whole
    // value was read. The output is written whenever the attribute exists.
    bool uint64AttributeValue(const StringId& name, u64* out) const;
    bool doubleAttributeValue(const StringId& name, double* out) const;
    u32 numAttributes() const;
    // The n-th attribute in insertion order; false past the end.
    bool nthAttribute(u32 n, StringId* name, const WChar** value) const;
    void removeAttribute(const StringId& name);
    void removeAllAttributes();
    // An existing attribute keeps its place and takes a fresh copy of the value.
    void setAttribute(const StringId& name, const WChar* value);

    // --- Tree search: pre-order, the element first; depth -1 for the whole subtree, 0 for the
    // element alone, n for n levels below it ---
    // The string value of the first element with the tag ("" when it has none); null if none.
    const WChar* searchTreeForStringValue(const WChar* tag, int depth) const;
    // The found string read whole as an unsigned decimal / floating-point number.
    bool searchTreeForNumericValue(const WChar* tag, u64* out, int depth) const;
    bool searchTreeForDoubleNumericValue(const WChar* tag, double* out, int depth) const;
    bool searchTreeForTripleValue(const WChar* tag, Triple* out, int depth) const;
    // binaryValue of the first element with the tag that has a value.
    u8* searchTreeForBinaryValue(const WChar* tag, u32* length, int depth) const;
    // Copies the binary value only when its length equals size.
    bool searchTreeForFixedSizeBinaryValue(const WChar* tag, u8* buffer, u32 size, int depth) const;
    PoXmlElement* searchTreeForXmlElement(const WChar* tag, int depth) const;
    // The first element with each of count tags (null where none), found in one walk.
    void searchTreeForXmlElements(const StringId* tags, size_t count, const PoXmlElement** found, int depth) const;
    // What searchTreeForStringValue gives for a found element: its string value, "" when it
    // has none; null for no element.
    static const WChar* foundStringValue(const PoXmlElement* found);

    // --- Printing ---
    // Prints the element as XML text: "<tag a="v">", the children, the escaped value, then
    // "</tag>" (fullEndTags) or "</>". With indent every start tag begins a line, indented two
    // spaces per level. Without printTags only the children and the value of this element print.
    void printToTbufChain(PoPrintableTbufChain* chain, bool fullEndTags, bool printTags, bool indent) const;
    PoTbufChain* tbufChain(const char* file, int line, bool fullEndTags, bool printTags, bool indent) const;
    void printToSink(PixXmlTextSink& sink, bool fullEndTags, bool printTags, bool indent) const;

    // --- Copy, swap, checksum, release ---
    // Appends copies of the source's children (made with the file and line) and takes its tag
    // and string value. Attributes and binary values are not copied.
    void copyElement(const char* file, int line, const PoXmlElement* source);
    // Exchanges tags, child lists and values; attributes stay.
    void swap(PoXmlElement* other);
    // CRC-32 continued over tags, attributes, children and values (UTF-16 units, little-endian);
    // elements tagged "txmlChecksum" are left out. XmlChecksum runs the same over many elements.
    u32 checksum(u32 crc) const;
    // Releases the element and its subtree to the free list.
    void deleteMe();

    // --- PiXmlValue ---
    const WChar* stringValue() const override;
    u32 uint32Value() const override;
    int intValue() const override;
    u64 uint64Value() const override;
    s64 int64Value() const override;
    float floatValue() const override;
    double doubleValue() const override;
    double realValue() const override;
    bool boolValue() const override;
    bool tripleValue(Triple* triple) const override;
    u8* binaryValue(u32* length) const override;
    void vsetFormattedValue(const WChar* format, PrintfArgList args) override;
    void setStringIdValue(const StringId& id) override;
    void setStringValue(const WChar* text) override;
    void setBinaryValue(const u8* data, u32 length) override;

    // Whether this is a cdata element (tagged with the interned "cdata").
    bool isCdata() const;
    bool isLive() const { return live_; }
    // Whether a string value sits in a short-string pool block (for tests and statistics).
    bool hasShortStringValue() const { return mode_ == ValueShort; }

    // Elements are made only by NewXmlElement_ and released only by deleteMe.
    PoXmlElement() = default;
    ~PoXmlElement() = default;
    PoXmlElement(const PoXmlElement&) = delete;
    PoXmlElement& operator=(const PoXmlElement&) = delete;

    // Storage of the attributes (defined with the element's code).
    struct XmlAttributes;
    struct Attr;

private:
    friend class PoXmlIterator;
    friend class XmlChecksum;
    friend PoXmlElement* NewXmlElement_(const char* file, int line);
    friend void ClearXmlElementFreeList();
    friend class XmlElementReserve;
    static Attr* newAttr(Attr* prev, const StringId& name, const WChar* value, size_t length);
    static void deleteAttr(Attr* a);

    enum ValueMode : u8
    {
        ValueNone,
        ValueBinary,
        ValueHeap,
        ValueShort,
        ValueStringId,
        ValuePooled32,  // up to 31 units, from the 32-unit pool
        ValuePooled64,  // up to 63 units, from the 64-unit pool
    };

    void checkLive() const;
    void freeValue();
    // The text of a string value or of binary data (Base64), or null.
    const WChar* valueText() const;
    Attr* findAttribute(const StringId& name) const;
    // Short-string blocks of released elements, given back to their pool together.
    struct ShortBlocks
    {
        void* first = nullptr;
        void add(void* block);
        void giveBack();
    };
    // Empties the element for the free list and links it in front of freed; gives the element.
    // A short string value joins shortBlocks.
    PoXmlElement* releaseSelf(PoXmlElement* freed, ShortBlocks& shortBlocks);

    StringId tag_;
    PoXmlElement* firstChild_ = nullptr;
    PoXmlElement* lastChild_ = nullptr;
    u32 numChildren_ = 0;
    XmlAttributes* attributes_ = nullptr;
    PoXmlElement* next_ = nullptr;
    PoXmlElement* freeNext_ = nullptr;
    bool live_ = false;
    ValueMode mode_ = ValueNone;
    WChar* valueText_ = nullptr;
    StringId valueId_;
};

// NewXmlElement_(file, line): a new, empty, live element (from the free list when it holds one),
// tagged in the tracked heap with the caller's file and line.
// A new element with the tag and the formatted value, appended to parent (when not null).
ZAMTA_KERNEL_API PoXmlElement* VNewXmlElement_(const char* file, int line, PoXmlElement* parent, const StringId& tag,
                                               const WChar* format, PrintfArgList args);
ZAMTA_KERNEL_API PoXmlElement* VNewXmlElement_(const char* file, int line, PoXmlElement* parent, const WChar* tag,
                                               const WChar* format, PrintfArgList args);

template <class Tag, PrintfArgument... A>
inline PoXmlElement* NewXmlElement_(const char* file, int line, PoXmlElement* parent, const Tag& tag,
                                    const WChar* format, const A&... args)
{
    const auto pack = MakePrintfArgPack(args...);
    return VNewXmlElement_(file, line, parent, tag, format, pack.list());
}

#define NewXmlElement(...) NewXmlElement_(__FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// Elements for a maker of many in a row (the parser): taken off the front of the free list a
// few at a time under one hold of its lock and made live one by one as NewXmlElement_ makes
// them; giveBack puts the ones not made back at the front of the list in their order, so the
// list ends as if each had been taken alone. Used by one thread.
class ZAMTA_KERNEL_API XmlElementReserve
{
public:
    XmlElementReserve() = default;
    ~XmlElementReserve() { giveBack(); }
    XmlElementReserve(const XmlElementReserve&) = delete;
    XmlElementReserve& operator=(const XmlElementReserve&) = delete;

    PoXmlElement* newElement(const char* file, int line);
    void giveBack();

private:
    PoXmlElement* first_ = nullptr;
    PoXmlElement* last_ = nullptr;
    size_t count_ = 0;
    size_t batch_ = 4;  // grows while the maker goes on
};

// ClearXmlElementFreeList(): frees every element on the free list.
// Elements on the free list (for tests and statistics).
ZAMTA_KERNEL_API size_t XmlElementFreeListSize();

// Walks the children of an element that carry a tag.
// zlib's CRC-32 continued over elements as PoXmlElement::checksum adds them: adding a and then b
// gives a->checksum(...) chained into b->checksum(...). The texts are gathered and handed to zlib a
// buffer at a time.
class ZAMTA_KERNEL_API XmlChecksum
{
public:
    explicit XmlChecksum(u32 crc) : crc_(crc) {}
    XmlChecksum(const XmlChecksum&) = delete;
    XmlChecksum& operator=(const XmlChecksum&) = delete;

    void add(const PoXmlElement* element);
    // The CRC of everything added so far.
    u32 value();

private:
    void addText(const WChar* text);
    void flush();

    static constexpr size_t Units = 2048;
    u32 crc_;
    size_t n_ = 0;
    WChar units_[Units];
};

class ZAMTA_KERNEL_API PoXmlIterator
{
public:
    static constexpr size_t TagFilterCapacity = 32;

    // Copies at most 31 characters; null or empty: no filter.
    void setTagFilter(const WChar* tag);
    // The next matching child, or null. Without a filter every child but cdata elements matches
    // (cdata elements too after setIncludeCdata(true)).
    PoXmlElement* next();
    void setIncludeCdata(bool include) { includeCdata_ = include; }
    void reset();
    void deleteMe();

    explicit PoXmlIterator(const PoXmlElement* element);

private:
    const PoXmlElement* element_;
    PoXmlElement* position_;
    WChar filter_[TagFilterCapacity] = {};
    bool includeCdata_ = false;
};

ZAMTA_KERNEL_API PoXmlIterator* NewXmlIterator(PoXmlElement* element, const WChar* tag);
ZAMTA_KERNEL_API PoXmlIterator* NewXmlIterator(const PoXmlElement* element, const WChar* tag);

// Text of the "%X" conversion of an element (full end tags; indented when indent): what
// "%X"/"%lX" print. Writes at most room characters at out and returns how many it wrote.
ZAMTA_KERNEL_API int XmlElementPrintfFormat(WChar* out, int room, const PoXmlElement* element, bool indent);
