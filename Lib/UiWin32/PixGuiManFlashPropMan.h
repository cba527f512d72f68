// The Flash property manager as its users see it: named string properties that Flash movies
// share, each telling its listeners when its value changes (found with GetGuiManFlashPropMan).
#pragma once

#include "ZamtaCore/StringId.h"

constexpr int GuiManFlashPropListenerCount = 10;

class PixGuiManFlashPropListener;

struct GuiManFlashPropEntry
{
    StringId name;
    StringId value;
    bool pending = false;
    PixGuiManFlashPropListener* listeners[GuiManFlashPropListenerCount] = {};
};

class PixGuiManFlashPropListener
{
public:
    virtual void onFlashPropChanged(GuiManFlashPropEntry* entry, const StringId& value) = 0;

protected:
    ~PixGuiManFlashPropListener() = default;
};

class PixGuiManFlashPropMan
{
public:
    // Takes the name's entry (or a free one: none free, nothing happens) with the default value
    // and adds the listener (all slots taken: it is not added); a value other than the default is
    // told to the listener at once.
    virtual void addFlashPropListener(PixGuiManFlashPropListener* listener, const StringId& name,
                                      const StringId& defaultValue) = 0;
    // A changed value is told to the entry's listeners and marked pending.
    virtual void setFlashProp(const StringId& name, const StringId& value) = 0;
    // An entry left without listeners is freed.
    virtual void removeFlashPropListener(PixGuiManFlashPropListener* listener) = 0;

protected:
    ~PixGuiManFlashPropMan() = default;
};
