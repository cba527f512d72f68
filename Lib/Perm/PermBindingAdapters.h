// Operations of the permission binding packages that do more than forward to one function.
#pragma once

#include "Perm/PermMan.h"
#include "Perm/PixPermAvatarHelper.h"

// A record's name as set by a script is a copy the record owns (the script's string belongs to
// its state). Only copies made here are ever freed, so a record whose name points elsewhere (a
// literal of C++ code) keeps it.
ZAMTA_NETCLIENT_API void PermScriptSetBindingName(PermissionBinding* binding, const char* name);
// Frees the record and the name copy it owns; nil does nothing.
ZAMTA_NETCLIENT_API void PermScriptDeleteBinding(PermissionBinding* binding);

// Tells the helper and gives the key back as the helper left it.
inline StringId PermScriptReportViolation(PixPermAvatarHelper* helper, StringId key)
{
    helper->reportPermissionViolation(key.chars());
    return key;
}
