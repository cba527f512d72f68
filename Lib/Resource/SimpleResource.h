// A resource type whose objects only pass messages and releases on to their dispenser instance.
#pragma once

#include "Resource/PixResourceDispenser.h"
#include "ZamtaBase/ZamtaBase.h"

// The factory of simple resources of the named type (user face PixSimpleResource).
ZAMTA_KERNEL_API PixResourceFactory* NewSimpleResourceFactory(const WChar* typeName);
