// A member of the buggy's state record with its code, every tuning member at the default tuning.
#pragma once

#include "Buggy/BuggyDasp.h"
#include "Buggy/BuggyTuning.h"

inline BuggyDasp BuggyTestMember(u32 code, const char16_t* chassis = u"bg/buggy.glb")
{
    BuggyDasp r{};
    r.code = code;
    const BuggyTuning t = BuggyDefaultTuning();
    r.physProps = t.physProps;
    r.frontWheels = t.frontWheels;
    r.rearWheels = t.rearWheels;
    r.engine = t.engine;
    r.ui = t.ui;
    r.res.chassis = StringIdToStringIdLeaky(GetStringId(chassis));
    r.script.filename = StringIdToStringIdLeaky(GetStringId(u"bg/buggy.zs"));
    return r;
}
