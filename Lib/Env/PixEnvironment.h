// The environment: the process's store of named, typed variables (pointers, unsigned 64-bit
// integers, doubles and interned strings) with watchers that hear every change. Services are
// published in it as pointer variables and found through the typed accessors (Env/EnvAccessors.h).
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// What a variable holds.
enum EnvVarPresence : int
{
    EnvVarUnset = 0,
    EnvVarPointer = 1,
    EnvVarDouble = 2,
    EnvVarInteger = 3,
    EnvVarString = 4,
};

class PixEnvironment;

// A watch on one variable; null is no watch.
struct VarWatcher;
using EnvWatchId = VarWatcher*;

// Told of every accepted set of a watched variable, with the notification of the setter's kind.
class PixEnvVariableWatcher
{
public:
    virtual void onStringVariableChanged(PixEnvironment* env, const StringId& name, const StringId& value) = 0;
    virtual void onVariableChanged(PixEnvironment* env, const StringId& name, void* value) = 0;
    virtual void onIntegerVariableChanged(PixEnvironment* env, const StringId& name, u64 value) = 0;
    virtual void onDoubleVariableChanged(PixEnvironment* env, const StringId& name, double value) = 0;

protected:
    ~PixEnvVariableWatcher() = default;
};

// Names are compared by identity. A setter without override keeps a variable's kind: an integer
// or a double may replace an Integer or Double variable, a string only a String, a pointer only a
// Pointer; an unset variable takes any kind. A getter answers the default for a missing variable
// and for one of another kind.
class PixEnvironment
{
public:
    virtual void setVariable(const StringId& name, void* value, bool override = false) = 0;
    virtual void* variable(const StringId& name, void* defaultValue = nullptr) = 0;
    virtual u64 integerVariable(const StringId& name, u64 defaultValue = 0) = 0;
    virtual void setIntegerVariable(const StringId& name, u64 value, bool override = false) = 0;
    virtual double doubleVariable(const StringId& name, double defaultValue = 0.0) = 0;
    virtual void setDoubleVariable(const StringId& name, double value, bool override = false) = 0;
    virtual StringId stringVariable(const StringId& name, const StringId& defaultValue = StringIdNull) = 0;
    virtual void setStringVariable(const StringId& name, const StringId& value, bool override = false) = 0;
    virtual EnvVarPresence variablePresence(const StringId& name) = 0;
    // Watching a name that has no value yet is allowed: the watcher hears the first set.
    virtual EnvWatchId watchVariable(const StringId& name, PixEnvVariableWatcher* watcher) = 0;
    // Ends a watch; the watcher is not told again. A watcher may cancel any watch, its own
    // included, while it is being told.
    virtual void cancelWatch(EnvWatchId id) = 0;

protected:
    ~PixEnvironment() = default;
};
