// Releases of the records that scripts make with the script package's new functions; a null
// record releases nothing.
#pragma once

#include "Sui/PoxSuiDefaultInputFilter.h"
#include "Sui/SuiAction.h"
#include "Sui/SuiGoalOrientation.h"

inline void deleteSuiOpaque(SuiOpaque* record)
{
    delete record;
}
inline void deleteSuiAction(SuiAction* record)
{
    delete record;
}
inline void deleteSuiWheelDeltaDesc(SuiWheelDeltaDesc* record)
{
    delete record;
}
inline void deleteSuiGoalOrientationInput(SuiGoalOrientationInput* record)
{
    delete record;
}
inline void deleteSuiGoalOrientationOutput(SuiGoalOrientationOutput* record)
{
    delete record;
}
