// A pilot input service for tests: the keys down and the mouse movement the test sets, and a tunnel
// whose entries (the pilot of every seat and the control record's bits) the test writes per step;
// a submitted record goes into the entry of its step at once.
#pragma once

#include "Animob/AnimobPilotInput.h"

#include <map>
#include <vector>

struct ScriptedAnimobPilotInput final : PixAnimobPilotInput
{
    struct Entry
    {
        u64 pilot = 0;
        std::vector<u8> bits;
        u32 bitCount = 0;
    };

    bool isInputDown(u32 mask) override { return (keys & mask) != 0; }
    bool cursorHidden() override { return hidden; }
    void mouseDelta(s32* dx, s32* dy) override
    {
        *dx = mouseX;
        *dy = mouseY;
    }
    u64 seatPilot(u64, u32, s64 step) override
    {
        const auto it = entries.find(step);
        return it != entries.end() ? it->second.pilot : 0;
    }
    bool tunnelEntry(u64, s64 step, const u8** bits, u32* bitCount) override
    {
        const auto it = entries.find(step);
        if (it == entries.end()) return false;
        *bits = it->second.bits.empty() ? nullptr : it->second.bits.data();
        *bitCount = it->second.bitCount;
        return true;
    }

    void submitControlRecord(u64, s64 step, const u8* bits, u32 bitCount) override
    {
        Entry& e = entries[step];
        e.bits.assign(bits, bits + (bitCount + 7) / 8);
        e.bitCount = bitCount;
        ++submitted;
    }

    u32 keys = 0;
    bool hidden = false;
    int submitted = 0;
    s32 mouseX = 0;
    s32 mouseY = 0;
    // By step; every seat has the entry's pilot.
    std::map<s64, Entry> entries;
};
