/*
 * Works out which fixed commands an owned item offers, and makes a submenu match.
 * OrganizerGearPobCommands() turns the item's facts into pairs of command and state without
 * touching a menu, while OrganizerGearSetCommand() applies one state to one entry. The menu
 * lookups rest on the command value stored as an entry's app data, so an entry is found whatever
 * its label or place.
 */
#include "OrganizerUi/OrganizerGearMenu.h"

#include "GuiMenuApi/PixGuiMenu.h"
#include "PobMessage/Pob.h"
#include <cstdint>
#include <string_view>

int OrganizerGearFlagsCheck(u64 flags, u64 hideMask, u64 greyMask)
{
    // Hiding wins over greying: an item with PobFlagsNoGive that is also in a transfer has Give
    // hidden. A grey mask of 0, as for Lend, greys nothing.
    if ((flags & hideMask) != 0)
        return OrganizerGearHidden;
    if ((flags & greyMask) != 0)
        return OrganizerGearGreyed;
    return OrganizerGearShown;
}

int OrganizerGearCommandStates::state(int command) const
{
    for (int i = 0; i < count; ++i)
        if (entries[i].command == command)
            return entries[i].state;
    return OrganizerGearHidden;
}

OrganizerGearCommandStates OrganizerGearPobCommands(const OrganizerGearPobFacts& f)
{
    OrganizerGearCommandStates out;
    // Needs no bounds check: entries has 113 - 101 + 1 = 13 places, and at most ten commands are
    // put here.
    auto put = [&out](int command, int state) { out.entries[out.count++] = {command, state}; };

    // Teleport and Configure reuse this verdict, so they too are hidden when the manager, gear or
    // script test fails, but the real estate flag hides Repossess alone.
    const int repossess = !f.repossessionManager || f.inGear || !f.repossessVisible ? OrganizerGearHidden
                                                                                      : OrganizerGearShown;
    put(OrganizerGearCommandRepossess, (f.flags & PobFlagsIsRealEstate) != 0 ? OrganizerGearHidden : repossess);
    if (f.ownedByPilot) {
        put(OrganizerGearCommandTeleportTo, (f.flags & PobFlagsCanTeleportTo) != 0 ? repossess : OrganizerGearHidden);
        put(OrganizerGearCommandConfigure, (f.flags & PobFlagsCanBeConfigured) != 0 ? repossess : OrganizerGearHidden);
    }
    if ((f.flags & PobFlagsIsPart) != 0 && f.partsManager) {
        put(OrganizerGearCommandUseOnVehicle, f.partUsable ? OrganizerGearShown : OrganizerGearHidden);
        put(OrganizerGearCommandRemoveFromVehicle, f.partInstalled ? OrganizerGearShown : OrganizerGearHidden);
    }
    put(OrganizerGearCommandAuction, OrganizerGearFlagsCheck(f.flags, PobFlagsNoAuction, PobFlagsIsInvolvedInTransfer));
    out.returnLabel = f.hasReturnPriceGrid;
    put(OrganizerGearCommandReturn, OrganizerGearFlagsCheck(f.flags, PobFlagsNoReturn, PobFlagsIsInvolvedInTransfer));
    put(OrganizerGearCommandGive, OrganizerGearFlagsCheck(f.flags, PobFlagsNoGive, PobFlagsIsInvolvedInTransfer));
    put(OrganizerGearCommandTrade, OrganizerGearFlagsCheck(f.flags, PobFlagsNoTrade, PobFlagsIsInvolvedInTransfer));
    put(OrganizerGearCommandLend, f.pobType == PobTypeGameKitExtension ? OrganizerGearHidden
                                                                        : OrganizerGearFlagsCheck(f.flags, PobFlagsNoLend, 0));
    return out;
}

u32 OrganizerGearFindCommand(PixGuiMenu* menu, int value)
{
    const int n = menu->numWidgets();
    for (int i = 0; i < n; ++i) {
        const u32 id = menu->nthWidget(i);
        if (OrganizerGearCommandOf(menu, id) == value)
            return id;
    }
    return 0;
}

int OrganizerGearCommandOf(PixGuiMenu* menu, u32 entryId)
{
    // The range test makes null app data, or a value from outside 101 to 113, read as 0, the
    // answer for no command.
    const auto value = reinterpret_cast<std::intptr_t>(menu->widgetAppData(entryId));
    return value >= OrganizerGearCommandFirst && value <= OrganizerGearCommandLast ? static_cast<int>(value) : 0;
}

u32 OrganizerGearSetCommand(PixGuiMenu* menu, int value, int state, const WChar* label, int* position)
{
    u32 id = OrganizerGearFindCommand(menu, value);
    if (state == OrganizerGearHidden) {
        if (id != 0)
            menu->removeWidget(id);
        return 0;
    }
    if (id == 0) {
        id = menu->addChoice(label);
        menu->setWidgetAppData(id, reinterpret_cast<void*>(static_cast<std::intptr_t>(value)));
    } else {
        const WChar* shown = menu->widgetText(id);
        if (shown == nullptr || std::u16string_view(shown) != std::u16string_view(label))
            menu->setWidgetText(id, label);
    }
    const bool grey = state == OrganizerGearGreyed;
    if (menu->textGrayedOut(id) != grey)
        menu->setTextGrayedOut(id, grey);
    // A hidden command has returned before this and takes no place: from position 3, shown,
    // hidden, shown lands at 3 and 4.
    menu->reorderWidgetAbsolute(id, (*position)++);
    return id;
}
