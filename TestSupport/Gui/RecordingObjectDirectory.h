// The client's directory of world objects by doid, as a double: it answers an object's editable
// face for the doids it was given and records every doid asked for.
#pragma once

#include "DirectDoidDiraMap.h"
#include "Editor/PixEditableObject.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Zamta/InterfaceStringId.h"

#include <map>
#include <typeinfo>
#include <vector>

class RecordingObjectDirectory final : public DirectDoidDiraMap
{
public:
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        asked.push_back(doid);
        const auto it = objects.find(doid);
        if (it == objects.end() || !(name == InterfaceStringIdFromTypeInfo(typeid(PixEditableObject))))
            return nullptr;
        return it->second;
    }

    std::map<u64, PixEditableObject*> objects;
    std::vector<u64> asked;
};
