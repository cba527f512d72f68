// The in-process service "Causality" that serves the scheduler's statistics page.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "Causality/PixCausality.h"
#include "ZamtaBase/ZamtaBase.h"

// Each call answers the report's page, or an empty answer when the query names an item ("Name").
ZAMTA_KERNEL_API PixAvManSessionFactory* NewCausalityService(PixCausalityReport* report);
