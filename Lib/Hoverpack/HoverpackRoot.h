// The hoverpack as a product of the animated-object framework: its four parts over the framework's
// links, and its factory, registered as "Hoverpack".
#pragma once

#include "Animob/TAnimob.h"
#include "Animob/TAnimobFactory.h"
#include "Hovercraft/HoverVehicleProduct.h"
#include "Hoverpack/HoverpackBrain.h"
#include "Hoverpack/HoverpackInteractable.h"
#include "Hoverpack/HoverpackSimulator.h"
#include "Hoverpack/HoverpackViewable.h"

using HoverpackAnimob = TAnimob<HoverVehicleSimulatorT<HoverpackSimulator>, HoverVehicleBrainT<HoverpackBrain>,
                             HoverVehicleViewableT<HoverpackViewable>, HoverVehicleInteractableT<HoverpackInteractable>>;
using HoverpackAnimobF = TAnimobFactory<HoverpackAnimob>;

constexpr const char16_t* kHoverpackTypeName = u"Hoverpack";
constexpr const char16_t* kHoverpackAconf = u"hp/hoverpack.aconf";
constexpr unsigned kHoverpackDomainSize = 0x78000;
