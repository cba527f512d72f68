// Where world objects that carry a text label meet the parts that show labels: objects register,
// users hear of every registered object (present and later) and of each one's departure.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiWobPresence;

// The environment pointer variable under which the client publishes its tracker.
inline constexpr const WChar* LabeledObjectTrackerEnvName = u"labeledObjectTracker";

// A world object with a label.
class PixLabeledObject
{
public:
    // 0 to 10; 0 ranks highest.
    virtual u32 labelPriority() = 0;
    // Zero-terminated; may be null or empty.
    virtual const WChar* labelText() = 0;
    // Gives the doid and the world position; may be null.
    virtual PiWobPresence* labelPresence() = 0;

protected:
    ~PixLabeledObject() = default;
};

class PixLabeledObjectTrackerUser
{
public:
    virtual void onLabeledObjectAdded(PixLabeledObject* object) = 0;
    virtual void onLabeledObjectRemoved(PixLabeledObject* object) = 0;

protected:
    ~PixLabeledObjectTrackerUser() = default;
};

// The handle of a registration.
class LabelTrackerNode;

class PixLabeledObjectTracker
{
public:
    // Links the user first and announces every registered object to it, newest first.
    virtual LabelTrackerNode* addLabeledObjectTrackerUser(PixLabeledObjectTrackerUser* user) = 0;
    virtual void removeLabeledObjectTrackerUser(LabelTrackerNode* node) = 0;
    // Links the object first and announces it to every user, newest first.
    virtual LabelTrackerNode* addLabeledObject(PixLabeledObject* object) = 0;
    // Announces the object's removal to every user and forgets it.
    virtual void removeLabeledObject(LabelTrackerNode* node) = 0;

protected:
    ~PixLabeledObjectTracker() = default;
};
