// What an object advises about the orientation an avatar steers toward: the advice for the current
// step, when it has any.
#pragma once

#include "Sui/SuiGoalOrientation.h"

class PixSuiGoalOrientationAdvisor
{
public:
    // Copies the advice into *advice and answers whether it holds; false, *advice untouched,
    // when the object has no step or its advice is older than the step window.
    virtual bool goalOrientationAdvice(SuiGoalOrientationOutput* advice) = 0;

protected:
    ~PixSuiGoalOrientationAdvisor() = default;
};
