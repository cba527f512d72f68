// The collector's hold on user data handed to a script with PixScriptEngine::transferToScript:
// given back without the release the collector would run, for an object that a script released
// itself (a later collection must not release it again).
#pragma once

#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"

class PixScriptEngine;

// Nothing for a value the collector does not hold, or an engine of another kind.
ZAMTA_KERNEL_API void ScriptCollectorLetGo(PixScriptEngine* engine, const ScriptValue& value);
