#include "GuiMan/GuiManThisPlace.h"

#include "Env/EnvAccessors.h"
#include "ZoneApi/PixThisPlaceManager.h"

PixThisPlaceManager* GuiManThisPlace::manager()
{
    return environment_ != nullptr ? GetThisPlaceManager(environment_) : nullptr;
}

// The manager asks the zone for the kind of its details page itself.
void GuiManThisPlace::showPlaceInformation(bool show)
{
    if (PixThisPlaceManager* places = manager(); places != nullptr && show)
        places->showZoneInfo(0);
}

void GuiManThisPlace::leavePlace()
{
    if (PixThisPlaceManager* places = manager())
        places->exitZone();
}

bool GuiManThisPlace::offersPlace()
{
    PixThisPlaceManager* places = manager();
    PixThisPlaceMenuContents* contents = places != nullptr ? places->menuContents() : nullptr;
    return contents != nullptr && contents->hasContents();
}

const WChar* GuiManThisPlace::placeText()
{
    PixThisPlaceManager* places = manager();
    PixThisPlaceMenuContents* contents = places != nullptr ? places->menuContents() : nullptr;
    return contents != nullptr ? contents->title() : nullptr;
}

// The manager becomes a user of the menu and rebuilds it (greying the entry in parent) whenever
// the pilot's zone or its users change.
void GuiManThisPlace::fillPlaceMenu(PixGuiMenu* menu, PixGuiMenu* parent, u32 entryId)
{
    PixThisPlaceManager* places = manager();
    if (PixThisPlaceMenuContents* contents = places != nullptr ? places->menuContents() : nullptr)
        contents->fillMenu(menu, parent, entryId);
}
