// The game logic unit of kits of type "gun": paint-gun matches in the kit's zone. The copy on the
// kit's source of truth keeps the match (requests, weapons, hits, scores, goal zones, histories);
// client copies follow it through the blocks and broadcasts.
#pragma once

#include "GameKit/PixGameLogicUnit.h"

PixGameLogicUnit* NewGunGameLogic1();

// Registers the match's data-driven texts (once; also done when a unit gets its environment).
void RegisterGunTexts();
