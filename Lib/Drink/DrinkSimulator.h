// The drink's simulator part: declares the sip count and the three message kinds, fills the
// parameter block from the configuration (deciding from the doid whether the drink is special)
// and, each step, fills an unfilled count and counts the step's sips down.
#pragma once

#include "Animob/AnimobSimulatorRoot.h"
#include "Drink/DrinkParameters.h"
#include <vector>

class ScriptValue;

// The object's messages of the current step, by kind.
class PixDrinkMessages
{
public:
    virtual u32 messageCount() = 0;
    virtual u32 messageKind(u32 index) = 0;

protected:
    ~PixDrinkMessages() = default;
};

class DrinkSimulator final : public PixAnimobProductSimulator
{
public:
    // The messages come through their own face until the helper carries them.
    explicit DrinkSimulator(PixDrinkMessages* messages) : messages_(messages) {}

    ~DrinkSimulator();
    void setHelper(SimulatorHelper* helper) override { helper_ = helper; }
    // Set where the helper does not free the formats it is handed (the framework's own helper).
    void setOwnsFormats(bool owns) { ownsFormats_ = owns; }
    void preinitialize() override;
    void initialize() override;
    void step() override;
    void release() override { delete this; }
    // The drink's own operation; no part calls it.
    bool isDrink() const { return true; }

    const DrinkParameters* parameters() const { return parameters_; }

private:
    void fillInSpecialSipTables(DrinkParameters* p);
    StringIdLeaky determineWhetherThisDrinkIsSpecial();
    void configureToBeSpecial(StringIdLeaky clause, DrinkParameters* p);
    bool getSampleSizeAndBreakdown(const char16_t* key, u32* sampleSize, DrinkChunk* table, u32 capacity);
    ScriptValue config(const char16_t* key);

    PixMarshaller* keptFormat(PixMarshaller* m);

    SimulatorHelper* helper_ = nullptr;
    bool ownsFormats_ = false;
    std::vector<PixMarshaller*> formats_;
    PixDrinkMessages* messages_;
    const DrinkParameters* parameters_ = nullptr;
};
