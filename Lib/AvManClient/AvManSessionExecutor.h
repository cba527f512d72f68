// Runs one in-process service session as a request with its own causality: the session starts
// inside that causality, its answer is collected, the causality completes, and only then is the
// answer handed to the real requester, so that the requester sees the causality's results.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

class PixCausalityChannel;
class PixCausalityFactory;
class PixCounters;

// causalityIn carries the causality in (null: a new one); its completion's entries are copied
// into answerChannel (may be null) before the requester is told. The executor deletes itself
// once the outcome is delivered, or after a cancel once its causality has completed.
ZAMTA_NETCLIENT_API PixRequest* NewAvManSessionExecutor(PixCausalityFactory* factory, const WChar* causalityName,
                                                        const WChar* logName, const WChar* counterName,
                                                        const WChar* counterName2, PixCounters* counters,
                                                        PixAvManRequester* requester, PixAvManSession* session,
                                                        PixCausalityChannel* causalityIn,
                                                        PixCausalityChannel* answerChannel);
