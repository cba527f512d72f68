// The pilot's connection settings kept in the per-user store "Net.conf" ("TcpBw"): the download
// rate goes to the environment's "DownloadTfsBandwidthMax", the world-traffic cap to the
// performance-knob controller. It lives while its owner holds it and while a load or save runs.
#pragma once

#include "GuiMan/GuiManMenuHooks.h"

class PixEnvironment;

// The settings of a resource name; the menu support's factory (registered at program start).
PixGuiManConnectionSettings* NewGuiManNetAvCustTrampoline(PixEnvironment* env, const WChar* resource);

constexpr int GuiManNetDefaultTcpRate = 32000;
constexpr int GuiManNetDefaultVisCap = 3000;
