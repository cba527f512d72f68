// The dice's brain, stepped on the source of truth: it takes the users' interactions, lets only
// the owner or an administrator start, stop and clear, draws rolls from the operating system's
// random source and tells the avatars around the dice what was rolled.
#pragma once

#include "Dice/DiceConfig.h"
#include "Dice/DiceState.h"
#include "Math/Triple.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class PixSysMesgSender;

struct DiceNearby
{
    u64 doid = 0;
    Triple position = Triple(0, 0, 0);
};

class PixDiceBrainHelper
{
public:
    virtual u64 doid() = 0;
    virtual u64 ownerDoid() = 0;
    virtual bool isAdministrator(u64 doid) = 0;
    virtual const DiceState* state() = 0;
    // Posts a message for the next step.
    virtual void postMessage(const DiceMessage& message) = 0;
    // The body ball is active at the current step.
    virtual bool bodyActive() = 0;
    // The user's avatar is in the doid-to-object map.
    virtual bool hasAvatar(u64 doid) = 0;
    // The avatar's name, or null when unknown.
    virtual const WChar* avatarName(u64 doid) = 0;
    // Looks up the roller's name and then the owner's, and calls done with both (null when not
    // found); by default at once, from avatarName.
    virtual void lookUpNames(u64 roller, u64 owner, std::function<void(const WChar*, const WChar*)> done)
    {
        const WChar* r = avatarName(roller);
        const std::u16string rollerName = r != nullptr ? r : u"";
        const WChar* o = avatarName(owner);
        done(r != nullptr ? rollerName.c_str() : nullptr, o);
    }
    virtual const WChar* objectName() = 0;
    virtual Triple bodyPosition() = 0;
    virtual PixSysMesgSender* sysMesgSender() = 0;
    // The avatar presences around center within radius; false without a presence directory.
    virtual bool nearbyAvatars(const Triple& center, double radius, std::vector<DiceNearby>* out) = 0;
    // The name of the face (from 1) of a die when its configuration gives a string for it.
    virtual const WChar* dieFaceName(u32 die, u32 face) = 0;

protected:
    ~PixDiceBrainHelper() = default;
};

// Five random words; false when none could be drawn.
using DiceRandomWords = bool (*)(u32 words[5]);
bool DiceStrongRandomWords(u32 words[5]);

class DiceBrain
{
public:
    DiceBrain(PixDiceBrainHelper* helper, DiceRandomWords random = DiceStrongRandomWords)
        : helper_(helper), random_(random)
    {
    }

    void initialize(const DiceConfig& config);
    // The step's message, or null.
    void step(const DiceMessage* message);
    bool mayInteract(const DiceMessage& message, u64 user);
    void interact(u32 code, u64 user);

    u32 cooldown() const { return cooldown_; }

private:
    void roll(u64 user);
    void announce(u64 user, const u32 values[5]);
    void sendAnnouncement(const std::array<u32, 5>& values, const WChar* roller, const WChar* owner);

    PixDiceBrainHelper* helper_;
    DiceRandomWords random_;
    DiceConfig config_;
    u32 cooldown_ = 0;
};

// The face values of a roll from five random words, before the dice's first slots are added.
void DiceFaceValues(const DiceConfig& config, const u32 words[5], u64 doid, u32 values[5]);
