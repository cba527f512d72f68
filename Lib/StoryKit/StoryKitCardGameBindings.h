// What the card game's script packages call where a binding's shape and an operation's differ.
#pragma once

#include "StoryKit/StoryKitCardGame.h"

// The binding hands an operation its own interned copy of a string argument and pushes that copy
// back after the call; the operations that take the text writable may replace it.
inline StringId& StoryKitBindingText(const StringId& text) { return const_cast<StringId&>(text); }

inline void StoryKitCardsetNthProperty(PixZsStoryKitCardset* c, int index, const StringId& key, const StringId& value)
{
    c->nthProperty(index, StoryKitBindingText(key), StoryKitBindingText(value));
}
inline void StoryKitCardsetMoveFirstCardsTo(PixZsStoryKitCardset* c, u32 count, PixZsStoryKitCardset* target,
                                            const StringId& animation)
{
    c->moveFirstCardsTo(count, target, StoryKitBindingText(animation));
}
// A nil card list reaches the operation as a nil value.
inline void StoryKitCardsetMoveCardListTo(PixZsStoryKitCardset* c, const ScriptValue* cards,
                                          PixZsStoryKitCardset* target, const StringId& animation)
{
    c->moveCardListTo(cards != nullptr ? ScriptValue(*cards) : ScriptValue(), target, StoryKitBindingText(animation));
}
inline void StoryKitCardsetMoveCardTo(PixZsStoryKitCardset* c, PixZsStoryKitCard* card, PixZsStoryKitCardset* target,
                                      const StringId& animation)
{
    c->moveCardTo(card, target, StoryKitBindingText(animation));
}
inline void StoryKitMoveSetAnimation(PixZsStoryKitCardsetMove* m, const StringId& animation)
{
    m->setAnimation(StoryKitBindingText(animation));
}
inline void StoryKitTableNthProperty(PixZsStoryKitGameTable* t, int index, const StringId& key, const StringId& value)
{
    t->nthProperty(index, StoryKitBindingText(key), StoryKitBindingText(value));
}
inline void StoryKitTableSetName(PixZsStoryKitGameTable* t, const StringId& name) { t->setName(StoryKitBindingText(name)); }
inline void StoryKitTableSetState(PixZsStoryKitGameTable* t, const StringId& state)
{
    t->setState(StoryKitBindingText(state));
}
inline PixZsStoryKitCardset* StoryKitTableCardset(PixZsStoryKitGameTable* t, const StringId& name)
{
    return t->cardset(StoryKitBindingText(name));
}
inline PixZsStoryKitTeam* StoryKitTableTeam(PixZsStoryKitGameTable* t, const StringId& name)
{
    return t->team(StoryKitBindingText(name));
}
inline void StoryKitPlayerNthProperty(PixZsStoryKitPlayer* p, int index, const StringId& key, const StringId& value)
{
    p->nthProperty(index, StoryKitBindingText(key), StoryKitBindingText(value));
}
inline PixZsStoryKitCardset* StoryKitPlayerCardset(PixZsStoryKitPlayer* p, const StringId& name)
{
    return p->cardset(StoryKitBindingText(name));
}
inline void StoryKitTeamSetName(PixZsStoryKitTeam* t, const StringId& name) { t->setName(StoryKitBindingText(name)); }
inline void StoryKitTeamNthProperty(PixZsStoryKitTeam* t, int index, const StringId& key, const StringId& value)
{
    t->nthProperty(index, StoryKitBindingText(key), StoryKitBindingText(value));
}
