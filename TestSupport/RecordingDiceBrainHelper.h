// The services of the dice's brain, recorded: owner and administrators, the state, posted
// messages, avatars with names and positions, system messages sent and die face names.
#pragma once

#include "Dice/DiceBrain.h"
#include "TextSysMesgSender.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// Answers the dice's brain from public fields that a test sets beforehand, and appends what the
// brain sends out to vectors the test reads afterwards. Posted messages pile up in posted without
// touching current, so a test that wants the state to move on changes current itself. System
// messages go through the nested sender, which writes into its helper's told list.
class RecordingDiceBrainHelper : public PixDiceBrainHelper
{
public:
    struct Told
    {
        u64 target;
        std::u16string text;
        double delay;  // < 0: sent without delay
    };
    class Sender final : public TextSysMesgSender
    {
    public:
        std::vector<Told>* told = nullptr;
        void sendSysMesg(u64 target, int, const WChar* text) override { told->push_back({target, text, -1.0}); }
        void sendSysMesgWithDelay(u64 target, int, const WChar* text, double delay) override
        {
            told->push_back({target, text, delay});
        }
    };

    // The sender keeps a raw pointer to this object's told list, so the helper has to stay where
    // it was built: a copy's sender would go on writing into the first helper's list.
    RecordingDiceBrainHelper() { sender.told = &told; }

    u64 self = 900, owner = 10;
    std::set<u64> admins;
    DiceState current;
    std::vector<DiceMessage> posted;
    bool ballActive = true;
    std::map<u64, std::u16string> names = {{10, u"Bob"}, {20, u"Ann"}};
    std::set<u64> avatars = {10, 20, 30};
    std::u16string name = u"Dice (Enabled)";
    Triple body = Triple(0, 0, 0);
    bool directory = true;
    std::vector<DiceNearby> around;
    int directoryAsks = 0;
    std::map<std::pair<u32, u32>, std::u16string> faceNames;
    std::vector<Told> told;
    Sender sender;

    u64 doid() override { return self; }
    u64 ownerDoid() override { return owner; }
    bool isAdministrator(u64 d) override { return admins.count(d) != 0; }
    const DiceState* state() override { return &current; }
    void postMessage(const DiceMessage& m) override { posted.push_back(m); }
    bool bodyActive() override { return ballActive; }
    bool hasAvatar(u64 d) override { return avatars.count(d) != 0; }
    // A doid without a name gives null even if it has an avatar: with the defaults, 30 passes
    // hasAvatar but has no name here.
    const WChar* avatarName(u64 d) override
    {
        auto it = names.find(d);
        return it == names.end() ? nullptr : it->second.c_str();
    }
    const WChar* objectName() override { return name.c_str(); }
    Triple bodyPosition() override { return body; }
    PixSysMesgSender* sysMesgSender() override { return &sender; }
    bool nearbyAvatars(const Triple&, double, std::vector<DiceNearby>* out) override
    {
        // Counted before the directory check, so refused asks count too; on refusal out is left
        // untouched.
        ++directoryAsks;
        if (!directory)
            return false;
        *out = around;
        return true;
    }
    const WChar* dieFaceName(u32 die, u32 face) override
    {
        auto it = faceNames.find({die, face});
        return it == faceNames.end() ? nullptr : it->second.c_str();
    }
};
