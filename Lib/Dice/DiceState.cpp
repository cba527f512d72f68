/*
 * Packs five die values into one number and applies messages to the dice's state. The formats'
 * roll limit, 1073741823, is 2^30 - 1, the largest value that five 6-bit fields can give.
 */
#include "Dice/DiceState.h"

#include "LogApi/Log.h"

const WChar* const DiceStateFormat =
    u"%{clearHist}0,255u%{lastRoller}D%{roll0}0,1073741823u%{roll1}0,1073741823u%{roll2}0,1073741823u%{roll3}0,"
    u"1073741823u%{active}B%{numResults}0,255u%{x}-8000000,8000000,.015625f%{y}-8000000,8000000,.015625f%{z}-"
    u"8000000,8000000,.015625f%{showHistory}B";

const WChar* const DiceMessageFormats[DiceMessageCodeCount] = {u"%0,255u%D", u"%B", u"%D%0,1073741823u", u"%B",
                                                               u" "};

namespace {
LogFacilityHandle sLog(u"Dice");
}

u32 DicePack(const u32 values[5])
{
    u32 packed = 0;
    // Starting at die 4 leaves die 0 in the low bits: {3, 5, 0, 0, 0} gives 5 * 64 + 3 = 323. Bits
    // above the sixth are dropped.
    for (int i = 4; i >= 0; --i)
        packed = packed * 64 + (values[i] & 63);
    return packed;
}

void DiceUnpack(u32 packed, u32 values[5])
{
    for (int i = 0; i < 5; ++i) {
        values[i] = packed & 63;
        packed >>= 6;
    }
}

bool DiceApply(DiceState& s, const DiceMessage& m)
{
    switch (m.code) {
    case DiceInteract:
        ZLOG(sLog, 5, u"DiceSimulator: interact %d from %llu\n", static_cast<int>(m.interaction),
             static_cast<unsigned long long>(m.doid));
        return false;
    case DiceSetActive:
        s.active = m.flag;
        if (!m.flag)
            return false;
        // Switching on also clears the rolls; switching off has returned above and keeps them.
        [[fallthrough]];
    case DiceClearHistory:
        for (u32& r : s.roll)
            r = 0;
        s.clearHist = s.clearHist >= 9 ? 0 : s.clearHist + 1;
        return m.code == DiceSetActive;
    case DiceNewResult:
        // The oldest moves first; in the opposite order roll[0] would spread into every slot.
        s.roll[3] = s.roll[2];
        s.roll[2] = s.roll[1];
        s.roll[1] = s.roll[0];
        s.roll[0] = m.packed;
        s.lastRoller = m.doid;
        s.numResults = (s.numResults + 1) % 256;
        return false;
    case DiceShowHistory:
        s.showHistory = m.flag;
        return false;
    default:
        return false;
    }
}
