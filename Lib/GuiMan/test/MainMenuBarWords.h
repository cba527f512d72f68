// The words of the main menu bar's menus as the loaded texts give them, for tests that draw the
// bar without a text table.
#pragma once

#include "GuiMan/GuiManMenuItemDefs.h"

inline void LabelTheMainMenuBar(const WChar* places = u"Places")
{
    const struct
    {
        int row;
        const WChar* text;
    } words[] = {{1, u"Zamta"}, {61, u"Communicate"}, {82, u"Activities"}, {90, places},      {102, u"This Place"},
                 {103, u"Shop"}, {108, u"My Things"},  {113, u"Views"},     {125, u"Help"}, {130, u"Windows"}};
    for (const auto& w : words)
        GuiManMenuItemDefs[w.row].label = StringId(w.text);
}
