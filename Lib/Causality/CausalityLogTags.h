// The log tags of causalities: each causality may carry its own tags ("T" of its "LT" hook
// state); a log line shows the distinct tags of the current causality and of its ancestors on
// this host, joined by ";".
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixCausalityFactory;

// Registers the tag hook "LT" with factory and makes it the log's tag source; null removes the
// tag source.
ZAMTA_KERNEL_API void CausalityLogTagsSetFactory(PixCausalityFactory* factory);
