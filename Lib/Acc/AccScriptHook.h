// The chat script hook: the node "/acc" with the method "addChatText", which makes the pilot say
// a line (queued like typed chat).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixAccMessageSender;
class PixEnvironment;

class PoxAccScriptHook
{
public:
    // Takes the node out of the tree and frees this.
    virtual void deleteMe() = 0;

protected:
    ~PoxAccScriptHook() = default;
};

// Null when the node could not be added (no script-hook root, or the path failed).
PoxAccScriptHook* InstallAccScriptHook(PixEnvironment* environment, PixAccMessageSender* sender);
