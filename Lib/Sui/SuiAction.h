// Pilot actions: the value of one input channel at one step, their types, the channel types of the
// input tunnel, and the conversion to and from the channel value the physics state keeps.
#pragma once

#include "Sui/SuiDasp.h"
#include "ZamtaBase/ZamtaBase.h"

enum SuiActionType : u32
{
    SuiActionTypeNull = 0,
    SuiActionTypeBoolean = 1,
    SuiActionTypeSmallInt = 2,      // 0..31
    SuiActionTypeLargeInt = 3,      // 0..8191
    SuiActionTypeCoarseAnalog = 4,  // -1..1 in 31 steps of 2/31
    SuiActionTypeFineAnalog = 5,    // -1..1 in 8191 steps of 2/8191
    SuiActionTypeOpaque = 6         // up to SuiActionOpaqueDataMaxBytes bytes
};

enum SuiChannelType : u32
{
    SuiChannelTypeNull = 0,
    SuiChannelTypeContinuous = 1,
    SuiChannelTypeContinuousPropogate = 2,
    SuiChannelTypeOneShot = 3
};

constexpr u32 SuiActionOpaqueDataMaxBytes = 8;
constexpr u32 SuiActionChannelIdNull = 0xffffff;
constexpr u32 SuiTunnelStatsSampleInterval = 256;

struct SuiOpaque
{
    u8 data[SuiActionOpaqueDataMaxBytes];
    u32 length;
};

// One value; the member that type_ names holds it. The values share their storage.
struct SuiAction
{
    u32 type_;
    union
    {
        u8 boolean;
        u32 smallInt;
        u32 largeInt;
        double coarseAnalog;
        double fineAnalog;
        SuiOpaque opaque;
    };
};

// Copies the value by its type (a boolean becomes 0 or 1, length bytes of opaque data, at most
// eight); an unknown type becomes Null.
SuiChannelValue SuiActionToChannelValue(const SuiAction& action);
SuiAction SuiChannelValueToAction(const SuiChannelValue& value);

// Same type and equal value: analog values within 1e-12, opaque data over the first action's length.
bool SuiActionsEqual(const SuiAction& a, const SuiAction& b);
