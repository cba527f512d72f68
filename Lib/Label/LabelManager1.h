// The name-tag manager's bookkeeping: tags for the avatars the tracker reports (named through the
// avatar directory), label modifications by handle, the visibility mode kept in the pilot's
// customisation store, and the per-step placement. Pictures, hot spots and drawing are not here.
//
//     LabelManager1 labels(tracker, directory, zoneMan);
//     labels.layout().setScreenSize(width, height);
//     labels.start();                              // registers with the tracker
//     labels.setPilot(pilotDoid, avCustInterfaces);
//     stepService->addSteppable(&labels);
#pragma once

#include "AppApi/PixAccAvatarTracker.h"
#include "Label/LabelTagLayout.h"
#include "Label/LabelVisibilitySetting.h"
#include "Label/PixLabeledObjectTracker.h"
#include "Label/PixLabelManager.h"
#include "Naming/PixAvatarDirectory.h"
#include "World/PixWorld.h"

#include <map>

class PixAvCustInterfaces;
class PixRequest;

class LabelManager1 final : public PixLabelManager,
                            public PixAccAvatarTrackerUser,
                            public PixAvatarDirectoryUser,
                            public PixLabeledObjectTrackerUser,
                            public PixWobSteppable
{
public:
    LabelManager1(PixAccAvatarTracker* tracker, PixAvatarDirectory* directory, PixZoneMan* zoneMan);
    ~LabelManager1();
    LabelManager1(const LabelManager1&) = delete;
    LabelManager1& operator=(const LabelManager1&) = delete;

    void start();
    void stop();
    // Opens the pilot's store of the mode (null interfaces: none).
    void setPilot(u64 doid, PixAvCustInterfaces* interfaces);
    LabelTagLayout& layout() { return layout_; }

    // PixLabelManager: kind is the modification's disabled flag.
    u32 addLabelModification(u64 doid, int kind, double factor) override;
    void removeLabelModification(u32 handle) override;
    int nameTagMode() override { return layout_.visibility(); }
    const WChar* nameTagModeName(int mode) override;
    void setNameTagMode(int mode) override;

    // Flags and blinking of the doid's tag; an annotation for an unknown doid is logged.
    void setAnnotationFlag(u64 doid, bool on);
    void setVoiceFlag(u64 doid, bool on) { layout_.setVoiceFlag(doid, on); }
    void setGlow(u64 doid, bool on, u32 colour) { layout_.setGlow(doid, on, colour); }
    void blinkLabel(u64 doid, u32 period) { layout_.blink(doid, period); }

    // With labels of objects on, every labelled object the tracker knows gets a tag; off drops them.
    void setShowObjectLabels(bool on, PixLabeledObjectTracker* objects);
    void onLabeledObjectAdded(PixLabeledObject* object) override;
    void onLabeledObjectRemoved(PixLabeledObject* object) override;

    void onAvatarNewlyAvailable(u64 doid) override;
    void onAvatarNoLongerAvailable(u64 doid) override;
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) override;
    void step() override { layout_.step(); }

private:
    PixAccAvatarTracker* tracker_;
    PixAvatarDirectory* directory_;
    LabelTagLayout layout_;
    LabelVisibilitySetting setting_;
    std::map<u64, PixRequest*> names_;
    bool started_ = false;
    PixLabeledObjectTracker* objects_ = nullptr;
    LabelTrackerNode* objectsNode_ = nullptr;
};
