// The operations of a script engine that script values forward table and function access to.
#pragma once

#include "Zamta/ZamtaBase.h"

class ScriptValue;

class ZAMTA_KERNEL_API PixScriptEngine
{
public:
    // Raw element `index` of a table.
    virtual ScriptValue getTableIndex(const ScriptValue& table, unsigned index) = 0;
    virtual ScriptValue getTableValue(const ScriptValue& table, const ScriptValue& key) = 0;
    virtual void setTableValue(const ScriptValue& table, const ScriptValue& key, const ScriptValue& value) = 0;
    // Calls a function value with up to two arguments (ScriptValue::invalid() for none); its first
    // result.
    virtual ScriptValue callValue(const ScriptValue& function, const ScriptValue& a1, const ScriptValue& a2) = 0;
    virtual int tableLength(const ScriptValue& table) = 0;
    // The key after `key` in a table (nil after the last).
    virtual ScriptValue nextKey(const ScriptValue& table, const ScriptValue& key) = 0;
    virtual int duplicateRef(int ref) = 0;
    virtual void unref(int ref) = 0;

protected:
    ~PixScriptEngine() = default;
};
