// The editable properties of an avatar that a messenger user may change (looks, clothes and
// outfit records), and the filter that keeps only those in an edited-properties element.
#pragma once

#include "Unicode/UniString.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PoXmlElement;

using ModifiableImEdpropsTable = SimpleHashTable<UniString, int, SimpleHashTableUniStringPolicyType>;

// The shared table (64 buckets, each name with the value 1), built on the first call; it lives
// until the library unloads. Not safe to build from two threads at once.
ZAMTA_NETCLIENT_API ModifiableImEdpropsTable* GetModifiableImEdpropsTable();

// Keeps only the "WAVP" children whose "WA" path (one leading "/" skipped) is in the table;
// removed counts the others (when given). On any child that cannot be read the element is left as
// it was and the answer is Error (removed untouched).
ZAMTA_NETCLIENT_API Result FilterEdpropsXml(const ModifiableImEdpropsTable* table, PoXmlElement* edprops, int* removed);
