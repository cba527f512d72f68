// The editable properties of a kit and of its pieces: the two descriptor tables the kit's editable
// faces hand out, the type descriptors of their fields, the value checks and the heading rounding.
#pragma once

#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"

// Piece table entries: pieceClass, pieceScript, piecePoid, pos, heading, parentComponent,
// nodeIndex, persistentYs, restingPieceIndex, rooted.
constexpr u32 GamePieceEdpropCount = 10;
// Kit table entries: type, GameKitScript, useLayout, freezeLayout, piecePointLimit,
// maxPiecesAllowed, zoneDoid.
constexpr u32 GameKitEdpropCount = 7;

// Fill the table on the first call; later calls change nothing.
void InitGamePieceEdpropTable();
void InitGameKitEdpropTable();
const EdpropTypeDesc* GamePieceEdpropTable();
const EdpropTypeDesc* GameKitEdpropTable();

void InitGameKitHeadingEdpropTypeDesc(EdpropTypeDesc* desc);           // real -180 .. 180, step 1
void InitGameKitPiecePointLimitEdpropTypeDesc(EdpropTypeDesc* desc);   // integer 0 .. 1000
void InitGameKitMaxPiecesEdpropTypeDesc(EdpropTypeDesc* desc);         // integer 0 .. 111
void InitGameKitPieceIndexEdpropTypeDesc(EdpropTypeDesc* desc);        // integer 0 .. 111
void InitGameKitRestingPieceIndexEdpropTypeDesc(EdpropTypeDesc* desc); // integer 0 .. 127
void InitGameKitByteEdpropTypeDesc(EdpropTypeDesc* desc);              // integer 0 .. 255
void InitGameKitTypeEdpropTypeDesc(EdpropTypeDesc* desc);              // text of size 16
void InitGameKitPieceClassEdpropTypeDesc(EdpropTypeDesc* desc);        // text of size 16
void InitGameKitPieceScriptEdpropTypeDesc(EdpropTypeDesc* desc);       // text of size 64
void InitGameKitDoidEdpropTypeDesc(EdpropTypeDesc* desc);
void InitGameKitLocalPosEdpropTypeDesc(EdpropTypeDesc* desc);

// Whether a value may be stored: numbers within their range (ends included), texts shorter than
// their size.
bool CheckGameKitHeadingEdpropValue(const EdpropValue& value);
bool CheckGameKitPiecePointLimitEdpropValue(const EdpropValue& value);
bool CheckGameKitMaxPiecesEdpropValue(const EdpropValue& value);
bool CheckGameKitPieceIndexEdpropValue(const EdpropValue& value);
bool CheckGameKitRestingPieceIndexEdpropValue(const EdpropValue& value);
bool CheckGameKitByteEdpropValue(const EdpropValue& value);
bool CheckGameKitTypeEdpropValue(const EdpropValue& value);
bool CheckGameKitPieceClassEdpropValue(const EdpropValue& value);
bool CheckGameKitPieceScriptEdpropValue(const EdpropValue& value);

// A piece heading as its record carries it: whole degrees from -180 to 331.
double RoundGameKitHeading(double value);
