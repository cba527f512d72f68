#include "ListingCommon/ListingMessage.h"

const StringId ListingMessageListingTypeKey(u"LT");
const StringId ListingMessageListingIdKey(u"LI");
const StringId ListingMessageBodyKey(u"B");
