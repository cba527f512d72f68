// The avatar's registered texts that more than one of its files use.
#pragma once

#include "DataDriven/DataDrivenSprintf.h"

extern _dataDrivenSprintfHandle* const Avatar3OutfitMissingText;
extern _dataDrivenSprintfHandle* const Avatar3TryOnText;
extern _dataDrivenSprintfHandle* const Avatar3CrossDressingText;

struct RegisteredFactData;
extern RegisteredFactData* const Avatar3PutOnFact;
extern RegisteredFactData* const Avatar3TakeOffFact;
