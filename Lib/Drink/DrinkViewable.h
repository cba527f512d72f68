// The drink's viewable part: a smiley on the holder after each sip, each empty sip and each
// reaction (special sip reactions chosen from the doid and the sips left, so every client shows
// the same), the background effect until the drink is empty, and the background sound while the
// drink is not empty and dropped or in hand.
#pragma once

#include "Animob/AnimobProductParts.h"
#include "Drink/DrinkSimulator.h"

// What the viewable reaches of its object and the client.
class PixDrinkViewableLink : public PixDrinkMessages
{
public:
    virtual u64 objectDoid() = 0;
    virtual u32 numSips() = 0;
    virtual u32 displayState() = 0;
    virtual const DrinkParameters* parameters() = 0;
    // Advises the smiley to the holder's emotion face (nothing without a holder or that face).
    virtual void adviseHolder(StringIdLeaky smiley) = 0;
    // The effect bank's "backgroundFx" (false when there is none).
    virtual bool startBackgroundEffect() = 0;
    virtual void stopBackgroundEffect() = 0;
    virtual void stepEffects() = 0;
    // The configured background sound (false when there is none).
    virtual bool hasBackgroundSound() = 0;
    virtual bool backgroundSoundPlaying() = 0;
    virtual void setBackgroundSound(bool on) = 0;

protected:
    ~PixDrinkViewableLink() = default;
};

class DrinkViewable final : public PixAnimobProductViewable
{
public:
    explicit DrinkViewable(PixDrinkViewableLink* link) : link_(link) {}

    void initialize() override;
    void step() override;
    // The background sound update.
    void productOperation() override;
    void release() override { delete this; }

    // The smiley a reaction shows for a drink with that many sips left (null: none).
    static StringIdLeaky reactionSmiley(const DrinkParameters& p, u64 doid, u32 numSips);

private:
    PixDrinkViewableLink* link_;
    const DrinkParameters* parameters_ = nullptr;
    bool effect_ = false;
    bool notEmpty_ = false;
};
