/*
 * Turns the dice's configuration and state into one user's menu, and a picked code back into an
 * Interact message.
 */
#include "Dice/DiceInteractable.h"

DiceMenu DiceBuildMenu(const DiceConfig& c, const DiceState& s, bool ownerOrAdmin, bool bodyActive)
{
    DiceMenu menu;
    menu.objectName = s.active ? c.enabledText : c.disabledText;
    if (ownerOrAdmin && bodyActive) {
        if (s.active)
            menu.entries.push_back({DiceStop, u"Stop", 3, false});
        else
            menu.entries.push_back({DiceStart, u"Start", 3, true});
        // Depends on the history being shown and not on the dice running, so an owner can still
        // clear it after Stop while the body is active.
        if (s.showHistory)
            menu.entries.push_back({DiceClear, u"Clear History", 3, false});
    }
    if (s.active) {
        menu.entries.push_back({DiceRoll, c.actionTagAction, 1, true});
        menu.entries.push_back({DiceToggleHistory, s.showHistory ? u"Hide History" : u"Show History", 1, false});
    }
    return menu;
}

bool DiceInteraction(u32 code, u64 picker, DiceMessage* out)
{
    if (code < DiceStop || code > DiceRoll)
        return false;
    out->code = DiceInteract;
    out->interaction = code;
    out->doid = picker;
    return true;
}
