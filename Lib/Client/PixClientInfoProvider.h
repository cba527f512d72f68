// The client information face lives with the client health services; this name stays for the
// client's includes.
#pragma once

#include "ClientHealth/PixClientInfoProvider.h"
