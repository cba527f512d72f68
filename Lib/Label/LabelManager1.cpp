/*
 * Connects the sources of name tags (avatar tracker, name directory, labelled objects) with the
 * layout that places the tags and the drawing that shows them. An avatar's arrival makes a tag and
 * an interactable at once, and its picture is built when the name request answers; a labelled
 * object brings its text along and is built immediately. Each step settles positions before hot
 * spots are placed, and each frame passes the camera on before anything is drawn. The tag
 * interactables are owned here but registered by pointer with the highlight manager, so they must
 * be unregistered before they are destroyed. setEnvironment comes before start, and stop undoes
 * what start registered.
 */
#include "Label/LabelManager1.h"

#include "Camera/PixAnimoCam.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "Label/LabelTagPicture.h"
#include "Label/PixLabelObjectHighlights.h"
#include "LogApi/Log.h"
#include "Ren/PixRenderSystem.h"
#include "Ui/UiEvent.h"
#include "Viewer/PixViewer.h"
#include "ZamtaRequestApi/Request.h"

#include <cstdint>

static LogFacilityHandle sLog(u"Label");

LabelManager1::LabelManager1(PixAccAvatarTracker* tracker, PixAvatarDirectory* directory, PixZoneMan* zoneMan)
    : tracker_(tracker), directory_(directory), layout_(tracker, zoneMan), setting_([this](int mode) {
          layout_.setVisibility(mode);
      })
{
    pilotWatchContext_.owner = this;
    pilotWatch_.setContext(&pilotWatchContext_);
}

LabelManager1::~LabelManager1()
{
    // The watch is cleared first, so the end of the pilot's domain can no longer call back into a
    // manager that is being taken apart.
    pilotWatch_.watch(nullptr);
    stop();
}

void LabelManager1::setEnvironment(PixEnvironment* environment)
{
    if (environment == nullptr)
        return;
    environment_ = environment;
    // A highlight manager already published is shared. Otherwise this manager makes one, which
    // publishes itself under the same name in its own setEnvironment. Code that needs stepping,
    // camera or rendering tests ownHighlights_, while registering tags goes through highlights_ in
    // both cases.
    highlights_ = static_cast<PixLabelObjectHighlights*>(environment->variable(StringId(LabelObjectHighlightsEnvName)));
    if (highlights_ == nullptr) {
        ownHighlights_ = std::make_unique<LabelObjectHighlights1>();
        ownHighlights_->setEnvironment(environment);
        highlights_ = ownHighlights_.get();
    }
    drawing_.setPointerListener(this);
    drawing_.setServices(GetGraAssetManager(environment),
                         static_cast<PixTexAssetManager*>(environment->variable(StringId(u"interfaceTexAssetManager"))),
                         static_cast<PixTwoduiManager*>(environment->variable(StringId(TwoduiManagerEnvName))));
    screen_ = static_cast<PixLayoutManager*>(environment->variable(StringId(u"layoutManager")));
    steps_ = GetWobStepService(environment);
    tips_.setEnvironment(environment);
    // objects_ is replaced only when the environment has a tracker, so one given earlier through
    // setLabeledObjectTracker survives.
    if (auto* objects = static_cast<PixLabeledObjectTracker*>(environment->variable(StringId(u"labeledObjectTracker"))))
        objects_ = objects;
}

void LabelManager1::start()
{
    if (started_)
        return;
    // Set before applyShowObjectLabels below, which turns object labels on only while started_ is
    // true.
    started_ = true;
    // The layout manager reports the screen size on registration, before the row height is taken.
    if (screen_ != nullptr)
        screen_->addTransientManager(this);
    layout_.startOperating();
    if (ownHighlights_ != nullptr)
        ownHighlights_->start();
    tips_.start();
    applyShowObjectLabels();
    if (tracker_ != nullptr)
        tracker_->addAvatarTrackerUser(this);
    if (steps_ != nullptr)
        steps_->addSteppable(this);
}

void LabelManager1::step()
{
    tips_.step();
    if (ownHighlights_ != nullptr)
        ownHighlights_->step();
    // Every 30th step (counted over all managers) the environment may switch object labels.
    static unsigned sSteps = 0;
    sSteps = (sSteps + 1) % 30;
    if (sSteps == 0 && environment_ != nullptr) {
        const bool asked = environment_->integerVariable(StringId(u"showObjectLabels"), 0) != 0;
        // The variable is compared with its own last value, not with the current setting. If it
        // stays 0 and code calls setShowObjectLabels(true), the labels stay on; they follow the
        // variable again when it changes.
        if (asked != lastAskedObjectLabels_) {
            lastAskedObjectLabels_ = asked;
            if (asked != showObjectLabels_)
                setShowObjectLabels(asked);
        }
    }
    // Hot spots are placed from the positions the layout has just worked out; the other way round
    // they would trail the tags by a step.
    layout_.step();
    drawing_.placeHotSpots();
}

void LabelManager1::layoutScreenSize(int width, int height)
{
    // The layout learns the new size before the pictures are composed again from it.
    layout_.setScreenSize(width, height);
    drawing_.recomposeAll();
}

void LabelManager1::renderLabels(TwodRenderer* twod, PixViewerViewSource* view)
{
    FidGuardedCall(nullptr, [&] {
        // Without a view source the camera of the last frame stays in use.
        if (view != nullptr) {
            CameraView camera{};
            view->currentView(&camera);
            layout_.setCamera(camera.position, camera.orientation, camera.fieldOfView);
            if (ownHighlights_ != nullptr)
                ownHighlights_->setCamera(camera.position, camera.orientation, camera.fieldOfView);
        }
        drawing_.render(twod);
        if (ownHighlights_ != nullptr) {
            // The highlights' buffers come from the render system, when one is published.
            auto* system = environment_ != nullptr
                               ? static_cast<PixRenderSystem*>(environment_->variable(StringId(u"renderSystem")))
                               : nullptr;
            ownHighlights_->render(twod, system != nullptr ? system->vbufFactory() : nullptr);
        }
    });
}

void LabelManager1::setVoiceFlag(u64 doid, bool on)
{
    FidSystemScope system;
    if (layout_.setVoiceFlag(doid, on))
        drawing_.recompose(doid);
}

void LabelManager1::setGlow(u64 doid, bool on, u32 colour)
{
    FidSystemScope system;
    if (layout_.setGlow(doid, on, colour))
        drawing_.recompose(doid);
}

void LabelManager1::setAvatarTracker(PixAccAvatarTracker* tracker)
{
    FidSystemScope system;
    if (tracker == tracker_)
        return;
    // Clearing up is needed only after start, because the manager registers with the tracker
    // there. Between stop and start the pointer is simply exchanged, and the next start registers
    // with the new tracker.
    if (started_ && tracker_ != nullptr) {
        tracker_->removeAvatarTrackerUser(this);
        // Requests are cancelled and forgotten, so an answer that still arrives finds no entry in
        // names_ and is ignored by nameAndDoidResponse.
        for (auto& [doid, request] : names_)
            request->cancelRequest();
        names_.clear();
        dropAllInteractables();
        // The loop walks a copy of the pointer list because removeTag changes the layout's tags
        // meanwhile. Tags of labelled objects do not depend on the avatar tracker and stay.
        for (LabelTag* t : std::vector<LabelTag*>(layout_.tags()))
            if (t->kind == LabelTag::Avatar)
                layout_.removeTag(t->doid);
        drawing_.dropVanished();
    }
    tracker_ = tracker;
    layout_.setAvatarTracker(tracker);
    if (started_ && tracker_ != nullptr)
        tracker_->addAvatarTrackerUser(this);
}

void LabelManager1::stop()
{
    if (!started_)
        return;
    // With started_ false, applyShowObjectLabels unregisters from the object tracker and drops its
    // tags but leaves showObjectLabels_ alone, so the next start brings the labels back.
    started_ = false;
    tips_.stop();
    applyShowObjectLabels();
    if (steps_ != nullptr)
        steps_->removeSteppable(this);
    if (screen_ != nullptr)
        screen_->removeTransientManager(this);
    if (tracker_ != nullptr)
        tracker_->removeAvatarTrackerUser(this);
    for (auto& [doid, request] : names_) {
        request->cancelRequest();
        layout_.removeTag(doid);
    }
    names_.clear();
    // The interactables leave the highlight manager while it is still running; the manager's own
    // highlights are stopped last.
    dropAllInteractables();
    for (LabelTag* t : std::vector<LabelTag*>(layout_.tags()))
        layout_.removeTag(t->doid);
    drawing_.dropVanished();
    if (ownHighlights_ != nullptr)
        ownHighlights_->stop();
}

void LabelManager1::setPilotPresence(PiWobAvatar* avatar, u64 doid, PixAvCustInterfaces* interfaces)
{
    FidSystemScope system;
    pilotWatch_.watch(avatar);
    // Cleared before setPilot runs, because setPilot hands pilotAvatar_ to the highlights together
    // with the new doid. Left in place, the old avatar would be paired with the new pilot's doid
    // for a moment.
    pilotAvatar_ = nullptr;
    if (ownHighlights_ != nullptr)
        ownHighlights_->setPilot(nullptr, 0);
    if (avatar == nullptr) {
        setPilot(0, nullptr);
        return;
    }
    setPilot(doid, interfaces);
    pilotAvatar_ = avatar;
    if (ownHighlights_ != nullptr)
        ownHighlights_->setPilot(avatar, doid);
}

void LabelManager1::setPilot(u64 doid, PixAvCustInterfaces* interfaces)
{
    FidSystemScope system;
    pilotDoid_ = doid;
    if (ownHighlights_ != nullptr && pilotAvatar_ != nullptr)
        ownHighlights_->setPilot(pilotAvatar_, doid);
    layout_.setPilotDoid(doid);
    tips_.setPilotDoid(doid);
    // Doid 0 means no pilot, so no store is opened even if interfaces were passed.
    setting_.open(doid != 0 ? interfaces : nullptr, layout_.visibility());
}

u32 LabelManager1::addLabelModification(u64 doid, int kind, double factor)
{
    FidSystemScope system;
    // Any nonzero kind counts as disabled, not just 1.
    return layout_.addModification(doid, kind != 0, factor);
}

void LabelManager1::removeLabelModification(u32 handle)
{
    FidSystemScope system;
    layout_.removeModification(handle);
}

const WChar* LabelManager1::nameTagModeName(int mode)
{
    // A mode outside the table gives empty text rather than null, so callers can print the result
    // directly.
    return mode >= 0 && mode < LabelVisibilityCount ? LabelVisibility(mode).name : u"";
}

void LabelManager1::setNameTagMode(int mode)
{
    FidSystemScope system;
    // The mode reaches the pilot's store only when the layout returns true for it.
    if (layout_.setVisibility(mode))
        setting_.store(mode);
}

void LabelManager1::onAvatarNewlyAvailable(u64 doid)
{
    FidSystemScope system;
    // A second report of a doid that has a tag is ignored, so neither the interactable nor the
    // name request is made twice.
    if (layout_.tag(doid) != nullptr)
        return;
    layout_.addAvatarTag(doid);
    // The avatar may be null here. The tag still appears, but onTagPointer and onTagUiEvent skip
    // interactables without an avatar.
    PiWobInteractable* avatar = tracker_ != nullptr ? tracker_->avatarDefaultInteractions(doid) : nullptr;
    auto& made = interactables_[doid];
    made = std::make_unique<LabelTagInteractable>(layout_, doid, avatar);
    if (highlights_ != nullptr)
        highlights_->addHighlight(made.get(), true, false);
    if (directory_ == nullptr)
        return;
    PixRequest* request = directory_->asynchronousGetName(doid, this);
    if (request == nullptr)
        return;
    // The request is recorded before it starts, so an answer delivered from within startRequest is
    // already recognised.
    names_[doid] = request;
    request->startRequest();
}

void LabelManager1::onAvatarNoLongerAvailable(u64 doid)
{
    FidSystemScope system;
    if (auto found = names_.find(doid); found != names_.end()) {
        found->second->cancelRequest();
        names_.erase(found);
    }
    dropInteractable(doid);
    layout_.removeTag(doid);
    drawing_.drop(doid);
}

void LabelManager1::dropInteractable(u64 doid)
{
    auto found = interactables_.find(doid);
    if (found == interactables_.end())
        return;
    // The highlight manager keeps a plain pointer to the interactable, so it has to let go before
    // the erase below destroys the object.
    if (highlights_ != nullptr)
        highlights_->removeHighlight(found->second.get());
    interactables_.erase(found);
}

void LabelManager1::dropAllInteractables()
{
    // Each drop erases an entry, which would invalidate a running iterator; taking the first entry
    // until the map is empty avoids that.
    while (!interactables_.empty())
        dropInteractable(interactables_.begin()->first);
}

LabelTagInteractable* LabelManager1::tagInteractable(u64 doid)
{
    auto found = interactables_.find(doid);
    return found != interactables_.end() ? found->second.get() : nullptr;
}

void LabelManager1::onTagPointer(u64 doid, bool entered)
{
    LabelTagInteractable* tag = tagInteractable(doid);
    if (tag == nullptr || tag->avatar() == nullptr || highlights_ == nullptr)
        return;
    if (!entered) {
        highlights_->clearHovered(tag);
        return;
    }
    // A tag lights up only if the pilot has something to run on it; a first interaction of -1
    // leaves it unhovered.
    if (pilotAvatar_ != nullptr && tag->firstEnabledInteraction(pilotAvatar_) >= 0)
        highlights_->setHovered(tag);
}

// A press opens the tag's choice; a release over the tag it was pressed on runs the first
// interaction shown to the pilot and closes the choice.
void LabelManager1::onTagUiEvent(u64 doid, const UiEvent& event, bool captured, bool over)
{
    LabelTagInteractable* tag = tagInteractable(doid);
    if (tag == nullptr || tag->avatar() == nullptr || highlights_ == nullptr)
        return;
    if (event.type == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateDown) {
        highlights_->setChoiceOpen(tag, true);
        return;
    }
    // From here on only a tag that captured the press reacts, so releasing over a tag that was not
    // pressed runs nothing.
    if (!captured)
        return;
    // Dragging with the button held shows the choice as open over the tag and closed away from it,
    // which tells the user whether a release would count.
    if (event.type == UiEventTypeMousePositionChange && event.value2 == UiButtonStateDown) {
        highlights_->setChoiceOpen(tag, over);
    } else if (event.type == UiEventTypeLeftMouseButton && over && pilotAvatar_ != nullptr) {
        // The interaction is looked up at the release, not at the press, since the enabled ones
        // may have changed in between. The choice closes even when none is left.
        const int first = tag->firstEnabledInteraction(pilotAvatar_);
        if (first >= 0)
            tag->executeNthInteraction(first, pilotAvatar_);
        highlights_->setChoiceOpen(tag, false);
    }
}

void LabelManager1::nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid)
{
    FidSystemScope system;
    // An answer counts only if it comes from the request on record: after the avatar left and
    // returned, an older request can still answer for the same doid.
    auto found = names_.find(doid);
    if (found == names_.end() || found->second != request)
        return;
    names_.erase(found);
    const std::u16string text = LabelTagText(name, doid);
    layout_.setTagText(doid, text, LabelTagTextWidth(text.c_str()));
    drawing_.build(doid);
}

void LabelManager1::setAnnotationFlag(u64 doid, bool on)
{
    FidSystemScope system;
    if (layout_.tag(doid) == nullptr) {
        LogWrite(sLog, 3,
                 u"LabelManager1::setAnnotationFlag - please do not notify me about an annotation when I don't know "
                 u"about this avatar\n");
        return;
    }
    if (layout_.setAnnotationFlag(doid, on))
        drawing_.recompose(doid);
}

void LabelManager1::setShowObjectLabels(bool on)
{
    FidSystemScope system;
    showObjectLabels_ = on;
    if (started_)
        applyShowObjectLabels();
}

void LabelManager1::applyShowObjectLabels()
{
    // The tracker node records whether this manager is registered, so calling this again in the
    // same state changes nothing. Registration needs the setting, a started manager and a tracker;
    // losing either of the first two unregisters and removes the object tags.
    const bool on = showObjectLabels_ && started_;
    layout_.setShowObjectLabels(on);
    if (on && objectsNode_ == nullptr && objects_ != nullptr) {
        objectsNode_ = objects_->addLabeledObjectTrackerUser(this);
    } else if (!on && objectsNode_ != nullptr) {
        objects_->removeLabeledObjectTrackerUser(objectsNode_);
        objectsNode_ = nullptr;
        layout_.removeObjectTags();
        drawing_.dropVanished();
    }
}

void LabelManager1::onLabeledObjectAdded(PixLabeledObject* object)
{
    FidSystemScope system;
    PiWobPresence* presence = nullptr;
    u64 doid = 0;
    u32 priority = 0;
    std::u16string label;
    // What is read from the object goes into locals that start as null and 0, so the checks below
    // also catch a guarded call that ended early.
    FidGuardedCall(object, [&] {
        presence = object->labelPresence();
        if (presence == nullptr)
            return;
        doid = presence->presenceDoid();
        priority = object->labelPriority();
        if (const WChar* text = object->labelText())
            label = text;
    });
    const u32 address = static_cast<u32>(reinterpret_cast<uintptr_t>(object));
    if (presence == nullptr) {
        LogWrite(sLog, 3, u"LabelManager1::onLabeledObjectAdded unable to get presence.  PixLabeledObject = 0x%x", address);
        return;
    }
    if (doid == 0) {
        LogWrite(sLog, 3, u"LabelManager1::onLabeledObjectAdded unable to get doid from presence.  PixLabeledObject = 0x%x",
                 address);
        return;
    }
    // Priorities above 10 count as 10, so 25 becomes 10. The layout keeps the function and asks it
    // for the position later; its result is that of the guarded call, so the object and its
    // presence are needed until onLabeledObjectRemoved.
    layout_.addObjectTag(doid, static_cast<int>(priority > 10 ? 10 : priority), [object, presence](Triple* at) {
        return FidGuardedCall(object, [&] { *at = presence->presencePosition(); });
    });
    const std::u16string text = LabelTagText(label.c_str(), doid);
    layout_.setTagText(doid, text, LabelTagTextWidth(text.c_str()));
    drawing_.build(doid);
}

void LabelManager1::onLabeledObjectRemoved(PixLabeledObject* object)
{
    FidSystemScope system;
    u64 doid = 0;
    FidGuardedCall(object, [&] {
        if (PiWobPresence* presence = object->labelPresence())
            doid = presence->presenceDoid();
    });
    // The kind is checked so that an avatar's tag under the same doid is not removed along with
    // the object.
    if (LabelTag* t = layout_.tag(doid); t != nullptr && t->kind == LabelTag::Object) {
        layout_.removeTag(doid);
        drawing_.drop(doid);
    }
}
