// The performance knobs' faces live with the knobs; this name stays for the client's includes.
#pragma once

#include "Perf/PixPerfKnobManager.h"
