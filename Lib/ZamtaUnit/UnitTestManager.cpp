#include "ZamtaUnit/UnitTestManager.h"

PoxUnitTestManager* DefaultUnitTestManager()
{
    return nullptr;
}

void UnitTestGrubArgList(PixAppConfig*) {}

void UnitTestSetEventQueue(PiEventQueue*) {}

void UnitTestRegisterApp(const WChar*, PiApp*) {}
