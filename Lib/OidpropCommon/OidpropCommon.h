// Object-property (oidprop) path names: "/"-separated paths below an object id, whose subtree
// roots carry "p_" (plain) or "n_" (networked) on their last element. Names are interned and
// compared by identity. Out-parameters may be null; that part is then not produced.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixOidpropNode;

// At the first "/": head before it, rest after it; without one, head = path, rest empty.
ZAMTA_NETCLIENT_API void OidpropSplitPathIntoHeadAndRest(const StringId& path, StringId* head, StringId* rest);
// At the last "/": parent before it ("/" when it is the first character), base after it; without
// one, parent empty and base = path. The null name gives empty for both.
ZAMTA_NETCLIENT_API void OidpropSplitPathIntoPathAndBase(const StringId& path, StringId* parent, StringId* base);
// "<decimal oid>:/<name>": the oid and the name from its "/". False, nothing stored, otherwise.
ZAMTA_NETCLIENT_API bool OidpropSplitLocatorIntoOidAndName(const StringId& locator, u64* oid, StringId* name);
// Whether path begins with subpath at an element boundary (any path contains "/"); rest is what
// follows, without one leading "/".
ZAMTA_NETCLIENT_API bool OidpropPathContainsSubpath(const StringId& path, const StringId& subpath, StringId* rest);
ZAMTA_NETCLIENT_API StringId OidpropConcatenateNames(const StringId& first, const StringId& second);

ZAMTA_NETCLIENT_API bool OidpropContainsADoubleSlash(const StringId& name);
ZAMTA_NETCLIENT_API bool OidpropNameIsRelative(const StringId& name);
ZAMTA_NETCLIENT_API bool OidpropNameIsBasename(const StringId& name);
// "/" and names whose last element begins with "p_" or "n_" (networked).
ZAMTA_NETCLIENT_API bool OidpropNameIsSubtreeRoot(const StringId& name, bool* networked);

// The nearest subtree root at or above name, and the rest of name below it. A name with no
// subtree root above it gives the null subtree and the whole name as node.
ZAMTA_NETCLIENT_API void OidpropSplitOidpropNameIntoSubtreeAndNode(const StringId& name, StringId* subtree,
                                                                   StringId* node);
// The nearest subtree root strictly above name, and the rest of name below it; the null parent
// and the whole name when there is none (logged).
ZAMTA_NETCLIENT_API void OidpropSplitSubtreeIntoParentAndChild(const StringId& name, StringId* parent, StringId* child);

// Clears every child recursively, then the node's value; null is ignored.
ZAMTA_NETCLIENT_API void OidpropClearValueRecursively(PixOidpropNode* node);
// True for null, false when the node has a value, else whether every child is cleared.
ZAMTA_NETCLIENT_API bool OidpropNodeIsCleared(PixOidpropNode* node);
// Whether the node has a child of that name that is a subtree of its own.
ZAMTA_NETCLIENT_API bool OidpropChildSubtreeNodeExists(PixOidpropNode* node, const StringId& name);
