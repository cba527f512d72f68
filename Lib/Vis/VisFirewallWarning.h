// The text of the warning a vis client shows when no vis datagram arrives at all: the data-driven
// text registered under "Firewall warning" (empty by default).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>

// Writes the warning's current text into out (size characters with the terminator); returns the
// characters written.
int VisFormatFirewallWarning(WChar* out, size_t size);
