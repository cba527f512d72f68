// The experience records inside game-kit records: the codecs the game kit reads, writes, prints
// and parses them with.
#pragma once

// Registers the state and event record codecs with the game kit (idempotent). Until this is called
// the game kit refuses embedded experience records.
void ExperienceRegisterGameKitCodecs();
