// The dog's spoken-command vocabulary: a heard line, taken whole and in its own letter case, is
// one of the table's words, the dog's name (letters A to Z in any case), or other talk.
#pragma once

#include "Dog/DogSimState.h"
#include "ZamtaCore/StringId.h"

// The command value of a heard line (1 to 32; 1 for other talk). A null name matches no line.
// Lines are looked up among the interned texts, never interned themselves.
u32 DogVoiceCommand(const WChar* line, const StringId& name);
