// The voice object of a speaker whose world object has none of its own: it reports the object's
// position every 0.1 s with the mix value 0.5 and allows no voice of its own.
#pragma once

#include "Voice/PixVoiceWob.h"

class PiEventQueue;
class PiWobPresence;

// Deleted through releaseVoiceWob.
PixVoiceWob* NewDefaultVoiceWob(PiWobPresence* object, PiEventQueue* queue);
