// The stored form of a folder tree: one key/value entry per folder or item, linked by node ids.
//   key:   prefix and node id, "%s%llu" (a root's own entry is prefix + "0");
//   value: "next@child-or-item@time@name"; an empty name marks an item.
#pragma once

#include "Organizer/PixOrganizerFolder.h"

#include <string>

class PiTimeClock;

// Keys and values are cut to this many UTF-16 units.
constexpr size_t OrganizerEntryMaxLength = 191;

// One parsed entry value. name points into the parsed text.
struct OrganizerEntry
{
    u64 next = 0;
    u64 child = 0;
    double time = 0.0;
    const WChar* name = u"";
};

// Reads a value: a number, one separator, a number, one separator, a time, one separator and the
// rest as the name. Empty or missing fields read as 0 or empty; nothing is read past the end.
ZAMTA_NETCLIENT_API OrganizerEntry OrganizerParseEntry(const WChar* value);
// The entry's key and value texts, each cut to OrganizerEntryMaxLength units (never inside a
// surrogate pair).
ZAMTA_NETCLIENT_API std::u16string OrganizerEntryKey(const WChar* prefix, u64 nodeId);
ZAMTA_NETCLIENT_API std::u16string OrganizerEntryValue(u64 next, u64 child, double time, const WChar* name);

class OrganizerStorage
{
public:
    virtual PixOrganizerStorage* storageFace() = 0;
    virtual void setClock(PiTimeClock* clock) = 0;
    virtual void deleteMe() = 0;

protected:
    ~OrganizerStorage() = default;
};

class OrganizerFolderTreeBuilder
{
public:
    virtual PixOrganizerFolderTreeBuilder* builderFace() = 0;
    virtual void setStorage(PixOrganizerStorage* storage) = 0;
    virtual void deleteMe() = 0;

protected:
    ~OrganizerFolderTreeBuilder() = default;
};

ZAMTA_NETCLIENT_API OrganizerStorage* NewOrganizerStorage();
ZAMTA_NETCLIENT_API OrganizerFolderTreeBuilder* NewOrganizerFolderTreeBuilder();
