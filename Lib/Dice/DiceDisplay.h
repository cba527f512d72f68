// The strip of die faces that floats above the dice: the current result in one row and, when
// shown, the earlier results in smaller rows below it; a new result cycles the faces for the
// display time before it settles. Only geometry and timing: the viewable draws the quads.
#pragma once

#include "Dice/DiceConfig.h"
#include "Dice/DiceState.h"

#include <vector>

struct DiceVertex
{
    float x = 0, y = 0, z = 0;
    u32 color = 0;  // 0xAABBGGRR
    float u = 0, v = 0;
};
static_assert(sizeof(DiceVertex) == 24);

// The vertex format of the display's vertices (position, colour, one texture coordinate pair).
constexpr u32 DiceVertexFormat = 0x31;

class DiceDisplay
{
public:
    explicit DiceDisplay(const DiceConfig& config, u64 doid = 0);

    // One product step with the dice's state of that step.
    void step(const DiceState& state);

    // Four vertices per quad (top left, bottom left, bottom right, top right), the current row's
    // dice first, then each history row's; the index list draws each quad as two triangles.
    const std::vector<DiceVertex>& vertices() const { return vertices_; }
    const std::vector<u16>& indices() const { return indices_; }
    u32 quadCount() const { return quadCount_; }
    // Steps left of the animation of the latest result (0 once settled).
    int countdown() const { return countdown_; }
    // Times the "roll" attachment was switched on (once per animated result).
    u32 rollStarts() const { return rollStarts_; }
    // Times the quads were rewritten.
    u32 emits() const { return emits_; }

    // The texture slot the die's face value is drawn with (logs a value past the die's faces).
    u32 slotOfValue(u32 die, u32 value) const;

private:
    void resize(bool showHistory);
    void emit(const DiceState& state, bool animating);
    void emitRow(u32 quad, const u32 values[5], bool animating, float x0, float width, float y0, float y1);

    DiceConfig config_;
    u64 doid_;
    std::vector<DiceVertex> vertices_;
    std::vector<u16> indices_;
    u32 quadCount_ = 0;
    s32 lastSerial_ = -1;
    u32 lastClear_ = 0;
    bool lastShow_ = false;
    int countdown_ = 0;
    bool pendingNew_ = false;
    u32 cycling_[5] = {};
    u32 rollStarts_ = 0;
    u32 emits_ = 0;
};
