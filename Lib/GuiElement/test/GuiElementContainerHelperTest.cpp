// The container helper: ids and widgit slots, kind lookups, scans, removal, hit testing, bringing
// to the front, run modes and the creation order of drawn and native elements.
#include "Gui/RecordingWidgitContainer.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null text gives an empty string. Each unit is cut to a char, which keeps the ASCII ids of
// these tests intact: u"___id0" becomes "___id0".
std::string Narrow(const WChar* text)
{
    std::string s;
    for (; text != nullptr && *text != 0; ++text)
        s.push_back(static_cast<char>(*text));
    return s;
}

// A drawn element reduced to what a container sees: a widgit of a chosen size, the basic and
// widgit attributes, and a presence; every call that matters is logged.
class FakeElement final : public PiGuiElementBasicAttributes, public PiGuiElementUiWidgitAttributes, public PiUiPresence
{
public:
    // The log must outlive the element, as nearly every setter the helper calls writes to it. The
    // deleted pointer may be null, as it is for elements from MakeFake.
    FakeElement(std::vector<std::string>* log, bool* deleted) : log_(log), deleted_(deleted)
    {
        widgit_ = NewGraContainerWidgit();
        // Hit tests count on this size: an element placed at x 10 covers 10 to 29.
        widgit_->setWidth(20);
        widgit_->setHeight(20);
    }
    // The element owns its widgit and releases it here. The flag lives outside the element, so a
    // test can still read it once the element is gone.
    ~FakeElement()
    {
        widgit_->deleteMe();
        if (deleted_ != nullptr)
            *deleted_ = true;
    }

    // Not an override: the helper reaches it through the function that MakeFake stores in
    // made.setRunMode. The entry includes the current id, so the log shows whether the mode
    // arrived before or after the id.
    void setRunMode(int mode) { log_->push_back("runMode " + std::to_string(mode) + " id " + Narrow(id_)); }

    // PiGuiElementBasicAttributes
    void setPosition(int, int) override {}
    void setHeight(int h) override { widgit_->setHeight(h); }
    int height() override { return widgit_->widgit()->height(); }
    void setWidth(int w) override { widgit_->setWidth(w); }
    int width() override { return widgit_->widgit()->width(); }
    void setRotateAngle(double) override {}
    void setTransparentColor(int) override {}
    void setElementId(const WChar* id) override
    {
        GuiElementCopyId(id_, id);
        // Logs the stored copy rather than the argument, so an id cut by GuiElementCopyId would
        // show up cut.
        log_->push_back("id " + Narrow(id_));
    }
    const WChar* elementId() override { return id_; }
    void setTooltipText(const WChar*) override {}
    void setUiFocus(bool) override {}
    bool visible() override { return visible_; }
    void setVisible(bool v) override { visible_ = v; }
    void redraw() override {}
    void setAppData(void*) override {}
    void* appData() override { return nullptr; }
    PixGuiElementBorderConstructor* guiElementBorderConstructor() override { return nullptr; }
    void* getInterface(StringId, int) override { return nullptr; }

    // PiGuiElementUiWidgitAttributes
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiWidgit* myWidgit() override { return widgit_->widgit(); }
    void setGuiElementUser(PiGuiElementUser* user) override
    {
        user_ = user;
        log_->push_back("user");
    }
    void setWidgitIndex(int index) override
    {
        index_ = index;
        log_->push_back("index " + std::to_string(index));
    }
    int widgitIndex() override { return index_; }
    // Answers with itself for any point. Bounds, visibility and interactability are therefore left
    // to the container, and the returned pointer tells a test which element the container chose.
    PiUiPresence* nearestUiPresence(int, int) override { return this; }
    bool acceptsKeyboardFocus() override { return true; }
    void setResizable(bool) override {}
    void setInteractable(bool i) override { interactable_ = i; }
    bool interactable() override { return interactable_; }
    // The element must come from new, and no pointer to it may be used after this call.
    void deleteGuiElement() override { delete this; }

    // Public so that a test can compare it with the user given to the helper.
    PiGuiElementUser* user_ = nullptr;

private:
    std::vector<std::string>* log_;
    bool* deleted_;
    PoGraContainerWidgit* widgit_;
    // Zeroed, so the id reads as an empty string until one is set; the native creation log shows
    // this as "runMode 3 id " with nothing after it.
    WChar id_[GuiElementIdCapacity] = {};
    // Stays -1 until the helper assigns a slot; the first slot is 0.
    int index_ = -1;
    bool visible_ = true;
    bool interactable_ = true;
};

// MakeFake is a free function without access to the fixture, so it finds the running test's
// vectors through these two globals. SetUp points them at the fixture's members and TearDown
// clears them.
std::vector<std::string>* g_log = nullptr;
std::vector<FakeElement*>* g_made = nullptr;

// Stands in for the maker of every slot listed in the fixture. It fills in the three things the
// helper needs: the main face, the widgit attributes and a way to pass on the run mode. It
// dereferences both globals unchecked, so it may run only between SetUp and TearDown.
bool MakeFake(const GuiElementServices& services, GuiElementMade& made)
{
    // A missing parent or container changes the entry, which makes the exact log comparisons fail.
    g_log->push_back(services.parent != nullptr && services.container != nullptr ? "made" : "made without parent");
    auto* e = new FakeElement(g_log, nullptr);
    g_made->push_back(e);
    // The element has several bases, so the face is fixed as PiGuiElementBasicAttributes before
    // its type is lost. Whoever gets it back as void* must cast to that same base first and only
    // then down to FakeElement.
    made.mainFace = static_cast<PiGuiElementBasicAttributes*>(e);
    made.attributes = e;
    made.setRunMode = [](void* main, int mode) {
        static_cast<FakeElement*>(static_cast<PiGuiElementBasicAttributes*>(main))->setRunMode(mode);
    };
    return true;
}

// Ignores every notification; the tests need only its address, to see that the helper hands its
// user on to new elements.
struct FakeUser final : PiGuiElementUser
{
    void onElementStringEntered(const WChar*, const WChar*, PiGuiElementContainer*) override {}
    void onElementTextChanged(const WChar*) override {}
    void onElementTab(const WChar*, PiGuiElementContainer*) override {}
    void onElementLeftClick(const WChar*, PiGuiElementContainer*) override {}
    void onElementRightClick(const WChar*, PiGuiElementContainer*) override {}
    void onElementDoubleClick(const WChar*, PiGuiElementContainer*) override {}
};

// Fixture with a helper in operating mode whose makers produce FakeElement objects, so container
// behaviour is tested without real elements.
class ContainerHelper : public ::testing::Test
{
protected:
    // The slots whose makers are replaced. Browser and progress bar are left out on purpose:
    // CreatingOperationsWithoutMakerMakeNothing expects null from them.
    static constexpr GuiElementMakerSlot Slots[] = {
        GuiElementMakerSlot::Text,          GuiElementMakerSlot::Button,        GuiElementMakerSlot::EditBox,
        GuiElementMakerSlot::NativeButton,  GuiElementMakerSlot::NativeEditBox, GuiElementMakerSlot::Picture,
    };

    void SetUp() override
    {
        g_log = &log;
        g_made = &made;
        // GuiElementSetMaker hands back the maker it replaces; it is kept under the same index so
        // that TearDown can restore it.
        for (int i = 0; i < static_cast<int>(std::size(Slots)); ++i)
            previous[i] = GuiElementSetMaker(Slots[i], MakeFake);
        helper = NewGuiElementContainerHelper1();
        helper->setParentWidgitListener(&listener);
        helper->setGuiElementUser(&user);
        helper->setRunMode(RunModeOperating);
        constructor = helper->guiElementContainerHelper()->guiElementConstructor();
        container = helper->guiElementContainerHelper()->guiElementContainer();
    }
    void TearDown() override
    {
        if (helper != nullptr)
            helper->deleteMe();
        // The makers are shared beyond this fixture, so a fake left in place would reach later
        // tests and write through the cleared globals.
        for (int i = 0; i < static_cast<int>(std::size(Slots)); ++i)
            GuiElementSetMaker(Slots[i], previous[i]);
        g_log = nullptr;
        g_made = nullptr;
    }

    // Undoes the conversion made in MakeFake, so it is valid only for elements made there.
    // FakeElement implements no text, button or edit box interface, so a created pointer must be
    // turned back before anything is called on it.
    FakeElement* fake(void* main) { return static_cast<FakeElement*>(static_cast<PiGuiElementBasicAttributes*>(main)); }
    FakeElement* text() { return fake(constructor->createNewTextElement()); }
    // A null element gives "null", so a failed creation ends in a readable mismatch instead of a
    // crash.
    std::string id(PiGuiElementUiWidgitAttributes* e) { return e ? Narrow(e->guiElementBasicAttributes()->elementId()) : "null"; }
    // Asked for anew on each call, so checks after a run mode change look at the widgit the
    // container has at that moment.
    PiWidgit* self() { return container->graContainerWidgit()->widgit(); }

    std::vector<std::string> log;
    std::vector<FakeElement*> made;
    GuiElementMaker previous[std::size(Slots)] = {};
    RecordingWidgitContainer listener;
    FakeUser user;
    PoGuiElementContainerHelper1* helper = nullptr;
    PiGuiElementConstructor* constructor = nullptr;
    PiGuiElementContainer* container = nullptr;
};

TEST_F(ContainerHelper, GivesIdsAndSlotsInOrderAndRestartsAfterDeleteAll)
{
    FakeElement* a = text();
    FakeElement* b = text();
    FakeElement* c = text();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(id(a), "___id0");
    EXPECT_EQ(id(b), "___id1");
    EXPECT_EQ(id(c), "___id2");
    EXPECT_EQ(a->widgitIndex(), 0);
    EXPECT_EQ(b->widgitIndex(), 1);
    EXPECT_EQ(c->widgitIndex(), 2);
    ASSERT_EQ(self()->numChildren(), 3);
    EXPECT_EQ(self()->child(0), a->myWidgit());
    EXPECT_EQ(self()->child(2), c->myWidgit());
    EXPECT_EQ(a->user_, &user);
    EXPECT_EQ(container->getElement(u"___id1"), b);
    EXPECT_EQ(container->getElement(u"___id9"), nullptr);

    // Deleting everything also restarts the id count: three elements used 0 to 2, yet the next one
    // is "___id0" again and not "___id3".
    constructor->deleteAllElements();
    EXPECT_EQ(self()->numChildren(), 0);
    container->resetForwardScan();
    EXPECT_EQ(container->getNext(), nullptr);
    EXPECT_EQ(id(text()), "___id0");
}

TEST_F(ContainerHelper, DeleteAllDeletesEveryElement)
{
    // addGuiElement takes over elements made elsewhere, without any maker, and deleteAllElements
    // deletes them whatever their kind. The flags are locals that outlive both elements.
    bool deleted[2] = {false, false};
    constructor->addGuiElement(new FakeElement(&log, &deleted[0]), GuiElementKindText);
    constructor->addGuiElement(new FakeElement(&log, &deleted[1]), GuiElementKindPanel);
    constructor->deleteAllElements();
    EXPECT_TRUE(deleted[0]);
    EXPECT_TRUE(deleted[1]);
}

TEST_F(ContainerHelper, DrawnElementsStartAfterListingNativeOnesBefore)
{
    log.clear();
    text();
    // A drawn element gets its run mode last, when user, id and slot are already set.
    EXPECT_EQ(log, (std::vector<std::string>{"made", "user", "id ___id0", "index 0", "runMode 3 id ___id0"}));

    // Without a native parent window no native element is made.
    log.clear();
    // The refusal comes before the maker is called, so the log stays empty and no slot is taken.
    EXPECT_EQ(constructor->createNewNativeButtonElement(), nullptr);
    EXPECT_EQ(constructor->createNewNativeEditBoxElement(), nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(self()->numChildren(), 1);

    // The fake makers never look at the window, so the address of a local is enough.
    int window = 0;
    helper->setNativeParentWindow(&window);
    ASSERT_NE(constructor->createNewNativeButtonElement(), nullptr);
    // A native element gets its run mode before its id, hence the empty id in that entry. The
    // number is 1 because the two refused calls above used none.
    EXPECT_EQ(log, (std::vector<std::string>{"made", "user", "runMode 3 id ", "id ___id1", "index 1"}));
}

TEST_F(ContainerHelper, CreatingOperationsWithoutMakerMakeNothing)
{
    EXPECT_EQ(constructor->createNewBrowserElement(), nullptr);
    EXPECT_EQ(constructor->createNewProgressBar(), nullptr);
    EXPECT_EQ(self()->numChildren(), 0);
    container->resetForwardScan();
    EXPECT_EQ(container->getNext(), nullptr);
}

TEST_F(ContainerHelper, KindLookupsAnswerOnlyTheirKind)
{
    int window = 0;
    helper->setNativeParentWindow(&window);
    // Ids follow the order of creation, so these five are "___id0" to "___id4", matching the rows
    // below.
    void* t = constructor->createNewTextElement();
    void* b = constructor->createNewButtonElement();
    void* e = constructor->createNewEditBoxElement();
    void* n = constructor->createNewNativeEditBoxElement();
    void* p = constructor->createNewPictureElement();
    // Each row gives the answer of all three lookups for one id. A native edit box is found as an
    // edit box like the drawn one, while a picture is found by none of the three.
    struct Case
    {
        const WChar* id;
        void* text;
        void* button;
        void* editBox;
    } cases[] = {
        {u"___id0", t, nullptr, nullptr}, {u"___id1", nullptr, b, nullptr}, {u"___id2", nullptr, nullptr, e},
        {u"___id3", nullptr, nullptr, n}, {u"___id4", nullptr, nullptr, nullptr}, {u"nothing", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.id));
        EXPECT_EQ(static_cast<void*>(container->getTextElement(c.id)), c.text);
        EXPECT_EQ(static_cast<void*>(container->getButtonElement(c.id)), c.button);
        EXPECT_EQ(static_cast<void*>(container->getEditBoxElement(c.id)), c.editBox);
    }
    // Shows that the null answers for "___id4" come from its kind and not from a failed creation.
    EXPECT_NE(p, nullptr);
}

TEST_F(ContainerHelper, BringToForeRotatesSlotsNotListOrder)
{
    FakeElement* a = text();
    FakeElement* b = text();
    FakeElement* c = text();
    PoGraContainerWidgit* w = container->graContainerWidgit();
    // Each element gets its own position, so a widgit that changed slot without taking its
    // position along would be noticed.
    w->setChildPosition(1, 1, 0);
    w->setChildPosition(2, 2, 1);
    w->setChildPosition(3, 3, 2);

    container->bringElementToFore(u"___id2");  // already last: nothing changes
    container->bringElementToFore(u"unknown");
    EXPECT_EQ(c->widgitIndex(), 2);

    // The element goes to the last slot and those behind it move down by one: a goes from 0 to 2,
    // b from 1 to 0, c from 2 to 1.
    container->bringElementToFore(u"___id0");
    EXPECT_EQ(a->widgitIndex(), 2);
    EXPECT_EQ(b->widgitIndex(), 0);
    EXPECT_EQ(c->widgitIndex(), 1);
    struct Slot
    {
        PiWidgit* child;
        // Stands for both coordinates, since each position above has equal x and y.
        int x;
    } expected[] = {{b->myWidgit(), 2}, {c->myWidgit(), 3}, {a->myWidgit(), 1}};
    for (int i = 0; i < 3; ++i) {
        int x = -1, y = -1;
        self()->childPosition(i, &x, &y);
        EXPECT_EQ(self()->child(i), expected[i].child) << i;
        EXPECT_EQ(x, expected[i].x) << i;
        EXPECT_EQ(y, expected[i].x) << i;
    }
    // Slots now run b, c, a, but the scan still follows the order of creation.
    container->resetForwardScan();
    EXPECT_EQ(container->getNext(), a);
    EXPECT_EQ(container->getNext(), b);
    EXPECT_EQ(container->getNext(), c);
}

TEST_F(ContainerHelper, HitTestTakesTheLatestVisibleInteractableElement)
{
    FakeElement* a = text();
    FakeElement* b = text();
    FakeElement* c = text();
    PoGraContainerWidgit* w = container->graContainerWidgit();
    // The fake's setPosition does nothing, so elements are placed by slot in the container widgit.
    w->setChildPosition(0, 0, 0);    // a: 0..19
    w->setChildPosition(10, 0, 1);   // b: 10..29
    w->setChildPosition(100, 0, 2);  // c: far away

    // Both a and b cover x 15; the later b wins. At x 5 only a is hit.
    EXPECT_EQ(container->nearestUiPresence(15, 5), static_cast<PiUiPresence*>(b));
    EXPECT_EQ(container->nearestUiPresence(5, 5), static_cast<PiUiPresence*>(a));
    EXPECT_EQ(container->nearestUiPresence(50, 5), nullptr);
    // With a height of 20, row 19 is the last one inside and row 20 is already outside.
    EXPECT_EQ(container->nearestUiPresence(105, 19), static_cast<PiUiPresence*>(c));
    EXPECT_EQ(container->nearestUiPresence(105, 20), nullptr);

    // A hidden or non-interactable element is passed over and the search goes on to the one
    // beneath, rather than ending with null.
    b->setVisible(false);
    EXPECT_EQ(container->nearestUiPresence(15, 5), static_cast<PiUiPresence*>(a));
    b->setVisible(true);
    b->setInteractable(false);
    EXPECT_EQ(container->nearestUiPresence(15, 5), static_cast<PiUiPresence*>(a));
    a->setInteractable(false);
    EXPECT_EQ(container->nearestUiPresence(15, 5), nullptr);
}

TEST_F(ContainerHelper, RemovalForgetsTheElementEmptiesItsSlotAndKeepsAScanGoing)
{
    FakeElement* a = text();
    FakeElement* b = text();
    FakeElement* c = text();

    container->resetForwardScan();
    EXPECT_EQ(container->getNext(), a);  // the cursor now stands on b
    constructor->removeGuiElement(u"___id1");
    // Removing the record under the cursor must move the cursor on to c; left on b, the scan would
    // return a forgotten element.
    EXPECT_EQ(container->getNext(), c);
    EXPECT_EQ(container->getNext(), nullptr);

    EXPECT_EQ(container->getElement(u"___id1"), nullptr);
    // The slot stays as an empty child instead of closing up, so the index c already holds remains
    // right.
    EXPECT_EQ(self()->numChildren(), 3);
    EXPECT_EQ(self()->child(1), nullptr);
    EXPECT_EQ(self()->child(2), c->myWidgit());
    EXPECT_EQ(c->widgitIndex(), 2);
    FakeElement* d = text();
    // A removal does not free its number: the next id is 3 although only two elements are left.
    EXPECT_EQ(id(d), "___id3");
    constructor->removeGuiElement(u"unknown");

    // Removing the last record while a reverse scan stands on it.
    container->resetReverseScan();
    constructor->removeGuiElement(u"___id3");
    // In reverse, removing the last record ends the running scan; it does not step back to c. Only
    // a new reset starts from c.
    EXPECT_EQ(container->getPrevious(), nullptr);
    container->resetReverseScan();
    EXPECT_EQ(container->getPrevious(), c);
    EXPECT_EQ(container->getPrevious(), a);
    EXPECT_EQ(container->getPrevious(), nullptr);

    // Removed elements live on: their owner deletes them.
    b->deleteGuiElement();
    d->deleteGuiElement();
}

TEST_F(ContainerHelper, StartStopAndRedraw)
{
    container->redrawGuiContainer();
    EXPECT_EQ(listener.calls.size(), 2u);  // invalidateWidgit and its rectangle
    EXPECT_EQ(container->graContainerWidgit()->widgit()->container(), &listener);
    EXPECT_EQ(self()->width(), 10);
    EXPECT_EQ(self()->uiEventSink(), container->uiEventSink());

    helper->setRunMode(RunModeOperating);  // already operating: nothing
    bool deleted = false;
    constructor->addGuiElement(new FakeElement(&log, &deleted), GuiElementKindText);
    // Not zero, so that the 0 read after the stop proves the format was reset.
    helper->setGrasterFormat(5);
    // Leaving operating mode deletes the elements, empties the slots and detaches the widgit from
    // the listener, while its width and event sink are as after a start.
    helper->setRunMode(RunModeReboot);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(helper->runMode(), RunModeReboot);
    EXPECT_EQ(container->grasterFormat(), 0);
    EXPECT_EQ(self()->numChildren(), 0);
    EXPECT_EQ(self()->width(), 10);
    EXPECT_EQ(self()->uiEventSink(), container->uiEventSink());
    EXPECT_EQ(self()->container(), nullptr);

    // Cleared so that only calls made after the stop count; with no container attached, a redraw
    // reaches nobody.
    listener.calls.clear();
    container->redrawGuiContainer();
    EXPECT_TRUE(listener.calls.empty());
}

// The two functions differ only when the current mode is reboot: a container resets for any wanted
// mode but operating, while an element does nothing for reboot and starts for frozen. From
// operating both agree, and every mode other than operating stops and resets.
TEST(GuiRunModeSteps, BothFormsAsOneTable)
{
    using S = GuiRunModeStep;
    struct Case
    {
        int current, wanted;
        S container, element;
    } cases[] = {
        {RunModeReboot, RunModeOperating, S::Start, S::Start},
        {RunModeReboot, RunModeReboot, S::Reset, S::None},
        {RunModeReboot, RunModeFrozen, S::Reset, S::Start},
        {RunModeOperating, RunModeOperating, S::None, S::None},
        {RunModeOperating, RunModeReboot, S::StopAndReset, S::StopAndReset},
        {RunModeOperating, RunModeFrozen, S::StopAndReset, S::StopAndReset},
        {RunModeOperating, RunModeNull, S::StopAndReset, S::StopAndReset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " -> " + std::to_string(c.wanted));
        EXPECT_EQ(GuiContainerRunModeStep(c.current, c.wanted), c.container);
        EXPECT_EQ(GuiElementRunModeStep(c.current, c.wanted), c.element);
    }
}

// Empty, as only its type name is used, as the name of a main face.
class DummyMain
{
};

TEST(GuiElementPresence, InterfacesByNameAndVersion)
{
    // Plain ints lend their addresses as distinct pointers. They are only compared, so the tested
    // function must return them without calling anything on them.
    int sinkObject = 0, tooltipObject = 0, mainObject = 0;
    auto* sink = reinterpret_cast<PiUiEventSink*>(&sinkObject);
    auto* tooltip = reinterpret_cast<PixTooltipGenerator*>(&tooltipObject);
    const StringId mainName = InterfaceStringIdFromTypeInfo(typeid(DummyMain));
    const StringId other = GetStringId(u"class PiSomethingElse");
    // A request succeeds when the name matches, the version is 0 or lower and that interface was
    // supplied; version 1 is refused even for a known name.
    struct Case
    {
        const char* what;
        StringId name;
        int version;
        PiUiEventSink* sink;
        PixTooltipGenerator* tooltip;
        bool withMain;
        void* expected;
    } cases[] = {
        {"sink", GuiElementEventSinkName(), 0, sink, tooltip, false, sink},
        {"sink, negative version", GuiElementEventSinkName(), -3, sink, tooltip, false, sink},
        {"sink, version 1", GuiElementEventSinkName(), 1, sink, tooltip, false, nullptr},
        {"tooltip", GuiElementTooltipGeneratorName(), 0, sink, tooltip, false, tooltip},
        {"tooltip of a kind without one", GuiElementTooltipGeneratorName(), 0, sink, nullptr, false, nullptr},
        {"sink of a kind without one", GuiElementEventSinkName(), 0, nullptr, tooltip, false, nullptr},
        {"main face of a text", mainName, 0, sink, tooltip, true, &mainObject},
        {"main face, version 1", mainName, 1, sink, tooltip, true, nullptr},
        {"main face of another kind", mainName, 0, sink, tooltip, false, nullptr},
        {"other name", other, 0, sink, tooltip, true, nullptr},
        {"null name", StringId(), 0, sink, tooltip, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a main face, both its name and its pointer are passed as null, as for a kind
        // that offers none.
        EXPECT_EQ(GuiElementPresenceInterface(c.name, c.version, c.sink, c.tooltip,
                                              c.withMain ? mainName : StringId(), c.withMain ? &mainObject : nullptr),
                  c.expected);
    }
    // The name includes the "class " prefix, so a name written out by hand must have it too in
    // order to match.
    EXPECT_EQ(Narrow(GuiElementEventSinkName().chars()), "class PiUiEventSink");
}

TEST(GuiElementIds, CopiesCutAtFifteenUnits)
{
    WChar buffer[GuiElementIdCapacity];
    // 18 units go in and the first 15 remain, with the terminator after them.
    GuiElementCopyId(buffer, u"0123456789abcdefgh");
    EXPECT_EQ(Narrow(buffer), "0123456789abcde");
    // Null empties the buffer; it still held the previous id, so leaving it untouched would fail
    // here.
    GuiElementCopyId(buffer, nullptr);
    EXPECT_EQ(Narrow(buffer), "");
    // Equality means the same case and the same length, and a null id does not equal "ab".
    EXPECT_TRUE(GuiElementIdEquals(u"ab", u"ab"));
    EXPECT_FALSE(GuiElementIdEquals(u"ab", u"aB"));
    EXPECT_FALSE(GuiElementIdEquals(u"ab", u"abc"));
    EXPECT_FALSE(GuiElementIdEquals(u"ab", nullptr));
}

}  // namespace
