// Zone scripts of the physical environment run by a script engine: the engine fetches each script
// through the script asset manager, runs it, and the table the script yields is read for the
// settings. A reload of the script's files runs it again and hands on the new table.
#pragma once

#include "PhysEnv/PhysEnv1.h"

class PixScriptEngine;

class PoxPhysEnvScriptSource : public PixPhysEnvScriptSource
{
public:
    // Cancels every request still held and frees the source.
    virtual void deleteMe() = 0;

protected:
    ~PoxPhysEnvScriptSource() = default;
};

// Requests go to the engine; scriptValue(a, b) reads the value the engine keeps under reference a
// (b is not used by this engine). A value that is not a table yields no settings.
PoxPhysEnvScriptSource* NewPhysEnvScriptEngineSource(PixScriptEngine* engine);
