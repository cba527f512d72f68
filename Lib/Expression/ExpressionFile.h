// The loaded form of an expression file: named channels, each a curve of weights per frame.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <memory>

constexpr u32 ExpressionFileType = 0x45585052;  // "EXPR"
constexpr u32 ExpressionFileVersion = 100;
// Units of a channel's name, the terminator included.
constexpr int ExpressionChannelNameUnits = 64;

struct ExpressionChannelData
{
    WChar name[ExpressionChannelNameUnits] = {};
    u32 numEntries = 0;
    u8 temporalResolution = 0;
    u8 spatialResolution = 0;
    std::unique_ptr<float[]> weights;
};

struct ExpressionData
{
    u32 numChannels = 0;
    std::unique_ptr<ExpressionChannelData[]> channels;
};

// The expression in length bytes, or null when the header is not an "EXPR" version 100 header or
// a channel or weight record is damaged or cut short. *size: the bytes the loaded data counts.
ExpressionData* ExpressionFileRead(const u8* data, u32 length, u32* size);
