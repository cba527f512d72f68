// The logic unit of a kit type, and the factories of the logics that live in their own units.
#include "GameKit/PixGameLogicUnit.h"

namespace {

// Null until RegisterGameLogicFactory sets them; until then NewGameLogicUnit answers null for
// "race" and "gun".
GameLogicFactory sRaceFactory = nullptr;
GameLogicFactory sGunFactory = nullptr;

bool SameKind(const WChar* a, const WChar* b)
{
    for (; *a && *b; ++a, ++b) {
        WChar x = *a, y = *b;
        // Only the letters A to Z are folded, so "Race" matches "race".
        if (x >= u'A' && x <= u'Z')
            x = static_cast<WChar>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = static_cast<WChar>(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    // Both texts must have ended: "gun" against "guns" stops at the terminator and the 's', and
    // differs.
    return *a == *b;
}

}  // namespace

PixGameLogicUnit* NewGameLogicUnit(const WChar* kitType)
{
    if (!kitType)
        return nullptr;
    if (SameKind(kitType, u"race"))
        return sRaceFactory ? sRaceFactory() : nullptr;
    if (SameKind(kitType, u"gun"))
        return sGunFactory ? sGunFactory() : nullptr;
    if (SameKind(kitType, u"party"))
        return NewPartyGameLogic1();
    if (SameKind(kitType, u"action"))
        return NewActionGameLogic1();
    return nullptr;
}

bool RegisterGameLogicFactory(const WChar* kind, GameLogicFactory factory)
{
    // Only "race" and "gun" take a factory. Registering again replaces the earlier one, and a null
    // factory takes it away.
    if (kind && SameKind(kind, u"race")) {
        sRaceFactory = factory;
        return true;
    }
    if (kind && SameKind(kind, u"gun")) {
        sGunFactory = factory;
        return true;
    }
    return false;
}
