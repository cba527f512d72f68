// The Flash property table: named string properties that Flash HUDs share, each with up to ten
// listeners. Names, listeners and values are bounded: at most GuiManFlashPropCount names, each
// with GuiManFlashPropListenerCount listeners; longer values are cut (and logged).
#pragma once

#include "ZamtaCore/StringId.h"

constexpr int GuiManFlashPropCount = 20;
constexpr int GuiManFlashPropListenerCount = 10;
constexpr int GuiManFlashPropValueUnits = 1024;

struct GuiManFlashPropEntry;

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

struct GuiManFlashPropEntry
{
    StringId name;
    StringId value;
    bool pending = false;
    PixGuiManFlashPropListener* listeners[GuiManFlashPropListenerCount] = {};
};

class GuiManFlashProps final : public PixGuiManFlashPropMan
{
public:
    void addFlashPropListener(PixGuiManFlashPropListener* listener, const StringId& name,
                              const StringId& defaultValue) override;
    void setFlashProp(const StringId& name, const StringId& value) override;
    void removeFlashPropListener(PixGuiManFlashPropListener* listener) override;

    // The entry of the name, or null.
    GuiManFlashPropEntry* find(const StringId& name);
    void clear();

private:
    GuiManFlashPropEntry entries_[GuiManFlashPropCount];
};
