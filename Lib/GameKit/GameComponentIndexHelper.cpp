// The game component index of a logic.
#include "GameKit/GameComponentIndexHelper.h"

#include "GameKitApi/PixGameKitFramework.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>

// Keeps one list of component ids per registered name, filled by asking the kit whether a piece
// has a property of that name. Register the names and set the kit before pieces become ready: a
// name added later does not get the earlier pieces, and without a kit both notices are ignored.
void GameComponentIndexHelper::registerComponentNames(const StringId* names, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        entries_.push_back({names[i], {}});
}

void GameComponentIndexHelper::onComponentReady(u8 componentId)
{
    if (!kit_)
        return;
    for (Entry& e : entries_)
        if (kit_->pieceProperty(componentId, e.name) != nullptr)
            e.components.push_back(componentId);
}

void GameComponentIndexHelper::onComponentDestroyed(u8 componentId)
{
    if (!kit_)
        return;
    for (Entry& e : entries_) {
        if (kit_->pieceProperty(componentId, e.name) == nullptr)
            continue;
        const auto it = std::find(e.components.begin(), e.components.end(), componentId);
        if (it != e.components.end())
            e.components.erase(it);
    }
}

u8 GameComponentIndexHelper::componentWithName(const StringId& name, u32 n) const
{
    // The first entry with the name decides. With components {4, 9}, n = 1 gives 9 and n = 2 gives
    // 255.
    for (const Entry& e : entries_)
        if (e.name == name)
            return n < e.components.size() ? e.components[n] : 255;
    return 255;
}

GameComponentIndexHelper* NewGameComponentIndexHelper()
{
    return ZAMTA_NEW(GameComponentIndexHelper);
}
