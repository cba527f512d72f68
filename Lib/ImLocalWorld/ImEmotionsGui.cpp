/*
 * Allocates the emotions bar and publishes it in its environment; a null environment is stored but
 * publishes nothing.
 */
#include "ImLocalWorld/ImEmotionsGui.h"

#include "Env/EnvAccessors.h"
#include "ZamtaCore/Heap.h"

ImEmotionsGui* NewImEmotionsGui()
{
    return ZAMTA_NEW(ImEmotionsGui)();
}

void ImEmotionsGui::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    if (environment != nullptr)
        SetGuiManEmotionsGui(environment, this);
}
