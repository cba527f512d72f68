// The chat manager's profanity filter over the profanity filter's face.
#pragma once

#include "Acc/PixAccManager.h"

class PixProfanityFilter;

// Owns the face (given back with release when the adapter goes); null filters nothing.
PixAccProfanityFilter* NewAccFilterOverProfanityFilter(PixProfanityFilter* filter);
