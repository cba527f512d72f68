// A service request that records what it was given, and a factory of them.
#pragma once

#include "RecordingAvManClient.h"
#include "RecordingAvManClientFactory.h"

using Clients = RecordingAvManClientFactory<RecordingClient>;
