// The buggy's editable properties held in its tuning members (ui, engine, physProps, front and
// rear wheels): reading one as its edprop kind, writing one through its descriptor's check and its
// field's quantiser, and the defaults.
#pragma once

#include "Buggy/BuggyTuning.h"
#include "Edprop/EdpropValue.h"

enum BuggyEdpropResult : u32
{
    BuggyEdpropUnknownIndex = 0,
    BuggyEdpropRefused = 1,
    BuggyEdpropStored = 3,
    // Not a tuning edprop: the object's own (name, paths, position, product and retrieve members).
    BuggyEdpropNotTuning = 0xff,
};

// Whether the index is one of the tuning edprops (2-65, 67, 68, 70).
bool BuggyIsTuningEdprop(u32 index);
// Writes the value: a value of another kind or out of range is refused and changes nothing; a
// stored value sets the member's bit (BuggyTuningTable) in *changed.
BuggyEdpropResult BuggySetTuningEdprop(BuggyTuning* tuning, u32 index, const EdpropValue& value, u32* changed);
// Reads the value (floats narrowed to 32 bits); false for an index that is not a tuning edprop.
bool BuggyGetTuningEdprop(const BuggyTuning& tuning, u32 index, EdpropValue* value);
// The default of a tuning edprop: the edprop defaults of the tuning, floats as 32-bit floats.
bool BuggyTuningEdpropDefault(u32 index, EdpropValue* value);
