// The unit-test manager's interface. It is empty: nothing in the kernel manages unit tests.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixAppConfig;
class PiEventQueue;
class PiApp;

class PoxUnitTestManager
{
protected:
    ~PoxUnitTestManager() = default;
};

// Null: there is no manager.
ZAMTA_KERNEL_API PoxUnitTestManager* DefaultUnitTestManager();
ZAMTA_KERNEL_API void UnitTestGrubArgList(PixAppConfig* config);
ZAMTA_KERNEL_API void UnitTestSetEventQueue(PiEventQueue* queue);
ZAMTA_KERNEL_API void UnitTestRegisterApp(const WChar* name, PiApp* app);
