// The avatar's script functions.
#pragma once

#include "HostApi/PiWobAvatar.h"
#include "Script/ScriptValue.h"

// The editable property at the path of the avatar as a script value; nil when the avatar has no
// editable face or the read faults (the fault ends the avatar's domain, not the caller's).
ScriptValue Av3EdpropValueAsScriptValue(PiWobAvatar* avatar, const WChar* path);
