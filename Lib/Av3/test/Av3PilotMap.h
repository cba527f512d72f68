// The doid map of the brain rig's avatar: its auto pilot by doid, nothing else.
#pragma once

#include "Av3BrainRig.h"

#include "ScriptService/PixDoidDiraMap.h"
#include "Zamta/InterfaceStringId.h"

#include "DirectDoidDiraMap.h"

class Av3PilotMap final : public DirectDoidDiraMap
{
public:
    void* interfaceOfDoid(u64 doid, const StringId& name, int index) override
    {
        if (doid != Av3BrainRig::Doid || index != -1 || name != InterfaceStringIdFromTypeInfo(typeid(PixAv3AutoPilot)))
            return nullptr;
        return pilot;
    }
    PixAv3AutoPilot* pilot = nullptr;
};
