// The night orb: an animated object made entirely of the framework and its configuration file. Its
// simulator chooses physics type 0, contact type 0 and grab mode 1 before the object starts; its
// other parts do nothing.
#pragma once

#include "Animob/AnimobProductParts.h"
#include "Animob/AnimobSimulator.h"
#include "Animob/TAnimob.h"
#include "Animob/TAnimobFactory.h"

class NightOrbSimulator final : public PixAnimobProductSimulator
{
public:
    void setHelper(SimulatorHelper* helper) override { helper_ = helper; }
    void preinitialize() override;
    void initialize() override {}
    void step() override {}
    void release() override { delete this; }

private:
    SimulatorHelper* helper_ = nullptr;
};

class NightOrbBrain final : public PixAnimobProductBrain
{
public:
    void preinitialize() override {}
    void initialize() override {}
    void step() override {}
    void release() override { delete this; }
};

class NightOrbViewable final : public PixAnimobProductViewable
{
public:
    void initialize() override {}
    void step() override {}
    void viewableNotice(void*) override {}
    void productOperation() override {}
    void release() override { delete this; }
};

class NightOrbInteractable final : public PixAnimobProductInteractable
{
public:
    void initialize() override {}
    void step() override {}
    void updateInteractions() override {}
    void release() override { delete this; }
};

using NightOrbAnimob = TAnimob<NightOrbSimulator, NightOrbBrain, NightOrbViewable, NightOrbInteractable>;
using NightOrbAnimobF = TAnimobFactory<NightOrbAnimob>;

constexpr const char16_t* kNightOrbTypeName = u"NightOrb";
constexpr const char16_t* kNightOrbAconf = u"NightOrb/NightOrb.aconf";
constexpr unsigned kNightOrbDomainSize = 0x40000;
