// The state of a game piece that a controller outside the kit drives, and its text form, which the
// controller publishes: chunks separated by ':' (the resting state, the emotion, then a state and
// the annotation that ends it for each further part), fields inside a chunk separated by '|'.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

constexpr u32 GameKitControlledPieceMaxParts = 4;
// Characters of a state text at most (its terminator not counted).
constexpr u32 GameKitControlledPieceStateMaxText = 255;

struct GameKitControlledPiecePart
{
    StringId annotation;      // ends this part when its emotion annotation arrives (parts 1 to 3)
    StringId classId;         // I: the piece class shown
    StringId dynamicSurface;  // D
    u8 slot = 255;            // X: experience slot of the avatar followed; 255: none
    StringId node;            // N: node the piece is placed at

    // Every string null, no slot.
    void clear();
    bool equals(const GameKitControlledPiecePart& other) const;
};

struct GameKitControlledPieceState
{
    GameKitControlledPiecePart parts[GameKitControlledPieceMaxParts];
    u32 emotionSerial = 0xFFFFFFFFu;  // 0xFFFFFFFF: no emotion
    StringId emotionTag;
    u8 emotionSlot = 255;  // slot whose avatar plays the emotion; 255: none
    u8 masterPiece = 255;  // controlled piece whose emotion this one follows; 255: its own
    u32 numParts = 0;      // parts in use, 1 to 4; 0: a text that could not be read

    void clearEmotion();
};

// Reads a terminated text into state: 0, or 1 when the text is invalid (logged; numParts is then 0).
int GameKitReadControlledPieceState(GameKitControlledPieceState* state, const char16_t* text);
// Writes the text form into out (size characters): 0, or 3 when it does not fit (out untouched).
int GameKitWriteControlledPieceState(const GameKitControlledPieceState& state, char16_t* out, u32 size);
