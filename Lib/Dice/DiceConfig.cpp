/*
 * Builds a DiceConfig by starting from the struct's defaults and overwriting the fields for which
 * the source has a value. Small readers for doubles, integers, texts and slots do the checking,
 * and a bad number is logged and replaced rather than failing the whole read. Order matters in one
 * place: frames, strips and numDice are read before the dice, because their product of cells
 * bounds the slots and numDice bounds the loop.
 */
#include "Dice/DiceConfig.h"

#include "LogApi/Log.h"

#include <cmath>

namespace {

LogFacilityHandle sLog(u"Dice");

// An absent key leaves the default alone, but a bad value becomes lo, not the default or the
// nearest limit: a displayWidth of 8 turns into 0.4.
void ReadDouble(PixDiceConfigSource& source, u64 doid, const WChar* key, double* field, double lo, double hi)
{
    double v = *field;
    if (!source.number(key, &v))
        return;
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    if (!(v >= lo && v <= hi)) {
        ZLOG(sLog, 3, u"DiceSimulator(%llu)::digestAconf(): %s has bad value %f (range is %f - %f)\n",
             static_cast<unsigned long long>(doid), key, v, lo, hi);
        v = lo;
    }
    *field = v;
}

template <class T>
void ReadInteger(PixDiceConfigSource& source, u64 doid, const WChar* key, T* field, s64 lo, s64 hi)
{
    double d = 0;
    if (!source.number(key, &d))
        return;
    // Integer fields take the number's integer part.
    const double whole = std::trunc(d);
    // Huge values are pulled in to 1e15 either way first, because casting a double beyond the
    // range of s64 is undefined. They still fail the range test below.
    s64 v = whole > 1e15 ? static_cast<s64>(1e15) : whole < -1e15 ? static_cast<s64>(-1e15) : static_cast<s64>(whole);
    if (v < lo || v > hi) {
        ZLOG(sLog, 3, u"DiceSimulator(%llu)::digestAconf(): %s has bad value %d (range is %d - %d)\n",
             static_cast<unsigned long long>(doid), key, static_cast<int>(v), static_cast<int>(lo),
             static_cast<int>(hi));
        v = lo;
    }
    *field = static_cast<T>(v);
}

// Copies at most 31 units and then the terminator, so longer texts are cut. Units of the default
// may remain after the terminator.
void ReadText(PixDiceConfigSource& source, const WChar* key, WChar* field)
{
    const WChar* t = nullptr;
    if (!source.text(key, &t) || t == nullptr)
        return;
    u32 n = 0;
    for (; n + 1 < DiceTextUnits && t[n] != 0; ++n)
        field[n] = t[n];
    field[n] = 0;
}

// The fallback is preloaded and goes through the same check as a configured value. Slots count
// from 0, so with 4 frames and 2 strips the highest accepted is 7; a bad one becomes 0.
u8 ReadSlot(PixDiceConfigSource& source, u64 doid, u32 die, const WChar* key, u8 fallback, u32 cells)
{
    double d = fallback;
    source.dieNumber(die, key, &d);
    const double whole = std::trunc(d);
    if (!(whole >= 0 && whole < cells)) {
        ZLOG(sLog, 3, u"DiceSimulator(%llu)::digestAconf(): %d:%s has bad value %d (max is %d)\n",
             static_cast<unsigned long long>(doid), static_cast<int>(die), key,
             static_cast<int>(std::fabs(whole) < 1e9 ? whole : -1), static_cast<int>(cells) - 1);
        // The u8 result is wide enough, as 9 frames by 8 strips give at most 72 cells.
        return 0;
    }
    return static_cast<u8>(whole);
}

} // namespace

DiceConfig DiceConfigRead(PixDiceConfigSource& source, u64 doid)
{
    DiceConfig c;
    ReadDouble(source, doid, u"upOffsetBecauseOfDogHack", &c.upOffsetBecauseOfDogHack, 0, 1);
    ReadDouble(source, doid, u"resultFloatingHeight", &c.resultFloatingHeight, 0.1, 5);
    ReadDouble(source, doid, u"displayWidth", &c.displayWidth, 0.4, 7);
    ReadDouble(source, doid, u"aspect", &c.aspect, 0.5, 2);
    ReadDouble(source, doid, u"uscale", &c.uscale, 0.5, 2);
    ReadDouble(source, doid, u"vscale", &c.vscale, 0.5, 2);
    ReadDouble(source, doid, u"uoffset", &c.uoffset, -1, 1);
    ReadDouble(source, doid, u"voffset", &c.voffset, -1, 1);
    ReadDouble(source, doid, u"msgRadius", &c.msgRadius, 0, 25);
    ReadDouble(source, doid, u"displayTime", &c.displayTime, 1, 20);
    ReadDouble(source, doid, u"rerollTime", &c.rerollTime, 1, 20);
    ReadDouble(source, doid, u"airDrag", &c.airDrag, 0.00125, 0.25);
    ReadInteger(source, doid, u"frames", &c.frames, 1, 9);
    ReadInteger(source, doid, u"strips", &c.strips, 1, 8);
    ReadInteger(source, doid, u"numDice", &c.numDice, 1, DiceMaxDice);
    const u32 cells = c.frames * c.strips;
    // A missing "dice" value still enters the loop, where the dice take their fallbacks and their
    // own index. A value of the wrong type skips it, leaving the struct's defaults, with die at 0
    // throughout.
    if (source.hasDiceValue() && !source.diceIsTable()) {
        ZLOG(sLog, 3, u"Bad aconf %s value (should be table); doid %llu\n", u"dice",
             static_cast<unsigned long long>(doid));
    } else {
        for (u32 i = 0; i < c.numDice; ++i) {
            DiceDie& d = c.dice[i];
            d.die = static_cast<int>(i);
            double color = 0;
            if (source.dieNumber(i, u"color", &color)) {
                const double whole = std::trunc(color);
                // Going through s64 keeps the low 32 bits of negative numbers as well: -1 becomes
                // 0xFFFFFFFF. The swap below then turns 0xFFFF8000 into 0xFF0080FF.
                d.color = static_cast<u32>(static_cast<s64>(whole) & 0xFFFFFFFF);
            }
            // 0xAARRGGBB is kept as 0xAABBGGRR.
            d.color = (d.color & 0xFF00FF00u) | ((d.color >> 16) & 0xFFu) | ((d.color & 0xFFu) << 16);
            d.firstSlot = ReadSlot(source, doid, i, u"firstSlot", 1, cells);
            d.numSlots = ReadSlot(source, doid, i, u"numSlots", 1, cells);
            d.rollSlot = ReadSlot(source, doid, i, u"rollSlot", 0, cells);
        }
    }
    ReadInteger(source, doid, u"history", &c.history, 1, 3);
    double unique = 0;
    // The integer part decides, so 0.5 counts as false and 1 as true.
    if (source.number(u"unique", &unique))
        c.unique = std::trunc(unique) != 0;
    ReadText(source, u"enabledText", c.enabledText);
    ReadText(source, u"disabledText", c.disabledText);
    ReadText(source, u"actionName", c.actionName);
    ReadText(source, u"actionTagAction", c.actionTagAction);
    return c;
}
