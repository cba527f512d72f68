// The standard record of a story in its "/p_Standard" properties: every field a node named by its
// key holding decimal text, the buoy list as "BuoyDoids/Item<n>/..." nodes.
#pragma once

#include "StoryKit/StoryKit.h"

#include <string>
#include <utility>
#include <vector>

class PixOidpropNode;

using StoryKitPropertyWrites = std::vector<std::pair<std::u16string, std::u16string>>;

// The writes that store the record (path relative to the subtree, value), in the record's order.
ZAMTA_NETCLIENT_API StoryKitPropertyWrites StoryKitStandardDataWrites(const StoryKitStandardData& data);
// Reads the record from the subtree's root; a missing or unreadable key is logged and leaves its
// field unchanged. Existing buoy entries are reused in order, missing ones appended; entries past
// the stored list are dropped.
ZAMTA_NETCLIENT_API void StoryKitStandardDataRead(PixOidpropNode* root, StoryKitStandardData* data);
// Shortest decimal text that reads back as the same double.
ZAMTA_NETCLIENT_API std::u16string StoryKitDoubleText(double value);
