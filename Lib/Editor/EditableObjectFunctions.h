// Functions over trees of editable objects: path resolution, setting one edprop, export of a tree
// (or of chosen paths) into the edprops XML encoding, application of such XML, the custom-transfer
// hook over a tree, the well-known position and heading edprops, and the packed state of small
// integer edprops.
//
// Every call into an object's code runs inside that object's fault-isolation domain; resolution
// and export guard against faults of the object (Error, or no document).
#pragma once

#include "Editor/PixEditableObject.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PoXmlDocument;
class PoXmlElement;

// Characters of an export prefix.
constexpr size_t EditorExportPrefixMaxLength = 191;

// Ok with the owning object and the edprop's index, or Ok with only ownerOut set when the path
// names an object (the empty path names the root); Error otherwise (also when the object's code
// faults). Edprops are searched before children; a token longer than EdpropPathTokenMaxLength
// matches nothing.
ZAMTA_NETCLIENT_API Result ResolveEdpropPathRecursive(const WChar* path, PixEditableObject* root,
                                                      PixEditableObject** ownerOut, u32* indexOut);
// UnidentifiableEdprop for a path that does not name an edprop; DeniedByUserRequest for a
// cluster-specific edprop when asked to ignore them; else the owner's answer (UnusableValue when
// its code faulted).
ZAMTA_NETCLIENT_API EdpropSetResult ApplyEdpropToObject(const WChar* path, const EdpropValue& value,
                                                        PixEditableObject* root, bool ignoreClusterSpecific);
// Linear search of the object's own descriptors, exact comparison.
ZAMTA_NETCLIENT_API bool EditorFindEdpropWithEditableIdString(PixEditableObject* object, const WChar* editableId,
                                                              u32* indexOut);
// Sets "posOrDel"; true only when the set gives Ok.
ZAMTA_NETCLIENT_API bool EditorSetEditablePosition(PixEditableObject* object, const EdpropPosOrDel& position);
// Reads "posOrDel"; false when the object has none or it does not read.
ZAMTA_NETCLIENT_API bool EditorEditablePosition(PixEditableObject* object, EdpropPosOrDel* out);
// Reads "heading" widened to double; false when absent or unreadable.
ZAMTA_NETCLIENT_API bool EditorEditableHeading(PixEditableObject* object, double* out);
// The text of the String edprop "objectName" (the name documents and the repository write); ""
// when the object has none or it holds a null string.
ZAMTA_NETCLIENT_API const WChar* EditorEditableObjectName(PixEditableObject* object);

// A new document whose root "edprops" holds the object's edprops and those of its children
// ("WA" = the path from the object). Transient edprops only when asked; cluster-specific ones
// left out when asked. Null when the object's code faulted. The caller releases the document.
ZAMTA_NETCLIENT_API PoXmlDocument* ExtractAttributesFromEditableObjectAsXmlDocument(PixEditableObject* object,
                                                                                   bool includeTransient,
                                                                                   bool ignoreClusterSpecific);
// The same for chosen paths: an edprop path adds its "WAVP" ("WA" exactly as given, no filters);
// an object path adds that object's subtree under the path when recursive, else nothing; a path
// that does not resolve adds nothing.
ZAMTA_NETCLIENT_API PoXmlDocument* ExtractSelectedEdpropsAsXmlDocument(PixEditableObject* object,
                                                                       bool includeTransient,
                                                                       bool ignoreClusterSpecific, u32 pathCount,
                                                                       const WChar* const* paths, bool recursive);
// Applies every "WAVP" child of the element (and the element itself when it is one); seenOut
// and changedOut (may be null) count the pairs and the Ok sets. Failed sets of children are
// logged. An object that dies during a set ends the application with a fault that the caller's
// guard catches.
ZAMTA_NETCLIENT_API void ApplyAttributesFromXmlDocumenToEditableObject(PoXmlElement* edprops,
                                                                       PixEditableObject* object,
                                                                       bool customTransfer, u32* seenOut,
                                                                       u32* changedOut, bool ignoreClusterSpecific);
// The object's updateCustomTransferEdprops, then its children's, depth first in child order.
ZAMTA_NETCLIENT_API void RecursiveUpdateCustomTransferEdprops(PixEditableObject* object,
                                                              EdpropUpdateDirection direction);

// Packed state: per object one byte with the low 8 bits of the edprop count, then one entry per
// edprop (its type byte, then for IntegerRange and Enumeration the low 8 bits of the integer; an
// edprop that does not read writes the type byte 12), then the children's blocks. Writing stops
// at the first entry that does not fit: the bytes written. Reading sets the integer entries and
// gives the bytes consumed.
ZAMTA_NETCLIENT_API u32 MarshalEditableObjectState(PixEditableObject* object, u8* buffer, u32 length);
ZAMTA_NETCLIENT_API u32 DemarshalEditableObjectState(PixEditableObject* object, const u8* buffer, u32 length);
