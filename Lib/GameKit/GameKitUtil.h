// Small functions the kit, its pieces and its logics share: the reference form of a piece class
// ("/<kit doid>/<piece index>") and distances between pieces.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixGameKitFramework;

// True when the text names another kit's piece: "/", a decimal doid other than 0 (at most 32
// characters), "/", a decimal index (kept to 8 bits). doid and index may be null.
bool isReferencePieceClass(const WChar* text, u64* doid, u8* index);
StringId makeReferencePieceClass(u64 doid, u32 index);

// The distance between the positions of two pieces; 0.0 when either has none.
double pieceDistance(PixGameKitFramework* kit, u8 a, u8 b);
bool componentHasPosition(PixGameKitFramework* kit, u8 code);
