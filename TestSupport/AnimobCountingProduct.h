// A product simulator whose state is counters and the root's random draws: custom = {counter, mix},
// private = {count}. Each step: counter + 1, mix = (mix * 31 + draw 0 mod 1000 + draw 1 mod 7) mod
// 1e6, count + 1 (all mod 1e6). The formats are the caller's; release does nothing.
#pragma once

#include "Animob/AnimobSimulator.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"

struct AnimobCountingProduct : PixAnimobProductSimulator
{
    static constexpr u32 Modulus = 1000000;

    void setHelper(SimulatorHelper* h) override { helper = h; }
    void preinitialize() override
    {
        // Records are laid out in whole 8-byte words.
        const u32 custom[2] = {0, 1};
        const u32 count[2] = {0, 0};
        helper->declareSimulatorState(customFormat, custom);
        helper->declarePrivateState(privateFormat, count);
        helper->setSteppingMode(steppingMode);
        if (locomotion)
            helper->useLocomotion(true);
    }
    void initialize() override {}
    void step() override
    {
        u32* s = static_cast<u32*>(helper->simulatorState());
        u32* p = static_cast<u32*>(helper->privateState());
        const u32 a = helper->randomInteger() % 1000;
        const u32 b = helper->randomInteger() % 7;
        s[0] = (s[0] + 1) % Modulus;
        s[1] = static_cast<u32>((static_cast<u64>(s[1]) * 31 + a + b) % Modulus);
        p[0] = (p[0] + 1) % Modulus;
    }
    void release() override {}

    SimulatorHelper* helper = nullptr;
    PixMarshaller* customFormat = nullptr;
    PixMarshaller* privateFormat = nullptr;
    bool locomotion = false;
    // The grab mode the product chooses (2: held from the start, 1: carriable).
    u32 steppingMode = 2;
};

// The counting product owning its formats, deleted when the root releases it.
struct AnimobOwnedCountingProduct final : AnimobCountingProduct
{
    AnimobOwnedCountingProduct()
    {
        customFormat = NewFormatStringMarshaller(u"%0,1000000u%0,1000000u");
        privateFormat = NewFormatStringMarshaller(u"%0,1000000u");
    }
    void release() override
    {
        customFormat->deleteMe();
        privateFormat->deleteMe();
        delete this;
    }
};
