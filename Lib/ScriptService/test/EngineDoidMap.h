// A host's doid map that holds one avatar, 4711, whose object answers with a given script engine.
#pragma once

#include "DirectDoidDiraMap.h"
#include "Script/PixScriptEngine.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Zamta/InterfaceStringId.h"

#include <typeinfo>

class EngineDoidMap final : public DirectDoidDiraMap
{
public:
    static constexpr u64 AvatarDoid = 4711;

    class Avatar final : public PiWobAvatar
    {
    public:
        u64 doid() override { return AvatarDoid; }
    };

    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        if (doid != AvatarDoid)
            return nullptr;
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixScriptEngine)))
            return engine;
        if (name == InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)))
            return static_cast<PiWobAvatar*>(&avatar);
        return nullptr;
    }

    PixScriptEngine* engine = nullptr;
    Avatar avatar;
};
