// The avatar the inventory manager lends its script helper while the user's own avatar is unknown:
// every avatar question gets a neutral answer, nothing is worn, and the one editable property is
// the skeleton name ("ft0" at first).
//
//     FakeInventoryPilot* p = NewFakeInventoryPilot();
//     helper->setPilotAvatar(p->wobAvatar());
//     ...
//     p->destroy();
#pragma once

#include "Editor/PixEditableObject.h"
#include "ScriptService/PixDoidDiraMap.h"

// The skeleton name's longest text is one unit shorter.
constexpr u32 FakeInventoryPilotSkeletonNameCapacity = 192;

class FakeInventoryPilot
{
public:
    virtual PiWobAvatar* wobAvatar() = 0;
    virtual void destroy() = 0;

    // The editable face (also reached through either face's interface query).
    virtual PixEditableObject* editableObject() = 0;

protected:
    ~FakeInventoryPilot() = default;
};

FakeInventoryPilot* NewFakeInventoryPilot();

// The process's one descriptor of the skeleton name, filled on first use.
const EdpropTypeDesc* FakeInventoryPilotEdpropTypeDescs();
