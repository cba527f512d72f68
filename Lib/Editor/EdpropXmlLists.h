// Lists of edprops in XML: an "edprops" element of "WAVP" elements. Finding, reading, adding,
// replacing, removing and checksumming edprops in such lists; turning the rows of an SQL-style
// answer into a list; the list of one position; and edprop pairs read from a query string.
//
// Readers skip "WAVP" children without "WA"; ReplaceEdpropsInXmlElement stops at one.
#pragma once

#include "Editor/PixEditableObject.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PoTbufChain;
class PoXmlElement;
class PoxHttpQuery;

// The value of the first "WAVP" child whose "WA" matches the path and whose value reads.
ZAMTA_NETCLIENT_API bool SingleNamedEdpropFromXmlEncoding(const PoXmlElement* edprops, const WChar* path,
                                                          EdpropValue* out);
// Ok when the first "WAVP" child matching the path reads into out; Error for a null element or
// out, no match, or a failed read.
ZAMTA_NETCLIENT_API Result ExtractEdpropFromEdprops(const PoXmlElement* edprops, const WChar* path, EdpropValue* out);
// The "posOrDel" payload of the element itself (when it is such a "WAVP") or of its first such
// child; the type read is not checked.
ZAMTA_NETCLIENT_API bool ExtractPosOrDelFromEdprops(const PoXmlElement* element, EdpropPosOrDel* out);
// A copy of wavp replaces the first child with its path, in place, or is appended; false when
// wavp has no "WA".
ZAMTA_NETCLIENT_API bool AddOrReplaceEdpropAttribute(PoXmlElement* edprops, const PoXmlElement* wavp);
// Removes and deletes every child with the path; true when any was removed.
ZAMTA_NETCLIENT_API bool RemoveEdpropAttribute(PoXmlElement* edprops, const WChar* path);
// Removes and deletes every child with a "WA" for which the predicate holds; the number removed.
ZAMTA_NETCLIENT_API u32 RemoveMatchingEdprops(PoXmlElement* edprops, bool (*predicate)(const WChar* path));
// Merges the source's "WAVP" children into the target: a known path has its element replaced in
// place, a new one is appended. A source that is itself a "WAVP" is added or replaced. Other
// source children are skipped (logged); a source "WAVP" without "WA" ends the merge with false
// (changes made so far stay).
ZAMTA_NETCLIENT_API bool ReplaceEdpropsInXmlElement(PoXmlElement* target, const PoXmlElement* source);
// The same with the source given as XML text; false when the text gives no root.
ZAMTA_NETCLIENT_API bool ReplaceEdpropsInXmlElement(PoXmlElement* target, const WChar* source);
// CRC-32 of the "WAVP" children with a path, in document order.
ZAMTA_NETCLIENT_API u32 ChecksumEdpropsInXmlElement(const PoXmlElement* edprops);

// Status texts of the conversions.
constexpr const WChar* EdpropStatusSuccess = u"Success";

// A row's "c" children 0 to 2 (path, type, value) as the "WAVP" wavpOut and its value:
// "Success", "bad Edprop pair" or "bad Edprop value".
ZAMTA_NETCLIENT_API const WChar* GetEdpropValueFromDatabaseXmlElement(const PoXmlElement* row, PoXmlElement* wavpOut,
                                                                      EdpropValue* valueOut,
                                                                      const WChar* serviceName);
// The rows of the element's "answer" child as an "edprops" list printed into a new chain for the
// caller (*out; null when the answer has no rows). Rows that do not convert are left out.
ZAMTA_NETCLIENT_API const WChar* CreateEdPropsTbufChainFromDatabaseXmlElement(const PoXmlElement* result,
                                                                              const WChar* serviceName,
                                                                              PoTbufChain** out);
// The same with the edprop "/angle" added or replaced by the heading ("%0.5f").
ZAMTA_NETCLIENT_API const WChar* CreateEdPropsTbufChainFromDatabaseXmlElementAndHeading(const PoXmlElement* result,
                                                                                        double heading,
                                                                                        const WChar* serviceName,
                                                                                        PoTbufChain** out);
// The list of one "posOrDel" edprop printed into a new chain for the caller.
ZAMTA_NETCLIENT_API bool CreateEdPropsTbufChainForPosOrDel(const EdpropPosOrDel* position, PoTbufChain** out);

// Pair i of the query encoding ("EdpropPath<i>" and its value keys for the type of the edprop
// the path names on root): the value, the edprop's index and its owner. False when the path is
// missing or names no edprop, or a required key is missing or does not read.
ZAMTA_NETCLIENT_API bool ReadEdpropPairFromHttpQuery(u32 pair, const PoxHttpQuery* query, PixEditableObject* root,
                                                     EdpropValue* out, u32* edpropIndexOut,
                                                     PixEditableObject** ownerOut);
