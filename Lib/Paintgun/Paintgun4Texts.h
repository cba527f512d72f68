// What the paintgun tells its user in words: the label of the carried gun, when "Reload" is
// offered, and what the shot counter shows.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

// The count that stands for unlimited ammunition.
inline constexpr u32 Paintgun4UnlimitedCount = 251;

// The grab helper's label for the carried gun, from its base text: "<base> - 12 shots left",
// "<base> - Unlimited shots left", or the base text alone without ammunition.
std::u16string Paintgun4CarriedLabel(const WChar* base, bool hasAmmo, u32 count);

// "Reload" is offered to the avatar that carries the gun while it has fewer than 250 shots.
bool Paintgun4ReloadOffered(bool hasAmmo, u32 count, bool actorCarriesGun);

// The shot counter's text: the count, "Unlimited", or 0 without ammunition.
std::u16string Paintgun4CounterText(bool hasAmmo, u32 count);
