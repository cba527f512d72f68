// Operations of the group binding packages that do more than forward to one function.
#pragma once

#include "Group/PoxGroupManager.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

// New managers and groups as their run-mode parts, the only face a script gets of them.
inline RunModeMixIn* GroupScriptNewManager()
{
    return NewGroupManager();
}
inline RunModeMixIn* GroupScriptNewGroup()
{
    return NewGroup();
}

// A per-avatar group name made into storage of its own, which is released once copied.
inline Name GroupScriptName(WChar* (*generate)(u64), u64 doid)
{
    WChar* text = generate(doid);
    Name name(text);
    ZAMTA_FREE(text);
    return name;
}
inline Name GroupScriptBuddyName(u64 doid)
{
    return GroupScriptName(GenerateBuddyGroupName, doid);
}
inline Name GroupScriptIgnoreName(u64 doid)
{
    return GroupScriptName(GenerateIgnoreGroupName, doid);
}
inline Name GroupScriptWatchedName(u64 doid)
{
    return GroupScriptName(GenerateWatchedGroupName, doid);
}

// The two-argument forms: the script's string stands for the output buffer and is never written;
// the name goes into a buffer of the binding's own.
inline Name GroupScriptNameInto(WChar* (*generate)(u64, WChar*), u64 doid)
{
    WChar buffer[GroupNameMaxLength];
    return Name(generate(doid, buffer));
}
inline Name GroupScriptBuddyNameInto(u64 doid, const char*)
{
    return GroupScriptNameInto(GenerateBuddyGroupName, doid);
}
inline Name GroupScriptIgnoreNameInto(u64 doid, const char*)
{
    return GroupScriptNameInto(GenerateIgnoreGroupName, doid);
}
inline Name GroupScriptWatchedNameInto(u64 doid, const char*)
{
    return GroupScriptNameInto(GenerateWatchedGroupName, doid);
}
