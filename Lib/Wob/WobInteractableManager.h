// The interactable manager: finds the interactable object under a point of the 3-D view, takes
// that point's events (a left click runs the object's default interaction for the pilot, or opens
// the object's own pull-down menu) and shows an object's interaction menu through its UI adapter.
#pragma once

#include "Math/Triple.h"
#include "Ui/UiEvent.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

struct CameraView;
class PiWobInteractable;
class PiWobPresence;
class PixEnvironment;
class PixGuiMenuManager;
class PixWobPresenceDirectory;
class PixWobScreenPick;
class PixWobViewSize;

// The UI adapter's menu face: opens the interaction menu of an interactable at (x, y).
class PixWobInteractionMenu
{
public:
    virtual void showInteractionMenu(PiWobInteractable* interactable, int x, int y, int z) = 0;

protected:
    ~PixWobInteractionMenu() = default;
};

// What interactableAt answers: the manager's event sink for that point, which also gives the
// hovered interactable's faces by name (its own sink for PiUiEventSink at index 0 or below).
class PixWobInteractableHover : public PiUiEventSink
{
public:
    virtual void* getInterface(const StringId& name, int index) = 0;

protected:
    ~PixWobInteractableHover() = default;
};

// The menu kind under which the manager asks objects for their interactions.
constexpr int WobInteractableMenuKind = 2;
// An interaction menu lists at most this many entries.
constexpr int WobInteractionMenuMaxEntries = 12;

class WobInteractableManager
{
public:
    virtual void setOwnerValue(u32 value) = 0;
    virtual u32 ownerValue() = 0;
    // The UI adapter's menu face while operating, else null.
    virtual PixWobInteractionMenu* interactionMenu() = 0;
    // While operating: the hover face (an event sink) when an interactable object lies under the
    // view point, else null.
    virtual PixWobInteractableHover* interactableAt(int x, int y, double* distance) = 0;
    // Receives every event the manager does not consume.
    virtual void setNextEventHandler(PiUiEventSink* sink) = 0;
    virtual PiUiEventSink* nextEventHandler() = 0;
    virtual void setView(PixWobViewSize* view) = 0;
    virtual PixWobViewSize* view() = 0;
    // A fixed size used instead of the view's.
    virtual void setViewSize(int width, int height) = 0;
    // Takes the presence directory and "wobClock"; the pilot's lookups go to "doidDiraMap".
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setMenuManager(PixGuiMenuManager* manager) = 0;
    virtual PixGuiMenuManager* menuManager() = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual u64 pilotDoid() = 0;
    virtual void setMenuTarget(PiWobInteractable* target) = 0;
    virtual PiWobInteractable* menuTarget() = 0;
    virtual void setCameraView(const CameraView& view) = 0;
    virtual void cameraView(CameraView* out) = 0;
    // The viewer's position of the frame being drawn; kept, not used for picking.
    virtual void setViewPosition(const Triple& position) = 0;
    virtual Triple viewPosition() = 0;
    // The viewer's pick through a view pixel.
    virtual void setScreenPick(PixWobScreenPick* pick) = 0;
    virtual void deleteMe() = 0;
    // 3 starts operating (from any other mode); any other mode stops, clears and becomes 1.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;

    // What the manager holds now (null when none or when the object's domain ended).
    virtual PiWobPresence* hoveredPresence() = 0;
    virtual PiWobInteractable* hoveredInteractable() = 0;
    virtual PiWobInteractable* pressedInteractable() = 0;

protected:
    ~WobInteractableManager() = default;
};

// Not operating (run mode 1).
WobInteractableManager* NewWobInteractableManager();

// The first presence, in the directory's order within radius of the point, whose subtype face
// gives that subtype; null when none does.
PiWobPresence* FindPresenceWithSubtype(PixWobPresenceDirectory* directory, const Triple& point, double radius,
                                       const StringId& subtype);

// The subtype face of a world object.
class PixWobSubtype
{
public:
    virtual StringId subtypeId() = 0;

protected:
    ~PixWobSubtype() = default;
};
