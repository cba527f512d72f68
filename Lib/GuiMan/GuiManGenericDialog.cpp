/*
 * Builds a dialog from a tree of items (texts, buttons, boxes, bars, pictures and nested groups),
 * lays it out and shows it in one window. Callers fill the tree first; showDialog then enters the
 * operating mode, where startOperating measures the tree, places it, makes the window and then the
 * elements. An element's id encodes its item's key, so a click is decoded back to the item, and a
 * button's choice goes to the user. Leaving the operating mode drops the window and empties the
 * tree. A reference counter governs the dialog's life: once its creator's fid has ended and no
 * references remain, it deletes itself.
 */
#include "GuiMan/GuiManGenericDialog.h"

#include "AppApi/PixGuiManGenericDialog.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "FidRefCounter/PoxFidRefCounter.h"
#include "Gra/Graster.h"
#include "GuiElement/GuiElementBorderConstructor.h"
#include "GuiElement/GuiElementButton1.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementNativeListBox1.h"
#include "GuiElement/GuiElementNativeTrackBar1.h"
#include "GuiElement/GuiElementPicture1.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowExternal1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "LogApi/Log.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Ui/PiUiWindow.h"
#include "UiWin32/OutZamtaWindowCreator.h"
#include "Wig/WidgitFont.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"GuiMan");

// Counts the terminator, so setFontName keeps at most 64 characters.
constexpr int FontNameCapacity = 65;
constexpr int PointSize = 13;
// Spacing lies between neighbours in a group. Margin lies around the whole tree: it is left out of
// the item coordinates and added when positions reach the elements, the cursor or the window size.
constexpr int Spacing = 10;
constexpr int Margin = 10;
constexpr int EditBoxMaxHeight = 450;
// These three are background colours: setFont passes them as the font's background and draws the
// characters themselves in colour 0. TextColor also fills the window, so text items blend into it.
constexpr u32 TextColor = 0xDDF2F6;
constexpr u32 ButtonColor = 0x77CCDD;
constexpr u32 EditColor = 0xF6F6CC;

// The kind decides which pointer type Item::element holds. A new kind needs a case in measure,
// makeElements and startElement, and a getter that casts to the same type.
enum class Kind
{
    Button = 0,
    ComboBox = 1,
    EditBox = 2,
    Group = 3,
    Picture = 4,
    ProgressBar = 5,
    Text = 6,
};

// A node of the layout tree. A parent owns its children, and freeItems deletes them recursively;
// the raster is a plain pointer that is not released here, so it must outlive its use by measure
// and makeElements. Width, height, x and y are results of measure and place, while the requested
// sizes are the caller's input, with 0 meaning automatic.
struct Item
{
    Kind kind = Kind::Text;
    // Zero is the root's key and is never given to an added item, so it can stand for "no item".
    u32 key = 0;
    Item* parent = nullptr;
    std::vector<Item*> children;  // groups
    int packing = GuiManPackVerticalFlushTop;
    int choice = 0;  // buttons
    bool bordered = false;
    bool readOnly = false;
    int lines = 1;
    int requestedWidth = 0;
    int requestedHeight = 0;
    int width = 0, height = 0, x = 0, y = 0;
    std::u16string text;
    std::vector<std::u16string> entries;
    std::vector<int> values;
    int selection = 0;
    PoGraster* raster = nullptr;
    u32 minimum = 0, maximum = 0;
    // The element while the dialog runs.
    void* element = nullptr;
    // Stays null for groups and for controls the window could not create; apply and makeElements
    // use that to pass over them.
    PiGuiElementBasicAttributes* basic = nullptr;
};

// The wrapping width of a text of n characters left to choose its own.
int AutomaticWidth(size_t n, int base)
{
    // Grows with the square root of the length, so longer texts become both wider and taller. With
    // base 180, 100 characters give 10 * 5 + 180 = 230.
    return static_cast<int>(std::floor(std::sqrt(static_cast<double>(n)) * 5 + base));
}

class GuiManGenericDialog1;

// The dialog as the face other modules hold.
struct DialogFace final : PixGuiManGenericDialog
{
    // The face is a separate object because its methods share names with the dialog's own but
    // differ in parameter and return types. It is a member of the dialog, so a pointer to it is
    // valid only as long as the dialog.
    explicit DialogFace(GuiManGenericDialog1* owner) : dialog(owner) {}
    void setEnvironment(PixEnvironment* environment) override;
    void setUser(PixGuiManGenericDialogUser* user) override;
    void setTitle(const WChar* title) override;
    void setRelativeHorizontalDialogPosition(int position) override;
    void setRelativeVerticalDialogPosition(int position) override;
    void beginGroup(int layout) override;
    void endGroup() override;
    int addTextItem(const WChar* text, int bordered, int width) override;
    int addButtonItem(const WChar* text, int choice, int width) override;
    void setDefaultItem(int item) override;
    void showDialog() override;
    void closeDialog() override;
    GuiManGenericDialog1* dialog;
};

// Both the item tree and the window belong to this object. Items can exist without a window, but
// elements exist only while there is one, so a method that touches elements must cope with null.
class GuiManGenericDialog1 final : public PoxGuiManGenericDialog,
                                   public PiGuiWindowUser,
                                   public PixFidRefCounterOwner
{
public:
    explicit GuiManGenericDialog1(unsigned creatorFid) : creatorFid_(creatorFid), face_(this)
    {
        {
            // Only the making of the counter runs in the system scope; the reference for the
            // creator is added after the scope has closed.
            FidSystemScope system;
            refs_ = NewFidRefCounter();
        }
        // The owner is set before the first reference is added, so the end of the creator's fid
        // can be reported to onFidRefsTerminated.
        refs_->setOwner(this);
        refs_->addRef(creatorFid_, StringId(u"GuiManGenericDialog1"));
        fontName_ = "Tahoma";
        // Makes the root group; add and place rely on root_ and insertion_ being non-null from
        // here on.
        resetItems();
    }
    ~GuiManGenericDialog1() override = default;
    GuiManGenericDialog1(const GuiManGenericDialog1&) = delete;
    GuiManGenericDialog1& operator=(const GuiManGenericDialog1&) = delete;

    // RunModeMixIn
    void startOperating() override
    {
        transition_ = env_ != nullptr ? static_cast<PixOutZamtaTransitionManager*>(
                                            env_->variable(OutZamtaTransitionManagerEnvName))
                                      : nullptr;
        // State 0 means that no client state was chosen. Adopting the current one makes
        // requestState find nothing to change, and lets applyWindowGeometry choose the window
        // type.
        if (state_ == 0 && transition_ != nullptr)
            state_ = static_cast<int>(transition_->outZamtaClientState());
        // The dialog still counts as operating, but guiWindow() stays null, which showDialog and
        // recomputeLayout check for.
        if (manager_ == nullptr) {
            ZLOG(sLog, 2, u"a generic dialog without a window manager opens no window");
            return;
        }
        // Sizes must be known before placing, because place shares out the difference between the
        // given and the measured size. The root is given exactly its measured size, so it has no
        // slack of its own. Both steps come before makeWindow, which sizes the window from the
        // root.
        measure(root_);
        place(root_, 0, 0, root_->width, root_->height);
        makeWindow();
        requestState();
        if (externalWindow_ != nullptr)
            externalWindow_->setGuiWindowExternalRunMode(RunModeOperating);
        else
            window_->setGuiWindowStandardRunMode(RunModeOperating);
        // Sized again now that the frame (title bar, border) is there.
        applyWindowGeometry();
        // Elements are made through the window's constructor and take the positions that place has
        // set, so this step comes after both.
        makeElements(root_);
        guiWindow()->guiWindowBasicAttributes()->redrawGuiWindow();
    }

    void stopOperating() override
    {
        // The window goes first, since releaseWindow walks the tree to clear its element pointers.
        // The tree is then replaced by an empty root, so a dialog that is to be shown again must
        // be filled again, and the old keys no longer find their items.
        releaseWindow();
        resetItems();
    }

    void releaseResources() override
    {
        // The window is released while the tree still exists, as in stopOperating. Here no new
        // root follows, so no items can be added afterwards.
        releaseWindow();
        freeItems(root_);
        root_ = nullptr;
        if (refs_ != nullptr) {
            // The owner is cleared before the counter is deleted, so that the counter no longer
            // refers to this dialog while it goes away.
            refs_->setOwner(nullptr);
            refs_->deleteMe();
            refs_ = nullptr;
        }
    }

    // PoxGuiManGenericDialog
    void setTopMostWindow() override
    {
        if (PiGuiWindow* window = guiWindow())
            window->guiWindowBasicAttributes()->makeTopMost();
    }
    void setEnvironment(PixEnvironment* environment) override
    {
        // The window manager is fetched here and not at show time, so the environment must be set
        // before the dialog starts operating.
        env_ = environment;
        manager_ = environment != nullptr ? GetGuiWindowManager(environment) : nullptr;
    }
    void setUser(PixGuiManGenericDialogUser* user) override
    {
        const unsigned fid = user != nullptr ? FidManagerFidIdFromAddress(user) : 0;
        // The new reference is added before the old one is released. If the same user is set
        // twice, its count therefore does not drop to zero in between.
        if (user != nullptr)
            refs_->addRef(fid, StringId(u"GuiManGenericDialogUser"));
        if (user_ != nullptr)
            refs_->release(userFid_);
        user_ = user;
        userFid_ = fid;
    }
    void setFontName(const char* name) override
    {
        // A null name becomes an empty one. A change made after items were added still counts,
        // because startOperating measures the whole tree again.
        fontName_.assign(name != nullptr ? name : "");
        if (fontName_.size() > FontNameCapacity - 1)
            fontName_.resize(FontNameCapacity - 1);
    }
    void setTitle(const WChar* title) override
    {
        // A null title means no title bar, while an empty string still gives one; hence the
        // separate flag.
        hasTitle_ = title != nullptr;
        title_ = title != nullptr ? std::u16string(title) : std::u16string();
    }
    void setExternal(bool external) override { external_ = external; }
    void setOutZamtaClientState(int state) override { state_ = state; }
    void setRelativeHorizontalDialogPosition(int position) override { horizontal_ = position; }
    void setRelativeVerticalDialogPosition(int position) override { vertical_ = position; }

    void beginGroup(int packing) override
    {
        // The group is added to the current group and then becomes the current one itself, so
        // later items land in it until endGroup. It is not measured here, since its children are
        // still to come.
        Item* group = add(Kind::Group);
        group->packing = packing;
        insertion_ = group;
    }
    void endGroup() override
    {
        // At the root there is nothing to leave, so a surplus endGroup changes nothing.
        if (insertion_ != root_ && insertion_->parent != nullptr)
            insertion_ = insertion_->parent;
    }
    u32 addTextItem(const WChar* text, bool bordered, int width) override
    {
        Item* item = add(Kind::Text, text, width);
        item->bordered = bordered;
        return finish(item);
    }
    u32 addButtonItem(const WChar* text, int id, int width) override
    {
        Item* item = add(Kind::Button, text, width);
        item->choice = id;
        return finish(item);
    }
    u32 addProgressBarItem(u32 minimum, u32 maximum, u32 width) override
    {
        Item* item = add(Kind::ProgressBar, nullptr, static_cast<int>(width));
        item->minimum = minimum;
        item->maximum = maximum;
        return finish(item);
    }
    u32 addPictureItem(PoGraster* raster, int width, int height, int) override
    {
        Item* item = add(Kind::Picture, nullptr, width);
        item->raster = raster;
        item->requestedHeight = height;
        return finish(item);
    }
    u32 addEditBoxItem(const WChar* text, int lines, bool readOnly, int width) override
    {
        Item* item = add(Kind::EditBox, text, width);
        // The line count only decides whether the box is multi-line, with more than 1 meaning yes.
        // The height comes from the measured text.
        item->lines = std::max(1, lines);
        item->readOnly = readOnly;
        return finish(item);
    }
    u32 addComboBoxItem(int count, const WChar* const* texts, const int* values, int selection, int width) override
    {
        Item* item = add(Kind::ComboBox, nullptr, width);
        setEntries(item, count, texts, values, selection);
        return finish(item);
    }

    PiGuiElementText* getText(u32 key) override
    {
        // The result is null until the dialog operates, and also when the key belongs to an item
        // of another kind. The other getters behave the same way.
        return static_cast<PiGuiElementText*>(elementOf(key, Kind::Text));
    }
    PixGuiElementProgressBar* getProgressBar(u32 key) override
    {
        return static_cast<PixGuiElementProgressBar*>(elementOf(key, Kind::ProgressBar));
    }
    PiGuiElementPicture* getPicture(u32 key) override
    {
        return static_cast<PiGuiElementPicture*>(elementOf(key, Kind::Picture));
    }
    PiGuiElementEditBox* getEditBox(u32 key) override
    {
        return static_cast<PiGuiElementEditBox*>(elementOf(key, Kind::EditBox));
    }
    PixGuiElementListBox2* getComboBox(u32 key) override
    {
        return static_cast<PixGuiElementListBox2*>(elementOf(key, Kind::ComboBox));
    }
    void setComboBoxItems(u32 key, int count, const WChar* const* texts, const int* values, int selection) override
    {
        Item* item = find(root_, key);
        if (item == nullptr || item->kind != Kind::ComboBox)
            return;
        setEntries(item, count, texts, values, selection);
        // Only this item is measured again. The neighbours, the groups around it and the window
        // keep their sizes until recomputeLayout is called.
        measure(item);
        if (auto* combo = static_cast<PixGuiElementListBox2*>(item->element))
            fillCombo(item, combo);
    }
    void setDefaultItem(u32 key) override { defaultItem_ = key; }

    void showDialog() override
    {
        // Entering the operating mode builds the window through startOperating. If the dialog
        // already operates, it is only brought forward again, with its elements kept.
        if (runMode() != RunModeOperating)
            setRunMode(RunModeOperating);
        PiGuiWindow* window = guiWindow();
        if (window == nullptr)
            return;
        // Repeated here because a dialog that already operates does not pass through
        // startOperating again, and the client state may have changed since.
        requestState();
        if (state_ == static_cast<int>(OutZamtaClientStateInZamta)) {
            if (window_ != nullptr)
                window_->takeKeyboardFocus();
            else
                window->setKeyboardFocus(true);
        }
        // Moves the cursor to the middle of the default item. An item at x = 0 with width 80 gives
        // 0 + 10 + 40 = 50. Key 0, or a key that is not in the tree, leaves the cursor alone.
        if (Item* item = defaultItem_ != 0 ? find(root_, defaultItem_) : nullptr)
            window->setCursorPosition(item->x + Margin + item->width / 2, item->y + Margin + item->height / 2);
        window->guiWindowBasicAttributes()->makeTopMost();
    }
    void closeDialog() override { RunModeMixIn::deleteMe(); }

    void recomputeLayout() override
    {
        // Measuring again replaces sizes that an earlier place had stretched, so repeated calls do
        // not build on each other. Without a window the new layout is only stored.
        measure(root_);
        place(root_, 0, 0, root_->width, root_->height);
        if (guiWindow() == nullptr)
            return;
        applyWindowGeometry();
        // Moves and resizes the existing elements; it creates none. Elements are made only in
        // startOperating, so items have to be added before the dialog is shown.
        apply(root_);
        guiWindow()->guiWindowBasicAttributes()->redrawGuiWindow();
    }
    PixGuiManGenericDialog* genericDialogFace() override { return &face_; }

    // PiGuiWindowUser
    void onChangedKeyboardFocus(bool, PiGuiWindow*) override {}
    void onStringEntered(const WChar*, const WChar*, PiGuiWindow*) override {}
    void onLeftClick(const WChar* id, PiGuiWindow*) override
    {
        u32 key = 0;
        // An id that does not decode, or a key that no item has, is ignored, and clicks on items
        // other than buttons report nothing.
        Item* item = GuiManGenericDialogKeyOfId(id, &key) ? find(root_, key) : nullptr;
        if (item != nullptr && item->kind == Kind::Button)
            tell(item->choice);
    }
    void onRightClick(const WChar*, PiGuiWindow*) override {}
    void onDoubleClick(const WChar*, PiGuiWindow*) override {}
    void onGuiWindowRequestDestroy(PiGuiWindow*) override
    {
        // With a user, the window is not closed here: the user is told through a special choice
        // and decides. Without one nobody could answer, so the dialog closes itself.
        if (user_ == nullptr) {
            closeDialog();
            return;
        }
        tell(GuiManGenericDialogChoiceDestroyed);
    }
    void onGuiWindowDestroyed(PiGuiWindow*) override {}
    void onGuiWindowResized(int, int, PiGuiWindow*) override {}
    void onGuiWindowMoved(int, int, PiGuiWindow*) override {}

    // PixFidRefCounterOwner
    void onFidRefsTerminated(unsigned fidId) override
    {
        // The user's fid has ended, so its pointer is dropped before tell could call it. The
        // dialog stays open, now without a user.
        if (fidId == userFid_ && user_ != nullptr) {
            user_ = nullptr;
            userFid_ = 0;
        }
        if (fidId == creatorFid_) {
            creatorEnded_ = true;
            // The other references go now, so that dropping the creator's ends the dialog.
            std::vector<unsigned> others;
            // The fids are collected before any is released, so that the walk by index does not
            // run over a list that is changing. A fid of 0 marks the end of the list.
            for (unsigned i = 0;; ++i) {
                unsigned fid = 0;
                refs_->nthRef(i, &fid, nullptr);
                if (fid == 0)
                    break;
                if (fid != creatorFid_)
                    others.push_back(fid);
            }
            for (unsigned fid : others)
                refs_->release(fid);
            user_ = nullptr;
        }
    }
    void onNoFidRefs() override
    {
        // Running out of references is not enough by itself; the dialog goes only after its
        // creator has ended.
        if (creatorEnded_)
            RunModeMixIn::deleteMe();
    }

private:
    friend struct DialogFace;

    Item* add(Kind kind, const WChar* text = nullptr, int width = 0)
    {
        auto* item = ZAMTA_NEW(Item);
        item->kind = kind;
        // Keys count up from 1 in the order of adding, groups included. A text, a group and a
        // button inside it get 1, 2 and 3.
        item->key = ++lastKey_;
        item->parent = insertion_;
        // A negative width becomes 0, which limitOf takes as a request for automatic wrapping.
        item->requestedWidth = std::max(0, width);
        if (text != nullptr)
            item->text = text;
        insertion_->children.push_back(item);
        return item;
    }
    u32 finish(Item* item)
    {
        // Gives the item a first size from the current font. The size is not final, since
        // startOperating measures it again as part of the tree.
        measure(item);
        return item->key;
    }

    static void setEntries(Item* item, int count, const WChar* const* texts, const int* values, int selection)
    {
        item->entries.clear();
        item->values.clear();
        // Entries and values grow together, so fillCombo can use one index for both. Without a
        // value array an entry's value is its position: three entries get 0, 1 and 2. A null text
        // becomes an empty entry, and a null text array leaves the list empty.
        for (int i = 0; i < count && texts != nullptr; ++i) {
            item->entries.emplace_back(texts[i] != nullptr ? texts[i] : u"");
            item->values.push_back(values != nullptr ? values[i] : i);
        }
        item->selection = selection;
    }

    void resetItems()
    {
        // The old tree is deleted before the new root is made; on the first call root_ is still
        // null and nothing is freed. Insertion point and key counter must be reset with it, or the
        // next add would write into a deleted group.
        freeItems(root_);
        root_ = ZAMTA_NEW(Item);
        root_->kind = Kind::Group;
        root_->packing = GuiManPackVerticalFlushTop;
        insertion_ = root_;
        lastKey_ = 0;
    }
    static void freeItems(Item* item)
    {
        if (item == nullptr)
            return;
        for (Item* child : item->children)
            freeItems(child);
        delete item;
    }
    static Item* find(Item* item, u32 key)
    {
        if (item == nullptr)
            return nullptr;
        // The root has key 0, so the second test keeps a search for 0 from returning it.
        if (item->key == key && key != 0)
            return item;
        for (Item* child : item->children)
            if (Item* found = find(child, key))
                return found;
        return nullptr;
    }
    // The pointer is kept as void*, so it must be cast back to exactly the type makeElements
    // stored. The check of the kind makes the static_casts in the getters valid.
    void* elementOf(u32 key, Kind kind)
    {
        Item* item = find(root_, key);
        return item != nullptr && item->kind == kind ? item->element : nullptr;
    }

    // --- Measuring ---

    void textSize(const std::u16string& text, int limit, int* width, int* height) const
    {
        *width = 0;
        *height = 0;
        // Without a font both results stay 0, and items shrink to their padding or minimum; a
        // button then measures 60 by 6.
        if (PiWidgitFont* font = WidgitFont()) {
            // The bounded measuring call also takes a buffer for the display text. Its room grows
            // with the text, and the extra 16 keeps it non-empty for an empty text.
            std::vector<WChar> display(text.size() * 2 + 16);
            font->stringWidthHeightBounded(text.c_str(), false, fontName_.c_str(), 0, PointSize, 0, limit,
                                           display.data(), static_cast<int>(display.size()), width, height);
        }
    }
    int limitOf(const Item* item, size_t characters, int base) const
    {
        return item->requestedWidth != 0 ? item->requestedWidth : AutomaticWidth(characters, base);
    }

    // Computes width and height from the leaves up: a leaf from its content, a group from its
    // children. It changes no positions, and it overwrites earlier sizes, so it can be run at any
    // time before place.
    void measure(Item* item)
    {
        int w = 0, h = 0;
        switch (item->kind) {
        case Kind::Text:
            textSize(item->text, limitOf(item, item->text.size(), 180), &w, &h);
            item->width = w + 4;
            item->height = h + 4;
            break;
        case Kind::Button:
            textSize(item->text, limitOf(item, item->text.size(), 70), &w, &h);
            // The minimum of 60 keeps short labels clickable: a label 30 wide gives 38 and is
            // raised to 60, while one 90 wide gives 98.
            item->width = std::max(w + 8, 60);
            item->height = h + 6;
            break;
        case Kind::EditBox:
            if (!item->text.empty()) {
                textSize(item->text, limitOf(item, item->text.size(), 180), &w, &h);
                item->width = w + 4;
                // A long text stops growing the dialog at this height; makeElements switches on
                // vertical scrolling, so the rest can still be reached.
                item->height = std::min(h + 4, EditBoxMaxHeight);
            } else {
                // An empty box has no text to measure, so it takes the requested width, or 185,
                // and the height of a single letter.
                const int given = item->requestedWidth != 0 ? item->requestedWidth : 185;
                textSize(u"X", given, &w, &h);
                item->width = given + 4;
                item->height = h + 4;
            }
            break;
        case Kind::ComboBox: {
            // The box must fit its largest entry, so width and height are each the maximum over
            // the entries and may come from different ones.
            int widest = 0, tallest = 0;
            for (const std::u16string& entry : item->entries) {
                textSize(entry, limitOf(item, entry.size(), 180), &w, &h);
                widest = std::max(widest, w);
                tallest = std::max(tallest, h);
            }
            item->width = widest + 24;
            item->height = tallest + 4;
            break;
        }
        case Kind::Picture: {
            const GrasterDesc* r = item->raster != nullptr ? &item->raster->desc() : nullptr;
            // A requested size wins over the raster's own, separately for width and height. With
            // neither, the picture measures 0.
            item->width = item->requestedWidth != 0 ? item->requestedWidth : (r != nullptr ? r->width : 0);
            item->height = item->requestedHeight != 0 ? item->requestedHeight : (r != nullptr ? r->height : 0);
            break;
        }
        case Kind::ProgressBar: {
            // The comparison keeps the unsigned difference from wrapping when the maximum is not
            // above the minimum; the span is then 0. The bar is not made wider than its span: a
            // range of 0 to 50 with no requested width gives min(100, 50) = 50.
            const u32 span = item->maximum > item->minimum ? item->maximum - item->minimum : 0;
            const u32 wanted = item->requestedWidth != 0 ? static_cast<u32>(item->requestedWidth) : 100u;
            item->width = static_cast<int>(std::min(wanted, span));
            item->height = 15;
            break;
        }
        case Kind::Group: {
            // Bit 4 of the packing marks the vertical layouts; place tests the same bit, and the
            // two must agree. Sizes add up along the packing direction, and the largest counts
            // across it. Two children 20 and 30 high in a vertical group give 20 + 30 + 10 = 60.
            const bool vertical = (item->packing & 4) != 0;
            int along = 0, across = 0;
            for (Item* child : item->children) {
                measure(child);
                along += vertical ? child->height : child->width;
                across = std::max(across, vertical ? child->width : child->height);
            }
            if (item->children.size() > 1)
                along += Spacing * static_cast<int>(item->children.size() - 1);
            item->width = vertical ? across : along;
            item->height = vertical ? along : across;
            break;
        }
        }
    }

    // Places the group's children inside width by height at (x, y).
    static void place(Item* group, int x, int y, int width, int height)
    {
        group->x = x;
        group->y = y;
        const int mode = group->packing & GuiManPackMask;
        const bool resize = (group->packing & GuiManPackFlagResizeItems) != 0;
        const bool vertical = (mode & 4) != 0;
        const unsigned n = static_cast<unsigned>(group->children.size());
        // The slack is what the given area has beyond the measured size, and it is never negative.
        // It arises mostly in nested groups, because a child group is handed its parent's full
        // extent across the parent's direction.
        const unsigned dx = static_cast<unsigned>(std::max(0, width - group->width));
        const unsigned dy = static_cast<unsigned>(std::max(0, height - group->height));
        int offset = 0;
        for (unsigned k = 0; k < n; ++k) {
            Item* child = group->children[k];
            if (!vertical) {
                // With fewer than two children there is no distance to spread over, and n - 1
                // would be a zero divisor, so a lone child is centred instead.
                int m = mode == GuiManPackHorizontalAdjust && n < 2 ? GuiManPackHorizontalCenter : mode;
                unsigned shift = 0;
                if (m == GuiManPackHorizontalFlushRight)
                    shift = dx;
                else if (m == GuiManPackHorizontalCenter)
                    shift = dx / 2;
                else if (m == GuiManPackHorizontalAdjust)
                    shift = dx / 4 + (k / (n - 1)) * (dx / 2);
                child->x = x + static_cast<int>(shift) + offset;
                if (resize) {
                    child->y = y;
                    child->height = height;
                } else {
                    // Centred across the row. A child higher than the given area starts at its top
                    // edge instead of above it.
                    child->y = y + static_cast<int>(static_cast<unsigned>(std::max(0, height - child->height)) / 2);
                }
                offset += child->width + Spacing;
                // A child group spans the whole height, so it starts at the group's top.
                if (child->kind == Kind::Group)
                    place(child, child->x, y, child->width, height);
            } else {
                // As in the row, a lone child is centred, which also avoids dividing by zero. With
                // three children and a slack of 30, the adjusting mode adds 0, 15 and 30 to the
                // running offset, so the first child touches the top and the last one the bottom.
                int m = mode == GuiManPackVerticalAdjust && n < 2 ? GuiManPackVerticalCenter : mode;
                unsigned shift = 0;
                if (m == GuiManPackVerticalFlushBottom)
                    shift = dy;
                else if (m == GuiManPackVerticalCenter)
                    shift = dy / 2;
                else if (m == GuiManPackVerticalAdjust)
                    shift = k * dy / (n - 1);
                child->y = y + static_cast<int>(shift) + offset;
                if (resize) {
                    child->x = x;
                    child->width = width;
                } else {
                    child->x = x + static_cast<int>(static_cast<unsigned>(std::max(0, width - child->width)) / 2);
                }
                // The offset holds only the sizes and gaps of the children before this one. The
                // shift is added separately for each child and must not be accumulated here.
                offset += child->height + Spacing;
                // A child group spans the whole width, so it starts at the group's left edge.
                if (child->kind == Kind::Group)
                    place(child, x, child->y, width, child->height);
            }
        }
    }

    // --- The window ---

    void windowPosition(int clientWidth, int clientHeight, int* x, int* y) const
    {
        // Without a viewport its size counts as 0, and a centred dialog then lands at (0, 0).
        PiUiWindow* viewport = env_ != nullptr ? GetViewportWindow(env_) : nullptr;
        const int vw = viewport != nullptr ? viewport->clientWidth() : 0;
        const int vh = viewport != nullptr ? viewport->clientHeight() : 0;
        if (horizontal_ == GuiManRelativeHorizontalFlushLeft)
            *x = 10;
        else if (horizontal_ == GuiManRelativeHorizontalFlushRight)
            *x = vw - clientWidth - 10;
        else
            *x = static_cast<int>(static_cast<unsigned>(std::max(0, vw - clientWidth)) / 2);
        // When neither edge is asked for, a third of the free height goes above the dialog, which
        // places it somewhat over the middle: a viewport 900 high and a dialog 300 high give y =
        // 200.
        if (vertical_ == GuiManRelativeVerticalFlushTop)
            *y = 10;
        else if (vertical_ == GuiManRelativeVerticalFlushBottom)
            *y = vh - clientHeight - 30;
        else
            *y = static_cast<int>(static_cast<unsigned>(std::max(0, vh - clientHeight)) / 3);
    }

    void makeWindow()
    {
        // An external window when asked for, else a platform window of its own, where its combo
        // boxes and progress bars are controls; without the platform's windows it is drawn over
        // the view.
        if (external_)
            externalWindow_ = manager_->createNewGuiWindowExternal();
        // Also reached when an external window was asked for but could not be made, so exactly one
        // of the two pointers is used from here on.
        if (externalWindow_ == nullptr) {
            window_ = manager_->createNewGuiWindowStandardNative(nullptr);
            if (window_ == nullptr)
                window_ = manager_->createNewGuiWindowStandard();
        }
        PiGuiWindow* window = guiWindow();
        PiGuiWindowBasicAttributes* basic = window->guiWindowBasicAttributes();
        basic->setGuiWindowBackgroundColor(TextColor);
        basic->setBorder(true);
        basic->setAllowUserResize(false);
        basic->setTitleBar(hasTitle_);
        if (hasTitle_) {
            basic->setTitleBarText(title_.c_str());
            basic->setMinimizeButton(false);
            basic->setMaximizeButton(false);
            basic->setCloseButton(false);
        }
        // From here on clicks and close requests arrive at this object; releaseWindow undoes it.
        window->guiWindowAdvancedAttributes()->setGuiWindowUser(this);
        if (window_ != nullptr)
            window_->setZOrderFlag(true);
        // A first sizing, with title bar and border settings already made. startOperating repeats
        // it once the window operates.
        applyWindowGeometry();
    }

    void applyWindowGeometry()
    {
        PiGuiWindowBasicAttributes* basic = guiWindow()->guiWindowBasicAttributes();
        const int cw = root_->width + 2 * Margin;
        const int ch = root_->height + 2 * Margin;
        // The root's size and margins describe the inside of the window, so the window is asked
        // for the outer size that leaves this much room. A root 200 wide asks for an inset of 220.
        basic->setWidth(basic->windowWidthForInsetWidth(cw));
        basic->setHeight(basic->windowHeightForInsetHeight(ch));
        int x = 0, y = 0;
        windowPosition(cw, ch, &x, &y);
        if (externalWindow_ != nullptr)
            externalWindow_->setAbsolutePosition(x, y);
        else
            window_->setWindowPositionWrtParent(x, y);
        PixGuiWindowOutZamtaAttributes* out = externalWindow_ != nullptr ? externalWindow_->guiWindowOutZamtaAttributes()
                                                                         : window_->guiWindowOutZamtaAttributes();
        if (out != nullptr) {
            out->setOutZamtaWindowType(state_ == static_cast<int>(OutZamtaClientStateOutZamta) ? 1 : 2);
            OutZamtaPositionAdvice advice;
            advice.x = x;
            advice.y = y;
            // The advice carries the inner size, not the outer size set above, and the flag below
            // says so.
            advice.width = cw;
            advice.height = ch;
            advice.clientDimensions = true;
            out->setOutZamtaDefaultPositionAdvice(&advice);
            out->setOutZamtaForceDefaultPositionAdvice(true);
        }
    }

    void requestState()
    {
        // Asks only when a state is known and differs from the current one, so it can be called
        // repeatedly without repeating a request that is already fulfilled.
        if (transition_ != nullptr && state_ != 0 &&
            transition_->outZamtaClientState() != static_cast<u32>(state_))
            transition_->requestSetOutZamtaClientState(static_cast<u32>(state_));
    }

    void releaseWindow()
    {
        PiGuiWindow* window = guiWindow();
        // Makes a second call harmless; stopOperating and releaseResources may both come here.
        if (window == nullptr)
            return;
        // The element pointers are cleared while the tree is whole, so that no getter hands out an
        // element of a released window. The window user is removed before the release, so the
        // window no longer reports to this dialog.
        clearElements(root_);
        window->guiWindowAdvancedAttributes()->setGuiWindowUser(nullptr);
        if (externalWindow_ != nullptr)
            externalWindow_->releaseGuiWindowExternal();
        else
            window_->releaseGuiWindowStandard();
        window_ = nullptr;
        externalWindow_ = nullptr;
    }
    static void clearElements(Item* item)
    {
        if (item == nullptr)
            return;
        item->element = nullptr;
        item->basic = nullptr;
        for (Item* child : item->children)
            clearElements(child);
    }

    void setFont(PiGuiElementFontAttributes* font, int alignment, u32 background) const
    {
        font->setFont(fontName_.c_str());
        font->setFontAttributes(0);
        font->setFontPointSize(PointSize);
        font->setFontUseAntiAliasStrings(false);
        font->setFontColor(0);
        font->setFontAlignment(alignment);
        font->setFontBackgroundColor(static_cast<int>(background));
    }

    static void fillCombo(Item* item, PixGuiElementListBox2* combo)
    {
        // Emptied first, because this also runs on a list that is already filled, from
        // setComboBoxItems. The selection is set last, when the entries it refers to are present.
        combo->removeAllItems();
        for (size_t i = 0; i < item->entries.size(); ++i)
            combo->addItem(item->entries[i].c_str(), item->values[i]);
        combo->setSelected(item->selection);
    }

    void makeElements(Item* item)
    {
        // A group has no element of its own; it only shapes the positions of its children.
        if (item->kind == Kind::Group) {
            for (Item* child : item->children)
                makeElements(child);
            return;
        }
        PiGuiElementConstructor* constructor = guiWindow()->guiElementConstructor();
        switch (item->kind) {
        case Kind::Text: {
            PiGuiElementText* text = constructor->createNewTextElement();
            setFont(text->guiElementFontAttributes(), FontAlignmentTopLeft, TextColor);
            text->setTextValue(item->text.c_str());
            item->element = text;
            item->basic = text->guiElementBasicAttributes();
            if (item->bordered)
                if (PixGuiElementBorderConstructor* borders = item->basic->guiElementBorderConstructor())
                    if (PixGuiElementOutlineBorder* outline = borders->createNewOutlineBorder())
                        outline->setThickness(1, 1, 1, 1);
            break;
        }
        case Kind::Button: {
            PiGuiElementButton* button = constructor->createNewButtonElement();
            setFont(button->guiElementFontAttributes(), FontAlignmentCenterCenter, ButtonColor);
            button->setButtonText(item->text.c_str());
            item->element = button;
            item->basic = button->guiElementBasicAttributes();
            break;
        }
        case Kind::EditBox: {
            PiGuiElementEditBox* edit = constructor->createNewEditBoxElement();
            setFont(edit->guiElementFontAttributes(), FontAlignmentTopLeft, EditColor);
            edit->setMultiLine(item->lines > 1);
            edit->setAutoVertScroll(true);
            edit->setAutoHorizontalScroll(true);
            edit->setTextValue(item->text.c_str());
            edit->setReadOnly(item->readOnly);
            item->element = edit;
            item->basic = edit->guiElementBasicAttributes();
            break;
        }
        case Kind::ComboBox: {
            PixGuiElementListBox2* combo = constructor->createNewNativeComboBoxElement();
            // A window without native controls may give no combo box. The item then keeps its
            // place in the layout, but has no element, and getComboBox returns null.
            if (combo == nullptr)
                break;
            setFont(combo->guiElementFontAttributes(), FontAlignmentTopLeft, EditColor);
            // The opened list gets eight times the height of the closed box: a box 20 high opens
            // to 160.
            combo->setDropDownHeight(item->height * 8);
            item->element = combo;
            item->basic = combo->guiElementBasicAttributes();
            break;
        }
        case Kind::Picture: {
            PiGuiElementPicture* picture = constructor->createNewPictureElement();
            if (item->raster != nullptr)
                picture->setPictureGraster(&item->raster->desc());
            item->element = picture;
            item->basic = picture->guiElementBasicAttributes();
            break;
        }
        case Kind::ProgressBar: {
            PixGuiElementProgressBar* bar = constructor->createNewProgressBar();
            if (bar == nullptr)
                break;
            bar->setRange(static_cast<int>(item->minimum), static_cast<int>(item->maximum));
            item->element = bar;
            item->basic = bar->guiElementBasicAttributes();
            break;
        }
        case Kind::Group:
            break;
        }
        if (item->basic == nullptr)
            return;
        WChar id[7];
        // The id must be set before the element can report a click, since onLeftClick finds the
        // item through nothing else.
        GuiManGenericDialogElementId(item->key, id);
        item->basic->setElementId(id);
        // Position and size are set before the element starts, so that it does not first appear
        // somewhere else.
        apply(item);
        startElement(item);
    }

    static void startElement(Item* item)
    {
        switch (item->kind) {
        case Kind::Text:
            static_cast<PiGuiElementText*>(item->element)->setRunMode(RunModeOperating);
            break;
        case Kind::Button:
            static_cast<PiGuiElementButton*>(item->element)->setRunMode(RunModeOperating);
            break;
        case Kind::EditBox:
            static_cast<PiGuiElementEditBox*>(item->element)->setEditBoxRunMode(RunModeOperating);
            break;
        case Kind::Picture:
            static_cast<PiGuiElementPicture*>(item->element)->setRunMode(RunModeOperating);
            break;
        case Kind::ProgressBar:
            static_cast<PixGuiElementProgressBar*>(item->element)->setProgressBarRunMode(RunModeOperating);
            break;
        case Kind::ComboBox: {
            auto* combo = static_cast<PixGuiElementListBox2*>(item->element);
            // The list is filled after the control has started, unlike the other kinds, whose
            // contents are set while they are made.
            combo->setListBox2RunMode(RunModeOperating);
            fillCombo(item, combo);
            break;
        }
        case Kind::Group:
            break;
        }
    }

    static void apply(Item* item)
    {
        for (Item* child : item->children)
            apply(child);
        if (item->basic == nullptr)
            return;
        // Item coordinates start at the inner corner of the margin, so it is added here: an item
        // at (0, 30) is drawn at (10, 40).
        item->basic->setPosition(item->x + Margin, item->y + Margin);
        item->basic->setWidth(item->width);
        item->basic->setHeight(item->height);
    }

    void tell(int choice)
    {
        // The user is read once into a local, and after the call only this method's parameter is
        // used, no member. That keeps the method valid when the call has closed the dialog. A
        // failing call is logged and does not spread to the window code.
        PixGuiManGenericDialogUser* user = user_;
        if (user == nullptr)
            return;
        // The user may close the dialog from inside its call.
        if (!FidGuardedCall(user, [&] { user->choiceSelected(&face_, choice); }))
            ZLOG(sLog, 3, u"the generic dialog's user failed on choice %d", choice);
    }

    unsigned creatorFid_;
    bool creatorEnded_ = false;
    DialogFace face_;
    PoxFidRefCounter* refs_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PiGuiWindowManager* manager_ = nullptr;
    PixOutZamtaTransitionManager* transition_ = nullptr;
    PixGuiManGenericDialogUser* user_ = nullptr;
    // Kept beside the pointer because the reference is released by fid, and an ended fid is
    // reported by its number.
    unsigned userFid_ = 0;
    std::string fontName_;
    std::u16string title_;
    bool hasTitle_ = false;
    bool external_ = false;
    int state_ = 0;
    int horizontal_ = GuiManRelativeHorizontalCenter;
    int vertical_ = GuiManRelativeVerticalCenter;
    u32 defaultItem_ = 0;
    // One of the two, while operating.
    PiGuiWindowStandard* window_ = nullptr;
    PiGuiWindowExternal* externalWindow_ = nullptr;

    // The one place that hides which kind of window is in use. It returns null before
    // startOperating, after releaseWindow and when there is no window manager, so callers that can
    // run then must check.
    PiGuiWindow* guiWindow() const
    {
        return externalWindow_ != nullptr ? externalWindow_->myGuiWindow()
                                          : window_ != nullptr ? window_->myGuiWindow() : nullptr;
    }
    Item* root_ = nullptr;
    Item* insertion_ = nullptr;
    u32 lastKey_ = 0;
};

// The forwarders stand here because they need the complete dialog class, which itself contains a
// DialogFace.
void DialogFace::setEnvironment(PixEnvironment* environment) { dialog->setEnvironment(environment); }
void DialogFace::setUser(PixGuiManGenericDialogUser* user) { dialog->setUser(user); }
void DialogFace::setTitle(const WChar* title) { dialog->setTitle(title); }
void DialogFace::setRelativeHorizontalDialogPosition(int p) { dialog->setRelativeHorizontalDialogPosition(p); }
void DialogFace::setRelativeVerticalDialogPosition(int p) { dialog->setRelativeVerticalDialogPosition(p); }
void DialogFace::beginGroup(int layout) { dialog->beginGroup(layout); }
void DialogFace::endGroup() { dialog->endGroup(); }
int DialogFace::addTextItem(const WChar* text, int bordered, int width)
{
    return static_cast<int>(dialog->addTextItem(text, bordered != 0, width));
}
int DialogFace::addButtonItem(const WChar* text, int choice, int width)
{
    return static_cast<int>(dialog->addButtonItem(text, choice, width));
}
void DialogFace::setDefaultItem(int item) { dialog->setDefaultItem(static_cast<u32>(item)); }
void DialogFace::showDialog() { dialog->showDialog(); }
void DialogFace::closeDialog() { dialog->closeDialog(); }

// Hands out only the face; code that needs the full dialog gets back to it with
// GuiManGenericDialogOfFace.
struct GenericDialogMaker final : PixGuiManGenericDialogMaker
{
    PixGuiManGenericDialog* newGenericDialog() override { return NewGuiManGenericDialog1()->genericDialogFace(); }
};

}  // namespace

PoxGuiManGenericDialog* NewGuiManGenericDialog1()
{
    // The caller's fid must be read before the system scope begins, so that the dialog is tied to
    // the caller's life and not to the scope's.
    const unsigned creator = FidActiveFidId();
    FidSystemScope system;
    return ZAMTA_NEW_TAG("GuiManGenericDialog1", SystemNew, false) GuiManGenericDialog1(creator);
}

PoxGuiManGenericDialog* GuiManGenericDialogOfFace(PixGuiManGenericDialog* face)
{
    // A null face, or one made by another implementation, gives null.
    auto* ours = dynamic_cast<DialogFace*>(face);
    return ours != nullptr ? ours->dialog : nullptr;
}

PixGuiManGenericDialogMaker* GuiManGenericDialogMaker()
{
    // One shared maker, created on the first call and owned by this function, so callers must not
    // delete it.
    static GenericDialogMaker maker;
    return &maker;
}

void GuiManGenericDialogElementId(u32 key, WChar* id)
{
    // Writes the key as five base-85 digits, lowest first, so id needs room for seven characters.
    // Five digits suffice for any u32, since 85^5 is 4437053125. Key 86 is 1 + 1 * 85 and gives
    // the character codes 34, 34, 33, 33, 33 after the tilde.
    id[0] = u'~';
    for (int i = 1; i <= 5; ++i) {
        id[i] = static_cast<WChar>(key % 85 + 33);
        key /= 85;
    }
    id[6] = 0;
}

bool GuiManGenericDialogKeyOfId(const WChar* id, u32* key)
{
    if (id == nullptr || id[0] != u'~')
        return false;
    // Five digits can express slightly more than a u32 holds, so the sum is built in 64 bits and
    // checked afterwards; in 32 bits an overflow would pass as some other key.
    u64 value = 0;
    u64 scale = 1;
    for (int i = 1; i <= 5; ++i) {
        // Codes 33 to 117 are the digits 0 to 84. A terminator falls outside that range, so a
        // short id ends the loop before anything beyond it is read.
        if (id[i] < 33 || id[i] > 117)
            return false;
        value += static_cast<u64>(id[i] - 33) * scale;
        scale *= 85;
    }
    // Ids with more than five digits are refused too. The key is written only on success, so on
    // false the caller's value is unchanged.
    if (id[6] != 0 || value > 0xFFFFFFFFu)
        return false;
    *key = static_cast<u32>(value);
    return true;
}
