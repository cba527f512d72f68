// Runs task requests only while holding an instance of a named dispenser type.
#pragma once

#include "Resource/PixResourceDispenser.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

// Each adapted request first waits for an instance of the type (user: the inner request's name),
// runs the inner request while holding it and releases it when the inner request ends. The type
// must be one of simple resources.
ZAMTA_KERNEL_API PixTaskRequestAdapter* NewSimpleResourceTaskRequestAdapter(PixResourceDispenser* dispenser,
                                                                            const WChar* typeName);
