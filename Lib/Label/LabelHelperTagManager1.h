// The help tips: requests queued by name and shown one at a time through the object-highlight
// manager, which offers the tip's three choices. How often each tip was seen is kept per user in
// "LabelHelperTagManager.conf"; a tip the user closed stays away for 15 minutes.
//
//     LabelHelperTagManager1 tips;
//     tips.setEnvironment(env);      // publishes the face
//     tips.start();                  // services, the question icon, "ShowTips"
//     tips.setPilotDoid(doid);       // opens the pilot's store
//     tips.step();                   // every world step
#pragma once

#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "EventApi/PiEventQueue.h"
#include "HostApi/PiWobInteractable.h"
#include "Label/LabelPilotStore.h"
#include "Label/PixLabelHelperTagManager.h"
#include "Settings/ClientPreferencesManager.h"

#include <list>
#include <map>
#include <memory>
#include <string>

class PiGraAsset;
class PiGraAssetManager;
class PiUiWindow;
class PixEnvironment;
class PixLabelObjectHighlights;

struct LabelHelperTag;

class LabelHelperTagManager1 final : public PixLabelHelperTagManager,
                                     public PiWobInteractable,
                                     public PixAvCustResource1User,
                                     public PixClientPreferencesNotify
{
public:
    LabelHelperTagManager1();
    ~LabelHelperTagManager1();
    LabelHelperTagManager1(const LabelHelperTagManager1&) = delete;
    LabelHelperTagManager1& operator=(const LabelHelperTagManager1&) = delete;

    // Stores the environment and publishes the face in it.
    void setEnvironment(PixEnvironment* environment);
    void start();
    // Also takes the face out of the environment.
    void stop();
    void setPilotDoid(u64 doid);
    void step();

    // The landed callers' names: a tip without timeout, a move, its limit, and a removal that
    // does not count as seen.
    int addHelperTag(const WChar* text) override;
    void placeHelperTag(int id, float x, float y) override;
    void setHelperTagMode(int id, int mode) override;
    void removeHelperTag(int id, bool immediately) override;

    int showHelperTag(const StringId& name, double duration) override;
    void setHelperTagLimit(int key, const StringId& name, int maxShowings) override;
    void moveHelperTag(int key, int x, int y) override;
    void setHelperTagIcon(int key, const StringId& imageName) override;
    void clearHelperTag(int key, bool countIt) override;

    // The current tip as the highlight shows it: three choices, the text as title 1, the icon and
    // the anchor in pixels.
    int numInteractions(PiWobAvatar* avatar) override;
    StringId interaction(int index, PiWobAvatar* avatar, bool* shown) override;
    bool executeNthInteraction(int index, PiWobAvatar* avatar) override;
    bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar) override;
    char* interactableName(char* buffer, u32 length) override;
    PiGraAsset* highlightIcon() override;
    StringId title(int index) const;
    bool screenAnchor(int* x, int* y) const;

    // The highlight of the current tip: its text as the heading, its place on the screen, its own
    // icon or the question icon once loaded, an edge marker when off the screen.
    StringId highlightTitle(int index, PiWobAvatar* user) override;
    int firstEnabledInteraction(PiWobAvatar* user) override;
    bool highlightScreenAnchor(int anchor, int* x, int* y) override;
    const GrasterDesc* highlightIconImage(bool* flashing) override;
    bool wantsEdgeMarker() override { return true; }
    bool wantsLineOfSight() override { return true; }

    void onAvCustResourceReady(PixAvCustResource1* resource) override;
    void onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1* resource) override;
    void onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1* resource) override;
    void onPreferenceChanged(const StringId& name, const StringId& value, int reason) override;
    void onPreferencesReady(bool ready) override;

    // What the tests look at: the tip shown now (key -1 when none), the queued keys in order,
    // and a tip's stored showings (-1 before the store loads).
    int currentKey() const;
    std::list<int> queuedKeys() const;
    s64 showings(const StringId& name);
    bool showTips() const { return showTips_; }

    // Called by a tag's timer.
    void onTimeout(LabelHelperTag* tag);

private:
    double now() const;
    PiUiWindow* viewport();
    bool exhausted(const StringId& name, int maxShowings);
    // The slot of a tip name in the store, made when absent; false when none is free.
    bool slotOf(const StringId& name, s32* slot);
    void storeShowings(const StringId& name, s64 value);
    void applyShowTips(bool on);
    void makeCurrent(LabelHelperTag* tag);
    void takeDown(bool record);
    void remove(LabelHelperTag* tag);
    void removeAll();
    PiGraAsset* requestImage(const StringId& name);
    void releaseImage(PiGraAsset*& image);

    PixEnvironment* environment_ = nullptr;
    PiGraAssetManager* images_ = nullptr;
    PixAvCustManager* avCust_ = nullptr;
    PixLabelObjectHighlights* highlights_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixClientPreferencesManager* preferences_ = nullptr;
    PiUiWindow* viewport_ = nullptr;
    bool started_ = false;

    u64 pilot_ = 0;
    LabelPilotStore store_{u"LabelHelperTagManager.conf"};
    PiGraAsset* question_ = nullptr;

    std::list<std::unique_ptr<LabelHelperTag>> tags_;
    LabelHelperTag* current_ = nullptr;
    bool dismiss_ = false;
    s32 nextKey_ = 0;
    bool showTips_ = false;
    double lastTakeDown_ = 0.0;
    std::map<std::u16string, double> cleared_;
};
