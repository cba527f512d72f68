/*
 * Works out how an energy level falls and recovers from one step to the next, using rates read
 * from configuration. The source and the prefix must both be set before configure(), which without
 * a source leaves the rates as they are. step() changes nothing in the simulator: level and
 * counter live in the caller's EnergyState.
 */
#include "AnimobPlugin/AnimobPluginEnergySourceSimulator.h"

#include <algorithm>
#include <cstdio>
#include <string>

AnimobPluginEnergySourceSimulator* NewAnimobPluginEnergySourceSimulator()
{
    return new AnimobPluginEnergySourceSimulator();
}

void AnimobPluginEnergySourceSimulator::clearConfiguredState()
{
    configSource_ = nullptr;
    refillDelay_ = 0;
    prefix_ = StringId();
    consumptionRate_ = AnimobEnergyDefaultConsumptionRate;
    refillRate_ = AnimobEnergyDefaultRefillRate;
}

void AnimobPluginEnergySourceSimulator::configure()
{
    if (configSource_ == nullptr)
        return;
    // The prefix is configuration text; keys are plain ASCII, anything else is dropped.
    std::string prefix;
    for (const WChar* c = prefix_.isNull() ? u"" : prefix_.chars(); *c != 0; ++c)
        if (*c < 0x80)
            prefix += static_cast<char>(*c);
    char key[150];
    std::snprintf(key, sizeof key, "%s%s", prefix.c_str(), "ConsumptionRate");
    consumptionRate_ = configSource_->configDouble(key, AnimobEnergyDefaultConsumptionRate);
    std::snprintf(key, sizeof key, "%s%s", prefix.c_str(), "RefillRate");
    refillRate_ = configSource_->configDouble(key, AnimobEnergyDefaultRefillRate);
    std::snprintf(key, sizeof key, "%s%s", prefix.c_str(), "RefillDelay");
    refillDelay_ = static_cast<u32>(configSource_->configInteger(key, 0));
}

void AnimobPluginEnergySourceSimulator::step(bool consuming, EnergyState* state) const
{
    double level = state->level;
    u32 counter = state->delayCounter;
    if (consuming) {
        // Each consuming step reloads the whole delay, so it counts from the last use. With
        // refillDelay_ 3, two idle steps hold the level and the third refills, because the counter
        // is tested after its decrement.
        counter = refillDelay_;
        level -= consumptionRate_;
    } else {
        if (counter > 0)
            --counter;
        if (counter == 0)
            level += refillRate_;
    }
    state->level = std::clamp(level, 0.0, 1.0);
    state->delayCounter = counter;
}
