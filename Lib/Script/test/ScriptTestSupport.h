// Test doubles for the script asset tests: an event queue on a virtual clock, and a log capture.
#pragma once

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "VirtualQueue.h"
#include "TestLogCapture.h"

#include <string>
#include <utility>
#include <vector>

// The script asset tests' queue starts its clock at 5000 s.
struct ScriptTestQueue : VirtualQueue
{
    ScriptTestQueue() : VirtualQueue(5000.0) {}
};

