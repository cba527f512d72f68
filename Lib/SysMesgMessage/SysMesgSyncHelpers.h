// A two-answer system-message question sent from a fiber; waits for the user's answer.
#pragma once

#include "FiberApi/PixFiber.h"
#include "ZamtaBase/ZamtaBase.h"

class PoxAvManClientFactory;

// On success *result is the answer's "Result" (1 with an error posted when the answer has none).
ZAMTA_NETCLIENT_API WaitResult SysMesgSyncSendSysMessageAndReturnResponse(PixFiber* fiber,
                                                                          PoxAvManClientFactory* factory, u64 target,
                                                                          const WChar* text, const WChar* firstAnswer,
                                                                          const WChar* secondAnswer, u64* result);
