// A world object's claim on the keyboard and the mouse: it describes the keys it wants in a key
// table, registers that table with the UI event manager, and receives the granted events through
// its sink.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiUiEventSink;
class PixWobUiSource;

// One binding: {event type, category, category, priority level, key code, granted}; the manager
// sets granted to non-zero for each binding it gives to the source.
struct WobUiBinding
{
    s32 eventType = 0;
    s32 category = 0;
    s32 category2 = 0;
    s32 level = 0;
    s32 keyCode = 0;
    s32 granted = 0;
};

constexpr u32 WobUiMaxBindings = 26;
// The category of the keys that steer.
constexpr s32 WobUiSteeringCategory = 32;

struct WobUiKeyTable
{
    PixWobUiSource* source = nullptr;
    s32 count = 0;
    WobUiBinding bindings[WobUiMaxBindings];
};

class PixWobUiSource
{
public:
    virtual PiUiEventSink* uiEventSink() = 0;
    // The manager granted or withdrew some of the source's bindings.
    virtual void uiBindingsChanged() = 0;
    virtual void uiCategoryChanged(s32 category, bool granted) = 0;

protected:
    ~PixWobUiSource() = default;
};

// The UI event manager as a source sees it.
class PixWobUiEventManager
{
public:
    // The table stays the caller's while registered; the answer is its registration id (not 0).
    virtual u32 registerUiSource(WobUiKeyTable* table) = 0;
    virtual void unregisterUiSource(u32 id) = 0;
    virtual void refreshUiSources() = 0;

protected:
    ~PixWobUiEventManager() = default;
};
