// The hoverboat as a product of the animated-object framework: its four parts over the framework's
// links, and its factory, registered as "Hoverboat".
#pragma once

#include "Animob/TAnimob.h"
#include "Animob/TAnimobFactory.h"
#include "Hovercraft/HoverVehicleProduct.h"
#include "Hoverboat/HoverboatBrain.h"
#include "Hoverboat/HoverboatInteractable.h"
#include "Hoverboat/HoverboatSimulator.h"
#include "Hoverboat/HoverboatViewable.h"

using HoverboatAnimob = TAnimob<HoverVehicleSimulatorT<HoverboatSimulator>, HoverVehicleBrainT<HoverboatBrain>,
                             HoverVehicleViewableT<HoverboatViewable>, HoverVehicleInteractableT<HoverboatInteractable>>;
using HoverboatAnimobF = TAnimobFactory<HoverboatAnimob>;

constexpr const char16_t* kHoverboatTypeName = u"Hoverboat";
constexpr const char16_t* kHoverboatAconf = u"hboat/hoverboat.aconf";
constexpr unsigned kHoverboatDomainSize = 0x78000;
