/*
 * Keeps a highlight node for each registered interactable and for interactables it finds near the
 * pilot, and shows them as rings with an arrow or icon, a menu or a hint. A step applies the
 * unmarks and fades put off by earlier events, refreshes the nearby nodes, projects anchors to the
 * screen, rebuilds menus now and then and spreads the rings over a grid. Rendering then turns the
 * resulting pixel positions into one batch of quads from the atlas. Pointer events come in through
 * the nodes' hot spots, and at most one node is marked at a time. Nodes are referred to from
 * several places (marked_, centre_, fade slots, hint titles, hot spots), so they must be destroyed
 * through removeNode.
 */
#include "Label/LabelObjectHighlights1.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "Dira/PiDira.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PiWobPresence.h"
#include "Label/PixLabelHelperTagManager.h"
#include "LogApi/Log.h"
#include "Math/MathGeometry.h"
#include "Ren/TwodRenderer.h"
#include "Roviv/RovivContact.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Tex/PixTexAsset.h"
#include "Tex/PurgibleTexAssetHelper.h"
#include "TimeApi/PiTimeClock.h"
#include "Twodui/TwoduiManager.h"
#include "Ui/UiEvent.h"
#include "UiWin32/PiUiManager.h"
#include "UnicodeApi/StdlibU.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/RunMode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

static LogFacilityHandle sLog(u"Label");

namespace {

constexpr int kMaxInteractions = 14;
// The interval in steps at which updatePosition builds the menus again.
constexpr int kRebuildEvery = 8;
constexpr int kNarrow = 93;
constexpr int kWide = LabelAtlasWideColumn;
// Sprites of the atlas: wide border and middle, joint, narrow border and middle, narrow joint.
constexpr int kWideBorder = 205, kWideJoint = 207, kNarrowBorder = 209, kNarrowJoint = 211;
constexpr int kIconSpot = 37, kIconSpotWithIcon = 48;
constexpr int kRing = 25, kRingWithIcon = 36;
// The joint sprite with an icon, and how far from the highlight the panel's joint begins.
constexpr int kIconJoint = 208;
constexpr int kJointGap = 2, kJointGapWithIcon = 12;
// Discovery: every 16th step, presences within 8 m of a point just ahead of and below the pilot;
// objects nearer than 5 m (gap between the two spheres) are highlighted.
constexpr int kDiscoverEvery = 16;
constexpr double kDiscoverReach = 8.0;
constexpr double kDiscoverAhead = 0.2;
constexpr double kDiscoverBelow = 0.5;
constexpr double kHighlightWithin = 5.0;
constexpr double kHelperDistance = 2.25;
// Anchors this far from the pilot are not shown for automatic nodes nor given edge markers.
constexpr double kShowWithin = 8.0;
// Horizontal places, in screen widths, for markers of objects outside the view. They are handed
// out from the middle outwards, at most five in a step.
constexpr float kEdgeMarkers[] = {0.5f, 0.4f, 0.6f, 0.3f, 0.7f};
// Minus a quarter turn. With y growing downwards this points straight up, the arrow's direction
// when the two anchors coincide or the second one is unknown.
constexpr double kArrowNone = -1.5707963267948966;

// The help tips put up by the highlights: data-driven texts, each also the tip's name.
_dataDrivenSprintfHandle* ArrowTipText()
{
    static _dataDrivenSprintfHandle* const text = RegisterDataDrivenSprintfHandle(
        u"Helper Tag: Click on the floating arrow to pick an item up or interact with it.", u"");
    return text;
}

_dataDrivenSprintfHandle* BusyTipText()
{
    static _dataDrivenSprintfHandle* const text = RegisterDataDrivenSprintfHandle(
        u"Helper Tag: A person with an eye monitor is busy and won't be able to see your chat balloons.", u"");
    return text;
}

// Registered at program start, as every data-driven text.
[[maybe_unused]] const bool sTipTextsRegistered = ArrowTipText() != nullptr && BusyTipText() != nullptr;

// Formats a tip text once, when first needed.
const StringId& TipText(StringId& cached, _dataDrivenSprintfHandle* handle)
{
    // The text is formatted on the first request and then kept for later calls.
    if (cached.isNull())
        cached = StringIdDataDrivenSprintf(handle, PoxHttpQuery());
    return cached;
}
constexpr double kArrowTipAfter = 2.0;

// Shared by every manager, as the step that discovers is.
int sDiscoverCount = 0;

// Lets a line-of-sight ray pass through the object it is cast toward.
struct TargetFilter final : PixRovivRayFilter
{
    explicit TargetFilter(u64 d) : doid(d) {}
    bool skipObject(u64 candidate, const void*) override { return candidate == doid; }
    u64 doid;
};

// A null argument is written as empty text, so the format u"%s:" yields a lone ":", which
// buildMenu recognises as a missing title.
StringId Formatted(const WChar* format, const StringId& argument, int units)
{
    std::vector<WChar> buffer(static_cast<size_t>(units), 0);
    SnprintfU(buffer.data(), units, format, argument.isNull() ? u"" : argument.chars());
    return GetStringId(buffer.data());
}

} // namespace

// One highlight with its menu, hot spots and atlas slots. It passes pointer events to the owner as
// an entry index, where -1 stands for the icon's spot, and it watches the domain of its
// interactable so that the object is not called after its end.
struct LabelObjectHighlights1::Node final : PixTwodHotSpotUser, FidTerminationWatch::Context
{
    Node(LabelObjectHighlights1& o, PiWobInteractable* i) : owner(o), object(i)
    {
        watch.setContext(this);
        watch.watch(object);
    }
    // A node removed before its interactable's domain ends is not told of the end.
    ~Node() { watch.watch(nullptr); }

    // Texts by index, as buildMenu uses them: 0 is the title, 1 the heading over the interactions,
    // 2 a wording that replaces the interaction's name in the hint, 3 and 4 further hint lines.
    // The result stays null when the object gives none.
    StringId title(int index)
    {
        StringId t;
        FidGuardedCall(object, [&] { t = object->highlightTitle(index, owner.pilot_); });
        return t;
    }
    int firstEnabled()
    {
        int first = -1;
        FidGuardedCall(object, [&] { first = object->firstEnabledInteraction(owner.pilot_); });
        return first;
    }
    // The place of a spot in spots is the index of its entry, as placeHotSpots keeps both lists in
    // step. An unknown spot gives -1, the same value as the icon.
    int entryOf(TwodHotSpot* spot) const
    {
        for (size_t i = 0; i < spots.size(); ++i)
            if (spots[i] == spot)
                return static_cast<int>(i);
        return -1;
    }

    void onTwodHotSpotUiEvent(UiEvent& event, TwodHotSpot* spot, bool captured, TwodHotSpotHit& hit) override
    {
        owner.onEvent(this, spot == icon ? -1 : entryOf(spot), event, captured, hit.kind != TwodHotSpotKindNone);
    }
    void onTwodHotSpotEnter(TwodHotSpot* spot) override { owner.onEnter(this, spot == icon ? -1 : entryOf(spot)); }
    void onTwodHotSpotLeave(TwodHotSpot*) override { owner.onLeave(this); }
    const WChar* twodHotSpotTooltipText(TwodHotSpot*, void*, int*, int) override { return nullptr; }
    // The interactable's domain ended: the node goes at the next step and is not called again.
    void onWatchedFidTerminated() override
    {
        // Only flags are set, because the call may come while the nodes are being walked. validate
        // and discover work out stale afresh from gone, so gone is the mark that lasts until
        // removeStale.
        gone = true;
        stale = true;
    }

    LabelObjectHighlights1& owner;
    PiWobInteractable* object;
    StringId titleText;
    // A label's highlight has no ring or arrow, hangs its panel directly below the tag, follows
    // its anchor without easing and takes no part in the search for grid cells.
    bool isLabel = false;
    // visible: has a place on the screen since the last step. active: its menu is open. showsHint:
    // holds its title's entry in helperTitles_. hintArmed: the pilot came close enough for a hint.
    // choiceOpen: the button is held on it, which colours the selected entry.
    bool visible = false, active = false, showsHint = false, hintArmed = false, choiceOpen = false;
    // Two independent reasons to stay lit: hovered comes from setHovered (the pointer on a name
    // tag), hoverActivated from the node's own hot spots. Ending one does not close the highlight
    // while the other holds.
    bool hovered = false, hoverActivated = false, wide = false;
    bool automatic = false, stale = false, gone = false;
    double arrowAngle = kArrowNone;
    // When the proximity hint was armed (0: gone), and whether it fades.
    double hintStart = 0.0;
    bool hintFades = false;
    // Kept to notice a change of image by comparing pointers, and for the image's size when
    // drawing.
    const GrasterDesc* iconImage = nullptr;
    int iconSlot = LabelAtlasNoSlot;
    bool flashing = false;
    // Drawn only while active or near the pointer.
    bool nearPointer = false;
    bool hasIcon() const { return iconSlot != LabelAtlasNoSlot; }
    // The panel's preferred and current side: toward larger y (below) or smaller y.
    bool preferBelow = true, below = true, layoutReset = true;
    u64 doid = 0;
    // The world object the doid map gave for the doid when the node was found (automatic nodes);
    // compared, never called, until the map gives it again.
    PiDira* world = nullptr;
    FidTerminationWatch watch;
    // Indexes into entries, not interaction numbers; -1 means none.
    int defaultEntry = -1, selected = -1;
    std::vector<MenuEntry> entries;
    // Runs parallel to entries, with null for an entry that has no spot.
    std::vector<TwodHotSpot*> spots;
    TwodHotSpot* icon = nullptr;
    // Where the ring is drawn and where it is heading, both in units of the screen width,
    // vertically too.
    float x = -1.0f, y = -1.0f, targetX = -1.0f, targetY = -1.0f;
    // The grid cell of the last placement, -1 when no cell was found.
    int column = -1, row = -1;
    int pixelX = 0, pixelY = 0, left = 0, width = kNarrow;
};

LabelObjectHighlights1::LabelObjectHighlights1() = default;

LabelObjectHighlights1::~LabelObjectHighlights1()
{
    // Drawing and tips are shut down first, then the published pointer is taken back. removeNode
    // takes its node out of the list, so both loops end with empty lists.
    stop();
    withdraw();
    while (!automaticOrder_.empty())
        removeNode(automaticOrder_.back());
    while (!order_.empty())
        removeNode(order_.back());
}

void LabelObjectHighlights1::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    if (environment_ == nullptr)
        return;
    // Published before the other services are looked up; the pointer stays in the environment
    // until withdraw.
    environment_->setVariable(StringId(LabelObjectHighlightsEnvName), static_cast<PixLabelObjectHighlights*>(this),
                              true);
    hotSpots_ = static_cast<PixTwoduiManager*>(environment_->variable(StringId(TwoduiManagerEnvName)));
    screen_ = static_cast<PixLayoutManager*>(environment_->variable(StringId(u"layoutManager")));
    avCust_ = static_cast<PixAvCustManager*>(environment_->variable(StringId(u"avCustManager")));
    presences_ = GetWobPresenceDirectory(environment_);
    queue_ = static_cast<PiEventQueue*>(environment_->variable(StringId(EventQueueEnvName)));
    if (PixSoundManager3* soundManager = GetSoundManager3(environment_))
        FidGuardedCall(soundManager, [&] { sounds_ = soundManager->uiSoundPlayer(); });
    atlas_.setEnvironment(environment_);
}

void LabelObjectHighlights1::start()
{
    if (started_)
        return;
    started_ = true;
    if (screen_ != nullptr)
        screen_->addTransientManager(this);
    openDrawing();
}

void LabelObjectHighlights1::stop()
{
    if (!started_)
        return;
    started_ = false;
    // The tips need their manager to be cleared, and closeDrawing drops the atlas callback and the
    // buffers; the nodes themselves survive a stop and are shown again after the next start.
    clearTips();
    closeDrawing();
    if (screen_ != nullptr)
        screen_->removeTransientManager(this);
}

// The interface sounds: 1 a menu opened (one at a time), 3 another entry selected, 5 an
// interaction run.
void LabelObjectHighlights1::playSound(int number)
{
    if (sounds_ != nullptr)
        FidGuardedCall(sounds_, [&] { sounds_->playUiSound(number, 1.0, 0); });
}

PixLabelHelperTagManager* LabelObjectHighlights1::tips()
{
    // Looked up at first use, since LabelManager1 gives the environment to the highlights before
    // the help tips publish themselves.
    if (tips_ == nullptr && environment_ != nullptr)
        tips_ = GetLabelHelperTagManager(environment_);
    return tips_;
}

double LabelObjectHighlights1::now() const
{
    // Without a queue or clock the time stands at 0, so a hint's age stays 0 and it does not fade.
    return queue_ != nullptr && queue_->timeClock() != nullptr ? queue_->timeClock()->time() : 0.0;
}

void LabelObjectHighlights1::clearTips()
{
    // A key of -1 means the tip is not up, so a second call has nothing to clear.
    for (int* key : {&busyTip_, &arrowTip_})
        if (*key != -1) {
            if (PixLabelHelperTagManager* t = tips())
                FidGuardedCall(t, [&] { t->clearHelperTag(*key, false); });
            *key = -1;
        }
}

void LabelObjectHighlights1::showArrowTip()
{
    // What the last frame drew goes.
    if (!drawnAutomatic_) {
        shownAutomaticSince_ = 0.0;
        return;
    }
    // The tip needs an automatic highlight drawn in each frame for more than two seconds: first
    // seen at 10.0 it is asked for just after 12.0. A step after a frame without one sets the
    // start back to 0.
    const double t = now();
    if (shownAutomaticSince_ == 0.0)
        shownAutomaticSince_ = t;
    if (t > shownAutomaticSince_ + kArrowTipAfter && arrowTip_ == -1)
        if (PixLabelHelperTagManager* h = tips())
            FidGuardedCall(h, [&] { arrowTip_ = h->showHelperTag(TipText(arrowTipText_, ArrowTipText()), -1.0); });
}

void LabelObjectHighlights1::withdraw()
{
    // The variable is cleared only while it still holds this object, so a manager published later
    // is left alone.
    if (environment_ != nullptr &&
        environment_->variable(StringId(LabelObjectHighlightsEnvName)) == static_cast<PixLabelObjectHighlights*>(this))
        environment_->setVariable(StringId(LabelObjectHighlightsEnvName), nullptr, true);
}

void LabelObjectHighlights1::setPilot(PiWobAvatar* avatar, u64 doid)
{
    FidSystemScope system;
    // The old pilot's store is closed before anything changes, so settings made from now on are
    // not written to it.
    store_.close();
    pilot_ = avatar;
    pilotDoid_ = avatar != nullptr ? doid : 0;
    if (avatar == nullptr)
        return;
    // The current menu state is applied once more, because onMenuNotify only records it while
    // there is no pilot.
    onMenuNotify(expanded_);
    if (pilotDoid_ != 0)
        store_.open(avCust_, this);
}

void LabelObjectHighlights1::onAvCustResourceReady(PixAvCustResource1* resource)
{
    PixAvCustResourceValues* values = resource->avCustResourceValues();
    s64 value = 0;
    // A name missing from the store leaves the present setting as it is. Only exactly 1 turns
    // OneMenu on, whereas any nonzero value turns CtrlOnly on.
    if (values->intValue(u"OneMenu", &value))
        oneMenu_ = value == 1;
    if (values->intValue(u"CtrlOnly", &value))
        ctrlOnly_ = value != 0;
    if (values->intValue(u"HelperHighlight", &value))
        helperHighlight_ = static_cast<s32>(value);
}

void LabelObjectHighlights1::onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1*)
{
    store_.saveEnded(save, true, u"LabelObjectHighlights");
}

void LabelObjectHighlights1::onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1*)
{
    store_.saveEnded(save, false, u"LabelObjectHighlights");
}

void LabelObjectHighlights1::setOneMenu(bool on)
{
    FidSystemScope system;
    const bool expanded = expanded_;
    // The menus are collapsed under the old mode and expanded under the new one. Changing oneMenu_
    // alone would leave all the menus open that the many-menu mode had opened.
    onMenuNotify(false);
    oneMenu_ = on;
    onMenuNotify(expanded);
    store_.writeInt(u"OneMenu", on ? 1 : 0);
}

void LabelObjectHighlights1::setMenusWithoutCtrl(bool on)
{
    FidSystemScope system;
    // The store keeps the opposite of the parameter: menus allowed without Ctrl are saved as
    // CtrlOnly 0.
    ctrlOnly_ = !on;
    store_.writeInt(u"CtrlOnly", ctrlOnly_ ? 1 : 0);
}

void LabelObjectHighlights1::setHelperHighlight(s32 value)
{
    FidSystemScope system;
    helperHighlight_ = value;
    store_.writeInt(u"HelperHighlight", value);
}

void LabelObjectHighlights1::layoutScreenSize(int width, int height)
{
    // Screen positions are divided by the width throughout, so empty sizes are ignored and the
    // last good one stays.
    if (width <= 0 || height <= 0)
        return;
    width_ = width;
    height_ = height;
}

void LabelObjectHighlights1::onMenuNotify(bool expanded)
{
    // A change of state lets each panel choose its side again in layout; while expanded it
    // otherwise keeps the side it has.
    if (expanded != expanded_)
        for (Node* n : nodes())
            n->layoutReset = true;
    expanded_ = expanded;
    if (pilot_ == nullptr)
        return;
    // In one-menu mode the open menu belongs to the marked node, so collapsing closes that one.
    // Expanding opens nothing by itself there; the pointer does.
    if (!expanded_ && oneMenu_ && marked_ != nullptr)
        deactivate(marked_);
    for (Node* n : nodes()) {
        // Hints go on both expanding and collapsing; a collapsed node gets its hint back when its
        // menu is next rebuilt.
        leaveHelperTitles(n);
        if (!oneMenu_) {
            if (expanded_)
                activate(n);
            else
                deactivate(n);
        }
    }
}

LabelObjectHighlights1::Node* LabelObjectHighlights1::node(PiWobInteractable* object) const
{
    auto it = registered_.find(object);
    return it != registered_.end() ? it->second.get() : nullptr;
}

LabelObjectHighlights1::Node* LabelObjectHighlights1::automaticNode(PiWobInteractable* object) const
{
    auto it = automatic_.find(object);
    return it != automatic_.end() ? it->second.get() : nullptr;
}

std::vector<LabelObjectHighlights1::Node*> LabelObjectHighlights1::nodes() const
{
    // The list is a new vector, so the callers' loops do not depend on the member lists.
    // Registered nodes come first and therefore also choose their grid cells first.
    std::vector<Node*> all = order_;
    all.insert(all.end(), automaticOrder_.begin(), automaticOrder_.end());
    return all;
}

void LabelObjectHighlights1::addHighlight(PiWobInteractable* object, bool isLabel, bool isHelper)
{
    FidSystemScope system;
    if (object == nullptr)
        return;
    Node* n = node(object);
    // Adding a known object keeps its node and its isLabel flag, but a repeated call may still
    // make it the centre.
    if (n == nullptr) {
        auto made = std::make_unique<Node>(*this, object);
        n = made.get();
        n->isLabel = isLabel;
        // Titles are asked for a certain pilot, so without one a substitute is taken. titleText is
        // not refreshed later; it serves as the key for hints and in the log, while the menu asks
        // for its title anew.
        n->titleText = pilot_ != nullptr ? n->title(0) : GetStringId(u"Unknown");
        registered_.emplace(object, std::move(made));
        order_.push_back(n);
        if (expanded_ && !oneMenu_)
            activate(n);
    }
    if (isHelper) {
        // The newest helper wins; the former centre stays registered as an ordinary highlight.
        if (centre_ != nullptr && centre_ != n)
            LogWrite(sLog, 4, u"Objects fighting to be the center of attention");
        centre_ = n;
    }
}

void LabelObjectHighlights1::removeHighlight(PiWobInteractable* object)
{
    FidSystemScope system;
    if (Node* n = node(object))
        removeNode(n);
}

void LabelObjectHighlights1::removeNode(Node* n)
{
    // Every reference to the node is cleared before the map entry, which owns it, is erased at the
    // end. Atlas texts and the icon slot are returned and the hot spots removed here as well,
    // since ~Node does none of that.
    if (centre_ == n)
        centre_ = nullptr;
    leaveHelperTitles(n);
    deactivate(n);
    leaveFadeSlots(n);
    releaseTexts(n);
    removeHotSpots(n);
    if (n->iconSlot != LabelAtlasNoSlot)
        atlas_.freeSlot(n->iconSlot);
    n->iconSlot = LabelAtlasNoSlot;
    if (marked_ == n)
        marked_ = nullptr;
    if (n->automatic) {
        std::erase(automaticOrder_, n);
        automatic_.erase(n->object);
    } else {
        std::erase(order_, n);
        registered_.erase(n->object);
    }
}

void LabelObjectHighlights1::setHovered(PiWobInteractable* object)
{
    FidSystemScope system;
    Node* n = node(object);
    if (n == nullptr)
        return;
    n->hovered = true;
    // Activation builds the menu and with it defaultEntry, so the selection can be set only
    // afterwards. Marking comes last and closes or unmarks the node that was marked before.
    activate(n);
    n->selected = n->defaultEntry;
    mark(n);
}

void LabelObjectHighlights1::clearHovered(PiWobInteractable* object)
{
    FidSystemScope system;
    Node* n = node(object);
    if (n == nullptr)
        return;
    n->hovered = false;
    // If the pointer is meanwhile on the node's own hot spots, the highlight stays open and
    // onLeave ends it later.
    if (!n->hoverActivated)
        fade(n);
}

void LabelObjectHighlights1::setChoiceOpen(PiWobInteractable* object, bool open)
{
    FidSystemScope system;
    Node* n = node(object);
    // A click on a name tag runs the first enabled interaction, so only the default entry may look
    // pressed. If the pointer has selected another entry, the call changes nothing.
    if (n != nullptr && n->selected == n->defaultEntry)
        n->choiceOpen = open;
}

void LabelObjectHighlights1::fade(Node* n)
{
    // The node takes the first slot that is free or already its own, and the next step deactivates
    // it. Activation in the meantime takes it out again, so moving between two spots of one
    // highlight does not close it.
    for (Node*& slot : fadeSlots_)
        if (slot == nullptr || slot == n) {
            slot = n;
            return;
        }
}

void LabelObjectHighlights1::leaveFadeSlots(Node* n)
{
    for (Node*& slot : fadeSlots_)
        if (slot == n)
            slot = nullptr;
}

void LabelObjectHighlights1::leaveHelperTitles(Node* n)
{
    if (!n->showsHint)
        return;
    n->showsHint = false;
    // The entry is found by its node rather than by its title, so another node's hint under the
    // same title is not removed.
    for (auto it = helperTitles_.begin(); it != helperTitles_.end(); ++it)
        if (it->second == n) {
            helperTitles_.erase(it);
            return;
        }
    LogWrite(sLog, 2, u"tag=c53fe1cf inZamtaHelperHighlight out of sync with activeHelperHighlightTitles\n");
}

void LabelObjectHighlights1::activate(Node* n)
{
    if (!n->active) {
        // An open menu takes the place of the hint, so the hint's title becomes free for another
        // object.
        leaveHelperTitles(n);
        // Set before buildMenu, which offers a hint only to nodes that are not active.
        n->active = true;
        if (oneMenu_)
            playSound(1);
        buildMenu(n);
    }
    // Also done for a node that was active already: this is what cancels a fade requested by an
    // earlier leave.
    leaveFadeSlots(n);
}

void LabelObjectHighlights1::deactivate(Node* n)
{
    if (n->active) {
        // The mark goes first, so that the selection is reset as well. The layout at the end runs
        // without entries and thereby removes their hot spots.
        if (marked_ == n)
            unmark();
        n->active = false;
        n->choiceOpen = false;
        releaseTexts(n);
        layout(n);
    }
    leaveFadeSlots(n);
}

void LabelObjectHighlights1::mark(Node* n)
{
    // With one menu at a time the previous node closes completely; with many menus it stays open
    // and merely loses its selection.
    if (marked_ != nullptr && marked_ != n) {
        if (oneMenu_)
            deactivate(marked_);
        else
            unmark();
    }
    marked_ = n;
    // Crossing from one spot to the next gives a leave and then an enter; clearing the flag here
    // keeps that leave from unmarking the node in the next step.
    unmarkPending_ = false;
}

void LabelObjectHighlights1::unmark()
{
    if (marked_ != nullptr)
        marked_->selected = -1;
    marked_ = nullptr;
    unmarkPending_ = false;
}

void LabelObjectHighlights1::releaseTexts(Node* n)
{
    // An entry carries a text only if placeText succeeded in placeLine, so each release matches
    // one placement.
    for (const MenuEntry& e : n->entries)
        if (!e.text.isNull())
            atlas_.releaseText(e.text);
    n->entries.clear();
    n->wide = false;
    n->defaultEntry = -1;
}

bool LabelObjectHighlights1::placeLine(Node* n, const StringId& text, int interaction, bool shaded, bool leftAlign)
{
    MenuEntry e;
    e.interaction = interaction;
    e.shaded = shaded;
    // The entry is appended in any case, so that line numbers stay predictable. A null text gives
    // a line without height and counts as success; only a text the atlas could not take returns
    // false.
    if (!text.isNull() && atlas_.placeText(text, leftAlign)) {
        e.text = text;
        const int slot = atlas_.textEntry(text)->slot;
        e.height = atlas_.rect(slot).height;
        // Slots of the first column hold the wide texts; a single such line widens the whole
        // panel.
        if (slot < LabelAtlasSlotsPerColumn)
            n->wide = true;
    } else if (!text.isNull()) {
        n->entries.push_back(e);
        return false;
    }
    n->entries.push_back(e);
    return true;
}

void LabelObjectHighlights1::buildMenu(Node* n)
{
    if (pilot_ == nullptr)
        return;
    // The texts of the last build are returned before new ones are placed, which also resets wide
    // and defaultEntry for this build.
    releaseTexts(n);
    PiWobInteractable* object = n->object;
    // The title; ":" alone leaves the line empty.
    StringId title = Formatted(u"%s:", n->title(0), 32);
    if (title.chars()[0] == u':' && title.chars()[1] == 0)
        title = StringId();
    placeLine(n, title, -1, false, false);
    n->entries.emplace_back(); // the heading or hint line, filled below

    int count = 0;
    FidGuardedCall(object, [&] { count = object->numInteractions(pilot_); });
    int enabled = 0;
    std::vector<std::pair<StringId, int>> names;
    for (int i = 0; i < count; ++i) {
        bool shown = false;
        StringId name;
        bool keep = false;
        FidGuardedCall(object, [&] {
            name = object->interaction(i, pilot_, &shown);
            keep = object->keepsCase(i);
        });
        if (!shown)
            continue;
        // Shown interactions are counted in the collapsed state too, since the hint's wording
        // depends on whether there is more than one.
        ++enabled;
        if (expanded_) {
            std::vector<WChar> text(256, 0);
            SnprintfU(text.data(), 256, u"%s", name.isNull() ? u"" : name.chars());
            // Names are put in capitals unless the object asks to keep its own spelling.
            if (!keep)
                struprU(text.data());
            names.emplace_back(GetStringId(text.data()), i);
        }
        if (enabled == kMaxInteractions) {
            LogWrite(sLog, 2,
                     u"tag=fff9e2d5 ObjectHighlights has reached max interactions for object \"%s\" (cropping list).",
                     n->titleText.isNull() ? u"" : n->titleText.chars());
            break;
        }
    }

    if (expanded_) {
        StringId heading = n->title(1);
        // The placeholder makes way for the heading, so entry 0 is the title, entry 1 the heading,
        // and interactions begin at entry 2. Every second interaction is shaded to tell the rows
        // apart.
        n->entries.pop_back();
        placeLine(n, heading, -1, false, false);
        for (size_t k = 0; k < names.size(); ++k)
            placeLine(n, names[k].first, names[k].second, k % 2 == 1, false);
        const int first = n->firstEnabled();
        // The first interaction entry is taken provisionally and replaced by the one the object
        // calls first enabled. With interactions 0, 2 and 5 in entries 2, 3 and 4 and a first
        // enabled of 2, the loop takes entry 2, then entry 3, and stops. If the first enabled one
        // is not listed, entry 2 remains.
        for (size_t e = 0; e < n->entries.size(); ++e)
            if (n->entries[e].interaction >= 0 && (n->entries[e].interaction == first || n->defaultEntry < 0)) {
                n->defaultEntry = static_cast<int>(e);
                if (n->entries[e].interaction == first)
                    break;
            }
    } else {
        n->entries.pop_back();
        // Another object's hint under the same title keeps this one out; the node's own hint is
        // rebuilt with its menu.
        bool hint = false;
        // A hint needs a closed menu, a pilot who came near, the helper setting, something to run
        // and a title. Of several objects with one title only one shows it, so a pile of equal
        // items does not repeat the same line.
        if (!n->active && n->hintArmed && helperHighlight_ != 0 && enabled > 0 && !n->titleText.isNull()) {
            const auto holder = helperTitles_.find(n->titleText.chars());
            hint = holder == helperTitles_.end() || holder->second == n;
        }
        // The object itself is asked last, when the cheaper conditions hold.
        if (hint)
            FidGuardedCall(object, [&] { hint = object->wantsHint(); });
        StringId wording;
        if (hint) {
            const int first = n->firstEnabled();
            bool shown = false;
            if (first >= 0)
                FidGuardedCall(object, [&] { wording = object->interaction(first, pilot_, &shown); });
            StringId alternative = n->title(2);
            if (!alternative.isNull())
                wording = alternative;
            hint = !wording.isNull();
        }
        if (hint) {
            std::vector<WChar> lower(32, 0);
            SnprintfU(lower.data(), 32, u"%s", wording.chars());
            strlwrU(lower.data());
            std::vector<WChar> line(256, 0);
            // An interaction "Pick Up" reads "Hold Ctrl to pick up." when it is the only one and
            // "Hold Ctrl to pick up and more!" when there are others.
            SnprintfU(line.data(), 256, enabled < 2 ? u"Hold Ctrl to %s." : u"Hold Ctrl to %s and more!", lower.data());
            // The title is claimed only once the line has its place in the atlas. If that fails,
            // the empty entry is taken off again and the title stays free for others.
            if (placeLine(n, GetStringId(line.data()), -1, false, false)) {
                n->showsHint = true;
                helperTitles_[n->titleText.chars()] = n;
                bool stays = false;
                FidGuardedCall(object, [&] { stays = object->hintStays(); });
                n->hintFades = !stays;
                placeLine(n, n->title(3), -1, false, false);
                placeLine(n, n->title(4), -1, false, false);
            } else {
                n->entries.pop_back();
            }
        }
    }
    layout(n);
}

bool LabelObjectHighlights1::anchorPoint(Node* n, int anchor, float* x, float* y, double* distance)
{
    int px = 0, py = 0;
    bool onScreen = false, inWorld = false;
    Triple point(0, 0, 0);
    FidGuardedCall(n->object, [&] {
        // A fixed place on the screen takes precedence over a point in the world, which is then
        // not asked for. Anchor 0 is the highlight's own place, anchor 1 the point its arrow aims
        // at.
        onScreen = n->object->highlightScreenAnchor(anchor, &px, &py);
        if (!onScreen)
            inWorld = n->object->highlightAnchor(anchor, &anchorContext_, &point);
    });
    // Both coordinates are divided by the width: pixel (512, 384) on a 1024 wide screen is (0.5,
    // 0.375).
    const float w = static_cast<float>(width_);
    if (onScreen) {
        *x = static_cast<float>(px) / w;
        *y = static_cast<float>(py) / w;
        *distance = 0.0;
        return true;
    }
    if (!inWorld)
        return false;
    Triple own(0, 0, 0);
    double radius = 0.0;
    FastOri orientation = FastOri::identity();
    *distance = pilotPosition(&own, &radius, &orientation) ? Triple::distance(point, own) : 0.0;
    // Registered nodes have their hint armed here, by the distance to the anchor. Automatic nodes
    // are left out because discover arms them by the gap between the two spheres.
    if (anchor == 0 && !n->automatic)
        armHint(n, *distance);
    if (n->automatic && *distance >= kShowWithin)
        return false;
    // The projection may lie outside the screen; updatePosition needs such a result to tell an
    // object out of view from one without an anchor.
    return MathProjectToScreenUnbounded(cameraPosition_, cameraOrientation_, fov_, point,
                                        static_cast<double>(height_) / static_cast<double>(width_), x, y);
}

void LabelObjectHighlights1::updatePosition(Node* n)
{
    float x = 0.0f, y = 0.0f;
    double distance = 0.0;
    bool shown = anchorPoint(n, 0, &x, &y, &distance);
    const bool given = shown;
    // The vertical limit is 0.75 because y is measured in screen widths, which is the full height
    // at 4:3.
    if (shown && (x < 0.0f || x > 1.0f || y < 0.0f || y > 0.75f))
        shown = false;
    if (!shown && given && distance < kShowWithin && edgeMarkers_ < static_cast<int>(std::size(kEdgeMarkers))) {
        bool marker = false;
        FidGuardedCall(n->object, [&] { marker = n->object->wantsEdgeMarker(); });
        if (marker) {
            // The marker sits near the lower edge, above the menu bar: on 1024 by 768 without a
            // bar the usable height is 0.75, capped to 0.65, so y becomes 0.60. edgeMarkers_ gives
            // each marker of this step another x.
            const double usable = static_cast<double>(height_ - barHeight_) / static_cast<double>(width_);
            x = kEdgeMarkers[edgeMarkers_++];
            y = static_cast<float>(std::min(usable, 0.65) - 0.05);
            shown = true;
        }
    }
    // A screen anchor reports distance 0 and returns before anchorPoint arms the hint, so it is
    // armed here as if the pilot stood next to it.
    if (shown && distance == 0.0 && !n->automatic)
        armHint(n, 0.0);
    if (shown) {
        // Shown only while the object wants it; not expanded, a flashing icon shows regardless.
        bool wanted = true;
        FidGuardedCall(n->object, [&] { wanted = n->object->wantsHighlight(); });
        if (!wanted && (expanded_ || !(n->flashing && n->hasIcon())))
            shown = false;
    }
    if (!shown) {
        // A marked node that drops out of sight loses its mark in the next step, the same way as
        // when the pointer leaves it. The layout call then takes its hot spots away.
        if (marked_ == n) {
            unmarkPending_ = true;
            if (oneMenu_)
                fade(n);
        }
        n->visible = false;
        layout(n);
        return;
    }
    n->targetX = x;
    n->targetY = y;
    // A node that has just appeared starts at its target instead of gliding in from an old place.
    // Labels jump each time so that they stay attached to their tags.
    if (!n->visible || n->isLabel) {
        n->x = x;
        n->y = y;
    }
    n->visible = true;
    FidGuardedCall(n->object, [&] { n->nearPointer = n->object->nearPointer(); });
    float rx = 0.0f, ry = 0.0f;
    double unused = 0.0;
    // The arrow runs from the drawn position to the second anchor. Screen y grows downwards, so a
    // dy of 0 or less means the object is level or above; the panel then prefers to hang below,
    // out of the object's way.
    if (anchorPoint(n, 1, &rx, &ry, &unused)) {
        const double dx = rx - n->x, dy = ry - n->y;
        n->arrowAngle = dx * dx + dy * dy < 1e-24 ? kArrowNone : std::atan2(dy, dx);
        n->preferBelow = dy <= 0.0;
    }
    updateIcon(n);
    // Met when rebuildCount_ leaves remainder 5 on division by 8, so at 5, 13, 21. In between,
    // names and enabled interactions may be up to eight steps old, which is why onEvent asks again
    // before it runs one.
    if ((rebuildCount_ + 2) % kRebuildEvery == 7 && (n->active || !expanded_))
        buildMenu(n);
    layout(n);
}

void LabelObjectHighlights1::layout(Node* n)
{
    n->pixelX = static_cast<int>(std::lround(n->x * static_cast<float>(width_)));
    n->pixelY = static_cast<int>(std::lround(n->y * static_cast<float>(width_)));
    n->width = n->wide || n->hasIcon() ? kWide : kNarrow;
    // Without an icon the panel lies one pixel further left: a narrow panel 93 wide around pixel
    // 512 starts at 512 - 46 - 1 = 465.
    n->left = n->pixelX - n->width / 2 - (n->hasIcon() ? 0 : 1);
    const int border = atlas_.rect(n->wide || n->hasIcon() ? kWideBorder : kNarrowBorder).height;
    int entriesHeight = 0;
    for (const MenuEntry& e : n->entries)
        entriesHeight += e.height;
    int top = n->pixelY;
    if (n->isLabel) {
        n->below = true;
        top += border;
    } else {
        // A collapsed node weighs its side at each layout; an expanded one does so only after a
        // reset, so an open menu does not jump across its ring while the object moves.
        if (n->layoutReset || !expanded_) {
            // The preferred side, unless the panel would leave the screen's middle 80% there.
            n->below = n->preferBelow;
            // On a screen 768 high the limits are about 77 and 691 pixels. A panel that crosses
            // the upper limit goes below, and one that crosses the lower limit goes above; the new
            // side is not tested again.
            if (!n->below && n->pixelY - entriesHeight < 0.1 * height_)
                n->below = true;
            else if (n->below && n->pixelY + entriesHeight > 0.9 * height_)
                n->below = false;
            // Kept until the node has been placed with both its anchors read.
            if (n->visible)
                n->layoutReset = false;
        }
        const int joint = n->hasIcon() ? kJointGapWithIcon + atlas_.rect(kIconJoint).height
                                       : kJointGap + atlas_.rect(n->wide ? kWideJoint : kNarrowJoint).height;
        // A panel above ends one joint short of the ring, so its top is found by subtracting the
        // full height of its entries. The entries run downwards in the same order on either side.
        top = n->below ? n->pixelY + joint : n->pixelY - joint - entriesHeight;
    }
    for (MenuEntry& e : n->entries) {
        e.top = top;
        top += e.height;
    }
    placeHotSpots(n);
}

void LabelObjectHighlights1::removeHotSpots(Node* n)
{
    if (hotSpots_ != nullptr) {
        if (n->icon != nullptr)
            hotSpots_->removeHotSpot(n->icon);
        for (TwodHotSpot* s : n->spots)
            if (s != nullptr)
                hotSpots_->removeHotSpot(s);
    }
    // The pointers are forgotten along with the spots, so a later placeHotSpots makes new ones
    // instead of updating removed ones.
    n->icon = nullptr;
    n->spots.clear();
}

void LabelObjectHighlights1::placeHotSpots(Node* n)
{
    if (hotSpots_ == nullptr)
        return;
    const bool marked = marked_ == n;
    // Icon and entries, marked and unmarked, have four different depths, so overlapping spots of
    // the marked node and of others do not tie.
    const float iconDepth = marked ? 0.81f : 0.8f, entryDepth = marked ? 0.83f : 0.82f;
    // The ring's square, or a label's panel while its menu is shown.
    bool iconShown = n->visible;
    const int spot = n->hasIcon() ? kIconSpotWithIcon : kIconSpot;
    // A square around the ring, 37 pixels wide or 48 with an icon. The right and lower edges are
    // counted from the left and upper ones, so the odd size is not lost in the halving.
    int l = n->pixelX - spot / 2, t = n->pixelY - spot / 2, r = l + spot, b = t + spot;
    if (n->isLabel) {
        // A label has no ring to hit; its icon spot covers the open panel from the tag down to the
        // last entry.
        iconShown = n->visible && n->active && !n->entries.empty();
        l = n->left;
        t = n->pixelY;
        r = n->left + n->width;
        b = n->entries.empty() ? t : n->entries.back().top + n->entries.back().height;
    }
    if (!iconShown) {
        if (n->icon != nullptr)
            hotSpots_->removeHotSpot(n->icon);
        n->icon = nullptr;
    } else if (n->icon == nullptr) {
        n->icon = hotSpots_->addTwodRectangleHotSpot(n, l, t, r, b, iconDepth);
    } else {
        hotSpots_->updateTwodRectangleHotSpot(n->icon, l, t, r, b, iconDepth);
    }
    const bool entriesShown = n->visible && (n->active || n->showsHint);
    // The list first grows to the longer of the old and new menus so that the loop also meets
    // spots whose entries are gone. After a change from five entries to two, spots 2 to 4 are
    // removed in the loop and the list is cut to two at the end.
    n->spots.resize(std::max(n->spots.size(), n->entries.size()), nullptr);
    for (size_t i = 0; i < n->spots.size(); ++i) {
        TwodHotSpot*& spot = n->spots[i];
        // Lines without height, such as an empty title, get no spot.
        const bool want = entriesShown && i < n->entries.size() && n->entries[i].height > 0;
        if (!want) {
            if (spot != nullptr)
                hotSpots_->removeHotSpot(spot);
            spot = nullptr;
            continue;
        }
        const MenuEntry& e = n->entries[i];
        if (spot == nullptr)
            spot = hotSpots_->addTwodRectangleHotSpot(n, n->left, e.top, n->left + n->width, e.top + e.height,
                                                      entryDepth);
        else
            hotSpots_->updateTwodRectangleHotSpot(spot, n->left, e.top, n->left + n->width, e.top + e.height,
                                                  entryDepth);
    }
    n->spots.resize(n->entries.size());
}

void LabelObjectHighlights1::step()
{
    ++flashCount_;
    // The order of a step matters. Deferred unmarks and fades run first, so the pointer events
    // since the last step have had their chance to cancel them. Nodes are added and removed next,
    // and positions follow for the nodes that remain. The grid comes last because it needs the
    // targets of all of them.
    copySprites();
    if (unmarkPending_)
        unmark();
    if (centre_ != nullptr) {
        // The centre of attention stays open while nothing else is marked and gives way as soon as
        // the pointer marks another node.
        if (marked_ != nullptr && marked_ != centre_)
            deactivate(centre_);
        else
            activate(centre_);
    }
    for (Node*& slot : fadeSlots_) {
        Node* n = slot;
        // The slot is emptied before the node is deactivated, so the next step does not find it
        // again.
        slot = nullptr;
        if (n != nullptr)
            deactivate(n);
    }
    showArrowTip();
    // The counter is shared, so with several managers the steps of all of them advance it. Steps
    // without a search still check that the automatic nodes' objects exist.
    if (++sDiscoverCount >= kDiscoverEvery) {
        sDiscoverCount = 0;
        discover();
    } else {
        validate();
    }
    removeStale();
    ++rebuildCount_;
    // The places for edge markers are given out afresh in each step.
    edgeMarkers_ = 0;
    for (Node* n : nodes())
        updatePosition(n);
    placeInGrid();
}

PixDoidDiraMap* LabelObjectHighlights1::doidMap()
{
    if (doidMap_ == nullptr && environment_ != nullptr)
        doidMap_ = static_cast<PixDoidDiraMap*>(environment_->variable(StringId(DoidDiraMapEnvName)));
    return doidMap_;
}

PiDira* LabelObjectHighlights1::worldObject(u64 doid)
{
    PixDoidDiraMap* map = doidMap();
    // Doid 0 stands for no object, so the map is not asked.
    if (map == nullptr || doid == 0)
        return nullptr;
    PiDira* world = nullptr;
    FidGuardedCall(map, [&] {
        world = static_cast<PiDira*>(map->interfaceOfDoid(doid, InterfaceStringIdFromTypeInfo(typeid(PiDira)), -1));
    });
    return world;
}

void LabelObjectHighlights1::validate()
{
    // A node whose interactable's domain ended is stale. One that holds its world object stays
    // only while the map still gives that object for its doid and the object still answers the
    // same interactable.
    const StringId interactableName = InterfaceStringIdFromTypeInfo(typeid(PiWobInteractable));
    for (Node* n : automaticOrder_) {
        n->stale = n->gone;
        if (n->gone || n->world == nullptr)
            continue;
        // Stale until proven otherwise: leaving the loop body early keeps the mark. The stored
        // pointer is only compared, and calls go through the one the map has just returned.
        n->stale = true;
        PiDira* world = worldObject(n->doid);
        if (world != n->world)
            continue;
        void* face = nullptr;
        FidGuardedCall(world, [&] { face = world->getInterface(interactableName, -1); });
        n->stale = face != static_cast<void*>(n->object);
    }
}

void LabelObjectHighlights1::removeStale()
{
    // Copies are walked because removeNode erases from the member lists. Registered nodes go only
    // when their domain has ended; otherwise they stay until removeHighlight.
    const std::vector<Node*> automatic = automaticOrder_;
    for (Node* n : automatic)
        if (n->stale)
            removeNode(n);
    const std::vector<Node*> registered = order_;
    for (Node* n : registered)
        if (n->gone)
            removeNode(n);
}

bool LabelObjectHighlights1::pilotPosition(Triple* position, double* radius, FastOri* orientation)
{
    if (pilot_ == nullptr)
        return false;
    PiWobPresence* own = nullptr;
    FidGuardedCall(pilot_, [&] { own = pilot_->avatarMainPresence(); });
    if (own == nullptr)
        return false;
    FidGuardedCall(own, [&] {
        const u64 step = own->presenceStep();
        // A nonzero result means that there is no position for this step; the present position
        // then serves, with radius 0.
        if (own->presencePositionAt(step, position, radius) != 0) {
            *position = own->presencePosition();
            *radius = 0.0;
        }
        own->presenceOrientationAt(step, orientation);
    });
    return true;
}

void LabelObjectHighlights1::armHint(Node* n, double distance)
{
    const double helperDistance =
        environment_ != nullptr
            ? environment_->doubleVariable(StringId(u"objectHighlightsHelperDistance"), kHelperDistance)
            : kHelperDistance;
    // Arming and disarming lie 1 m apart: by default a hint arms at 2.25 m or nearer and goes
    // beyond 3.25 m. In between it keeps its state, so a pilot on the border does not make it
    // flicker. hintStart is the moment from which the fading is counted.
    if (!n->hintArmed && distance <= helperDistance) {
        n->hintArmed = true;
        n->hintStart = now();
    } else if (n->hintArmed && distance > helperDistance + 1.0) {
        n->hintArmed = false;
        leaveHelperTitles(n);
    }
}

void LabelObjectHighlights1::discover()
{
    // All automatic nodes start out stale, and those found again below are kept. An early return,
    // for example without a pilot, leaves the mark in place, so removeStale then clears them all.
    for (Node* n : automaticOrder_)
        n->stale = true;
    if (pilot_ == nullptr || presences_ == nullptr)
        return;
    Triple at(0, 0, 0);
    double ownRadius = 0.0;
    FastOri orientation = FastOri::identity();
    if (!pilotPosition(&at, &ownRadius, &orientation))
        return;
    PiWobPresence* own = nullptr;
    FidGuardedCall(pilot_, [&] { own = pilot_->avatarMainPresence(); });
    Triple centre = at;
    centre.addScaled(orientation.front(), kDiscoverAhead);
    centre.addScaled(orientation.up(), -kDiscoverBelow);

    const StringId interactableName = InterfaceStringIdFromTypeInfo(typeid(PiWobInteractable));
    const StringId avatarName = InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar));
    bool busy = false;
    struct Found
    {
        PiWobPresence* presence;
        Triple position;
        double radius;
    };
    // The results are collected and the iterator is given back before any object is called, so
    // those calls do not run inside an open search.
    std::vector<Found> found;
    PixWobPresenceIterator* it = nullptr;
    FidGuardedCall(nullptr, [&] { it = presences_->presencesInSphere(centre, kDiscoverReach); });
    if (it == nullptr)
        return;
    Triple position;
    double radius = 0.0;
    while (PiWobPresence* p = it->nextPresenceWithPosition(&position, &radius))
        found.push_back({p, position, radius});
    it->releaseIterator();

    for (const Found& f : found) {
        u64 doid = 0;
        PiWobInteractable* object = nullptr;
        PiWobAvatar* avatar = nullptr;
        FidGuardedCall(f.presence, [&] {
            doid = f.presence->presenceDoid();
            object = static_cast<PiWobInteractable*>(f.presence->presenceQueryInterface(interactableName, -1));
            avatar = static_cast<PiWobAvatar*>(f.presence->presenceQueryInterface(avatarName, -1));
        });
        // Other avatars that are not available put up the busy tip; once one is found the rest are
        // not asked.
        if (avatar != nullptr && f.presence != own && avatar != pilot_)
            FidGuardedCall(avatar, [&] { busy = busy || !avatar->locallyAvailable(); });
        // The pilot's own avatar is not highlighted around itself.
        if (object == nullptr || f.presence == own || (doid != 0 && doid == pilotDoid_))
            continue;
        // The gap between the two spheres, not between their centres: 4.0 m apart with radii 0.5
        // and 0.3 leaves 3.2 m. Overlapping spheres give a negative value, which counts as near
        // and skips the sight test.
        const double distance = Triple::distance(at, f.position) - (f.radius + ownRadius);
        Node* n = automaticNode(object);
        bool sightTest = false;
        FidGuardedCall(object, [&] {
            sightTest = object->wantsLineOfSight() && !object->exemptsFromLineOfSight(pilot_);
        });
        if (sightTest && distance > 1e-12) {
            Triple direction;
            direction.setToDifference(f.position, at);
            const double length = direction.length();
            if (length > 1e-12) {
                direction.scale(1.0 / length);
                TargetFilter filter(doid);
                RovivHitRecord hit;
                bool blocked = false;
                RovivRayCast(presences_, &filter, at, direction, &hit, &blocked, 0.0, 0.0, distance, 0.0);
                // Leaving here also keeps an existing node stale, so a highlight disappears when
                // something comes between the pilot and its object.
                if (blocked)
                    continue;
            }
        }
        // A known node is kept as long as the search finds it, while a new one needs a gap under 5
        // m. An object 6 m away thus keeps its highlight but would not gain one, which stops it
        // blinking at the limit.
        if (n != nullptr) {
            n->stale = n->gone;
            armHint(n, distance);
            continue;
        }
        if (distance >= kHighlightWithin)
            continue;
        auto made = std::make_unique<Node>(*this, object);
        n = made.get();
        n->automatic = true;
        n->doid = doid;
        // Remembered so that validate can tell whether the doid still belongs to the same object.
        n->world = worldObject(doid);
        n->titleText = n->title(0);
        automatic_.emplace(object, std::move(made));
        automaticOrder_.push_back(n);
        if (expanded_ && !oneMenu_)
            activate(n);
    }

    if (!busy && busyTip_ != -1) {
        if (PixLabelHelperTagManager* t = tips())
            FidGuardedCall(t, [&] { t->clearHelperTag(busyTip_, false); });
        busyTip_ = -1;
    } else if (busy) {
        if (PixLabelHelperTagManager* t = tips())
            FidGuardedCall(t, [&] { busyTip_ = t->showHelperTag(TipText(busyTipText_, BusyTipText()), -1.0); });
    }
}

void LabelObjectHighlights1::setCamera(const Triple& position, const FastOri& orientation, double fovDegrees)
{
    cameraPosition_ = position;
    cameraOrientation_ = orientation;
    fov_ = fovDegrees;
}

void LabelObjectHighlights1::onMenuLayout(int barHeight)
{
    barHeight_ = barHeight;
    const double usable = static_cast<double>(height_ - barHeight) / static_cast<double>(width_);
    // The rows that fit between the 0.05 margin and the bar; the factor is 1 divided by the row
    // height 0.044. On 1024 by 768 with a bar of 200 pixels the usable height is 0.555, which
    // gives 11.47 and so 11 rows. From more than 14 on no row is lost.
    const double rows = (usable - 0.05) * 22.727274;
    rowsLost_ = rows > 14.0 ? 0 : kRows - std::max(0, static_cast<int>(rows));
}

bool LabelObjectHighlights1::cellAvailable(int column, int row) const
{
    // Cells outside the grid or behind the menu bar count as taken, so callers may pass any column
    // and row without checking them first.
    return column >= 0 && column < kColumns && row >= 0 && row < kRows && row < kRows - rowsLost_ &&
           grid_[row][column] == nullptr;
}

void LabelObjectHighlights1::claimCell(int column, int row, Node* n)
{
    // A cell that is taken or outside is passed over silently; the first claim stands.
    if (cellAvailable(column, row))
        grid_[row][column] = n;
}

namespace {

int GridColumn(float x)
{
    // Columns are 0.04975 wide after a margin of 0.0025, and the factor is the inverse of that
    // width: x = 0.62 gives 12.41 and so column 12. Places off the screen fall into the outermost
    // columns.
    return std::clamp(static_cast<int>((x - 0.0025f) * 20.100502f), 0, 19);
}

int GridRow(float y)
{
    // Rows are 0.044 high below a margin of 0.05: y = 0.3 gives 5.68 and so row 5.
    return std::clamp(static_cast<int>((y - 0.05f) * 22.727274f), 0, 14);
}

// The cells a highlight searches around its target's cell (c, r), nearest rings first.
std::vector<std::pair<int, int>> SearchOrder(int c, int r)
{
    std::vector<std::pair<int, int>> sequence{{c, r}};
    // Ring k adds 8k cells: the four straight neighbours, then the cells between them, and the
    // corners last. Four rings and the start make a square of 9 by 9 cells. Some of them may lie
    // outside the grid; cellAvailable sorts those out.
    for (int k = 1; k <= 4; ++k) {
        sequence.insert(sequence.end(), {{c, r - k}, {c + k, r}, {c, r + k}, {c - k, r}});
        for (int u = 1; u < k; ++u)
            sequence.insert(sequence.end(), {{c - u, r - k},
                                             {c + u, r - k},
                                             {c + k, r - u},
                                             {c + k, r + u},
                                             {c + u, r + k},
                                             {c - u, r + k},
                                             {c - k, r + u},
                                             {c - k, r - u}});
        sequence.insert(sequence.end(), {{c - k, r - k}, {c + k, r - k}, {c + k, r + k}, {c - k, r + k}});
    }
    sequence.emplace_back(c, r - 5);
    return sequence;
}

} // namespace

void LabelObjectHighlights1::placeInGrid()
{
    for (auto& row : grid_)
        std::fill(std::begin(row), std::end(row), nullptr);
    Node* anchor = marked_ != nullptr ? marked_ : centre_;
    // The open panel of the marked node, or else of the centre, claims the cells it covers before
    // any ring looks for one, so the others move out from under it.
    if (anchor != nullptr && (anchor->active || anchor->showsHint)) {
        const float w = static_cast<float>(width_);
        // The panel hangs on either side of the highlight.
        const int top = anchor->entries.empty() ? anchor->pixelY : std::min(anchor->pixelY, anchor->entries.front().top);
        const int bottom = anchor->entries.empty()
                               ? anchor->pixelY
                               : std::max(anchor->pixelY, anchor->entries.back().top + anchor->entries.back().height);
        const int c0 = GridColumn(static_cast<float>(anchor->left) / w),
                  c1 = GridColumn(static_cast<float>(anchor->left + anchor->width) / w);
        const int r0 = GridRow(static_cast<float>(top) / w), r1 = GridRow(static_cast<float>(bottom) / w);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                claimCell(c, r, anchor);
        claimCell(GridColumn(anchor->x), GridRow(anchor->y), anchor);
    }
    std::vector<Node*> placed;
    for (Node* n : nodes()) {
        // The anchor keeps its place so that the menu in use does not drift, and labels stay with
        // their tags.
        if (n == anchor || n->isLabel)
            continue;
        // A node that finds no free cell keeps -1 and is not pulled anywhere; it stays where it
        // was.
        n->column = n->row = -1;
        for (const auto& [c, r] : SearchOrder(GridColumn(n->targetX), GridRow(n->targetY)))
            if (cellAvailable(c, r)) {
                grid_[r][c] = n;
                n->column = c;
                n->row = r;
                placed.push_back(n);
                break;
            }
    }
    // A second pass, because pullIntoCell looks at the neighbouring cells and these are settled
    // only once all nodes have theirs.
    for (Node* n : placed)
        pullIntoCell(n);
}

void LabelObjectHighlights1::pullIntoCell(Node* n)
{
    const int c = n->column, r = n->row;
    // Half the ring's size.
    const float h = static_cast<float>(n->hasIcon() ? kRingWithIcon : kRing) / (2.0f * static_cast<float>(width_));
    // The centre of the cell: column 12 and row 5 give (0.624, 0.292).
    const float cx = 0.0025f + (static_cast<float>(c) + 0.5f) * 0.04975f;
    const float cy = 0.05f + (static_cast<float>(r) + 0.5f) * 0.044f;
    const bool leftFree = cellAvailable(c - 1, r), rightFree = cellAvailable(c + 1, r);
    float& x = n->targetX;
    float& y = n->targetY;
    // The target needs limiting only toward a neighbour that is taken. It is pushed in until the
    // whole ring lies inside the cell; on a narrow screen, where the ring is wider than the cell
    // (36 pixels of 640 are 0.056), it is centred instead.
    if (!leftFree && x < cx) {
        if (2.0f * h > 0.04975f)
            x = cx;
        else if (x - h < cx - 0.024875f)
            x = cx - 0.024875f + h;
    }
    if (!rightFree && x > cx) {
        if (2.0f * h > 0.04975f)
            x = cx;
        else if (x + h > cx + 0.024875f)
            x = cx + 0.024875f - h;
    }
    // A ring may reach into a free cell beside it, so the cells diagonally above count as well
    // when that side is free. The same holds for the cells below.
    const bool upBlocked = !cellAvailable(c, r - 1) || (leftFree && !cellAvailable(c - 1, r - 1)) ||
                           (rightFree && !cellAvailable(c + 1, r - 1));
    const bool downBlocked = !cellAvailable(c, r + 1) || (leftFree && !cellAvailable(c - 1, r + 1)) ||
                             (rightFree && !cellAvailable(c + 1, r + 1));
    if (upBlocked && y < cy) {
        if (2.0f * h > 0.044f)
            y = cy;
        else if (y - h < cy - 0.022f)
            y = cy - 0.022f + h;
    }
    if (downBlocked && y > cy) {
        if (2.0f * h > 0.044f)
            y = cy;
        else if (y + h > cy + 0.022f)
            y = cy + 0.022f - h;
    }
    const float dx = x - n->x, dy = y - n->y;
    // Targets up to half a screen width away are approached by a fifth of the distance in each
    // step: from 0.50 toward 0.60 it goes 0.52, 0.536 and so on. Greater distances are jumped.
    if (dx * dx + dy * dy <= 0.25f) {
        n->x = 0.2f * x + 0.8f * n->x;
        n->y = 0.2f * y + 0.8f * n->y;
    } else {
        n->x = x;
        n->y = y;
    }
    // The earlier layout of this step used the old position, so panel and hot spots are placed
    // again.
    layout(n);
}

void LabelObjectHighlights1::onEnter(Node* n, int entry)
{
    if (pilot_ == nullptr)
        return;
    n->hoverActivated = true;
    const bool wasActive = n->active;
    const int before = n->selected;
    activate(n);
    // The ring selects the default entry, which activate has just determined for a newly opened
    // menu. A label's panel also lies behind its entries, so entering it keeps the selection.
    n->selected = entry >= 0 ? entry : (n->isLabel ? n->selected : n->defaultEntry);
    n->choiceOpen = false;
    // Opening a menu is not a change of entry; the sound needs a menu that was open already.
    if (wasActive && n->selected != before)
        playSound(3);
    mark(n);
}

void LabelObjectHighlights1::onLeave(Node* n)
{
    // If another node has been marked since, the leave comes too late to matter and must not take
    // away that node's mark.
    if (marked_ != n)
        return;
    n->hoverActivated = false;
    if (!n->hovered) {
        // The unmark waits for the next step, so an enter on a neighbouring spot of the same node
        // can still cancel it.
        unmarkPending_ = true;
        if (oneMenu_)
            fade(n);
    }
}

void LabelObjectHighlights1::onEvent(Node* n, int entry, const UiEvent& event, bool captured, bool over)
{
    if (pilot_ == nullptr || n->gone)
        return;
    if (event.type == UiEventTypeMousePositionChange && event.value2 == UiButtonStateDown && captured) {
        // While the button is held the choice follows the pointer: open over the spot where the
        // press began, closed away from it.
        n->choiceOpen = over;
        return;
    }
    if (event.type != UiEventTypeLeftMouseButton)
        return;
    if (event.value0 == UiButtonStateDown) {
        n->choiceOpen = true;
        return;
    }
    // Object and kind are copied because the node may be destroyed by the interaction; they are
    // enough to look it up again.
    PiWobInteractable* object = n->object;
    const bool automatic = n->automatic;
    if (captured && over) {
        // A click on the ring means the default entry. Title and heading lines carry interaction
        // -1 and run nothing.
        const int e = entry >= 0 ? entry : n->defaultEntry;
        const int interaction = e >= 0 && e < static_cast<int>(n->entries.size()) ? n->entries[e].interaction : -1;
        if (interaction >= 0) {
            // Asked again at the release, since the menu may have been built some steps ago and
            // the interaction may have been withdrawn since.
            bool enabled = false;
            FidGuardedCall(object, [&] { object->interaction(interaction, pilot_, &enabled); });
            // The interaction may take the highlight away (an object put away): the node is
            // looked up again afterwards.
            if (enabled) {
                playSound(5);
                FidGuardedCall(object, [&] { object->executeNthInteraction(interaction, pilot_); });
                // A hint the node showed is gone.
                if (Node* still = automatic ? automaticNode(object) : node(object))
                    still->hintStart = 0.0;
                if (arrowTip_ != -1) {
                    if (PixLabelHelperTagManager* t = tips())
                        FidGuardedCall(t, [&] { t->clearHelperTag(arrowTip_, true); });
                    arrowTip_ = -1;
                }
            } else if (PiUiManager* ui = PlatformDefaultUiManager()) {
                // A disabled entry refuses with the desktop's beep.
                FidGuardedCall(ui, [&] { ui->playDesktopSound(UiDesktopSoundIdBeep); });
            }
        }
    }
    // Looked up a second time for the same reason; n must not be used after the interaction has
    // run.
    if (Node* still = automatic ? automaticNode(object) : node(object))
        still->choiceOpen = false;
}

void LabelObjectHighlights1::updateIcon(Node* n)
{
    const GrasterDesc* image = nullptr;
    bool flashing = false;
    FidGuardedCall(n->object, [&] {
        // An image supplied by the object comes first, and only with such an image can the icon
        // flash.
        image = n->object->highlightIconImage(&flashing);
        // Without an image of its own, the object's icon asset once it has loaded.
        if (image == nullptr) {
            flashing = false;
            PiGraAsset* icon = n->object->highlightIcon();
            if (icon != nullptr && icon->status() == 1)
                image = &icon->grasterDesc();
        }
    });
    n->flashing = image != nullptr && flashing;
    // The same image keeps its slot, so the atlas is not filled anew at every step.
    if (image == n->iconImage)
        return;
    // The old slot is given back before the new one is requested, so a full atlas can still
    // exchange an icon.
    if (n->iconSlot != LabelAtlasNoSlot)
        atlas_.freeSlot(n->iconSlot);
    n->iconImage = image;
    n->iconSlot = image != nullptr ? atlas_.placeIcon(*image) : LabelAtlasNoSlot;
}

double LabelObjectHighlights1::panelAlpha(const Node* n) const
{
    auto setting = [&](const WChar* name, double fallback) {
        return environment_ != nullptr ? environment_->doubleVariable(StringId(name), fallback) : fallback;
    };
    if (marked_ == n)
        return setting(u"objectHighlightsActiveAlpha", 255.0);
    if (!n->showsHint)
        return setting(u"objectHighlightsAlpha", 255.0);
    // A hint stays steady, then fades out and is no longer drawn.
    double t = n->hintFades ? now() - n->hintStart - setting(u"objectHighlightsHelperSteadyAlpha", 7.0) : 0.0;
    if (t < 0.0)
        t = 0.0;
    const double fade = setting(u"objectHighlightsHelperFadeAlpha", 3.0);
    if (t > fade)
        return -1.0;
    return setting(u"objectHighlightsHelperAlpha", 136.0) * (1.0 - t / fade);
}

LabelObjectHighlights1::View LabelObjectHighlights1::view(PiWobInteractable* object) const
{
    View v;
    // A registered node is preferred when the object also has an automatic one. Without either,
    // the view keeps its default values.
    const Node* n = node(object);
    if (n == nullptr)
        n = automaticNode(object);
    if (n == nullptr)
        return v;
    v.automatic = n->automatic;
    v.visible = n->visible;
    v.active = n->active;
    v.marked = marked_ == n;
    v.choiceOpen = n->choiceOpen;
    v.showsHint = n->showsHint;
    v.x = n->x;
    v.y = n->y;
    v.pixelX = n->pixelX;
    v.pixelY = n->pixelY;
    v.panelBelow = n->below;
    v.arrowAngle = n->arrowAngle;
    v.panelAlpha = panelAlpha(n);
    v.iconSlot = n->iconSlot;
    v.flashing = n->flashing;
    v.left = n->left;
    v.width = n->width;
    v.defaultEntry = n->defaultEntry;
    v.column = n->column;
    v.row = n->row;
    v.targetX = n->targetX;
    v.targetY = n->targetY;
    v.selected = n->selected;
    v.entries = n->entries;
    return v;
}

// Drawing: the atlas texture mirrors the atlas raster; every frame the drawn highlights are
// gathered into one batch of quads from it.

namespace {

constexpr const WChar* kSpriteImages[LabelAtlasSpriteCount] = {
    u"GuiElement/ObjectHighlightWideBorder.png",  u"GuiElement/ObjectHighlightWideMiddle.png",
    u"GuiElement/ObjectHighlightWideBWJoint.png", u"GuiElement/ObjectHighlightIconBWJoint.png",
    u"GuiElement/ObjectHighlightNarrowBorder.png", u"GuiElement/ObjectHighlightNarrowMiddle.png",
    u"GuiElement/ObjectHighlightNarrowBWJoint.png", u"GuiElement/ObjectHighlightIconRing.png",
    u"GuiElement/ObjectHighlightRing.png",         u"GuiElement/ObjectHighlightArrow.png",
};
constexpr int kWideMiddle = 206, kNarrowMiddle = 210, kIconRing = 212, kRingSprite = 213, kArrowSprite = 214;
constexpr u32 kPanelColour = 0xFFCC66, kAlternateColour = 0x3333FF, kActiveColour = 0x0099FF;
constexpr u32 kShadedColour = 0x707070, kWhite = 0xFFFFFF, kBlack = 0x000000;
constexpr double kNearPointerRadius = 0.09;
constexpr float kBatchDepth = 0.8f;
constexpr double kPi = 3.14159265358979323846;

u32 WithAlpha(u32 rgb, double alpha)
{
    // The alpha is limited to 0 to 255 and put above the colour, so 0x0099FF at 255 becomes
    // 0xFF0099FF; the batch changes the byte order later.
    const double a = std::clamp(alpha, 0.0, 255.0);
    return static_cast<u32>(a) << 24 | (rgb & 0xFFFFFFu);
}

const StringId& SpriteTag()
{
    static const StringId tag(u"LabelObjectHighlights");
    return tag;
}

}  // namespace

void LabelObjectHighlights1::onPointerMoved(int x, int y)
{
    pointerX_ = x;
    pointerY_ = y;
}

void LabelObjectHighlights1::PointerSink::onUiEvent(UiEvent& event)
{
    // Absolute positions replace the stored one, relative movements are added to it.
    if (event.type == UiEventTypeMousePositionChange)
        owner_->onPointerMoved(event.value0, event.value1);
    else if (event.type == UiEventTypeMouseDelta)
        owner_->onPointerMoved(owner_->pointerX_ + event.value0, owner_->pointerY_ + event.value1);
}

bool LabelObjectHighlights1::alternate(Node* n)
{
    bool on = false;
    FidGuardedCall(n->object, [&] { on = n->object->alternateState(); });
    return on;
}

void LabelObjectHighlights1::openDrawing()
{
    if (environment_ == nullptr)
        return;
    if (auto* textures = static_cast<PixTexAssetManager*>(environment_->variable(StringId(u"interfaceTexAssetManager")))) {
        atlasTexture_ = NewPurgibleTexAssetHelper(__FILE__, __LINE__);
        atlasTexture_->setTexAssetManager(textures);
        atlasTexture_->setWidth(LabelAtlasWidth);
        atlasTexture_->setHeight(LabelAtlasHeight);
        atlasTexture_->setFormat(GraFormatRgba);
        atlasTexture_->setMipmaps(false);
        atlasTexture_->setRunMode(RunModeOperating);
        // The atlas reports each changed rectangle, and just this part is copied and sent to the
        // texture. The callback reads atlasTexture_ when it runs, so it has to be removed before
        // the texture is deleted.
        atlas_.setUpdated([this](const LabelAtlasRect& r) {
            PoGraster* target = atlasTexture_ != nullptr ? atlasTexture_->raster() : nullptr;
            if (target == nullptr)
                return;
            const GrasterDesc& from = atlas_.raster();
            GrasterDesc& to = target->desc();
            // The copy goes straight into the target's memory, so a rectangle that does not fit,
            // or a different pixel format, is left out.
            if (to.width < r.x + r.width || to.height < r.y + r.height || to.format != from.format)
                return;
            for (int y = r.y; y < r.y + r.height; ++y)
                std::memcpy(to.pixel(r.x, y), from.pixel(r.x, y), static_cast<size_t>(r.width * from.bytesPerPixel));
            atlasTexture_->update(r.x, r.y, r.width, r.height);
        });
        // Texts and icons may have been placed before there was a texture; a full refresh carries
        // them over now that the callback is set.
        atlas_.refreshAll();
    }
    if (PiGraAssetManager* images = GetGraAssetManager(environment_))
        for (int i = 0; i < LabelAtlasSpriteCount; ++i)
            FidGuardedCall(images, [&] {
                sprites_[i] = images->getAsset(GetStringId(kSpriteImages[i]), GraFormatRgba, 0, SpriteTag());
            });
}

void LabelObjectHighlights1::closeDrawing()
{
    for (PiGraAsset*& image : sprites_) {
        if (image != nullptr)
            image->releaseRef();
        image = nullptr;
    }
    // The callback goes before the texture it writes to.
    atlas_.setUpdated(nullptr);
    if (atlasTexture_ != nullptr)
        atlasTexture_->deleteMe();
    atlasTexture_ = nullptr;
    batch_.release();
}

void LabelObjectHighlights1::copySprites()
{
    if (atlas_.spritesCopied())
        return;
    // Called in each step until the atlas reports the sprites as copied, because the images may
    // load at different times. Those not yet loaded are passed as null.
    const GrasterDesc* images[LabelAtlasSpriteCount] = {};
    for (int i = 0; i < LabelAtlasSpriteCount; ++i)
        if (sprites_[i] != nullptr && sprites_[i]->status() == 1)
            images[i] = &sprites_[i]->grasterDesc();
    atlas_.copySprites(images);
}

bool LabelObjectHighlights1::drawn(const Node* n) const
{
    if (!n->visible || n->entries.size() <= 2)
        return false;
    if (!(expanded_ || !ctrlOnly_ || n->showsHint || (n->flashing && n->hasIcon())))
        return false;
    if (n->nearPointer && !n->active) {
        // A negative pointer position means that none is known yet, so highlights tied to the
        // pointer stay hidden.
        if (pointerX_ < 0)
            return false;
        // The limit is 0.09 screen widths, about 92 pixels on a screen 1024 wide, measured from
        // the drawn position.
        const double dx = static_cast<double>(pointerX_) / width_ - n->x;
        const double dy = static_cast<double>(pointerY_) / width_ - n->y;
        if (dx * dx + dy * dy > kNearPointerRadius * kNearPointerRadius)
            return false;
    }
    return true;
}

void LabelObjectHighlights1::drawNode(Node* n, bool markedPass)
{
    if (!drawn(n))
        return;
    double panel = 0.0, iconAlpha = 255.0, textAlpha = 0xDD;
    if (markedPass) {
        panel = panelAlpha(n);
    } else if (n->showsHint) {
        panel = panelAlpha(n);
        if (panel < 0.0)
            return;
        // Ring, icon and text of a hint fade in proportion to its panel: with a panel at 68 and an
        // ordinary alpha of 255, the ring has 68 and the text 68 * 221 / 255, about 59.
        const double ordinary = environment_ != nullptr
                                    ? environment_->doubleVariable(StringId(u"objectHighlightsAlpha"), 255.0)
                                    : 255.0;
        iconAlpha = panel * 255.0 / ordinary;
        textAlpha = panel * 0xDD / ordinary;
    } else {
        panel = panelAlpha(n);
    }
    const int entries = static_cast<int>(n->entries.size());
    // A node needs up to five quads besides its entries: joint, border, middle, ring, and arrow or
    // icon. With 16 entries that makes 84 vertices. Testing this first means that a node is drawn
    // whole or left out.
    if (batch_.used() + 20 + 4 * entries >= LabelBatchVertices)
        return;
    if (n->automatic)
        drawnAutomatic_ = true;
    const bool alt = alternate(n);
    const float unit = 1.0f / static_cast<float>(width_);
    auto px = [unit](double pixels) { return static_cast<float>(pixels) * unit; };

    if (n->active || n->showsHint) {
        const bool wide = n->wide || n->hasIcon();
        const LabelAtlasRect border = atlas_.rect(wide ? kWideBorder : kNarrowBorder);
        const LabelAtlasRect middle = atlas_.rect(wide ? kWideMiddle : kNarrowMiddle);
        const int top = entries != 0 ? n->entries.front().top : n->pixelY;
        const int bottom = entries != 0 ? n->entries.back().top + n->entries.back().height : n->pixelY;
        const u32 colour = WithAlpha(alt ? kAlternateColour : kPanelColour, panel);
        const float l = px(n->left);
        // Joint and border images face a panel hanging down; one hanging up mirrors them.
        if (n->isLabel) {
            batch_.addRect(l, px(top - border.height), px(n->left + border.width), px(top), colour, border);
            batch_.addRect(l, px(bottom), px(n->left + border.width), px(bottom + border.height), colour, border, true);
        } else {
            const LabelAtlasRect joint =
                atlas_.rect(n->hasIcon() ? kIconJoint : (n->wide ? kWideJoint : kNarrowJoint));
            if (n->below) {
                batch_.addRect(l, px(top - joint.height), px(n->left + joint.width), px(top), colour, joint);
                batch_.addRect(l, px(bottom), px(n->left + border.width), px(bottom + border.height), colour, border,
                               true);
            } else {
                batch_.addRect(l, px(bottom), px(n->left + joint.width), px(bottom + joint.height), colour, joint,
                               true);
                batch_.addRect(l, px(top - border.height), px(n->left + border.width), px(top), colour, border);
            }
        }
        batch_.addRect(l, px(top), px(n->left + middle.width), px(bottom), colour, middle);
        for (int i = 0; i < entries; ++i) {
            const MenuEntry& e = n->entries[static_cast<size_t>(i)];
            // A line whose text has no slot in the atlas leaves its space empty.
            const auto cached = atlas_.textEntry(e.text);
            if (!cached || cached->slot == LabelAtlasNoSlot || e.height <= 0)
                continue;
            const LabelAtlasRect r = atlas_.rect(cached->slot);
            // Title, heading and hint lines stay black. A selected interaction turns white, or the
            // active colour while the button is held on it; a shaded row keeps its grey unless it
            // is being pressed.
            u32 c = WithAlpha(kBlack, textAlpha);
            if (e.interaction >= 0) {
                if (i == n->selected)
                    c = n->choiceOpen ? WithAlpha(kActiveColour, 255)
                                      : (e.shaded ? WithAlpha(kShadedColour, textAlpha) : WithAlpha(kWhite, 255));
                else if (e.shaded)
                    c = WithAlpha(kShadedColour, textAlpha);
            }
            // Each line is centred on the ring's x according to its own width, independent of the
            // panel's width.
            const double left = n->pixelX - r.width / 2.0;
            batch_.addRect(px(left), px(e.top), px(left + r.width), px(e.top + r.height), c, r);
        }
    }

    if (n->isLabel)
        return;
    const u32 ringRgb = alt ? kAlternateColour : (n->active || n->showsHint ? kActiveColour : kPanelColour);
    const LabelAtlasRect ring = atlas_.rect(n->hasIcon() ? kIconRing : kRingSprite);
    batch_.addRect(px(n->pixelX - ring.width / 2.0), px(n->pixelY - ring.height / 2.0),
                   px(n->pixelX + ring.width / 2.0), px(n->pixelY + ring.height / 2.0), WithAlpha(ringRgb, iconAlpha),
                   ring);
    if (!n->hasIcon()) {
        // The corners lie a quarter turn apart, starting so that the image's left-to-right axis
        // follows arrowAngle. At angle 0 the first corner is at 135 degrees, lower left on the
        // screen, and the second at 45 degrees, lower right.
        const double theta = n->arrowAngle + kPi - kPi / 4.0;
        LabelQuadCorner corners[4];
        for (int k = 0; k < 4; ++k) {
            const double a = theta - k * kPi / 2.0;
            corners[k] = {px(n->pixelX + 6.5 * std::cos(a)), px(n->pixelY + 6.0 * std::sin(a))};
        }
        batch_.addQuad(corners, WithAlpha(alt ? kAlternateColour : kActiveColour, iconAlpha),
                       atlas_.rect(kArrowSprite));
        return;
    }
    u32 iconColour = WithAlpha(ringRgb, iconAlpha);
    if (n->flashing)
        iconColour = WithAlpha(flashCount_ % 8 < 4 ? kActiveColour : (alt ? kAlternateColour : kPanelColour), 255);
    LabelAtlasRect icon = atlas_.rect(n->iconSlot);
    // The image may be smaller than its slot; taking the image's own size keeps it centred and
    // leaves out the rest of the slot.
    if (n->iconImage != nullptr) {
        icon.width = n->iconImage->width;
        icon.height = n->iconImage->height;
    }
    batch_.addRect(px(n->pixelX - icon.width / 2.0), px(n->pixelY - icon.height / 2.0),
                   px(n->pixelX + icon.width / 2.0), px(n->pixelY + icon.height / 2.0), iconColour, icon);
}

void LabelObjectHighlights1::gather()
{
    drawnAutomatic_ = false;
    batch_.clear();
    for (Node* n : order_)
        if (n != marked_)
            drawNode(n, false);
    for (Node* n : automaticOrder_)
        if (n != marked_)
            drawNode(n, false);
    // The marked node comes last, so its quads blend over those of its neighbours.
    if (marked_ != nullptr)
        drawNode(marked_, true);
}

void LabelObjectHighlights1::render(TwodRenderer* twod, PixRenVbufFactory* factory)
{
    if (!started_)
        return;
    // The buffers are made in the first frame that has a factory; until then opened() stays false
    // and each frame tries again.
    if (!batch_.opened() && factory != nullptr)
        batch_.open(factory);
    // Gathering happens even if nothing can be drawn, because it also sets drawnAutomatic_ for the
    // arrow tip.
    gather();
    PixTexAsset* asset = atlasTexture_ != nullptr ? atlasTexture_->texAsset() : nullptr;
    PixRenTexture* texture = asset != nullptr ? asset->renTexture() : nullptr;
    if (twod == nullptr || texture == nullptr)
        return;
    if (PixRenBbuf* bundle = batch_.bundle())
        twod->drawTexturedMesh(texture, bundle, kBatchDepth, TwodBlended);
    // A nonzero variable lays the whole atlas over the upper left of the screen, one texel to a
    // pixel.
    if (environment_ != nullptr && environment_->integerVariable(StringId(u"objectHighlightsSheet"), 0) != 0) {
        twod->setColor(kWhite);
        twod->setAlpha(255);
        const float unit = 1.0f / static_cast<float>(width_);
        twod->drawTexturedRect(texture, 0.0f, 0.0f, LabelAtlasWidth * unit, LabelAtlasHeight * unit, kBatchDepth,
                               TwodBlended);
    }
}
