// A state manager keeping one block per step for a single user (handle 7), stepping it on demand.
#pragma once

#include "Roviv/RovivStateManImpl.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

class MapStateMan final : public PixRovivStateMan
{
public:
    // Holds one user: registering again replaces the user and size but leaves the stored blocks.
    u32 registerUser(PixRovivStateManUser* u, u32 size) override
    {
        user = u;
        stateSize = size;
        return 7;
    }
    void addListener(PixRovivStateManListener*) override {}
    void* stateAtIfPresent(u32, s64 step) override
    {
        // The handle is ignored. The pointer leads into the stored block, so a later store or step
        // to the same number changes what it shows.
        auto it = blocks.find(step);
        return it == blocks.end() ? nullptr : it->second.data();
    }
    int setUserState(u32 handle, s64 step, const void* data, u32 length) override
    {
        // These checks record a test failure but do not stop the call; the block is still stored.
        EXPECT_EQ(handle, 7u);
        EXPECT_EQ(length, stateSize);
        ++stores;
        blocks[step].assign(static_cast<const u8*>(data), static_cast<const u8*>(data) + length);
        return 0;
    }
    int clearUserState(u32, s64) override { return 0; }
    bool inCallback() override { return false; }
    s64 findLoggedStepNear(s64 step) override { return step; }
    s64 latestLoggedStep() override { return blocks.empty() ? 0 : blocks.rbegin()->first; }
    void invalidate(s64) override {}
    double randomUnit(s64, u32) override { return 0.5; }
    bool randomBelow(s64, u32, double) override { return false; }
    void* stateAt(const char*, u32 handle, s64 step) override { return stateAtIfPresent(handle, step); }

    // Runs the user's advance from the step before.
    void step(s64 to)
    {
        std::vector<u8>& next = blocks[to];
        // Bytes that stepState leaves unwritten keep 0xCD instead of reading as zero.
        next.assign(stateSize, 0xCD);
        // step(11) reads block 10 and fills block 11. Block 10 must exist, or at() throws; adding
        // a map entry does not move the others, so next stays valid.
        user->stepState(to, blocks.at(to - 1).data(), next.data());
    }

    PixRovivStateManUser* user = nullptr;
    u32 stateSize = 0;
    int stores = 0;
    std::map<s64, std::vector<u8>> blocks;
};

