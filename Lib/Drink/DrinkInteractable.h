// The drink's interactable part: turns the holder's Ctrl-click or the "Sip" entry of its action tag
// into sip messages (the empty sound and an empty sip once nothing is left), shows the status text
// with the sips left, and a one-line hint while the drink is in this client's user's hand.
#pragma once

#include "Animob/AnimobProductParts.h"
#include "Drink/DrinkParameters.h"

#include <string>

// What the interactable reaches of its object and of the client.
class PixDrinkInteractableLink
{
public:
    virtual u32 numSips() = 0;
    virtual u32 displayState() = 0;
    virtual const DrinkParameters* parameters() = 0;
    // This client's pilot and the avatar holding the drink.
    virtual u64 pilotDoid() = 0;
    virtual u64 userDoid() = 0;
    // The chosen action (-1: none); one handed back goes to the framework's own handling.
    virtual s32 pendingAction() = 0;
    virtual void handBackAction(s32 action) = 0;
    // The primary click control (64) with Ctrl held.
    virtual bool clickDown() = 0;
    virtual void sendMessage(u32 kind) = 0;
    virtual void playSound(const WChar* name, double volume) = 0;
    virtual void setStatusText(const WChar* text) = 0;
    virtual void hideEntry(u32 index) = 0;
    virtual void addCustomAction(s32 id, u32 state, const WChar* label, bool isDefault) = 0;
    // The tag manager's hint; false without a tag manager or preference manager, or in cursor mode 1.
    virtual bool hintsAllowed() = 0;
    virtual s32 showHint(const WChar* text) = 0;
    virtual void removeHint(s32 id, u32 flag) = 0;

protected:
    ~PixDrinkInteractableLink() = default;
};

constexpr s32 DrinkSipAction = 100;
constexpr s64 DrinkSipLockoutSteps = 60;

class DrinkInteractable final : public PixAnimobProductInteractable
{
public:
    explicit DrinkInteractable(PixDrinkInteractableLink* link) : link_(link) {}

    void initialize() override;
    void step() override;
    void updateInteractions() override;
    void release() override { delete this; }

    // The status text for that count and display state, the outside values as arguments.
    static std::u16string statusText(u32 displayState, u32 numSips, const DrinkParameters& p);
    static std::u16string hintText(const DrinkParameters& p);

private:
    void sip();

    PixDrinkInteractableLink* link_;
    const DrinkParameters* parameters_ = nullptr;
    bool clickDown_ = false;
    s64 lockout_ = 0;
    s32 hint_ = -1;
};
