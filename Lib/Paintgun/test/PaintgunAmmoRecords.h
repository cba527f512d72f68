// Hands the ammunition one configuration record, filled by the caller, and lets it take the change.
#pragma once

#include "Paintgun/PaintgunAmmoHelper.h"

template <class F>
void ApplyAmmoRecord(PaintgunAmmoHelper& helper, u32 code, F set)
{
    PaintgunAmmoHelperDasp r{};
    r.code = code;
    set(r);
    helper.applyDasp(r);
    helper.step(nullptr);
}
