// Keys of a listing message.
#pragma once

#include "ZamtaCore/StringId.h"

extern ZAMTA_NETCLIENT_API const StringId ListingMessageListingTypeKey;  // "LT"
extern ZAMTA_NETCLIENT_API const StringId ListingMessageListingIdKey;    // "LI"
extern ZAMTA_NETCLIENT_API const StringId ListingMessageBodyKey;         // "B"
