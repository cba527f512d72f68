// The name-tag manager: tags for the avatars the tracker reports (named through the avatar
// directory), label modifications by handle, the visibility mode kept in the pilot's customisation
// store, the per-step placement with the tags' hot spots, and the tags drawn over the scene. What
// avatars and objects call runs in the system domain: the tags, names and modifications made then
// belong to the manager, not to the caller's domain, whose heap goes when the caller ends.
//
//     LabelManager1 labels(tracker, directory, zoneMan);
//     labels.setEnvironment(env);                  // images, textures, hot spots, layout, steps
//     labels.start();                              // registers with the tracker, layout and steps
//     labels.setPilotPresence(avatar, pilotDoid, avCustInterfaces);  // forgotten when its domain ends
//     viewer->setLabelManager(&labels);            // renderLabels once per frame
#pragma once

#include "AppApi/PixAccAvatarTracker.h"
#include "Fid/Fid.h"
#include "Label/LabelHelperTagManager1.h"
#include "Label/LabelObjectHighlights1.h"
#include "Label/LabelTagDrawing.h"
#include "Label/LabelTagInteractable.h"
#include "Label/LabelTagLayout.h"
#include "Label/LabelVisibilitySetting.h"
#include "Label/PixLabeledObjectTracker.h"
#include "Label/PixLabelManager.h"
#include "Layout/LayoutManager.h"
#include "Naming/PixAvatarDirectory.h"
#include "Viewer/PixViewerNeighbours.h"
#include "World/PixWorld.h"

#include <map>

class PixAvCustInterfaces;
class PixEnvironment;
class PixLabelObjectHighlights;
class PixRequest;

class LabelManager1 final : public PixLabelManager,
                            public PixAccAvatarTrackerUser,
                            public PixAvatarDirectoryUser,
                            public PixLabeledObjectTrackerUser,
                            public PixWobSteppable,
                            public PixLayoutSizeListener,
                            public PixViewerLabels,
                            public LabelTagPointerListener
{
public:
    LabelManager1(PixAccAvatarTracker* tracker, PixAvatarDirectory* directory, PixZoneMan* zoneMan);
    ~LabelManager1();
    LabelManager1(const LabelManager1&) = delete;
    LabelManager1& operator=(const LabelManager1&) = delete;

    // Takes the graphic asset manager, "interfaceTexAssetManager", the 2-D UI manager,
    // "layoutManager" and the world step service, and gives the help tips the environment
    // (they publish themselves); makes, publishes and steps the object highlights unless the
    // environment has them already; before start.
    void setEnvironment(PixEnvironment* environment);
    // Registers with the tracker, the layout manager (the screen size) and the step service.
    void start();
    void stop();
    // The pilot's avatar, for whom a tag's interactions and highlight menus run, with its doid and
    // customisation store (null avatar: none known, doid 0). Forgotten when its domain ends.
    void setPilotPresence(PiWobAvatar* avatar, u64 doid, PixAvCustInterfaces* interfaces);
    PiWobAvatar* pilotAvatar() const { return pilotAvatar_; }
    u64 pilotDoid() const { return pilotDoid_; }
    // The interactions an avatar's tag offers the highlight manager (null for none).
    LabelTagInteractable* tagInteractable(u64 doid);
    // Another tracker (null: none); the tags of the old one's avatars go.
    void setAvatarTracker(PixAccAvatarTracker* tracker);
    // Opens the pilot's store of the mode (null interfaces: none) and tells the help tips.
    void setPilot(u64 doid, PixAvCustInterfaces* interfaces);
    LabelTagLayout& layout() { return layout_; }
    const LabelTagDrawing& drawing() const { return drawing_; }
    // The object highlights it made (null when another was published first).
    LabelObjectHighlights1* ownHighlights() { return ownHighlights_.get(); }
    // The help tips this manager owns and steps.
    LabelHelperTagManager1& helperTagManager() { return tips_; }

    // PixLabelManager: kind is the modification's disabled flag.
    u32 addLabelModification(u64 doid, int kind, double factor) override;
    void removeLabelModification(u32 handle) override;
    int nameTagMode() override { return layout_.visibility(); }
    const WChar* nameTagModeName(int mode) override;
    void setNameTagMode(int mode) override;

    // Flags and blinking of the doid's tag; an annotation for an unknown doid is logged.
    void setAnnotationFlag(u64 doid, bool on);
    void setVoiceFlag(u64 doid, bool on);
    void setGlow(u64 doid, bool on, u32 colour) override;
    void blinkLabel(u64 doid, u32 period) { layout_.blink(doid, period); }

    // With labels of objects on, every labelled object the tracker knows gets a tag; off drops them.
    void setLabeledObjectTracker(PixLabeledObjectTracker* objects) { objects_ = objects; }
    // Rows (true) or each tag at its object's screen height; a flag nothing reads; tags left
    // where they are while frozen.
    void setStacked(bool stacked) override { layout_.setStacked(stacked); }
    void setReservedFlag(bool flag) override { reservedFlag_ = flag; }
    void setFrozen(bool frozen) { layout_.setFrozen(frozen); }
    void setShowObjectLabels(bool on) override;
    void onLabeledObjectAdded(PixLabeledObject* object) override;
    void onLabeledObjectRemoved(PixLabeledObject* object) override;

    void onAvatarNewlyAvailable(u64 doid) override;
    void onAvatarNoLongerAvailable(u64 doid) override;
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) override;
    void step() override;
    // The screen size: every tag and arrow picture is composed again.
    void layoutScreenSize(int width, int height) override;
    // Draws the shown tags with the camera the view source gives.
    void renderLabels(TwodRenderer* twod, PixViewerViewSource* view) override;
    // The pointer over an avatar's tag hovers and clicks its highlight.
    void onTagPointer(u64 doid, bool entered) override;
    void onTagUiEvent(u64 doid, const UiEvent& event, bool captured, bool over) override;

private:
    PixAccAvatarTracker* tracker_;
    PixAvatarDirectory* directory_;
    LabelTagLayout layout_;
    LabelTagDrawing drawing_{layout_};
    // Made when the environment publishes no highlight manager; outlives the help tips.
    std::unique_ptr<LabelObjectHighlights1> ownHighlights_;
    LabelHelperTagManager1 tips_;
    PixLabelObjectHighlights* highlights_ = nullptr;
    PiWobAvatar* pilotAvatar_ = nullptr;
    u64 pilotDoid_ = 0;
    struct PilotWatch final : FidTerminationWatch::Context
    {
        LabelManager1* owner = nullptr;
        void onWatchedFidTerminated() override { owner->setPilotPresence(nullptr, 0, nullptr); }
    };
    PilotWatch pilotWatchContext_;
    FidTerminationWatch pilotWatch_;
    std::map<u64, std::unique_ptr<LabelTagInteractable>> interactables_;
    PixLayoutManager* screen_ = nullptr;
    PixWobStepService* steps_ = nullptr;
    LabelVisibilitySetting setting_;
    std::map<u64, PixRequest*> names_;
    bool started_ = false;
    void applyShowObjectLabels();
    void dropInteractable(u64 doid);
    void dropAllInteractables();

    bool showObjectLabels_ = false;
    bool lastAskedObjectLabels_ = false;
    bool reservedFlag_ = true;
    PixEnvironment* environment_ = nullptr;
    PixLabeledObjectTracker* objects_ = nullptr;
    LabelTrackerNode* objectsNode_ = nullptr;
};
