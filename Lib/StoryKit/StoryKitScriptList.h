// The objects of a script list (a table indexed from 1) that are of one bound type. An entry of
// any other kind is left out with a log line: a script cannot hand a table, a card or an object of
// another interface where the list's type is read.
#pragma once

#include "LogApi/Log.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptValue.h"
#include <vector>

class PixZsStoryKitCard;
class PixZsStoryKitCardset;
class PixZsStoryKitPlayer;
class PixZsStoryKitTeam;

// The name each list type is bound under.
template <class T> const char* StoryKitBoundName();
template <> inline const char* StoryKitBoundName<PixZsStoryKitCard>() { return "PixZsStoryKitCard"; }
template <> inline const char* StoryKitBoundName<PixZsStoryKitCardset>() { return "PixZsStoryKitCardset"; }
template <> inline const char* StoryKitBoundName<PixZsStoryKitPlayer>() { return "PixZsStoryKitPlayer"; }
template <> inline const char* StoryKitBoundName<PixZsStoryKitTeam>() { return "PixZsStoryKitTeam"; }

void StoryKitLogForeignListEntry(int index);

template <class T>
std::vector<T*> StoryKitTypedList(PixScriptEngine* engine, const ScriptValue& list, const char* type)
{
    std::vector<T*> out;
    if (engine == nullptr || !list.isTable())
        return out;
    const int n = engine->tableLength(list);
    for (int i = 1; i <= n; ++i) {
        const ScriptValue entry = engine->getTableIndex(list, static_cast<unsigned>(i));
        if (engine->isUserType(entry, type))
            out.push_back(static_cast<T*>(static_cast<void*>(entry)));
        else if (!entry.isNil())
            StoryKitLogForeignListEntry(i);
    }
    return out;
}
