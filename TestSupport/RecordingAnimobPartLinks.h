// The framework's part links for tests of a product's parts: the object's doid, holder, carrying
// role, lock, hidden cursor, body pose, render pass and its renderer, owner, name, local user,
// message of the step and input are set by the test; messages sent, names given and interactions offered are
// recorded; an effects bank maker may be given.
// Everything else answers as an object without it.
#pragma once

#include "Animob/AnimobFxBank.h"
#include "Animob/AnimobPartLinks.h"

#include <string>
#include <vector>

// Stands between a product's part and the framework: the part's questions are answered from public
// fields, and what it sends or offers is appended to lists in call order. The message and the
// chosen interaction work as inputs that the test loads before running the part. Effects banks are
// passed on from a maker the test may supply, and the bank class below can be that maker, handing
// out itself. The links hold plain pointers to the renderer, environment, services and maker and
// do not delete them.
class RecordingAnimobPartLinks : public PixAnimobPartLinks
{
public:
    struct Sent
    {
        u32 type;
        bool toSource;
    };
    struct Offered
    {
        s32 code;
        u32 flags;
        std::u16string name;
        bool quick;
    };

    u64 objectDoid() override { return doid; }
    s64 linkStep() override { return step; }
    u32 messageCount() override { return hasMessage ? 1 : 0; }
    // There is at most one message, at index 0. The pointer leads to the current field itself, so
    // it stays valid as long as the links do and shows later changes to the field.
    const AnimobObjectMessage* message(u32 index) override { return hasMessage && index == 0 ? &current : nullptr; }
    bool sendMessage(u32 type, const void*) override
    {
        // Only the type and the direction are kept, not the payload. Both ways of sending share
        // one list, so their relative order can be checked.
        sent.push_back({type, false});
        return true;
    }
    bool sendMessageToSource(u32 type, const void*) override
    {
        sent.push_back({type, true});
        return true;
    }
    // The test for zero matters when nobody holds the object: holder and sender would both be 0
    // and would otherwise match.
    bool isAuthorizedSender(const AnimobObjectMessage& m) override { return m.sender != 0 && m.sender == holder; }
    u64 holderDoid() override { return holder; }
    u32 role() override { return carryRole; }
    bool objectLocked() override { return locked; }
    bool cursorHidden() override { return hidden; }
    bool bodyPose(Triple* position, FastOri* orientation) override
    {
        *position = posePosition;
        *orientation = poseOrientation;
        // The outputs are written even when there is no pose, so the caller must go by the result
        // and not by the values.
        return hasPose;
    }
    bool inRenderPass() override { return renderPass; }
    PixRenderer* frameRenderer() override { return renderer; }
    u64 ownerDoid() override { return owner; }
    std::u16string objectName() override { return name; }
    bool setObjectName(const std::u16string& n) override
    {
        // A refused name changes nothing and is not recorded, so namesGiven lists only the names
        // that took effect.
        if (!sourceOfTruth)
            return false;
        name = n;
        namesGiven.push_back(n);
        return true;
    }
    u32 seatCount() override { return 0; }
    std::u16string seatName(u32) override { return u""; }
    u64 seatRider(u32) override { return 0; }
    u32 actionCount() override { return 0; }
    std::u16string actionName(u32) override { return u""; }
    u64 actionUser(u32) override { return 0; }
    u32 nearbyHumanoids(u64*, u32) override { return 0; }
    bool isKnownAvatar(u64) override { return false; }
    PixWobPresenceDirectory* presenceDirectory() override { return nullptr; }
    bool heardChat(std::u16string*, u64*) override { return false; }
    const void* controlRecord() override { return nullptr; }
    void* riderControlRecord() override { return nullptr; }
    u64 userDoid() override { return localUser; }
    // One shared bit is enough: with inputDown at 6, mask 2 and mask 3 both answer true, mask 1
    // answers false, and mask 0 is false whatever is down.
    bool isInputDown(u32 mask) override { return (inputDown & mask) != 0; }
    void mouseDelta(s32* dx, s32* dy) override
    {
        if (dx != nullptr)
            *dx = 0;
        if (dy != nullptr)
            *dy = 0;
    }
    int closestPointOf(u64, Triple*, double*) override { return 1; }
    const void* simulatorState() override { return nullptr; }
    const void* privateState() override { return state; }
    PixAnimalSimRoot* services() override { return simRoot; }
    PixEnvironment* environment() override { return env; }
    u64 menuUserDoid() override { return menuUser; }
    void addInteraction(s32 code, u32 flags, const std::u16string& label, bool quick) override
    {
        offered.push_back({code, flags, label, quick});
    }
    void setMenuTitle(const std::u16string& title) override { titles.push_back(title); }
    s32 takeChosenInteraction(u64* user) override
    {
        // A choice can be taken once. With chosen at 3 and chooser at 9, the first call returns 3
        // and user 9, and the next returns -1 and user 0.
        const s32 code = chosen;
        if (user != nullptr)
            *user = code >= 0 ? chooser : 0;
        chosen = -1;
        return code;
    }
    // Handing back only records the code; chosen stays at -1 until the test sets it again.
    void handBackInteraction(s32 code) override { handedBack.push_back(code); }
    PixAnimobFxBank* newFxBank(ViewableHelper* host) override
    {
        // Counts the request before it is known whether a bank can be made, so a call that ends in
        // null counts as well.
        ++banksAsked;
        return fxMaker != nullptr && host != nullptr ? fxMaker->newFxBank(host) : nullptr;
    }

    u64 doid = 0x2000001;
    s64 step = 1;
    bool hasMessage = false;
    AnimobObjectMessage current;
    u64 holder = 0;
    u32 carryRole = 1;
    bool locked = false;
    bool hidden = false;
    bool hasPose = false;
    Triple posePosition{0, 0, 0};
    FastOri poseOrientation{0, 0, 0, 1};
    bool renderPass = false;
    PixRenderer* renderer = nullptr;
    u64 owner = 0;
    std::u16string name;
    bool sourceOfTruth = true;
    u64 localUser = 0;
    u32 inputDown = 0;
    const void* state = nullptr;
    PixAnimalSimRoot* simRoot = nullptr;
    PixEnvironment* env = nullptr;
    u64 menuUser = 0;
    s32 chosen = -1;
    u64 chooser = 0;
    PixAnimobFxBankMaker* fxMaker = nullptr;

    std::vector<Sent> sent;
    std::vector<std::u16string> namesGiven;
    std::vector<Offered> offered;
    std::vector<std::u16string> titles;
    std::vector<s32> handedBack;
    int banksAsked = 0;
};

// An effects bank that records what its viewable does with it: its effects by name, which are
// active, how often it was updated, and whether it was released (it then stays alive for the test,
// which owns it).
class RecordingAnimobFxBank final : public PixAnimobFxBank, public PixAnimobFxBankMaker
{
public:
    int findEffect(const StringId& name) override
    {
        // Gives the first index with an equal name, which is the index the other calls take. A
        // null name finds nothing, and duplicates after the first are not reached.
        for (size_t i = 0; i < effects.size(); ++i)
            if (!name.isNull() && effects[i] == name.chars())
                return static_cast<int>(i);
        return -1;
    }
    void setEffectActive(int index, bool on) override
    {
        // An index out of range is ignored, including the -1 that findEffect gives for an unknown
        // name.
        if (index < 0 || static_cast<size_t>(index) >= effects.size())
            return;
        // The flags grow to match the effects on first use, with new entries off, so a test can
        // fill effects without touching active.
        active.resize(effects.size());
        active[static_cast<size_t>(index)] = on;
    }
    bool isEffectActive(int index) override
    {
        // An effect whose flag has not been made yet is beyond the end of active and counts as
        // off.
        return index >= 0 && static_cast<size_t>(index) < active.size() && active[static_cast<size_t>(index)];
    }
    void setShown(bool) override {}
    void updateShown() override { ++updates; }
    void release() override { ++releases; }
    PixAnimobFxBank* newFxBank(ViewableHelper* host) override
    {
        hosts.push_back(host);
        // Every host gets this same bank, so the effects, flags and counts are shared between all
        // of them.
        return this;
    }

    std::vector<std::u16string> effects;
    std::vector<bool> active;
    std::vector<ViewableHelper*> hosts;
    int updates = 0;
    int releases = 0;
};
