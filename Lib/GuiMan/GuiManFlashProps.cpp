#include "GuiMan/GuiManFlashProps.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"

#include <vector>

static LogFacilityHandle sLog(u"GuiMan");

namespace {

// The value cut to GuiManFlashPropValueUnits units.
StringId Bounded(const StringId& value)
{
    if (value.isNull())
        return value;
    const WChar* text = value.chars();
    int length = 0;
    while (text[length] != 0 && length <= GuiManFlashPropValueUnits)
        ++length;
    if (length <= GuiManFlashPropValueUnits)
        return value;
    ZLOG(sLog, 2, u"Flash property value cut to %d units\n", GuiManFlashPropValueUnits);
    return StringId(text, GuiManFlashPropValueUnits);
}

void Tell(GuiManFlashPropEntry* entry, PixGuiManFlashPropListener* listener)
{
    FidEntryScope domain(listener);
    listener->onFlashPropChanged(entry, entry->value);
}

} // namespace

GuiManFlashPropEntry* GuiManFlashProps::find(const StringId& name)
{
    for (GuiManFlashPropEntry& e : entries_)
        if (!e.name.isNull() && e.name == name)
            return &e;
    return nullptr;
}

void GuiManFlashProps::addFlashPropListener(PixGuiManFlashPropListener* listener, const StringId& name,
                                            const StringId& defaultValue)
{
    if (listener == nullptr || name.isNull())
        return;
    const StringId bounded = Bounded(defaultValue);
    GuiManFlashPropEntry* entry = find(name);
    if (entry == nullptr) {
        for (GuiManFlashPropEntry& e : entries_)
            if (e.name.isNull()) {
                entry = &e;
                break;
            }
        if (entry == nullptr)
            return;
        entry->name = name;
        entry->value = bounded;
        entry->pending = false;
    }
    for (PixGuiManFlashPropListener*& slot : entry->listeners)
        if (slot == nullptr) {
            slot = listener;
            if (!(entry->value == bounded))
                Tell(entry, listener);
            return;
        }
}

void GuiManFlashProps::setFlashProp(const StringId& name, const StringId& value)
{
    GuiManFlashPropEntry* entry = find(name);
    if (entry == nullptr)
        return;
    const StringId bounded = Bounded(value);
    if (entry->value == bounded)
        return;
    entry->value = bounded;
    entry->pending = true;
    std::vector<PixGuiManFlashPropListener*> listeners;
    for (PixGuiManFlashPropListener* l : entry->listeners)
        if (l != nullptr)
            listeners.push_back(l);
    for (PixGuiManFlashPropListener* l : listeners)
        Tell(entry, l);
}

void GuiManFlashProps::removeFlashPropListener(PixGuiManFlashPropListener* listener)
{
    for (GuiManFlashPropEntry& e : entries_) {
        if (e.name.isNull())
            continue;
        bool any = false;
        for (PixGuiManFlashPropListener*& slot : e.listeners) {
            if (slot == listener)
                slot = nullptr;
            any = any || slot != nullptr;
        }
        if (!any)
            e = GuiManFlashPropEntry();
    }
}

void GuiManFlashProps::clear()
{
    for (GuiManFlashPropEntry& e : entries_)
        e = GuiManFlashPropEntry();
}
