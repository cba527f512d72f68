// What a game kit of a given type gets from the program's logic registry: the logic unit a
// source of truth of that type makes, and how that unit takes an avatar entering the kit's zone.
#pragma once

#include "GameKit/GameKitFramework1.h"
#include "GameKit/PixGameLogicUnit.h"
#include "GameKitTestHost.h"
#include "TestWobClock.h"

#include <string>
#include <vector>

struct GameKitLogicOfType
{
    bool made = false;
    std::u16string configFormat;
    std::u16string runtimeFormat;
    std::vector<bool> histories;  // whether history block 0..3 has variables
    std::u16string sportTitle;
};

// The logic of a frozen source of truth whose kit type is set to `type`.
inline GameKitLogicOfType LogicOfKitType(const WChar* type)
{
    GameKitLogicOfType out;
    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = host.makeKit(GameKitSob);
    kit->setGameKitType(type);
    PixGameLogicUnit* logic = kit->logic();
    if (!logic)
        return out;
    out.made = true;
    out.configFormat = logic->configFormat() ? logic->configFormat() : u"";
    out.runtimeFormat = logic->runtimeFormat() ? logic->runtimeFormat() : u"";
    for (u32 h = 0; h < 4; ++h)
        out.histories.push_back(logic->historyData(h) != nullptr);
    const StringId sport = logic->sportTitle();
    out.sportTitle = sport.isNull() ? u"" : sport.chars();
    return out;
}

// An operating source of truth of kit type `type`, stepped 40 steps, then told that `doid`
// entered its zone and stepped 40 more: the doids its logic gives player block 144 before the
// entry and after it (the last is 1 when the kit made no logic).
inline std::vector<u64> FirstParticipantOfKitType(const WChar* type, u64 doid)
{
    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = host.makeKit(GameKitSob);
    kit->setRunMode(RunModeOperating);
    kit->setUseGameKit(true);
    kit->setGameKitType(type);
    auto steps = [&] {
        for (int i = 0; i < 40; ++i) {
            clock.advance();
            kit->step();
        }
    };
    steps();
    std::vector<u64> seen;
    if (PixGameLogicUnit* logic = kit->logic()) {
        seen.push_back(logic->doidOfParticipant(144));
        kit->participantEntered(doid);
        seen.push_back(logic->doidOfParticipant(144));
        steps();
        seen.push_back(kit->logic() == logic ? logic->doidOfParticipant(144) : 1);
    }
    kit->clearConfiguredState();
    return seen;
}
