// A causality factory that qualifies the names it passes to another factory: causality names and
// fork contexts as "<local>.<name>", hook names as "<hook>.<local>". Hook values still travel in
// channels under the plain hook names.
#pragma once

#include "Causality/PixCausality.h"
#include "ZamtaBase/ZamtaBase.h"

// By default the local factory owns parent: deleting it deletes the parent too. A factory that does
// not own its parent (several local factories over one parent) leaves it, with the causalities it
// holds, to the parent's owner, who deletes the parent after every local factory over it.
ZAMTA_KERNEL_API PixCausalityFactory* NewLocalCausalityFactory(const StringId& localName, PixCausalityFactory* parent,
                                                               bool ownsParent = true);
