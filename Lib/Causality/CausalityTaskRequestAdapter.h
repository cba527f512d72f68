// Task-request adapters that deliver a request's end under the right causality.
#pragma once

#include "Causality/PixCausality.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

// The request's report reaches its requester with the starter's causality current. A requester
// whose domain dies cancels the request. scheduler null: the thread's global one.
ZAMTA_KERNEL_API PixTaskRequestAdapter* NewCausalityTaskRequestAdapter(PixCausalityScheduler* scheduler);
// Every adapted request runs in a strict causality of its own, named
// "AutoCausality.<prefix>.<request name>.<counter>", descending from the starter's causality.
ZAMTA_KERNEL_API PixTaskRequestAdapter* NewAutoCausalityTaskRequestAdapter(PixCausalityFactory* factory,
                                                                           const WChar* prefix,
                                                                           PixCausalityScheduler* scheduler);
// All adapted requests run under one holding causality that lives while any of them waits or
// runs. out receives the adapter's own cancel-state face.
ZAMTA_KERNEL_API PixTaskRequestAdapter* NewSerializeCausalityTaskRequestAdapter(PixCausalityFactory* factory,
                                                                                PixSerializeState* serializeState,
                                                                                PixCancelState* cancelState,
                                                                                PixCancelState** out);
