// The effects banks that hover vehicles' viewables made, found by the name their viewable helpers
// register with a recording viewer.
#pragma once

#include "AnimobPlugin/AnimobPluginFxBankViewable.h"

#include "HoverVehicleProductRig.h"
#include "RecordingViewer.h"

#include <gtest/gtest.h>

#include <vector>

inline std::vector<AnimobPluginFxBankViewable*> HoverVehicleFxBanks(const RecordingViewer& viewer)
{
    std::vector<AnimobPluginFxBankViewable*> banks;
    for (const RecordingViewer::Registered& r : viewer.registered)
        if (r.name == "AnimobPluginFxBank")
            banks.push_back(static_cast<AnimobPluginFxBankViewable*>(r.viewable));
    return banks;
}

// A hover vehicle on two copies whose configuration binds two effects: every copy makes its bank
// with both effects off; a driver getting on lights the effect `lit` alone on every copy (the
// idle effect: no thrust key is held), and leaving puts it out.
template <class Animob>
void ExpectTheBanksIdleEffectFollowsItsDriver(u64 doid, const char16_t* typeName, const char* aconf, u64 driver,
                                              u32 lit)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleHearing heard(envs);
    using Copy = HoverVehicleCopy<Animob>;
    Copy sob(&host, envs.sob(), 1, doid, typeName, aconf);
    Copy clone(&host, envs.clone(), 2, doid, typeName, aconf);
    HoverVehicleOperate(host, sob, clone);
    heard.steps(host, sob, clone, 20);
    const std::vector<AnimobPluginFxBankViewable*> banks = HoverVehicleFxBanks(heard.viewer);
    ASSERT_EQ(banks.size(), 2u);
    const auto expectLit = [&](bool on) {
        for (AnimobPluginFxBankViewable* bank : banks) {
            ASSERT_EQ(bank->numEffects(), 2u);
            for (u32 e = 0; e < 2; ++e)
                EXPECT_EQ(bank->isEffectActive(e), on && e == lit) << "effect " << e;
        }
    };
    expectLit(false);
    const s64 seated = host.clock().currentStepNumber + 1;
    for (Copy* c : {&sob, &clone})
        c->seat(seated, driver);
    heard.steps(host, sob, clone, 10);
    expectLit(true);
    const s64 left = host.clock().currentStepNumber + 1;
    for (Copy* c : {&sob, &clone})
        c->seat(left, 0);
    heard.steps(host, sob, clone, 10);
    expectLit(false);
}
