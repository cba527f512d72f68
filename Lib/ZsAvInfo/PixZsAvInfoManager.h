// Script-side avatar information: one information object per avatar doid, handed out by the
// manager published in the environment under ZsAvInfoManEnvName ("zsAvInfoMan"). Permission checks
// pass these objects to zone scripts as the avatar and the owner they ask about.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixScriptEngine;
class ScriptValue;

class PixZsAvInfo
{
public:
    // The avatar's doid.
    virtual u64 doid() = 0;
    // The avatar's buddy and ignore groups as script values made in the engine.
    virtual ScriptValue buddies(PixScriptEngine* engine) = 0;
    virtual ScriptValue ignores(PixScriptEngine* engine) = 0;
    // Whether the avatar holds privilege n (0 to 63); false when its avatar is not known here.
    virtual bool hasPrivilege(int n) = 0;

protected:
    ~PixZsAvInfo() = default;
};

class PixZsAvInfoManager
{
public:
    // The information object of an avatar doid, made on the first request and kept; never null.
    virtual PixZsAvInfo* getZsAvInfo(u64 doid) = 0;

protected:
    ~PixZsAvInfoManager() = default;
};
