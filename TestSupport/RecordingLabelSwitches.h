// A label manager that records its three switches as letters (upper case on, lower case off):
// S stacked, R the reserved flag, L object labels shown.
#pragma once

#include "Label/PixLabelManager.h"

#include <string>

class RecordingLabelSwitches final : public PixLabelManager
{
public:
    u32 addLabelModification(u64, int, double) override { return 1; }
    void removeLabelModification(u32) override {}
    void setStacked(bool on) override { log += on ? "S" : "s"; }
    void setReservedFlag(bool on) override { log += on ? "R" : "r"; }
    void setShowObjectLabels(bool on) override { log += on ? "L" : "l"; }
    std::string log;
};
