// The loaded form of an emotion file: its groups, each with expressions, gestures (with the name
// grid of blended gestures) and moodiclouds.
#pragma once

#include "Emotion/EmotionDasp.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

constexpr u32 EmotionFileType = 0x454D4F54;  // "EMOT"
// The gesture type whose animations are blended from a grid.
constexpr u32 EmotionGestureTypeGrid = 3;

// A gesture with its blend grid: for each row of axis 2, axis1Rows names.
struct EmotionGestureBlendData
{
    EmotionGestureData gesture{};
    u32 axis1Rows = 0;
    u32 axis2Rows = 0;
    std::vector<StringIdLeaky> names;

    StringIdLeaky gridName(u32 row1, u32 row2) const { return names[row2 * axis1Rows + row1]; }
};

struct EmotionAssetGroupData
{
    EmotionGroupData groupData{};
    std::vector<EmotionGestureBlendData> gestures;
    std::vector<EmotionExpressionData> expressions;
    std::vector<EmotionMoodicloudData> moodiclouds;
};

struct EmotionAssetData
{
    bool autoReplay = false;
    u32 numGroups = 0;
    std::vector<EmotionAssetGroupData> groups;
};

// The emotion in length bytes, or null when its signature or version (3, 5 or 6) is wrong, it has
// no group, a blend header does not name two axes, or a record is damaged or cut short (nothing
// beyond length is read). *size: the bytes the loaded data counts.
EmotionAssetData* EmotionFileRead(const u8* data, u32 length, u32* size);
