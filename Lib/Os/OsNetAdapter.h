// Network adapters, from /sys/class/net.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// The hardware address of the first Ethernet-type adapter in interface-index order whose
// address is not all zeros; false when there is none. Reads below root ("" for the machine).
ZAMTA_KERNEL_API bool OsFirstAdapterAddress(const char* root, u8 address[6]);
