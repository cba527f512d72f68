// The uudob manager's admin pages ("uudobman" on the local service host): its state, the visible
// and all entries, one entry, the switches and radius, a reload and a dump of the directory file.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixAvManSession;
class UuDobMan;

constexpr const WChar* UuDobManServiceName = u"uudobman";

PixAvManSession* NewUuDobManSession(UuDobMan* manager);

// Strict number forms of query values: the whole text must be the number.
bool UuDobParseU64(const WChar* text, u64* out);
bool UuDobParseDouble(const WChar* text, double* out);
