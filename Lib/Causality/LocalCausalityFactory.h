// A causality factory that qualifies the names it passes to another factory: causality names and
// fork contexts as "<local>.<name>", hook names as "<hook>.<local>". Hook values still travel in
// channels under the plain hook names.
#pragma once

#include "Causality/PixCausality.h"
#include "Zamta/ZamtaBase.h"

// The local factory owns parent: deleting it deletes the parent too.
ZAMTA_KERNEL_API PixCausalityFactory* NewLocalCausalityFactory(const StringId& localName, PixCausalityFactory* parent);
