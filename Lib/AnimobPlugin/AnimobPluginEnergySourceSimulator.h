// An energy reservoir for a simulator part (a booster, a jump charge): it drains while in use and
// refills after a delay, at rates read from the object's configuration under a key prefix.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

// The owner's configuration reader: a double or an integer for a key, with a default.
class PixAnimobConfigSource
{
public:
    virtual double configDouble(const char* key, double fallback) = 0;
    virtual s64 configInteger(const char* key, s64 fallback) = 0;

protected:
    ~PixAnimobConfigSource() = default;
};

// The reservoir's state, kept by the owner in its own per-step record.
struct EnergyState
{
    double level = 0.0;  // within [0, 1]
    u32 delayCounter = 0;
};

constexpr double AnimobEnergyDefaultConsumptionRate = 0.04;
constexpr double AnimobEnergyDefaultRefillRate = 0.01;

class AnimobPluginEnergySourceSimulator final : public RunModeMixIn
{
public:
    void setConfigSource(PixAnimobConfigSource* source) { configSource_ = source; }
    // Put in front of every configuration key, without a separator.
    void setPrefix(const StringId& prefix) { prefix_ = prefix; }
    // Reads "<prefix>ConsumptionRate", "<prefix>RefillRate" and "<prefix>RefillDelay".
    void configure();
    // One simulation step: drains while consuming, else counts the delay down and refills once it
    // is 0; the level stays within [0, 1].
    void step(bool consuming, EnergyState* state) const;
    double consumptionRate() const { return consumptionRate_; }
    double refillRate() const { return refillRate_; }
    u32 refillDelay() const { return refillDelay_; }

    void clearConfiguredState() override;

private:
    PixAnimobConfigSource* configSource_ = nullptr;
    double consumptionRate_ = AnimobEnergyDefaultConsumptionRate;
    double refillRate_ = AnimobEnergyDefaultRefillRate;
    u32 refillDelay_ = 0;
    StringId prefix_;
};

// A new reservoir, Frozen.
AnimobPluginEnergySourceSimulator* NewAnimobPluginEnergySourceSimulator();
