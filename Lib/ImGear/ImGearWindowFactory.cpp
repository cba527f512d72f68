/*
 * Builds a gear window on top of an inventory manager made just for it, and installs that builder
 * in the buddy window's slot during static initialisation.
 */
#include "ImGear/ImGearWindowFactory.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "ImInventory/ImGearWindow.h"
#include "ImInventory/ImInventoryWidgetManager.h"
#include "ImQt/ImBuddyWindowWrapper.h"

QWidget* ImNewGearWindow(ImWindowManager* windowManager, PixEnvironment* environment, u64 pilotDoid)
{
    PoImInventoryWidgetManager* manager = NewImInventoryWidgetManager();
    // Without an environment the manager is given the pilot's doid alone.
    if (environment != nullptr) {
        manager->setEventQueue(static_cast<PiEventQueue*>(environment->variable(EventQueueEnvName)));
        manager->setEnvironment(environment);
        manager->setPobBriefcase(GetPobBriefcase(environment));
    }
    manager->setPilotDoid(pilotDoid);
    auto* window = new ImGearWindow(windowManager, manager->inventoryWidgetManager());
    // Hands the manager to the window, which releases it when it goes.
    window->keepManager(manager);
    return window;
}

namespace {

[[maybe_unused]] const bool sRegistered = ImSetGearWindowFactory(&ImNewGearWindow);

}  // namespace
