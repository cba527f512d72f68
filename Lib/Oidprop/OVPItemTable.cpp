#include "Oidprop/OVPItemTable.h"

OVPStringTable* NewOVPStringTable()
{
    return new OVPStringTable(1024);
}

OVPOidTable* NewOVPOidTable()
{
    return new OVPOidTable(0);
}
