// A display gamma device in memory: a ramp of 256 entries per channel, the writes it received, and
// switches for a device that cannot read or write.
#pragma once

#include "Ren/RenGamma.h"

#include <array>
#include <vector>

class FakeGammaDevice final : public PixRenGammaDevice
{
public:
    using Ramp = std::array<u16, RenGammaRampEntries>;

    // The ramps the display starts with: identity unless set otherwise.
    static inline Ramp initial = [] {
        Ramp r{};
        for (int i = 0; i < RenGammaRampEntries; ++i) r[i] = static_cast<u16>(i * 257);
        return r;
    }();
    static inline Ramp current = initial;
    static inline std::vector<Ramp> writes;
    static inline bool canRead = true;
    static inline bool canWrite = true;
    static inline int opened = 0;

    static void Reset()
    {
        for (int i = 0; i < RenGammaRampEntries; ++i) initial[i] = static_cast<u16>(i * 257);
        current = initial;
        writes.clear();
        canRead = canWrite = true;
        opened = 0;
    }
    static PixRenGammaDevice* Open()
    {
        ++opened;
        return new FakeGammaDevice;
    }

    u32 id() override { return 0xD15; }
    bool read(u16* red, u16* green, u16* blue) override
    {
        if (!canRead) return false;
        for (int i = 0; i < RenGammaRampEntries; ++i) red[i] = green[i] = blue[i] = current[i];
        return true;
    }
    bool write(const u16* red, const u16*, const u16*) override
    {
        if (!canWrite) return false;
        for (int i = 0; i < RenGammaRampEntries; ++i) current[i] = red[i];
        writes.push_back(current);
        return true;
    }
};
