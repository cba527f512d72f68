// Small functions the kit, its pieces and its logics share: text properties of a piece's class, the
// reference form of a piece class ("/<kit doid>/<piece index>") and distances between pieces.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixGameKitFramework;

// A text property of the class of the piece with that code (16 to 126): the value as a StringId
// when it is a text, else null.
StringId piecePropertyStringId(PixGameKitFramework* kit, u8 code, const StringId& key);
// The same written into buffer (size units with the terminator): what SnprintfU answers, or 0 with
// the buffer untouched when the value is no text.
int piecePropertyText(PixGameKitFramework* kit, u8 code, WChar* buffer, u32 size, const StringId& key);
// Those of the keys "name", "layoutClass", "model" and "coll".
StringId pieceNameProperty(PixGameKitFramework* kit, u8 code);
StringId pieceLayoutClassProperty(PixGameKitFramework* kit, u8 code);
int pieceModelProperty(PixGameKitFramework* kit, u8 code, WChar* buffer, u32 size);
int pieceCollProperty(PixGameKitFramework* kit, u8 code, WChar* buffer, u32 size);

// True when the text names another kit's piece: "/", a decimal doid other than 0 (at most 32
// characters), "/", a decimal index (kept to 8 bits). doid and index may be null.
bool isReferencePieceClass(const WChar* text, u64* doid, u8* index);
StringId makeReferencePieceClass(u64 doid, u32 index);

// The distance between the positions of two pieces; 0.0 when either has none.
double pieceDistance(PixGameKitFramework* kit, u8 a, u8 b);
bool componentHasPosition(PixGameKitFramework* kit, u8 code);
