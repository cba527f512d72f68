/*
 * Converts a channel's value between the action form, whose members share storage, and the channel
 * value kept in state rows and input blocks, and compares two actions. In these functions type_
 * alone decides which member is read, so an action must have its type set before it gets here.
 */
#include "Sui/SuiAction.h"

#include <cmath>
#include <cstring>

SuiChannelValue SuiActionToChannelValue(const SuiAction& action)
{
    // Starts zeroed, so the members that the type does not name stay zero in the result.
    SuiChannelValue v{};
    v.type = action.type_;
    switch (action.type_) {
    case SuiActionTypeNull: break;
    case SuiActionTypeBoolean: v.boolean = action.boolean != 0 ? 1 : 0; break;
    case SuiActionTypeSmallInt: v.smallInt = action.smallInt; break;
    case SuiActionTypeLargeInt: v.largeInt = action.largeInt; break;
    case SuiActionTypeCoarseAnalog: v.coarseAnalog = action.coarseAnalog; break;
    case SuiActionTypeFineAnalog: v.fineAnalog = action.fineAnalog; break;
    case SuiActionTypeOpaque: {
        // The length is bounded before the copy because both buffers hold eight bytes: a length of
        // 12 copies 8 bytes and records a count of 8.
        const u32 n = action.opaque.length < SuiActionOpaqueDataMaxBytes ? action.opaque.length
                                                                          : SuiActionOpaqueDataMaxBytes;
        v.opaqueData.count = n;
        std::memcpy(v.opaqueData.bytes, action.opaque.data, n);
        break;
    }
    default: v.type = SuiActionTypeNull; break;
    }
    return v;
}

SuiAction SuiChannelValueToAction(const SuiChannelValue& value)
{
    SuiAction a{};
    a.type_ = value.type;
    switch (value.type) {
    case SuiActionTypeNull: break;
    case SuiActionTypeBoolean: a.boolean = value.boolean != 0 ? 1 : 0; break;
    case SuiActionTypeSmallInt: a.smallInt = value.smallInt; break;
    case SuiActionTypeLargeInt: a.largeInt = value.largeInt; break;
    case SuiActionTypeCoarseAnalog: a.coarseAnalog = value.coarseAnalog; break;
    case SuiActionTypeFineAnalog: a.fineAnalog = value.fineAnalog; break;
    case SuiActionTypeOpaque: {
        const u32 n = value.opaqueData.count < SuiActionOpaqueDataMaxBytes ? value.opaqueData.count
                                                                            : SuiActionOpaqueDataMaxBytes;
        a.opaque.length = n;
        std::memcpy(a.opaque.data, value.opaqueData.bytes, n);
        break;
    }
    default: a.type_ = SuiActionTypeNull; break;
    }
    return a;
}

// Null and unknown types have no value to compare, so two of them with the same type are equal.
bool SuiActionsEqual(const SuiAction& a, const SuiAction& b)
{
    if (a.type_ != b.type_)
        return false;
    switch (a.type_) {
    case SuiActionTypeBoolean: return (a.boolean != 0) == (b.boolean != 0);
    case SuiActionTypeSmallInt: return a.smallInt == b.smallInt;
    case SuiActionTypeLargeInt: return a.largeInt == b.largeInt;
    // The tolerance absorbs rounding from the conversions, yet lies far below the finest grid step
    // of 2/8191 (about 0.00024), so neighbouring steps still differ.
    case SuiActionTypeCoarseAnalog: return std::fabs(a.coarseAnalog - b.coarseAnalog) < 1e-12;
    case SuiActionTypeFineAnalog: return std::fabs(a.fineAnalog - b.fineAnalog) < 1e-12;
    case SuiActionTypeOpaque: {
        const u32 n = a.opaque.length < SuiActionOpaqueDataMaxBytes ? a.opaque.length : SuiActionOpaqueDataMaxBytes;
        return std::memcmp(a.opaque.data, b.opaque.data, n) == 0;
    }
    default: return true;
    }
}
