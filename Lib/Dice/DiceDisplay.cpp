/*
 * Turns the dice state into textured quads, one per die and, when history is shown, one more per
 * die for each past roll. step compares the state with what it last saw and calls emit when
 * something changed or the roll animation is due for a new picture. emit chooses the values and
 * the layout, and emitRow writes the vertices. The buffers are sized by resize, which must run
 * before emit whenever the history is switched on or off.
 */
#include "Dice/DiceDisplay.h"

#include "LogApi/Log.h"

namespace {

LogFacilityHandle sLog(u"Dice");

constexpr int kStepsPerSecond = 30;

}  // namespace

DiceDisplay::DiceDisplay(const DiceConfig& config, u64 doid) : config_(config), doid_(doid)
{
    // The layout divides by numDice and indexes fixed arrays with it, so it is held to 1 to 5 here
    // even for a config that did not pass through the reader.
    if (config_.numDice < 1) config_.numDice = 1;
    if (config_.numDice > DiceMaxDice) config_.numDice = DiceMaxDice;
    if (config_.history < 1) config_.history = 1;
    if (config_.history > 3) config_.history = 3;
    resize(false);
}

void DiceDisplay::resize(bool showHistory)
{
    // Two dice with a history of 3 give 2 * 4 = 8 quads, so 32 vertices and 48 indices. The
    // largest case is 20 quads, well within u16 indices. The vertices are reset to defaults, so an
    // emit has to follow before they show anything.
    quadCount_ = config_.numDice * (showHistory ? static_cast<u32>(config_.history) + 1 : 1);
    vertices_.assign(quadCount_ * 4, DiceVertex{});
    indices_.clear();
    indices_.reserve(quadCount_ * 6);
    for (u32 q = 0; q < quadCount_; ++q) {
        const u16 a = static_cast<u16>(q * 4);
        for (u16 i : {a, static_cast<u16>(a + 1), static_cast<u16>(a + 3), static_cast<u16>(a + 3),
                      static_cast<u16>(a + 1), static_cast<u16>(a + 2)})
            indices_.push_back(i);
    }
}

void DiceDisplay::step(const DiceState& state)
{
    if (state.clearHist != lastClear_) {
        lastClear_ = state.clearHist;
        emit(state, countdown_ > 0);
    }
    if (state.showHistory != lastShow_) {
        lastShow_ = state.showHistory;
        resize(lastShow_);
        emit(state, countdown_ > 0);
    }
    if (static_cast<s32>(state.numResults) != lastSerial_) {
        // A serial of -1 means no result has been seen yet; the first one is shown at once instead
        // of being animated as a fresh roll.
        const bool firstSighting = lastSerial_ == -1;
        lastSerial_ = static_cast<s32>(state.numResults);
        if (firstSighting)
            emit(state, false);
        else {
            // A displayTime of 2.0 gives 60 steps. A result arriving during an animation restarts
            // the count.
            countdown_ = static_cast<int>(config_.displayTime * kStepsPerSecond);
            pendingNew_ = true;
            ++rollStarts_;
            ZLOG(sLog, 5, u"DiceViewable(%llu)::step(): new result serial %d data 0x%x\n",
                 static_cast<unsigned long long>(doid_), static_cast<int>(state.numResults),
                 static_cast<unsigned>(state.roll[0]));
        }
    }
    if (countdown_ > 0) {
        --countdown_;
        // Redraws on every fourth count. Zero is a multiple of 4 as well, so the last redraw
        // happens with animating false and settles on the real result.
        if (countdown_ % 4 == 0) emit(state, countdown_ > 0);
    }
}

u32 DiceDisplay::slotOfValue(u32 die, u32 value) const
{
    const DiceDie& d = config_.dice[die];
    const u32 lastFace = static_cast<u32>(d.firstSlot) + d.numSlots - 1;
    u32 slot = value;
    // With firstSlot 1 and numSlots 6 the last face is 6, so a value of 7 is logged and drawn as
    // slot 0. Values below firstSlot pass unchanged.
    if (value > lastFace) {
        ZLOG(sLog, 3, u"Dice(%llu) emitRoll() die %d value %d is greater than %d\n",
             static_cast<unsigned long long>(doid_), static_cast<int>(die), static_cast<int>(value),
             static_cast<int>(lastFace));
        slot = 0;
    }
    const u32 cells = config_.strips * config_.frames;
    // Faces may run past the end of the texture and continue at its start: with 8 cells, value 9
    // uses slot 1.
    if (cells > 0 && slot >= cells) slot -= cells;
    return slot;
}

void DiceDisplay::emit(const DiceState& state, bool animating)
{
    ++emits_;
    if (animating) {
        // The first animated picture after a new result starts from that result's values; later
        // ones carry on from the last picture.
        if (pendingNew_) {
            DiceUnpack(state.roll[0], cycling_);
            pendingNew_ = false;
        }
        for (u32 i = 0; i < config_.numDice; ++i) {
            const DiceDie& d = config_.dice[i];
            if (d.rollSlot != 0) continue;
            const u32 next = cycling_[i] + 1;
            // Moves one face on and wraps to firstSlot: for slots 1 to 6, 5 goes to 6 and 6 to 1.
            // Dice with a rollSlot are skipped, as they show that one cell while rolling.
            cycling_[i] = next < d.firstSlot || next > static_cast<u32>(d.firstSlot) + d.numSlots - 1 ? d.firstSlot : next;
        }
    }
    const float w = static_cast<float>(config_.displayWidth);
    const float h = static_cast<float>(config_.displayWidth / config_.numDice * config_.aspect);
    u32 values[5];
    DiceUnpack(state.roll[0], values);
    emitRow(0, animating ? cycling_ : values, animating, -w / 2, w, h / 3, h / 3 + h);
    // Without history there are no quads beyond the first row, and emitRow does not check its
    // index.
    if (quadCount_ <= config_.numDice) return;
    const u32 rows = static_cast<u32>(config_.history);
    // For three rows and w = 1 the left edges are at -2/3, -1/6 and 1/3, each row a third wide;
    // two rows take the outer places.
    float x = rows == 1 ? -static_cast<float>(config_.numDice) * w / 9 : -2 * w / 3;
    const float advance = rows == 2 ? w : w / 2;
    for (u32 r = 1; r <= rows; ++r) {
        DiceUnpack(state.roll[r], values);
        emitRow(r * config_.numDice, values, false, x, w / 3, 0, h / 3);
        x += advance;
    }
}

void DiceDisplay::emitRow(u32 quad, const u32 values[5], bool animating, float x0, float width, float y0, float y1)
{
    const float cell = width / static_cast<float>(config_.numDice);
    const float frames = static_cast<float>(config_.frames);
    const float strips = static_cast<float>(config_.strips);
    const float us = static_cast<float>(config_.uscale), uo = static_cast<float>(config_.uoffset);
    const float vs = static_cast<float>(config_.vscale), vo = static_cast<float>(config_.voffset);
    for (u32 i = 0; i < config_.numDice; ++i) {
        const DiceDie& d = config_.dice[i];
        const u32 slot = animating && d.rollSlot != 0 ? d.rollSlot : slotOfValue(i, values[i]);
        // Slots run along a strip first: with 4 frames and 2 strips, slot 5 is column 1, row 1.
        // With the default scales and offsets that gives u from 0.25 to 0.5 and v from 1.5 to 2.
        const float column = static_cast<float>(slot % config_.frames);
        const float row = static_cast<float>(slot / config_.frames);
        const float left = x0 + cell * static_cast<float>(i), right = left + cell;
        const float u0 = column / frames * us + uo, u1 = (column + 1) / frames * us + uo;
        const float vTop = row / strips * vs + vo, vBottom = (row + 1) / strips * vs + vo;
        DiceVertex* v = &vertices_[(quad + i) * 4];
        // The corner order, top left, bottom left, bottom right, top right, must match the index
        // pattern in resize, which splits the quad along the diagonal from 1 to 3.
        v[0] = DiceVertex{left, y1, 0, d.color, u0, vTop};
        v[1] = DiceVertex{left, y0, 0, d.color, u0, vBottom};
        v[2] = DiceVertex{right, y0, 0, d.color, u1, vBottom};
        v[3] = DiceVertex{right, y1, 0, d.color, u1, vTop};
    }
}
