#include "Script/ScriptGetOrDefault.h"

double ScriptGetDoubleOrDefault(const ScriptValue& value, double fallback)
{
    return value.isNumber() ? static_cast<double>(value) : fallback;
}

Triple ScriptGetTripleOrDefault(const ScriptValue& value, const Triple& fallback)
{
    // A table reaches its elements through the engine it came from.
    if (!value.isTable() || value.engine() == nullptr) return fallback;
    return Triple(static_cast<double>(value.getTableIndex(1)), static_cast<double>(value.getTableIndex(2)),
                  static_cast<double>(value.getTableIndex(3)));
}

StringId ScriptGetStringIdOrDefault(const ScriptValue& value, const StringId& fallback)
{
    if (!value.isString()) return fallback;
    return GetStringId(static_cast<const WChar*>(value));
}
