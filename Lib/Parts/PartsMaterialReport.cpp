/*
 * Walks a script table of materials through the script engine and logs every entry that is itself
 * a table.
 */
#include "Parts/PartsMaterialReport.h"

#include "LogApi/Log.h"
#include "Script/PixScriptEngine.h"

namespace {

LogFacilityHandle sLog(u"Parts");

// Gives empty text for a value that is no string, so the %s formats never receive null.
const WChar* TextOf(const ScriptValue& v)
{
    const WChar* text = v.isString() ? static_cast<const WChar*>(v) : nullptr;
    return text != nullptr ? text : u"";
}

} // namespace

void PartsMaterialReport(PixScriptEngine* engine, const ScriptValue& settings, const WChar* heading)
{
    if (engine == nullptr || !settings.isTable())
        return;
    const int count = engine->tableLength(settings);
    if (count <= 0)
        return;
    ZLOG(sLog, 4, u"Material Info - %s (%d mats)\n", heading != nullptr ? heading : u"", count);
    // Script lists count from 1. An entry that is no table is skipped but keeps its number.
    for (int i = 1; i <= count; ++i) {
        const ScriptValue material = engine->getTableIndex(settings, static_cast<unsigned>(i));
        if (!material.isTable())
            continue;
        ZLOG(sLog, 4, u"  #%d of %d: %s\n", i, count, TextOf(material["name"]));
        // Nil starts the walk and each key leads to the next; a nil or invalid key ends it.
        for (ScriptValue key = engine->nextKey(material, ScriptValue::nil()); key.isValid() && !key.isNil();
             key = engine->nextKey(material, key)) {
            const ScriptValue value = material[key];
            const WChar* name = key.isString() ? TextOf(key) : u"?";
            // Values that are neither number nor string, such as nested tables, print as empty
            // text.
            if (value.isNumber())
                ZLOG(sLog, 4, u"     %s = %0.2f\n", name, static_cast<double>(value));
            else
                ZLOG(sLog, 4, u"     %s = %s\n", name, TextOf(value));
        }
    }
}
