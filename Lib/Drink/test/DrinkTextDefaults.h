// The drink's parameter block with the default texts and empty sound of a default configuration,
// for tests of the parts that show them.
#pragma once

#include "Drink/DrinkParameters.h"

inline DrinkParameters DrinkTextDefaults()
{
    DrinkParameters p;
    p.singularLowercaseText = DrinkName(u"sip");
    p.pluralLowercaseText = DrinkName(u"sips");
    p.tagCapitalizedText = DrinkName(u"Sip");
    p.tagUppercaseText = DrinkName(u"SIP");
    p.actionLowercaseText = DrinkName(u"drink");
    p.emptySoundFileName = DrinkName(u"drink/drink_empty.ogg");
    return p;
}
