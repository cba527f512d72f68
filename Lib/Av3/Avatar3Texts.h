// The avatar's registered texts that more than one of its files use.
#pragma once

#include "DataDriven/DataDrivenSprintf.h"

// These are const pointers. At namespace scope const gives internal linkage by default, so the
// extern here is needed for the files to share one definition.
extern _dataDrivenSprintfHandle* const Avatar3OutfitMissingText;
extern _dataDrivenSprintfHandle* const Avatar3TryOnText;
extern _dataDrivenSprintfHandle* const Avatar3CrossDressingText;

struct RegisteredFactData;
// The declaration just above is enough because only pointers to the type are used. Dereferencing
// one needs the full definition.
extern RegisteredFactData* const Avatar3PutOnFact;
extern RegisteredFactData* const Avatar3TakeOffFact;

extern RegisteredFactData* const Avatar3ForcefieldOnFact;
extern RegisteredFactData* const Avatar3ForcefieldOffFact;
extern RegisteredFactData* const Avatar3AutoChatGroupsOnFact;
extern RegisteredFactData* const Avatar3AutoChatGroupsOffFact;
extern RegisteredFactData* const Avatar3EjectedFromTravelZoneFact;
struct _dataDrivenSysMesgHandle;
extern _dataDrivenSysMesgHandle* const Avatar3ForcefieldOnMessage;
extern _dataDrivenSysMesgHandle* const Avatar3ForcefieldOffMessage;
extern _dataDrivenSprintfHandle* const Avatar3FirstForcefieldHitText;
