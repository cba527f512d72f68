// The drink's brain part: lets only the holder sip (and only while the drink is in hand), turns
// each sip into a reaction after the emotion time, reports each sip as a fact, tells the holder
// when the drink is empty, asks for the empty drink's deletion once it is in gear, and gives a
// special drink its special name.
#pragma once

#include "Animob/AnimobProductParts.h"
#include "Drink/DrinkSimulator.h"
#include "EventApi/PiEventQueue.h"
#include "Math/Triple.h"

class PixEnvironment;

// Where the drink is, as the root's carry state says.
enum DrinkDisplayState : u32
{
    DrinkDropped = 1,
    DrinkInGear = 2,
    DrinkInHand = 3,
};

// What the brain reaches of its object beyond the step's messages.
class PixDrinkBrainLink : public PixDrinkMessages
{
public:
    virtual u64 objectDoid() = 0;
    virtual u64 ownerDoid() = 0;
    // The avatar holding the drink (0: nobody).
    virtual u64 userDoid() = 0;
    // The object's name (null when it has none); a new name takes effect on the source of truth.
    virtual const WChar* objectName() = 0;
    virtual void setObjectName(const WChar* name) = 0;
    virtual u32 displayState() = 0;
    virtual u32 numSips() = 0;
    virtual const DrinkParameters* parameters() = 0;
    // Whether that avatar may act on the drink at all.
    virtual bool mayAct(u64 sender) = 0;
    virtual void sendMessage(u32 kind) = 0;
    virtual void requestDeletion() = 0;
    virtual Triple position() = 0;
    virtual double currentTime() = 0;
    virtual PixEnvironment* environment() = 0;

protected:
    ~PixDrinkBrainLink() = default;
};

class DrinkBrain final : public PixAnimobProductBrain, private PiEventHandler
{
public:
    explicit DrinkBrain(PixDrinkBrainLink* link) : link_(link) {}

    void preinitialize() override {}
    void initialize() override;
    void step() override;
    AnimobMessageVerdict validateMessage(const AnimobObjectMessage& message) override;
    void release() override { delete this; }

    bool reactionDue() const { return reactionDue_; }
    unsigned pendingEvent() const { return pendingEvent_; }

private:
    void onEvent(unsigned id) override;
    Name name() override;
    void sendSipFact();
    void tellHolderEmpty();

    PixDrinkBrainLink* link_;
    const DrinkParameters* parameters_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    unsigned pendingEvent_ = EventIdNull;
    bool reactionDue_ = false;
};

// The registered texts and fact type of the drink's brain.
const WChar* DrinkEmptyMessageText();
u32 DrinkSipFactCode();
