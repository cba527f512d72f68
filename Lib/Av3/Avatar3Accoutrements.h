// What the avatar wears: the accoutrement slots, putting an item on and taking it off, removing
// items the user no longer owns, the ownership re-check, the end of a try-on and the safe lookset.
// Only the source of truth changes what is worn.
#pragma once

#include "Av3/PixAvatarLooks.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Script/ScriptValue.h"

class Avatar3;
class PixRequest;

// Slots 1 to 10 are worn, 12 and 13 remember the last outfit and lookset; 0 is none.
constexpr u32 Av3AccoutrementSlots = 14;
// The slot of an item's "accoutrementType" (0 for none).
u32 Av3AccoutrementSlot(const WChar* type);
// The editable property of a slot (null for 0 and 11).
const WChar* Av3AccoutrementProperty(u32 slot);

// Re-activates an item with a verb (the item tasks of the avatar).
class PixAv3PobVerbs
{
public:
    virtual void performVerbOnPob(u64 poid, const WChar* verb) = 0;

protected:
    ~PixAv3PobVerbs() = default;
};

class Avatar3Accoutrements final : public PixAv3SafeLookset, private PixAvManClientXmlUser
{
public:
    explicit Avatar3Accoutrements(Avatar3& avatar) : a_(avatar) {}
    ~Avatar3Accoutrements();
    Avatar3Accoutrements(const Avatar3Accoutrements&) = delete;
    Avatar3Accoutrements& operator=(const Avatar3Accoutrements&) = delete;

    // An item's verb as the avatar carries it out ("putOn", "tryOn", "takeOff").
    void doVerbForActivePobResult(const WChar* verb, const ScriptValue& item, u64 poid);
    void applyAccoutrement(const ScriptValue& item, u64 poid);
    void removeAccoutrement(u32 slot);
    void removeUnknownAccoutrement(u64 poid);
    void removeAllAccoutrements();
    void checkAllAccoutrementOwnership();
    void checkAccoutrementOwnership(u32 slot);
    void putOnSafeLookset() override;
    // The poid worn in a slot (0 when none or the slot has no property).
    u64 worn(u32 slot);

    void setPobVerbs(PixAv3PobVerbs* verbs) { verbs_ = verbs; }
    u64 tryOnEnd() const { return tryOnEnd_; }
    void setTryOnEnd(u64 step) { tryOnEnd_ = step; }
    // The step's end of a try-on.
    void step(u64 now);
    bool safeLooksetPending() const { return safeLookset_ != nullptr; }
    void cancelSafeLookset();

private:
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;
    void setWorn(u32 slot, u64 poid);
    void restore(u32 slot);

    Avatar3& a_;
    u64 tryOnEnd_ = 0;
    PixRequest* safeLookset_ = nullptr;
    PixAv3PobVerbs* verbs_ = nullptr;
};
