/*
 * Passes script calls on to the GUI faces after null checks, and lets scripts name a message
 * listener by number instead of by node pointer. Adding files the manager and its node under a
 * fresh number in one shared map; removing looks the number up there and acts only for the same
 * manager.
 */
#include "GuiMan/GuiManBindingAdapters.h"

#include "Fid/Fid.h"

#include <map>

namespace {

struct ScriptListenerRegistration
{
    PixGuiManMessageManager* manager;
    GuiManMessageListenerNode* node;
};

// Registrations that scripts made, by number; kept in the system domain, which outlives theirs.
std::map<unsigned, ScriptListenerRegistration>& ScriptListenerRegistrations()
{
    // Built on first use and never deleted, so the map is still there for removals made late in
    // shutdown.
    static auto* registrations = [] {
        FidSystemScope system;
        return new std::map<unsigned, ScriptListenerRegistration>;
    }();
    return *registrations;
}

unsigned gLastScriptListenerNumber = 0;

}  // namespace

void GuiManScriptHandleGuiCommand(PixGuiManActionFacilitator* facilitator, const PoxHttpQuery* query)
{
    if (facilitator != nullptr)
        facilitator->performQuery(query);
}

void GuiManScriptChoiceSelected(PixGuiManGenericDialogUser* user, PoxGuiManGenericDialog* dialog, unsigned choice)
{
    // A null dialog still reports the choice, with a null face.
    if (user != nullptr)
        user->choiceSelected(dialog != nullptr ? dialog->genericDialogFace() : nullptr, static_cast<int>(choice));
}

void GuiManScriptAvatarSelected(PixGuiManSelectAvatarDialogUser* user, u64 doid, const WChar* name, bool last,
                                const StringId& details)
{
    if (user != nullptr)
        user->avatarSelected(doid, name, last, details.chars());
}

unsigned GuiManScriptAddMessageListener(PixGuiManMessageManager* manager, PixGuiManMessageListener* listener)
{
    if (manager == nullptr || listener == nullptr)
        return 0;
    FidSystemScope system;
    GuiManMessageListenerNode* node = manager->addMessageListener(listener);
    // 0 means failure to the caller, so a counter that wraps from 4294967295 to 0 steps on to 1.
    if (++gLastScriptListenerNumber == 0)
        ++gLastScriptListenerNumber;
    ScriptListenerRegistrations()[gLastScriptListenerNumber] = {manager, node};
    return gLastScriptListenerNumber;
}

void GuiManScriptRemoveMessageListener(PixGuiManMessageManager* manager, unsigned number)
{
    auto& registrations = ScriptListenerRegistrations();
    const auto it = registrations.find(number);
    if (manager == nullptr || it == registrations.end() || it->second.manager != manager)
        return;
    // Erasing invalidates the iterator, so the node is copied out first.
    GuiManMessageListenerNode* node = it->second.node;
    FidSystemScope system;
    registrations.erase(it);
    manager->removeMessageListener(node);
}
