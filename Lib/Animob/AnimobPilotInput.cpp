#include "Animob/AnimobPilotInput.h"

#include "Env/PixEnvironment.h"
#include "ZamtaCore/StringId.h"

namespace {

const StringId& PilotInputEnvName()
{
    static const StringId name(u"animobPilotInput");
    return name;
}

}  // namespace

PixAnimobPilotInput* GetAnimobPilotInput(PixEnvironment* environment)
{
    return environment != nullptr ? static_cast<PixAnimobPilotInput*>(environment->variable(PilotInputEnvName())) : nullptr;
}

void SetAnimobPilotInput(PixEnvironment* environment, PixAnimobPilotInput* input)
{
    if (environment != nullptr) environment->setVariable(PilotInputEnvName(), input, true);
}
