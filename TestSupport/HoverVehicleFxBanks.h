// The effects banks that hover vehicles' viewables made, found by the name their viewable helpers
// register with a recording viewer.
#pragma once

#include "AnimobPlugin/AnimobPluginFxBankViewable.h"

#include "RecordingViewer.h"

#include <vector>

inline std::vector<AnimobPluginFxBankViewable*> HoverVehicleFxBanks(const RecordingViewer& viewer)
{
    std::vector<AnimobPluginFxBankViewable*> banks;
    for (const RecordingViewer::Registered& r : viewer.registered)
        if (r.name == "AnimobPluginFxBank")
            banks.push_back(static_cast<AnimobPluginFxBankViewable*>(r.viewable));
    return banks;
}
