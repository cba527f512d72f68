// Edprop values: type names, copies and comparison, text forms, and the XML and query-string
// encodings by which edprops travel between services, clients and stored objects.
//
// A list of edprops is an "edprops" element of "WAVP" elements, each with "WA" (the path), "WAT"
// (the type's letter or full name), "WV" and for some types "WV_0" and "WV_1" (the value), and
// "edpflags" (the descriptor flags, only when non-zero).
//
// Edprop paths: tokens separated by "/", an optional leading "/"; every token but the last names
// a child object, the last the edprop. A token holds at most EdpropPathTokenMaxLength characters.
//
// Everything here runs on the thread that owns the elements and objects involved (normally the
// main thread); the static result buffers below are not for other threads.
#pragma once

#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class FastOri;
class PoXmlElement;
class PoxHttpQuery;

enum EdpropSetResult : u32
{
    EdpropSetResultUnidentifiableEdprop = 0,
    EdpropSetResultUnusableValue = 1,
    EdpropSetResultDeniedByUserRequest = 2,
    EdpropSetResultOk = 3,
};

// Characters of one path token, terminator excluded.
constexpr size_t EdpropPathTokenMaxLength = 31;
// Characters of the buffer EditorCreateAugmentedValueTag writes into.
constexpr size_t EditorAugmentedValueTagSize = 128;

// --- Types and names -------------------------------------------------------------------------

// The twelve full names, in code order.
extern ZAMTA_NETCLIENT_API const WChar* const EdpropTypeNames[EdpropTypeCount];
// The type of a letter code or full name: only the first character decides, except for a text
// beginning with "E", which must equal a full name; EdpropTypeCount when unknown.
ZAMTA_NETCLIENT_API EdpropType EdpropTypeFromString(const WChar* text);
// The one-letter code of a type 0 to 11; "" for any other.
ZAMTA_NETCLIENT_API const WChar* EdpropStringFromType(EdpropType type);
// The result's name, or "unknown".
ZAMTA_NETCLIENT_API const WChar* EdpropSetResultToString(EdpropSetResult result);

// --- Values ----------------------------------------------------------------------------------

// Copies the type and the payload that belongs to it (only the type for a type above 11).
ZAMTA_NETCLIENT_API void CopyEdprop(EdpropValue* to, const EdpropValue& from);
// False when the types differ or are above 11; floats compare as floats (NaN never equal),
// strings by handle (interned, so equal handles mean equal text).
ZAMTA_NETCLIENT_API bool EdpropValuesEqual(const EdpropValue& a, const EdpropValue& b);
// The value as text, in the static print buffers (valid until two further uses; main thread).
ZAMTA_NETCLIENT_API const WChar* EdpropValueToString(const EdpropValue& value);
// The payload from and into an orientation (heading, pitch, roll); the type is left alone.
ZAMTA_NETCLIENT_API void SetEdpropValueFromOri(EdpropValue* value, const FastOri& ori);
ZAMTA_NETCLIENT_API void SetOriFromEdpropValue(FastOri* ori, const EdpropValue& value);
// The payload from and into 0x00RRGGBB; the type is left alone.
ZAMTA_NETCLIENT_API void SetEdpropValueFromRgb8BitColor(EdpropValue* value, u32 rgb);
ZAMTA_NETCLIENT_API void SetRgb8BitColorFromEdpropValue(u32* rgb, const EdpropValue& value);
ZAMTA_NETCLIENT_API void EditorCopyNamedAttribute(EdpropNamedAttribute* to, const EdpropNamedAttribute& from);

// The payload (not the type) from an object's member of the kind the type keeps: IntegerRange
// from a 32-bit integer, FloatRange from a double (narrowed), CartesianPos from a position,
// String from a wide text (interned), Doid from a 64-bit number. Error, with the value left
// alone, when the type does not take that member.
ZAMTA_NETCLIENT_API Result EdpropTypeAndBufferToValue(const EdpropType& type, const s32* member, EdpropValue* value);
ZAMTA_NETCLIENT_API Result EdpropTypeAndBufferToValue(const EdpropType& type, const double* member, EdpropValue* value);
ZAMTA_NETCLIENT_API Result EdpropTypeAndBufferToValue(const EdpropType& type, const Triple* member, EdpropValue* value);
ZAMTA_NETCLIENT_API Result EdpropTypeAndBufferToValue(const EdpropType& type, const WChar* member, EdpropValue* value);
ZAMTA_NETCLIENT_API Result EdpropTypeAndBufferToValue(const EdpropType& type, const u64* member, EdpropValue* value);

// The one conversion of an outside real to an integer: false for a non-finite value or one
// outside [-2^63, 2^64); otherwise the value truncated towards zero, as the 64-bit two's
// complement pattern (callers keep its low bits: 300 gives 44 as a byte).
ZAMTA_NETCLIENT_API bool EdpropRealToInteger(double real, u64* out);

// --- XML encoding ----------------------------------------------------------------------------

// Adds "WAT" (the letter code) and the value children to a "WAVP" element.
ZAMTA_NETCLIENT_API void WriteEdpropValueIntoXmlElement(PoXmlElement* wavp, const EdpropValue& value);
// Adds a "WAVP" child with "WA" = path, the type and value, and "edpflags" when flags are set.
ZAMTA_NETCLIENT_API void WriteAttributeValuePairAsChildOfXmlElement(PoXmlElement* parent, const WChar* path,
                                                                   const EdpropValue& value, u64 flags);
// Reads a "WAVP" element. flagsOut (may be null) is set to 0, then to "edpflags" when present.
// The type is set first, so a failed read can leave it set. False when "WAT" or a required value
// child is missing or does not read.
ZAMTA_NETCLIENT_API bool ReadEdpropValueFromXmlElement(const PoXmlElement* wavp, EdpropValue* out, u64* flagsOut);
// Makes the element a "WAVP" with "WA", "WAT" and "WV" as given texts, and "edpflags" when flags
// are set; nothing is checked.
ZAMTA_NETCLIENT_API void GetEdpropXmlElementFromComponents(PoXmlElement* element, const WChar* path,
                                                           const WChar* typeText, const WChar* valueText, u64 flags);
// Writes "WV_<n>" into buffer (EditorAugmentedValueTagSize characters).
ZAMTA_NETCLIENT_API void EditorCreateAugmentedValueTag(WChar* buffer, int n);

// --- Query encoding --------------------------------------------------------------------------

// "EdpropPath<n>", "EdpropValue<n>", "EdpropValue<n>_<k>": all three write into one static
// buffer of 256 characters, which the next call of any of them overwrites (main thread).
ZAMTA_NETCLIENT_API const WChar* EditorModifyEdpropPathNthKey(u32 n);
ZAMTA_NETCLIENT_API const WChar* EditorModifyEdpropValueNthKey(u32 n);
ZAMTA_NETCLIENT_API const WChar* EditorModifyEdpropValueNthKeyComponent(u32 n, u32 k);
// The key of the number of pairs.
constexpr const WChar* EditorNumPairsKey = u"numpairskey";

// --- Paths -----------------------------------------------------------------------------------

// Equal after dropping one leading "/" from each (case-sensitive).
ZAMTA_NETCLIENT_API bool EdpropPathNameMatch(const WChar* a, const WChar* b);
// Skips any "/"; at the end writes an empty token, sets rest to the end and gives false; else
// copies the characters up to the next "/" or the end into token (EdpropPathTokenMaxLength + 1
// characters), sets rest to the character after them and gives true. A longer token is cut to
// the buffer and marked unresolvable by tokenTooLong (when given): no editable id or name
// matches it.
ZAMTA_NETCLIENT_API bool GetEditableIdPathStringToken(const WChar* text, WChar* token, const WChar** rest,
                                                      bool* tokenTooLong = nullptr);
// Replaces every "\" by "/" up to the terminator or maxCharacters.
ZAMTA_NETCLIENT_API void EditorConvertBackslashes(WChar* text, size_t maxCharacters);
ZAMTA_NETCLIENT_API void EditorAssertNoBackslashes(const WChar* text);
