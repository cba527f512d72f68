// Helpers around XML element trees: typed child elements, entity escaping and unescaping, paths,
// colours, filtered walks, merging and the error elements of service answers.
#pragma once

#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PoPrintableTbufChain;
class Triple;

// --- Typed child elements: each appends a child with the tag and a string value ---------------

// Skipped when text is null.
ZAMTA_KERNEL_API void AddWcharSubElement_(const char* file, int line, PoXmlElement* parent, const WChar* tag,
                                          const WChar* text);
#define AddWcharSubElement(parent, tag, text) AddWcharSubElement_(__FILE__, __LINE__, (parent), (tag), (text))
// Skipped for StringIdNull.
ZAMTA_KERNEL_API void AddStringIdSubElement(PoXmlElement* parent, const WChar* tag, const StringId& id);
// 8-bit text widened byte by byte; skipped when text is null.
ZAMTA_KERNEL_API void AddCharSubElement(PoXmlElement* parent, const WChar* tag, const char* text);
ZAMTA_KERNEL_API void AddIntSubElement(PoXmlElement* parent, const WChar* tag, int value);
ZAMTA_KERNEL_API void AddUint64SubElement(PoXmlElement* parent, const WChar* tag, u64 value);
// The doid printed as a signed number.
ZAMTA_KERNEL_API void AddDoidSubElement(PoXmlElement* parent, const WChar* tag, u64 doid);
// "x,y,z" with three decimals.
ZAMTA_KERNEL_API void AddTripleSubElement(PoXmlElement* parent, const WChar* tag, const Triple& value);
ZAMTA_KERNEL_API void AddBoolSubElement(PoXmlElement* parent, const WChar* tag, bool value);
ZAMTA_KERNEL_API void AddDoubleSubElement(PoXmlElement* parent, const WChar* tag, double value);
ZAMTA_KERNEL_API void AddBinarySubElement(PoXmlElement* parent, const WChar* tag, const u8* data, u32 length);
// A child without value, returned for nesting.
ZAMTA_KERNEL_API PoXmlElement* AddComplexSubElement(PoXmlElement* parent, const WChar* tag);

// --- Entities --------------------------------------------------------------------------------

// Copies src with < > & ' " written as entities. Writes at most count - 1 characters and a
// terminator; an entity is written only when its end stays below count - 1, else the output ends
// before it. dst null: only measures. Returns the characters written (or needed).
ZAMTA_KERNEL_API size_t XmlEntityEscape(WChar* dst, size_t count, const WChar* src);
// Escapes into one of two buffers of 2,048 characters of the calling thread, used in turn: the
// text stays valid until the next-but-one call on the thread.
ZAMTA_KERNEL_API const WChar* XmlEntityEscapeStatic(const WChar* src);
// Appends src with < > ' " and every & that does not start an entity reference escaped, so that
// text already holding references is not escaped twice.
ZAMTA_KERNEL_API void XmlEntityEscapeStringToSink(PixXmlTextSink& sink, const WChar* src);
// The same into a printable chain.
ZAMTA_KERNEL_API void XmlEntityEscapeStringToTbufChain(PoPrintableTbufChain* chain, const WChar* src);
// Prints "<tag>", the escaped text and "</tag>" with a line feed.
ZAMTA_KERNEL_API void PrintXmlTagToTbufChain(PoPrintableTbufChain* chain, const WChar* tag, const WChar* text);
// Whether src holds " ' < > or an & that does not start an entity reference.
ZAMTA_KERNEL_API bool NeedsXmlEscaping(const WChar* src);
// Replaces every recognised reference by its character in place; others stay. True if anything
// was replaced.
ZAMTA_KERNEL_API bool XmlEntityUnescapeInPlace(WChar* text);
// Writes at most count - 1 characters and a terminator. A recognised reference becomes its
// character; an & followed later by a ; without a recognised reference becomes "*" (the text up to
// that ; is dropped, and a line is logged); an & without a later ; stays.
ZAMTA_KERNEL_API size_t XmlEntityUnescape(WChar* dst, size_t count, const WChar* src);
// False when the text holds one of the card-suit references that break old readers.
ZAMTA_KERNEL_API bool XmlSafe(const WChar* text);
// The character of a named entity ("lt", "eacute", ...), or 0.
ZAMTA_KERNEL_API WChar XmlNamedEntityCharacter(const WChar* name, size_t length);

// --- Paths: tags separated by "/", each step the first child with that tag -------------------

constexpr size_t XmlPathStepMaxLength = 79;

// Null when the element is null or a step is missing (or longer than 79 characters). The empty
// path gives the element itself.
ZAMTA_KERNEL_API PoXmlElement* GetXmlElementAtPath(PoXmlElement* element, const WChar* path);
ZAMTA_KERNEL_API PiXmlValue* GetXmlValueAtPath(PoXmlElement* element, const WChar* path);
ZAMTA_KERNEL_API const WChar* GetXmlStringValueAtPath(PoXmlElement* element, const WChar* path);
// Appends a child for each missing step and sets the last one's string value. False only for a
// step longer than 79 characters (nothing is then made).
ZAMTA_KERNEL_API bool SetXmlValueAtPath(PoXmlElement* element, const WChar* path, const WChar* text);
// Copies the value (or, for an element without value, the element) at the path of src to the
// same path of dst, making the missing steps in dst. False, with nothing made, when the path is
// missing in src.
ZAMTA_KERNEL_API bool CopyXmlValueAtPath_(const char* file, int line, PoXmlElement* dst, PoXmlElement* src,
                                          const WChar* path);
#define CopyXmlValueAtPath(dst, src, path) CopyXmlValueAtPath_(__FILE__, __LINE__, (dst), (src), (path))
// Appends to dst a copy of src's first child tagged srcTag under newTag; Error if there is none.
ZAMTA_KERNEL_API Result CopyXmlValueWithTagReplace(PoXmlElement* dst, PoXmlElement* src, const WChar* srcTag,
                                                   const WChar* newTag);

// --- Colour ----------------------------------------------------------------------------------

// Reads the tag's value ("#rrggbb", "0xrrggbb" or "$rrggbb") as a hexadecimal number. Error with
// a message in errorText (errorSize characters) when the tag is missing or the text is not
// hexadecimal.
ZAMTA_KERNEL_API Result SearchXmlElementForColor(const PoXmlElement* element, const WChar* tag, u32* color,
                                                 WChar* errorText, size_t errorSize);

// --- Filters and walks -----------------------------------------------------------------------

// Walks keep the ancestors of the tested element in arrays of this many entries: elements more
// than this many levels below the start of a walk are not visited (and count as not accepted).
constexpr int XmlWalkMaxDepth = 100;

class PixXmlElementFilter
{
public:
    // ancestors[0] is the root of the walk, ancestors[depth - 1] the tested element.
    virtual bool matches(PoXmlElement* element, int depth, PoXmlElement** ancestors) = 0;

protected:
    ~PixXmlElementFilter() = default;
};

// Removes every subtree that holds no accepted element; true when nothing was accepted (the root
// then stays, without children).
ZAMTA_KERNEL_API bool PruneXmlSubtree(PoXmlElement* root, PixXmlElementFilter* filter);
// A new tree with copies of the accepted subtrees and of their ancestors (tag and string value);
// null when nothing is accepted.
ZAMTA_KERNEL_API PoXmlElement* CopyFilteredSubtree(PoXmlElement* root, PixXmlElementFilter* filter);

// --- Error elements of service answers -------------------------------------------------------

// Appends "ErrorCode" and (when details is not null) "ErrorDetails".
ZAMTA_KERNEL_API void XmlEncodeErrorCodeAndDetailsWithinXmlElement(u64 code, const WChar* details,
                                                                   PoXmlElement* element);
// Prints "<ErrorCode>code</ErrorCode>" and (when details is not null) "<ErrorDetails>" with the
// details escaped.
ZAMTA_KERNEL_API void XmlEncodeErrorCodeAndDetailsWithinPrintableTbufChain(u64 code, const WChar* details,
                                                                           PoPrintableTbufChain* chain);
// details: "ErrorDetails", else "Error", else "unknown error"; code: "ErrorCode", else 0.
ZAMTA_KERNEL_API void XmlExtractErrorCodeAndDetailsFromXmlElement(u64* code, const WChar** details,
                                                                  const PoXmlElement* element);

// --- Merge -----------------------------------------------------------------------------------

// Merges src into dst: src's value replaces dst's; each child of src (but cdata) merges into
// dst's first child with its tag, or is appended as a copy when there is none (always for tags
// longer than 31 characters). Attributes are not merged.
ZAMTA_KERNEL_API void MergeXmlTrees(const char* file, int line, PoXmlElement* dst, const PoXmlElement* src);
