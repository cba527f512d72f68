/*
 * Allocates empty tables with new; the caller must free them.
 */
#include "Oidprop/OVPItemTable.h"

OVPStringTable* NewOVPStringTable(u64 indexLimit)
{
    return new OVPStringTable(1024, indexLimit);
}

OVPOidTable* NewOVPOidTable(u64 indexLimit)
{
    return new OVPOidTable(0, indexLimit);
}
