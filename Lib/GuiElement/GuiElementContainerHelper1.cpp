/*
 * Builds GUI elements through a table of maker functions and keeps them as children of one
 * container widgit. A create call passes through create() to make(), which hands the maker a copy
 * of the stored services, and then to add(), which gives the element an id, a child slot and a
 * record in a linked list. Lookups, scans, hit tests and removal work on that list, and the scans
 * and the hit test share one cursor. Services have to be set before an element is created, since a
 * maker sees what is stored at that moment, and a reset clears them.
 */
#include "GuiElement/GuiElementContainerHelper1.h"

#include "Fid/Fid.h"
#include "Wig/WidgitContainerUiEventDistributor.h"
#include "ZamtaCore/Heap.h"

#include <cstdio>

namespace {

constexpr int HelperWidgitSize = 10;
constexpr int HelperBackground = 0x00FFFFFF;
const WChar* const HelperWidgitName = u"<ContainerHelper>";

// One table serves all helpers, indexed by the slot's number. An entry is null until
// GuiElementSetMaker fills it, and make() treats null as a failed creation.
GuiElementMaker g_makers[static_cast<int>(GuiElementMakerSlot::Count)] = {};

// Picks the slots that create() refuses while no native parent window is set, and that it starts
// before listing instead of after. A slot missing from the list falls to the default and is
// handled as a drawn element.
bool IsNativeSlot(GuiElementMakerSlot slot)
{
    switch (slot) {
    case GuiElementMakerSlot::NativeButton:
    case GuiElementMakerSlot::NativeEditBox:
    case GuiElementMakerSlot::NativeLuaDebugger:
    case GuiElementMakerSlot::NativeListBox:
    case GuiElementMakerSlot::NativeComboBox:
    case GuiElementMakerSlot::NativeTrackBar:
    case GuiElementMakerSlot::NativeListView:
    case GuiElementMakerSlot::NativeTreeView:
    case GuiElementMakerSlot::NativeTabControl:
    case GuiElementMakerSlot::Browser:
    case GuiElementMakerSlot::ImageList:
    case GuiElementMakerSlot::ProgressBar:
    case GuiElementMakerSlot::StatusBar:
        return true;
    default:
        return false;
    }
}

// Node of the doubly linked list, kept in the order of adding. It does not own its element:
// unlink() frees the node alone, and the element itself goes only through deleteGuiElement.
struct ElementRecord
{
    // The maker's face as an untyped pointer, so it may be cast back only to the type that belongs
    // to its slot. It is null for an element that came in through addGuiElement.
    void* mainFace = nullptr;
    int kind = 0;
    PiGuiElementUiWidgitAttributes* attributes = nullptr;
    ElementRecord* next = nullptr;
    ElementRecord* previous = nullptr;
};

// The widgit and the distributor live from the constructor to deleteMe, across starts and stops;
// the remaining state returns to its defaults in reset(). The object frees itself, so nothing may
// use it after deleteMe.
class GuiElementContainerHelper1 final : public PiGuiElementConstructor,
                                         public PiGuiElementContainer,
                                         public PiGuiElementContainerHelper,
                                         public PoGuiElementContainerHelper1
{
public:
    // The order matters: the distributor is given the widgit, and setInitialWidgit() then needs
    // the distributor's event sink. The distributor is set operating here and stays so until
    // deleteMe, because setRunMode and reset() leave it alone.
    GuiElementContainerHelper1()
    {
        widgit_ = NewGraContainerWidgit();
        distributor_ = NewWidgitContainerUiEventDistributor();
        distributor_->setWidgit(widgit_->widgit());
        distributor_->setRunMode(RunModeOperating);
        setInitialWidgit();
    }

    // --- PoGuiElementContainerHelper1
    void setGraAssetManager(PiGraAssetManager* m) override { services_.assetManager = m; }
    // Like the other service setters, this only stores the value for later makers; elements that
    // already exist are not told of a change.
    void setGraAssetBlockId(const GraAssetBlockDesc* b) override { services_.assetBlock = b; }
    void setSoundManager3(PixSoundManager3* m) override { services_.soundManager = m; }
    void setUiFocusDistributor(PiUiFocusDistributor* d) override { services_.focus = d; }
    void setEventQueue(PiEventQueue* q) override { services_.eventQueue = q; }
    void setSessionClient(PoxSessionClient* c) override { services_.sessionClient = c; }
    // The widgit receives the listener only at the Start step, so it has to be set before the
    // helper is started.
    void setParentWidgitListener(PiWidgitContainer* l) override { listener_ = l; }
    void setGrasterFormat(int f) override { grasterFormat_ = f; }
    void setGuiElementUser(PiGuiElementUser* u) override { services_.user = u; }
    void setGuiElementContainerController(PiGuiElementContainerController* c) override { controller_ = c; }
    void setNativeParentWindow(void* w) override { services_.nativeParentWindow = w; }
    PiGuiElementContainerHelper* guiElementContainerHelper() override { return this; }
    void setRunMode(int mode) override
    {
        FidInnerScope entry(this);
        // The step is chosen from the current and the requested mode together, so a request may
        // call for no work at all.
        switch (GuiContainerRunModeStep(runMode_, mode)) {
        case GuiRunModeStep::None:
            return;
        case GuiRunModeStep::Start:
            // The widgit is attached to its container before it is set operating, so it already
            // has one when it starts.
            widgit_->setContainer(listener_);
            widgit_->setRunMode(RunModeOperating);
            runMode_ = RunModeOperating;
            return;
        case GuiRunModeStep::StopAndReset:
            // Elements are deleted while the services and the listener are still set; reset()
            // clears those afterwards.
            deleteAll();
            [[fallthrough]];
        case GuiRunModeStep::Reset:
            reset();
            return;
        }
    }
    int runMode() override { return runMode_; }
    void deleteMe() override
    {
        {
            // The inner block ends the entry scope, which was made with this, before the object is
            // freed. Elements deleted by the mode change go while the widgit and distributor still
            // exist, and the distributor, which was given the widgit, goes before it.
            FidInnerScope entry(this);
            setRunMode(RunModeReboot);
            distributor_->setRunMode(RunModeReboot);
            distributor_->deleteMe();
            widgit_->deleteMe();
        }
        delete this;
    }

    // --- PiGuiElementContainerHelper
    PiGuiElementContainer* guiElementContainer() override { return this; }
    PiGuiElementConstructor* guiElementConstructor() override { return this; }

    // --- PiGuiElementConstructor
    PiGuiElementText* createNewTextElement() override
    {
        return static_cast<PiGuiElementText*>(create(GuiElementMakerSlot::Text, GuiElementKindText));
    }
    PiGuiElementTimer* createNewTimerElement(PixEnvironment* environment) override
    {
        // Timers are the one kind whose maker receives an environment; for the others create()
        // passes null.
        return static_cast<PiGuiElementTimer*>(create(GuiElementMakerSlot::Timer, GuiElementKindTimer, environment));
    }
    PiGuiElementPicture* createNewPictureElement() override
    {
        return static_cast<PiGuiElementPicture*>(create(GuiElementMakerSlot::Picture, GuiElementKindPicture));
    }
    PiGuiElementButton* createNewButtonElement() override
    {
        return static_cast<PiGuiElementButton*>(create(GuiElementMakerSlot::Button, GuiElementKindButton));
    }
    PixGuiElementSimpleButton* createNewNativeButtonElement() override
    {
        return static_cast<PixGuiElementSimpleButton*>(create(GuiElementMakerSlot::NativeButton, GuiElementKindNativeButton));
    }
    PiGuiElementEditBox* createNewEditBoxElement() override
    {
        return static_cast<PiGuiElementEditBox*>(create(GuiElementMakerSlot::EditBox, GuiElementKindEditBox));
    }
    PiGuiElementEditBox* createNewNativeEditBoxElement() override
    {
        // Shares its kind with the drawn edit box, and both use the same face, so
        // getEditBoxElement finds either one.
        return static_cast<PiGuiElementEditBox*>(create(GuiElementMakerSlot::NativeEditBox, GuiElementKindEditBox));
    }
    PiGuiElementLuaDebugger* createNewNativeLuaDebuggerElement() override
    {
        return static_cast<PiGuiElementLuaDebugger*>(
            create(GuiElementMakerSlot::NativeLuaDebugger, GuiElementKindNativeLuaDebugger));
    }
    PiGuiElementListBox* createNewListBoxElement() override
    {
        return static_cast<PiGuiElementListBox*>(create(GuiElementMakerSlot::ListBox, GuiElementKindListBox));
    }
    PixGuiElementListBox2* createNewNativeListBoxElement() override
    {
        return static_cast<PixGuiElementListBox2*>(create(GuiElementMakerSlot::NativeListBox, GuiElementKindListBox));
    }
    PixGuiElementListBox2* createNewNativeComboBoxElement() override
    {
        // Uses the face and the kind of the native list box, so the recorded kind does not tell
        // the two apart.
        return static_cast<PixGuiElementListBox2*>(
            create(GuiElementMakerSlot::NativeComboBox, GuiElementKindListBox));
    }
    PixGuiElementTrackBar* createNewNativeTrackBarElement() override
    {
        return static_cast<PixGuiElementTrackBar*>(
            create(GuiElementMakerSlot::NativeTrackBar, GuiElementKindNativeTrackBar));
    }
    PixGuiElementListView* createNewNativeListViewElement() override
    {
        return static_cast<PixGuiElementListView*>(
            create(GuiElementMakerSlot::NativeListView, GuiElementKindNativeListView));
    }
    PixGuiElementTreeView* createNewNativeTreeViewElement() override
    {
        return static_cast<PixGuiElementTreeView*>(
            create(GuiElementMakerSlot::NativeTreeView, GuiElementKindNativeTreeView));
    }
    PixGuiElementTabControl* createNewNativeTabControlElement() override
    {
        return static_cast<PixGuiElementTabControl*>(
            create(GuiElementMakerSlot::NativeTabControl, GuiElementKindNativeTreeView));
    }
    PiGuiElementPanel* createNewPanelElement() override
    {
        return static_cast<PiGuiElementPanel*>(create(GuiElementMakerSlot::Panel, GuiElementKindPanel));
    }
    PixGuiElementBrowser* createNewBrowserElement() override
    {
        return static_cast<PixGuiElementBrowser*>(create(GuiElementMakerSlot::Browser, GuiElementKindBrowser));
    }
    PixGuiElementImageList* createNewImageList() override
    {
        // Image lists are made operating and never listed.
        FidInnerScope entry(this);
        // The window check is repeated here because image lists do not go through create().
        if (services_.nativeParentWindow == nullptr)
            return nullptr;
        GuiElementMade made;
        if (!make(GuiElementMakerSlot::ImageList, nullptr, made))
            return nullptr;
        // The maker may name a separate object to receive the run mode; without one, the main face
        // is passed. Since no record is kept, deleteAll() does not reach the image list.
        if (made.setRunMode != nullptr)
            made.setRunMode(made.runModeTarget != nullptr ? made.runModeTarget : made.mainFace, RunModeOperating);
        return static_cast<PixGuiElementImageList*>(made.mainFace);
    }
    PixGuiElementProgressBar* createNewProgressBar() override
    {
        return static_cast<PixGuiElementProgressBar*>(
            create(GuiElementMakerSlot::ProgressBar, GuiElementKindProgressBar));
    }
    PixGuiElementStatusBar* createNewStatusBar() override
    {
        return static_cast<PixGuiElementStatusBar*>(create(GuiElementMakerSlot::StatusBar, GuiElementKindStatusBar));
    }
    void removeGuiElement(const WChar* id) override
    {
        FidInnerScope entry(this);
        // With duplicate ids the record added first is the one removed. The element is not deleted
        // here, only forgotten.
        ElementRecord* r = find(id);
        if (r == nullptr)
            return;
        // A removed element's widgit is about to be freed by its owner: the slot is emptied, the
        // count and every other index stay.
        const int index = r->attributes->widgitIndex();
        // The slot is cleared only if it still holds this element's widgit, so an index that no
        // longer fits cannot empty another element's slot.
        if (index >= 0 && index < widgit_->numChildren() && widgit_->widgit()->child(index) == r->attributes->myWidgit())
            widgit_->setChild(nullptr, index);
        unlink(r);
    }
    void addGuiElement(PiGuiElementUiWidgitAttributes* element, int kind) override
    {
        FidInnerScope entry(this);
        // The caller has made the element, so no user or run mode is set on it. Once listed it is
        // deleted by deleteAll() like the created ones. Its main face is null, so getElement finds
        // it but the typed getters return null.
        if (element != nullptr)
            add(element, kind, nullptr);
    }
    void setUrl(const WChar*, PiGuiElementContainerLoadUser*) override {}
    void deleteAllElements() override
    {
        // The run mode and the services stay as they are, so new elements can be created straight
        // afterwards.
        FidInnerScope entry(this);
        deleteAll();
    }

    // --- PiGuiElementContainer
    PoGraContainerWidgit* graContainerWidgit() override { return widgit_; }
    PiUiEventSink* uiEventSink() override { return distributor_->uiEventSink(); }
    PiGraAssetManager* graAssetManager() override { return services_.assetManager; }
    int grasterFormat() override { return grasterFormat_; }
    void redrawGuiContainer() override
    {
        FidInnerScope entry(this);
        // Before the start, or without a listener, the request is dropped and not kept for later.
        if (runMode_ == RunModeOperating && listener_ != nullptr)
            listener_->invalidateWidgit(widgit_->widgit());
    }
    PiGuiElementContainerController* guiElementContainerController() override { return controller_; }
    PixSoundManager3* soundManager3() override { return services_.soundManager; }
    PiGuiElementUiWidgitAttributes* getElement(const WChar* id) override
    {
        FidInnerScope entry(this);
        ElementRecord* r = find(id);
        return r != nullptr ? r->attributes : nullptr;
    }
    PiGuiElementText* getTextElement(const WChar* id) override
    {
        return static_cast<PiGuiElementText*>(mainFaceOfKind(id, GuiElementKindText));
    }
    PiGuiElementButton* getButtonElement(const WChar* id) override
    {
        return static_cast<PiGuiElementButton*>(mainFaceOfKind(id, GuiElementKindButton));
    }
    PiGuiElementEditBox* getEditBoxElement(const WChar* id) override
    {
        return static_cast<PiGuiElementEditBox*>(mainFaceOfKind(id, GuiElementKindEditBox));
    }
    // Starts a scan for getNext. There is one cursor per helper, so a second scan or a call of
    // nearestUiPresence displaces a scan in progress.
    void resetForwardScan() override { cursor_ = head_; }
    void resetReverseScan() override { cursor_ = tail_; }
    PiGuiElementUiWidgitAttributes* getNext() override
    {
        if (cursor_ == nullptr)
            return nullptr;
        ElementRecord* r = cursor_;
        // The cursor moves on before the element is returned, so the caller may remove that
        // element and still continue the scan. At the end the cursor is null and further calls
        // return null.
        cursor_ = r->next;
        return r->attributes;
    }
    PiGuiElementUiWidgitAttributes* getPrevious() override
    {
        if (cursor_ == nullptr)
            return nullptr;
        ElementRecord* r = cursor_;
        cursor_ = r->previous;
        return r->attributes;
    }
    PiUiPresence* nearestUiPresence(int x, int y) override
    {
        FidInnerScope entry(this);
        PiWidgit* self = widgit_->widgit();
        // Walks from the element added last to the first, so of two overlapping elements the later
        // one is asked first. The walk uses the member cursor, which unlink() and deleteAll()
        // adjust if a called element changes the list.
        for (cursor_ = tail_; cursor_ != nullptr;) {
            ElementRecord* r = cursor_;
            cursor_ = r->previous;
            PiGuiElementUiWidgitAttributes* e = r->attributes;
            PiGuiElementBasicAttributes* basic = e->guiElementBasicAttributes();
            // Hidden elements and those not interactable are passed over, so a point on them can
            // reach an element added earlier.
            if (basic == nullptr || !basic->visible() || !e->interactable())
                continue;
            PiWidgit* w = e->myWidgit();
            const int index = e->widgitIndex();
            // The index has to be within the child slots before it is used to read a position.
            if (w == nullptr || index < 0 || index >= self->numChildren())
                continue;
            int cx = 0, cy = 0;
            self->childPosition(index, &cx, &cy);
            // The point is moved into the child's own coordinates: with the child at (40, 20), the
            // container point (50, 30) is tested as (10, 10).
            if (!WidgitPointInside(w, x - cx, y - cy))
                continue;
            // An element that is hit but has no presence to offer does not end the search.
            if (PiUiPresence* p = e->nearestUiPresence(x, y))
                return p;
        }
        return nullptr;
    }
    // Moves the element's widgit to the last child slot and shifts those behind it down by one.
    // With A, B, C, D in slots 0 to 3, bringing B forward gives A, C, D, B: C gets index 1, D
    // index 2 and B index 3.
    void bringElementToFore(const WChar* id) override
    {
        FidInnerScope entry(this);
        ElementRecord* r = find(id);
        if (r == nullptr)
            return;
        PiWidgit* self = widgit_->widgit();
        const int b = r->attributes->widgitIndex();
        const int c = widgit_->numChildren() - 1;
        // Covers an element without a slot and one that is already last; neither needs a move.
        if (b < 0 || b >= c)
            return;
        // Widgit and position are read before the loop, because its first round overwrites slot b.
        int keptX = 0, keptY = 0;
        self->childPosition(b, &keptX, &keptY);
        PiWidgit* kept = self->child(b);
        for (int i = b; i < c; ++i) {
            int x = 0, y = 0;
            // A position belongs to the slot, not to the widgit, so it has to be carried along or
            // the shifted element would appear at its neighbour's place.
            self->childPosition(i + 1, &x, &y);
            widgit_->setChild(self->child(i + 1), i);
            widgit_->setChildPosition(x, y, i);
            // The element's stored index has to follow its widgit, since setPosition and the hit
            // test use it. A slot emptied by removeGuiElement has no record, hence the null check.
            if (ElementRecord* moved = findByIndex(i + 1, r))
                moved->attributes->setWidgitIndex(i);
        }
        widgit_->setChild(kept, c);
        widgit_->setChildPosition(keptX, keptY, c);
        r->attributes->setWidgitIndex(c);
    }

private:
    // Run by the constructor and again by reset(), so a stopped helper has the same widgit
    // settings as a new one. The distributor has to exist by then.
    void setInitialWidgit()
    {
        widgit_->setWidth(HelperWidgitSize);
        widgit_->setHeight(HelperWidgitSize);
        widgit_->setBackgroundColor(HelperBackground, 0);
        widgit_->setName(HelperWidgitName);
        widgit_->setNumChildren(0);
        widgit_->setUiEventSink(distributor_->uiEventSink());
    }

    // Runs the maker of a slot and reports success only if the result can be used: a main face,
    // and widgit attributes for all but image lists. Callers may therefore use made.attributes
    // without a check of their own.
    bool make(GuiElementMakerSlot slot, PixEnvironment* environment, GuiElementMade& made)
    {
        GuiElementMaker maker = g_makers[static_cast<int>(slot)];
        if (maker == nullptr)
            return false;
        // A copy is filled in, so the container, constructor, parent and environment of this one
        // call do not end up in the stored services.
        GuiElementServices services = services_;
        services.container = this;
        services.constructor = this;
        services.parent = widgit_;
        services.environment = environment;
        // Image lists are no elements of the container: they have no widgit attributes.
        return maker(services, made) && made.mainFace != nullptr &&
               (made.attributes != nullptr || slot == GuiElementMakerSlot::ImageList);
    }

    // Common path of the createNew methods except the image list. It returns the main face as
    // void*, which the caller casts to the type of its slot, or null if the native window or the
    // maker is missing or the maker fails.
    void* create(GuiElementMakerSlot slot, int kind, PixEnvironment* environment = nullptr)
    {
        FidInnerScope entry(this);
        const bool native = IsNativeSlot(slot);
        if (native && services_.nativeParentWindow == nullptr)
            return nullptr;
        GuiElementMade made;
        if (!make(slot, environment, made))
            return nullptr;
        // The user is set before the element is started, in both the native and the drawn case.
        made.attributes->setGuiElementUser(services_.user);
        // Native elements start before add(), so they get their id and index while already
        // running. Drawn elements start after it and have id, index and child slot by then.
        if (native && made.setRunMode != nullptr)
            made.setRunMode(made.runModeTarget != nullptr ? made.runModeTarget : made.mainFace, RunModeOperating);
        add(made.attributes, kind, made.mainFace);
        if (!native && made.setRunMode != nullptr)
            made.setRunMode(made.runModeTarget != nullptr ? made.runModeTarget : made.mainFace, RunModeOperating);
        return made.mainFace;
    }

    // Gives the element its id and the next child slot, then appends its record at the tail. After
    // three additions the ids are ___id0 to ___id2; if the second is removed, the next element
    // still gets ___id3 and index 3, as neither the counter nor the slot count goes back.
    void add(PiGuiElementUiWidgitAttributes* element, int kind, void* mainFace)
    {
        // "___id" and at most 10 digits and a sign fit the buffer but for the last unit: the id is
        // cut to its capacity as elements cut any id.
        char text[32];
        std::snprintf(text, sizeof text, "___id%d", idCounter_);
        WChar id[GuiElementIdCapacity];
        int n = 0;
        for (; text[n] != 0 && n < GuiElementIdCapacity - 1; ++n)
            id[n] = static_cast<WChar>(static_cast<unsigned char>(text[n]));
        id[n] = 0;
        // Counting in unsigned avoids the undefined overflow of a signed int at its largest value.
        idCounter_ = static_cast<int>(static_cast<unsigned>(idCounter_) + 1u);
        if (PiGuiElementBasicAttributes* basic = element->guiElementBasicAttributes())
            basic->setElementId(id);

        const int index = widgit_->numChildren();
        element->setWidgitIndex(index);
        // The slot has to exist before the child can be put into it.
        widgit_->setNumChildren(index + 1);
        widgit_->setChild(element->myWidgit(), index);

        auto* r = ZAMTA_NEW(ElementRecord)();
        r->mainFace = mainFace;
        r->kind = kind;
        r->attributes = element;
        r->previous = tail_;
        if (tail_ != nullptr)
            tail_->next = r;
        else
            head_ = r;
        tail_ = r;
    }

    // Searches from the head and reads each id from the element itself, so an id changed through
    // setElementId counts at once and the earliest of several equal ids wins. Elements without
    // basic attributes are not found.
    ElementRecord* find(const WChar* id)
    {
        for (ElementRecord* r = head_; r != nullptr; r = r->next) {
            PiGuiElementBasicAttributes* basic = r->attributes->guiElementBasicAttributes();
            if (basic != nullptr && GuiElementIdEquals(basic->elementId(), id))
                return r;
        }
        return nullptr;
    }

    ElementRecord* findByIndex(int index, ElementRecord* except)
    {
        for (ElementRecord* r = head_; r != nullptr; r = r->next)
            if (r != except && r->attributes->widgitIndex() == index)
                return r;
        return nullptr;
    }

    // The kind check protects the cast in the typed getters: the id of a button passed to
    // getTextElement gives null instead of a wrongly typed pointer.
    void* mainFaceOfKind(const WChar* id, int kind)
    {
        FidInnerScope entry(this);
        ElementRecord* r = find(id);
        return r != nullptr && r->kind == kind ? r->mainFace : nullptr;
    }

    // Takes the record out of the list and frees it, without touching the element or its child
    // slot. The caller has to copy what it still needs from the record first.
    void unlink(ElementRecord* r)
    {
        // A scan standing on the record goes on with the next one.
        if (cursor_ == r)
            cursor_ = r->next;
        if (r->previous != nullptr)
            r->previous->next = r->next;
        else
            head_ = r->next;
        if (r->next != nullptr)
            r->next->previous = r->previous;
        else
            tail_ = r->previous;
        delete r;
    }

    void deleteAll()
    {
        // Each record leaves the list before its element is deleted, so a deletion that calls back
        // into the helper sees a consistent list.
        cursor_ = nullptr;
        // The head is read anew each round, so records removed by a callback during a deletion are
        // not visited again.
        while (head_ != nullptr) {
            PiGuiElementUiWidgitAttributes* e = head_->attributes;
            unlink(head_);
            e->deleteGuiElement();
        }
        widgit_->setNumChildren(0);
        // With no elements left the numbering can start again at ___id0 without meeting an id
        // still in use.
        idCounter_ = 0;
    }

    // Services, listener and controller are forgotten here, so they have to be set again before
    // the next start. Records still listed are only unlinked; deleting elements is the work of
    // deleteAll().
    void reset()
    {
        services_ = GuiElementServices();
        listener_ = nullptr;
        controller_ = nullptr;
        grasterFormat_ = 0;
        while (head_ != nullptr)
            unlink(head_);
        cursor_ = nullptr;
        idCounter_ = 0;
        widgit_->setRunMode(RunModeReboot);
        setInitialWidgit();
        runMode_ = RunModeReboot;
    }

    int runMode_ = RunModeReboot;
    // The container, constructor, parent and environment fields are not filled in here; make()
    // sets them in its copy.
    GuiElementServices services_;
    PiWidgitContainer* listener_ = nullptr;
    PiGuiElementContainerController* controller_ = nullptr;
    int grasterFormat_ = 0;
    PoGraContainerWidgit* widgit_ = nullptr;
    PiWidgitContainerUiEventDistributor* distributor_ = nullptr;
    // Goes up with each addition and returns to zero only in deleteAll() and reset(), so a removal
    // does not free an id for reuse.
    int idCounter_ = 0;
    ElementRecord* head_ = nullptr;
    ElementRecord* tail_ = nullptr;
    // The next record a scan will return, not the last one returned; null means the scan is over
    // or was not begun.
    ElementRecord* cursor_ = nullptr;
};

}  // namespace

// The new helper is in RunModeReboot. The caller sets its services, starts it with setRunMode and
// ends it with deleteMe.
PoGuiElementContainerHelper1* NewGuiElementContainerHelper1()
{
    return ZAMTA_NEW(GuiElementContainerHelper1)();
}

// Puts a maker into its slot and returns the one it replaces, so a caller can put that back later.
// A null maker empties the slot, and creation from it then returns null.
GuiElementMaker GuiElementSetMaker(GuiElementMakerSlot slot, GuiElementMaker maker)
{
    const int i = static_cast<int>(slot);
    // Count is the table's size and no slot, so it is refused too. The null returned here looks
    // the same as that of a slot that was empty.
    if (i < 0 || i >= static_cast<int>(GuiElementMakerSlot::Count))
        return nullptr;
    GuiElementMaker previous = g_makers[i];
    g_makers[i] = maker;
    return previous;
}
