// The script bindings' side of the browser-window records.
#pragma once

#include "UiWin32/OutZamtaWindowCreator.h"

// A new advice of the five values (scripts free it with deleteOutZamtaPositionAdvice).
OutZamtaPositionAdvice* OutZamtaNewPositionAdvice(int x, int y, int width, int height, bool clientDimensions);
// Points the creator's idName_ at a UTF-16 copy of name that lives until the creator's next
// assignment (or the end of the run).
void OutZamtaSetCreatorIdName(OutZamtaWindowCreator* creator, const WChar* name);
