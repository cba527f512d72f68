// Fakes of the native control faces for the recording desktop: each keeps the state its widget
// would (text, items, range, selection...) and reports as the real control does, through its
// parent window's handler with the control's messages. Tests act as the user with the send*
// helpers.
#pragma once

#include "UiWin32/PiUiNativeControls.h"
#include "UnicodeApi/StdlibU.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiManager.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Simulates native controls in memory: setters change plain fields or add a line to a shared call
// log, and getters answer from those fields. FakeNativeControl holds what the kinds share and
// passes notifications through toParent to the parent window's handler, synchronously, so the
// handler has finished before the sending helper returns. The kinds add their own state, and user
// helpers such as click and endEdit change it and notify in a set order. The tree and list view
// also model scrolling, with a top row from which hit tests and row rectangles are measured.
template <class Face>
class FakeNativeControl : public Face
{
public:
    // kind and calls are kept as plain pointers, not copied, so the name and the log must both
    // outlive the control. Several controls can share one log, which then shows their calls in
    // order.
    FakeNativeControl(const char* kind, PiUiNativeWindow* parent, u32 style, std::vector<std::string>* calls)
        : style(style), kind_(kind), parent_(parent), calls_(calls)
    {
    }
    virtual ~FakeNativeControl() = default;

    u32 style;
    UiNativeRect rect;
    bool visible = false;
    bool enabled = true;
    bool focused = false;
    // Cleared by deleteMe. The object itself stays in memory, so a test can still read its fields,
    // but toParent sends nothing from then on.
    bool alive = true;
    int id = 0;
    u32 font = 0;
    std::u16string windowText;
    PiUiAcceleratorSink* sink = nullptr;

    PiUiNativeWindow* parentWindow() const { return parent_; }
    void setGeometry(int x, int y, int w, int h) override
    {
        // Kept as edges, not as a size, with right and bottom just outside the control: 10, 20,
        // 100, 30 becomes {10, 20, 110, 50}. Width is therefore right minus left.
        rect = {x, y, x + w, y + h};
        record("geometry " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
               std::to_string(h));
    }
    UiNativeRect geometry() override { return rect; }
    void setVisible(bool v) override { visible = v; }
    void repaint() override { record("repaint"); }
    void setControlId(int i) override { id = i; }
    int controlId() override { return id; }
    void placeOnTop() override { record("top"); }
    void placeAtBottom() override { record("bottom"); }
    void placeAfter(PiUiNativeControl*) override { record("after"); }
    // Marks and logs the destruction but frees nothing; whoever made the fake still has to delete
    // it.
    void deleteMe() override
    {
        alive = false;
        record("destroy");
    }
    void setEnabled(bool e) override { enabled = e; }
    void setFocus(bool f) override
    {
        focused = f;
        record(f ? "focus" : "unfocus");
    }
    bool hasFocus() override { return focused; }
    void setFont(u32 handle) override { font = handle; }
    void setText(const WChar* text) override
    {
        windowText = text != nullptr ? text : u"";
        // Runs after the new text is stored, so a handler notified from here already reads the new
        // text.
        textSet();
    }
    int text(WChar* buffer, int capacity) override
    {
        if (capacity <= 0)
            return 0;
        // capacity counts the closing null. With "hello" and a capacity of 4, n is 3: the buffer
        // gets "hel" and a null, and 3 is returned.
        const int n = std::min(static_cast<int>(windowText.size()), capacity - 1);
        std::copy(windowText.begin(), windowText.begin() + n, buffer);
        buffer[n] = 0;
        return n;
    }
    void setAcceleratorSink(PiUiAcceleratorSink* s) override { sink = s; }
    void* dragSink = nullptr;
    void setDragSink(void* s) override { dragSink = s; }
    bool mapToScreen(int* x, int* y) override
    {
        *x += rect.left;
        *y += rect.top;
        // The point starts relative to the control; adding its corner makes it relative to the
        // parent's client area, which the parent can then map. Without a parent the answer is
        // false, though the corner has already been added.
        return parent_ != nullptr && parent_->clientToScreen(x, y);
    }
    bool mapFromScreen(int* x, int* y) override
    {
        // The reverse order of mapToScreen: the parent maps first, then the corner comes off. If
        // the parent is absent or fails, the corner is not subtracted.
        if (parent_ == nullptr || !parent_->screenToClient(x, y))
            return false;
        *x -= rect.left;
        *y -= rect.top;
        return true;
    }

    // Sends a message to the parent window's handler as the control.
    s64 toParent(u32 message, u64 wParam, s64 lParam)
    {
        // A destroyed control, a missing parent and a parent without a handler all give 0, which a
        // caller can't tell from a handler that answered 0.
        if (!alive || parent_ == nullptr || parent_->handler() == nullptr)
            return 0;
        return parent_->handler()->onNativeMessage(parent_, message, wParam, lParam);
    }
    s64 command(u32 code)
    {
        // WM_COMMAND packing: the notification code in the high word and the control id in the low
        // word. Id 5 with code 2 gives 0x00020005. The cast to u16 keeps a negative or large id
        // out of the code's half.
        return toParent(Win32Msg::Command, (static_cast<u64>(code) << 16) | static_cast<u16>(id),
                        reinterpret_cast<s64>(static_cast<PiUiNativeControl*>(this)));
    }
    // A key press: offered to the sink first; true when the sink took it.
    bool pressKey(u32 virtualKey) { return sink != nullptr && sink->preTranslate(Win32Msg::KeyDown, virtualKey, 0); }
    // Each line is the kind, a space and the call, such as "slider page 10" for a control made
    // with the kind "slider".
    void record(const std::string& what) { calls_->push_back(std::string(kind_) + " " + what); }

protected:
    // Hook for kinds that must react to setText; by default a new text is silent.
    virtual void textSet() {}

private:
    const char* kind_;
    PiUiNativeWindow* parent_;
    std::vector<std::string>* calls_;
};

// Setting the check mark from code just stores it and sends no notification. To act as the user, a
// test calls command with the click code itself.
class FakeNativeButton final : public FakeNativeControl<PiUiNativeButton>
{
public:
    using FakeNativeControl::FakeNativeControl;
    bool isChecked = false;
    u32 eraseColour = 0;
    void setChecked(bool c) override { isChecked = c; }
    bool checked() override { return isChecked; }
    void setEraseColour(u32 rgb) override { eraseColour = rgb; }
};

// An edit control: the text with a selection; every change raises EN_UPDATE as the control does.
class FakeNativeEdit final : public FakeNativeControl<PiUiNativeEdit>
{
public:
    using FakeNativeControl::FakeNativeControl;
    bool readOnly = false;
    int limit = 0;
    // The selection covers the units from selStart up to but not including selEnd; equal values
    // are a bare caret.
    int selStart = 0;
    int selEnd = 0;
    // The sum of the requested line counts, so 3 down and then -1 leaves 2. It isn't limited by
    // the length of the text.
    int scrolled = 0;
    void setReadOnly(bool r) override { readOnly = r; }
    void setTextLimit(int units) override { limit = units; }
    void setSelection(int start, int end) override
    {
        const int n = static_cast<int>(windowText.size());
        // A negative position means the end of the text, and larger ones are cut to it. So (0, -1)
        // selects everything, and (-1, -1) puts the caret at the end, ready for appending.
        selStart = start < 0 ? n : std::min(start, n);
        selEnd = end < 0 ? n : std::min(end, n);
    }
    void replaceSelection(const WChar* text) override
    {
        // Null counts as empty text, which deletes the selection. With "abcdef" and a selection
        // from 1 to 3, putting in "X" gives "aXdef".
        windowText.replace(selStart, selEnd - selStart, text != nullptr ? text : u"");
        // The selection collapses to a caret just after the inserted text, at 2 in that example,
        // so repeated calls append one after the other.
        selStart = selEnd = selStart + static_cast<int>(std::u16string(text != nullptr ? text : u"").size());
        // Sent last, so the handler sees both the new text and the new caret.
        command(Win32Notify::EnUpdate);
    }
    void scrollLines(int lines) override { scrolled += lines; }
    // The user types (replaces the whole text).
    void type(const std::u16string& text)
    {
        windowText = text;
        command(Win32Notify::EnUpdate);
    }

protected:
    // Text set from code notifies just as typing does. A handler that calls setText on the same
    // control is therefore entered again.
    void textSet() override { command(Win32Notify::EnUpdate); }
};

class FakeNativeSlider final : public FakeNativeControl<PiUiNativeSlider>
{
public:
    using FakeNativeControl::FakeNativeControl;
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    int line = 1;
    int page = 0;
    void setRange(int lo, int hi) override
    {
        minimum = lo;
        maximum = hi;
        record("range " + std::to_string(lo) + " " + std::to_string(hi));
    }
    // Clamped to the range in force now, so a wider range must be set first: with the default 0 to
    // 100, a value of 250 is stored as 100. No notification is sent.
    void setValue(int v) override { position = std::clamp(v, minimum, maximum); }
    int value() override { return position; }
    void setLineSize(int s) override { line = s; }
    void setPageSize(int p) override
    {
        page = p;
        record("page " + std::to_string(p));
    }
    // A scroll notification as the slider sends it.
    void scroll(u32 code, int thumb = 0)
    {
        // WM_HSCROLL packing: the scroll code in the low word and the low 16 bits of the thumb
        // position in the high word. position isn't changed here, so a test whose handler reads
        // value() sets it beforehand.
        toParent(Win32Msg::HScroll, (static_cast<u64>(static_cast<u16>(thumb)) << 16) | code,
                 reinterpret_cast<s64>(static_cast<PiUiNativeControl*>(this)));
    }
};

// Keeps a range and a value clamped to it. Unlike the slider, it adds no line to the log when the
// range changes, so tests read the fields.
class FakeNativeProgress final : public FakeNativeControl<PiUiNativeProgress>
{
public:
    using FakeNativeControl::FakeNativeControl;
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    void setRange(int lo, int hi) override
    {
        minimum = lo;
        maximum = hi;
    }
    void range(int* lo, int* hi) override
    {
        *lo = minimum;
        *hi = maximum;
    }
    // Clamped like the slider's value, so the range has to be set before a value outside 0 to 100
    // can be held.
    void setValue(int v) override { position = std::clamp(v, minimum, maximum); }
    int value() override { return position; }
};

class FakeNativeStatus final : public FakeNativeControl<PiUiNativeStatus>
{
public:
    using FakeNativeControl::FakeNativeControl;
    static constexpr int Height = 20;
    std::vector<int> edges;
    std::vector<std::u16string> texts;
    bool grip = false;
    // Counts the calls of fitToParent, which logs no line of its own.
    int fits = 0;
    void fitToParent() override
    {
        ++fits;
        // Needs a parent. The bar takes the full client width and the bottom 20 pixels: a client
        // area of 800 by 600 gives {0, 580, 800, 600}. rect is written directly, so no geometry
        // line is logged.
        const UiNativeRect client = parentWindow()->clientRect();
        rect = {0, client.bottom - Height, client.right, client.bottom};
    }
    void setParts(int count, const int* rightEdges) override
    {
        // rightEdges must hold count values, each the right edge of its part.
        edges.assign(rightEdges, rightEdges + count);
        // Parts that remain keep their text, and added ones start empty.
        texts.resize(static_cast<size_t>(count));
    }
    bool partRect(int part, UiNativeRect* r) override
    {
        // A part begins where the one before it ends. With edges 100 and 250, part 0 spans 0 to
        // 100 and part 1 spans 100 to 250; part 2 gives false and leaves r untouched.
        if (part < 0 || part >= static_cast<int>(edges.size()))
            return false;
        *r = {part == 0 ? 0 : edges[part - 1], 0, edges[part], Height};
        return true;
    }
    bool setPartText(int part, const WChar* text) override
    {
        if (part < 0 || part >= static_cast<int>(texts.size()))
            return false;
        texts[part] = text;
        return true;
    }
    void setSizeGrip(bool g) override { grip = g; }
};

// Sorted without regard to case (list box) or in insertion order (combo box), as the widgets keep
// them.
class FakeNativeList final : public FakeNativeControl<PiUiNativeList>
{
public:
    FakeNativeList(const char* kind, PiUiNativeWindow* parent, u32 style, std::vector<std::string>* calls, bool combo)
        : FakeNativeControl(kind, parent, style, calls), combo(combo)
    {
    }
    struct Item
    {
        std::u16string text;
        u32 data = 0;
        // Kept apart from cur: setSelected changes this flag without moving cur, and click moves
        // cur without setting this flag.
        bool selected = false;
    };
    bool combo;
    std::vector<Item> items;
    // The current item's index, or -1 for none. addItem and removeItem shift it so that it stays
    // on the same item.
    int cur = -1;
    int fieldHeight = 0;
    static constexpr int RowHeight = 16;

    int addItem(const WChar* text) override
    {
        Item item{text, 0, false};
        // A combo box keeps this end position, so its items stay in the order added.
        auto at = items.end();
        // upper_bound finds the first item that sorts after the new one, so texts equal apart from
        // case stay in the order they were added. Adding "B" to "a", "b", "c" gives index 2.
        if (!combo)
            at = std::upper_bound(items.begin(), items.end(), item, [](const Item& a, const Item& b) {
                return WcsicmpU(a.text.c_str(), b.text.c_str()) < 0;
            });
        // Taken before the insert, because inserting into the vector can invalidate the iterator.
        const int index = static_cast<int>(at - items.begin());
        items.insert(at, item);
        // An item put at or before the current one pushes it down a row: with cur 2, an insert at
        // 1 makes cur 3.
        if (cur >= index)
            ++cur;
        return index;
    }
    void setItemData(int index, u32 data) override { items.at(index).data = data; }
    u32 itemData(int index) override { return items.at(index).data; }
    void removeItem(int index) override
    {
        items.erase(items.begin() + index);
        // Removing the current item leaves none current rather than moving to a neighbour.
        // Removing an earlier one moves cur up: with cur 3, removing 1 makes it 2.
        if (cur == index)
            cur = -1;
        else if (cur > index)
            --cur;
    }
    void removeAll() override
    {
        items.clear();
        cur = -1;
    }
    int count() override { return static_cast<int>(items.size()); }
    int current() override { return cur; }
    // An index outside the list clears the current item instead of failing. No notification is
    // sent; click is the way to get one.
    void setCurrent(int index) override { cur = index >= 0 && index < count() ? index : -1; }
    bool isSelected(int index) override { return items.at(index).selected; }
    void setSelected(int index, bool s) override
    {
        // A negative index addresses the whole list, so (-1, false) clears the selection.
        if (index < 0) {
            for (Item& i : items)
                i.selected = s;
        } else {
            items.at(index).selected = s;
        }
    }
    int selectedCount() override
    {
        return static_cast<int>(std::count_if(items.begin(), items.end(), [](const Item& i) { return i.selected; }));
    }
    bool itemRect(int index, UiNativeRect* r) override
    {
        // Rows are measured from the top of the list, as this fake doesn't scroll: index 2 spans
        // 32 to 48.
        if (index < 0 || index >= count())
            return false;
        *r = {0, index * RowHeight, rect.right - rect.left, (index + 1) * RowHeight};
        return true;
    }
    // For a combo box, -1 asks for the height of its closed field; any other index gives the fixed
    // row height.
    int itemHeight(int which) override { return which == -1 ? fieldHeight : RowHeight; }
    void setItemHeight(int which, int h) override
    {
        // Heights set for rows are ignored, so itemRect can rely on RowHeight.
        if (which == -1)
            fieldHeight = h;
    }
    std::vector<std::u16string> texts() const
    {
        std::vector<std::u16string> out;
        for (const Item& i : items)
            out.push_back(i.text);
        return out;
    }
    // The user clicks an item (the selection changes, then the notification).
    void click(int index)
    {
        // Set before the notification, so a handler that asks for current() gets the clicked item.
        // The index isn't checked here.
        cur = index;
        command(Win32Notify::LbnSelChange);
    }
};

class FakeNativeTabs final : public FakeNativeControl<PiUiNativeTabs>
{
public:
    using FakeNativeControl::FakeNativeControl;
    std::vector<std::pair<std::u16string, u64>> tabs;
    // Adding tabs leaves this at -1; it changes on setCurrent or click.
    int cur = -1;
    u32 eraseColour = 0;
    static constexpr int StripHeight = 20;
    void addTab(const WChar* text, u64 data) override { tabs.emplace_back(text != nullptr ? text : u"", data); }
    int count() override { return static_cast<int>(tabs.size()); }
    u64 tabData(int index) override { return tabs.at(index).second; }
    int tabText(int index, WChar* buffer, int capacity) override
    {
        const std::u16string& t = tabs.at(index).first;
        // One unit is kept for the null: "General" with a capacity of 5 is copied as "Gene" and 4
        // is returned.
        const int n = std::min(static_cast<int>(t.size()), capacity - 1);
        std::copy(t.begin(), t.begin() + n, buffer);
        buffer[n] = 0;
        return n;
    }
    int current() override { return cur; }
    // Changing the selection from code sends no notification.
    void setCurrent(int index) override { cur = index >= 0 && index < count() ? index : -1; }
    // r is both input and output: the caller fills in the control's area, and the tab strip is
    // taken off its top. A top of 10 becomes 30.
    void displayArea(UiNativeRect* r) override { r->top += StripHeight; }
    void setEraseColour(u32 rgb) override { eraseColour = rgb; }
    // The user clicks a tab.
    s64 click(int index)
    {
        // The selection moves first, so the handler reads the new tab from current().
        cur = index;
        UiNativeNotify notify;
        // notify lives on this stack frame, and its address travels as lParam. It is valid just
        // until toParent returns.
        notify.from = this;
        notify.idFrom = static_cast<u32>(id);
        notify.code = Win32Notify::TcnSelChange;
        return toParent(Win32Msg::Notify, static_cast<u64>(id), reinterpret_cast<s64>(&notify));
    }
};

// A tree of 16-pixel rows (children indented by 20 pixels, a check box in the first 16 pixels of
// the indented row), scrolled by whole rows. Handles are the nodes' addresses.
class FakeNativeTree final : public FakeNativeControl<PiUiNativeTree>
{
public:
    using FakeNativeControl::FakeNativeControl;
    static constexpr int Indent = 20;
    int RowHeight = 16;
    struct Node
    {
        std::u16string text;
        u64 data = 0;
        int image = -1;
        int selectedImage = -1;
        int state = 0;
        bool expanded = false;
        // A back pointer that owns nothing. The children vector owns the nodes below, so erasing a
        // node frees its whole subtree.
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };
    // The hidden node above the top-level items. Callers address it as item 0, and relative
    // answers 0 rather than hand out its address.
    Node root;
    Node* selected = nullptr;
    // The index, among the shown rows, of the row at the top of the client area.
    int topRow = 0;
    UiNativeTreeItem insertMark = 0;
    bool markAfter = false;
    UiNativeTreeItem dropHighlight = 0;
    int timerMs = 0;
    UiNativeTreeItem editing = 0;
    int editLimit = 0;
    PixWin32UiImageList* normalImages = nullptr;
    PixWin32UiImageList* stateImages = nullptr;
    u32 textRgb = 0, backgroundRgb = 0;

    static Node* node(UiNativeTreeItem item) { return reinterpret_cast<Node*>(item); }
    // An address stays a valid handle while siblings come and go, because each node is allocated
    // on its own and the vectors move just the pointers. It ends when the node or one above it is
    // deleted.
    static UiNativeTreeItem handle(Node* n) { return reinterpret_cast<UiNativeTreeItem>(n); }
    // For methods where item 0 means the top level; node() would turn it into a null pointer.
    Node* nodeOr(UiNativeTreeItem item) { return item == 0 ? &root : node(item); }

    UiNativeTreeItem insertItem(UiNativeTreeItem parent, UiNativeTreeItem after, const WChar* text, int image,
                                int selectedImage, u64 data) override
    {
        Node* p = nodeOr(parent);
        auto n = std::make_unique<Node>();
        n->text = text;
        n->data = data;
        n->image = image;
        n->selectedImage = selectedImage;
        n->parent = p;
        // With after 0 the new item goes first among its siblings.
        auto at = p->children.begin();
        if (after != 0) {
            at = std::find_if(p->children.begin(), p->children.end(),
                              [&](const std::unique_ptr<Node>& c) { return handle(c.get()) == after; });
            // Goes just behind the named sibling, or last if after isn't a child of this parent.
            at = at == p->children.end() ? at : at + 1;
        }
        // Taken before the move, which leaves n empty.
        Node* made = n.get();
        p->children.insert(at, std::move(n));
        return handle(made);
    }
    void deleteItem(UiNativeTreeItem item) override
    {
        if (item == 0) {
            root.children.clear();
            selected = nullptr;
            return;
        }
        Node* n = node(item);
        // Walks up from the selected node. If the deleted node is met, the selection lies in the
        // subtree about to be freed and is dropped, without a notification. This has to come
        // before the erase, while the parent pointers can still be read.
        for (Node* s = selected; s != nullptr; s = s->parent) {
            if (s == n)
                selected = nullptr;
        }
        auto& siblings = n->parent->children;
        siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                    [&](const std::unique_ptr<Node>& c) { return c.get() == n; }));
    }
    // Shown rows, top of the tree first.
    void visible(Node* under, std::vector<Node*>* out)
    {
        // Parents come before their children, and a collapsed node hides everything below it. With
        // A expanded over A1, and B collapsed over B1, the rows are A, A1, B.
        for (auto& c : under->children) {
            out->push_back(c.get());
            if (c->expanded)
                visible(c.get(), out);
        }
    }
    std::vector<Node*> rows()
    {
        std::vector<Node*> out;
        visible(&root, &out);
        return out;
    }
    int rowOf(Node* n)
    {
        const std::vector<Node*> r = rows();
        auto at = std::find(r.begin(), r.end(), n);
        // -1 means the node is not shown: some node above it is collapsed, or it isn't in the
        // tree.
        return at == r.end() ? -1 : static_cast<int>(at - r.begin());
    }
    UiNativeTreeItem relative(UiNativeTreeItem item, UiNativeTreeRelation relation) override
    {
        using R = UiNativeTreeRelation;
        switch (relation) {
        case R::Root:
            return root.children.empty() ? 0 : handle(root.children.front().get());
        case R::Caret:
            // handle turns a null selection into 0, the same value as "no item".
            return handle(selected);
        case R::FirstVisible: {
            const std::vector<Node*> r = rows();
            return topRow < static_cast<int>(r.size()) ? handle(r[topRow]) : 0;
        }
        case R::LastVisible: {
            const std::vector<Node*> r = rows();
            // The last shown row of the whole tree, even when it is scrolled out below the client
            // area.
            return r.empty() ? 0 : handle(r.back());
        }
        case R::Child: {
            Node* n = nodeOr(item);
            return n->children.empty() ? 0 : handle(n->children.front().get());
        }
        case R::Parent:
            // A top-level item has the hidden root as its parent, so the answer is 0, as it is for
            // item 0 itself.
            return item == 0 || node(item)->parent == &root ? 0 : handle(node(item)->parent);
        case R::Next:
        case R::Previous: {
            // The hidden root has no siblings and no parent to look them up in.
            if (item == 0)
                return 0;
            auto& siblings = node(item)->parent->children;
            for (size_t i = 0; i < siblings.size(); ++i) {
                if (handle(siblings[i].get()) != item)
                    continue;
                if (relation == R::Next)
                    return i + 1 < siblings.size() ? handle(siblings[i + 1].get()) : 0;
                return i > 0 ? handle(siblings[i - 1].get()) : 0;
            }
            return 0;
        }
        case R::NextVisible: {
            const std::vector<Node*> r = rows();
            const int at = rowOf(node(item));
            // Follows the rows on screen, not the siblings: from an expanded parent it leads to
            // its first child. An item that isn't shown, or is the last row, gives 0.
            return at >= 0 && at + 1 < static_cast<int>(r.size()) ? handle(r[at + 1]) : 0;
        }
        }
        return 0;
    }
    u64 itemData(UiNativeTreeItem item) override { return node(item)->data; }
    bool isExpanded(UiNativeTreeItem item) override { return node(item)->expanded; }
    void expand(UiNativeTreeItem item, bool e) override
    {
        if (item == 0)
            return;
        // Sent just on opening, and before the flag changes, so a handler can fill in the children
        // while the item still counts as collapsed. Its answer isn't used, so it can't stop the
        // expansion.
        if (e && !node(item)->expanded)
            notify(Win32Notify::TvnItemExpanding, item);
        node(item)->expanded = e;
    }
    void selectItem(UiNativeTreeItem item, bool scrollToTop) override
    {
        Node* old = selected;
        selected = item == 0 ? nullptr : node(item);
        if (scrollToTop && selected != nullptr) {
            const int pageRows = (rect.bottom - rect.top) / RowHeight;
            // Puts the selected row at the top unless that would leave blank space below the last
            // one. With 10 rows, 4 to a page and row 8 selected, topRow becomes 6. The outer max
            // covers trees shorter than a page and rows not shown.
            topRow = std::max(0, std::min(rowOf(selected), static_cast<int>(rows().size()) - pageRows));
        }
        // Selecting the same item again is silent. A selection made from code does notify here,
        // unlike the one in FakeNativeTabs.
        if (old != selected)
            notify(Win32Notify::TvnSelChanged, handle(selected), handle(old));
    }
    void setStateImage(UiNativeTreeItem item, int state) override { node(item)->state = state; }
    int stateImage(UiNativeTreeItem item) override { return node(item)->state; }
    void setItemImages(UiNativeTreeItem item, int image, int selectedImage) override
    {
        node(item)->image = image;
        node(item)->selectedImage = selectedImage;
    }
    void setItemText(UiNativeTreeItem item, const WChar* text) override { node(item)->text = text; }
    int itemText(UiNativeTreeItem item, WChar* buffer, int capacity) override
    {
        const std::u16string& t = node(item)->text;
        const int n = std::min(static_cast<int>(t.size()), capacity - 1);
        std::copy(t.begin(), t.begin() + n, buffer);
        buffer[n] = 0;
        return n;
    }
    void editLabel(UiNativeTreeItem item, int maxUnits) override
    {
        // A nonzero answer refuses the edit; editing and editLimit then keep their earlier values.
        if (notify(Win32Notify::TvnBeginLabelEdit, item) != 0)
            return;
        editing = item;
        editLimit = maxUnits;
    }
    bool itemRect(UiNativeTreeItem item, UiNativeRect* r) override
    {
        // Fails for an item hidden under a collapsed one, but not for one merely scrolled away.
        // With topRow 2, row 0 gets a top of -32.
        const int row = rowOf(node(item));
        if (row < 0)
            return false;
        *r = {0, (row - topRow) * RowHeight, rect.right - rect.left, (row - topRow + 1) * RowHeight};
        return true;
    }
    int depth(Node* n)
    {
        int d = 0;
        // Counts the nodes between n and the hidden root, so a top-level item has depth 0. n must
        // be a real item, as the walk ends on reaching the root.
        for (; n->parent != &root; n = n->parent)
            ++d;
        return d;
    }
    UiNativeTreeItem hitTest(int x, int y, bool* onStateImage) override
    {
        *onStateImage = false;
        // A point outside the client area hits nothing, even if a row would lie there.
        if (x < 0 || y < 0 || x >= rect.right - rect.left || y >= rect.bottom - rect.top)
            return 0;
        const std::vector<Node*> r = rows();
        // Whole rows from the top, plus the rows scrolled away: y 20 with topRow 3 is row 4.
        const int row = y / RowHeight + topRow;
        if (row >= static_cast<int>(r.size()))
            return 0;
        // The box lies in the 16 pixels after the indent, so x 20 to 35 at depth 1, and just for
        // items whose state isn't 0. Elsewhere in the row the item is still hit.
        const int indent = depth(r[row]) * Indent;
        *onStateImage = r[row]->state != 0 && x >= indent && x < indent + 16;
        return handle(r[row]);
    }
    UiNativeRect clientArea() override { return {0, 0, rect.right - rect.left, rect.bottom - rect.top}; }
    void setInsertMark(UiNativeTreeItem item, bool after) override
    {
        insertMark = item;
        markAfter = after;
    }
    void setDropHighlight(UiNativeTreeItem item, u32, u32) override { dropHighlight = item; }
    void scrollLine(bool down) override
    {
        const int pageRows = (rect.bottom - rect.top) / RowHeight;
        // The topmost row that still fills the page; 0 when everything fits.
        const int maxTop = std::max(0, static_cast<int>(rows().size()) - pageRows);
        topRow = std::max(0, std::min(maxTop, topRow + (down ? 1 : -1)));
        // Logged even when the tree is already at its end and topRow stays the same.
        record(down ? "scroll down" : "scroll up");
    }
    void setImageLists(PixWin32UiImageList* normal, PixWin32UiImageList* state) override
    {
        normalImages = normal;
        stateImages = state;
    }
    void setColours(u32 text, u32 background) override
    {
        textRgb = text;
        backgroundRgb = background;
    }
    void setTimer(int milliseconds) override
    {
        timerMs = milliseconds;
        record("timer " + std::to_string(milliseconds));
    }
    bool dragPicture(UiNativeTreeItem item, UiNativeDragPicture* picture) override
    {
        // An item without a shown row has no picture. Others get a solid block of 100 pixels by
        // one row, enough to check size and colour.
        if (rowOf(node(item)) < 0)
            return false;
        picture->width = 100;
        picture->height = RowHeight;
        picture->pixels.assign(100 * RowHeight, 0xFF000080);
        return true;
    }

    s64 notify(s32 code, UiNativeTreeItem itemNew, UiNativeTreeItem itemOld = 0, u32 key = 0,
               const WChar* text = nullptr, int x = 0, int y = 0)
    {
        UiNativeTreeNotify n = Win32TreeNotify(this, id, code, itemNew, itemOld, key, text, x, y);
        // n is a local whose address is sent, so the handler has to copy what it wants to keep.
        // The returned answer decides whether the selection change or label edit that asked goes
        // ahead.
        return toParent(Win32Msg::Notify, static_cast<u64>(id), reinterpret_cast<s64>(&n));
    }
    // The user's acts.
    // A selection change asked first and refused while the tree says so.
    void userSelect(UiNativeTreeItem item)
    {
        // A nonzero answer refuses the change. If it is allowed, selectItem sends the second
        // notification once the selection has moved.
        if (notify(Win32Notify::TvnSelChanging, item, handle(selected)) != 0)
            return;
        selectItem(item, false);
    }
    // A click at a client point: the click is reported, then a check box under it toggles.
    s64 click(int x, int y)
    {
        bool onBox = false;
        const UiNativeTreeItem hit = hitTest(x, y, &onBox);
        // The click is sent before the state changes, so a handler that reads stateImage still
        // sees the old check mark. Its answer is returned but doesn't stop the toggle or the
        // selection.
        const s64 answer = notify(Win32Notify::NmClick, hit, 0, 0, nullptr, x, y);
        if (onBox)
            node(hit)->state = node(hit)->state == 1 ? 2 : 1;
        else if (hit != 0)
            userSelect(hit);
        // A click on a box toggles it between 1 and 2 without selecting the row; a click below the
        // rows changes nothing.
        return answer;
    }
    s64 doubleClick(int x, int y) { return notify(Win32Notify::NmDblClk, 0, 0, 0, nullptr, x, y); }
    // The point of a row's check box and of its label.
    void boxPoint(UiNativeTreeItem item, int* x, int* y) { *x = depth(node(item)) * Indent + 4, *y = rowY(item); }
    // 40 pixels past the indent lies beyond the 16-pixel box, so a click there selects: at depth
    // 1, x is 60.
    void labelPoint(UiNativeTreeItem item, int* x, int* y) { *x = depth(node(item)) * Indent + 40, *y = rowY(item); }
    // The middle of the row in client pixels: row 3 with topRow 1 and 16-pixel rows gives 40. The
    // item must be shown and scrolled into view for a hit test to find it there.
    int rowY(UiNativeTreeItem item) { return (rowOf(node(item)) - topRow) * RowHeight + RowHeight / 2; }
    s64 key(u32 virtualKey) { return notify(Win32Notify::TvnKeyDown, 0, 0, virtualKey); }
    s64 beginDrag(UiNativeTreeItem item, int x, int y) { return notify(Win32Notify::TvnBeginDrag, item, 0, 0, nullptr, x, y); }
    // The label editor closes with a text (null: cancelled); an accepted text becomes the label.
    void endEdit(const WChar* text)
    {
        const UiNativeTreeItem item = editing;
        // Cleared before the notification, so a handler can begin another edit without having it
        // wiped out afterwards.
        editing = 0;
        // The editor holds at most editLimit units: "abcd" with a limit of 3 is offered as "abc".
        // The cut text must outlive the notification, which carries a pointer into it.
        std::u16string cut = text != nullptr ? std::u16string(text).substr(0, editLimit) : std::u16string();
        if (notify(Win32Notify::TvnEndLabelEdit, item, 0, 0, text != nullptr ? cut.c_str() : nullptr) != 0)
            node(item)->text = cut;
    }
    void tick()
    {
        // A timer of 0 is off, so a test can call tick freely and sees a notification just while
        // the control has asked for one.
        if (timerMs > 0)
            notify(Win32Notify::ControlTimer, 0);
    }
};

// The picture following the pointer.
struct FakeNativeDragImage final : PiUiNativeDragImage
{
    UiNativeDragPicture picture;
    int hotX = 0, hotY = 0;
    int x = 0, y = 0;
    bool visible = false;
    bool alive = true;
    // Each call counts, even if the visibility doesn't change, so a test can check that hides and
    // shows are paired.
    int shows = 0, hides = 0;
    void moveTo(int px, int py) override
    {
        x = px;
        y = py;
    }
    void setVisible(bool v) override
    {
        (v ? shows : hides) += 1;
        visible = v;
    }
    // Marks the picture as gone but frees nothing, so a test can still look at it.
    void deleteMe() override { alive = false; }
};

// A list view of rows of RowHeight pixels scrolled by whole rows; owner-drawn rows are asked for
// with WM_DRAWITEM into a pixel grid the test gives.
class FakeNativeListView final : public FakeNativeControl<PiUiNativeListView>
{
public:
    using FakeNativeControl::FakeNativeControl;
    struct Item
    {
        std::u16string text;
        int image = -1;
        u64 value = 0;
        bool selected = false;
    };
    std::vector<Item> items;
    int RowHeight = 16;
    int top = 0;
    // The index of the focused row. It hides the base class's bool of the same name, which
    // setFocus and hasFocus go on using.
    int focused = -1;
    bool ownerDraw = false;
    int mark = -1;
    int highlight = -1;
    int timerMs = 0;
    int editing = -1;
    int editLimit = 0;
    int editX = 0, editY = 0;
    std::u16string illegal;
    std::u16string typed;
    // Selection checks asked for but not yet delivered. runPosted delivers them, in place of a
    // message queue.
    int posted = 0;
    PixWin32UiImageList* images = nullptr;
    u32 textRgb = 0, backgroundRgb = 0;

    int insertItem(int index, const WChar* text, int image, u64 value) override
    {
        // An index past the end appends, and a negative one goes to the front: 99 in a list of 3
        // becomes 3. The index actually used is returned.
        index = std::min(std::max(index, 0), count());
        items.insert(items.begin() + index, Item{text, image, value, false});
        return index;
    }
    void removeItem(int index) override { items.erase(items.begin() + index); }
    void removeAll() override { items.clear(); }
    int count() override { return static_cast<int>(items.size()); }
    u64 itemValue(int index) override { return items.at(index).value; }
    int itemImage(int index) override { return items.at(index).image; }
    void setItemText(int index, const WChar* text) override { items.at(index).text = text; }
    int itemText(int index, WChar* buffer, int capacity) override
    {
        const std::u16string& t = items.at(index).text;
        const int n = std::min(static_cast<int>(t.size()), capacity - 1);
        std::copy(t.begin(), t.begin() + n, buffer);
        buffer[n] = 0;
        return n;
    }
    bool isSelected(int index) override { return items.at(index).selected; }
    // Changes the flag without a notification; a caller that wants the selection looked at again
    // later uses postSelectionCheck.
    void setSelected(int index, bool s) override { items.at(index).selected = s; }
    int selectedCount() override
    {
        return static_cast<int>(std::count_if(items.begin(), items.end(), [](const Item& i) { return i.selected; }));
    }
    int focusedIndex() override { return focused; }
    int topIndex() override { return top; }
    int countPerPage() override { return (rect.bottom - rect.top) / RowHeight; }
    bool itemRect(int index, UiNativeRect* r) override
    {
        // Rows scrolled off still get a rectangle: with top 2, index 0 spans -32 to -16. Just an
        // index outside the list fails.
        if (index < 0 || index >= count())
            return false;
        *r = {0, (index - top) * RowHeight, rect.right - rect.left, (index - top + 1) * RowHeight};
        return true;
    }
    int hitTest(int x, int y) override
    {
        if (x < 0 || y < 0 || x >= rect.right - rect.left || y >= rect.bottom - rect.top)
            return -1;
        // The row under the point plus those scrolled away: y 20 with top 3 is index 4. Blank
        // space below the last row gives -1.
        const int index = y / RowHeight + top;
        return index < count() ? index : -1;
    }
    UiNativeRect clientArea() override { return {0, 0, rect.right - rect.left, rect.bottom - rect.top}; }
    void scrollLine(bool down) override
    {
        // The inner max is the furthest top row, which leaves the last page full: 10 rows with 4
        // to a page stop at 6, and a list that fits stays at 0.
        top = std::max(0, std::min(std::max(0, count() - countPerPage()), top + (down ? 1 : -1)));
        record(down ? "scroll down" : "scroll up");
    }
    void editLabel(int index) override
    {
        editing = index;
        // The editor is reset before the notification because the handler may call
        // shapeLabelEditor while it runs; resetting afterwards would wipe out the limit and
        // characters it set.
        editLimit = 0;
        illegal.clear();
        typed.clear();
        // A nonzero answer refuses the edit, and editing goes back to -1.
        if (notify(Win32Notify::LvnBeginLabelEdit, index) != 0)
            editing = -1;
    }
    void shapeLabelEditor(int maxUnits, int x, int y, const WChar* chars) override
    {
        editLimit = maxUnits;
        editX = x;
        editY = y;
        // Null means no character is refused.
        illegal = chars != nullptr ? chars : u"";
    }
    void setOwnerDraw(bool o, int) override { ownerDraw = o; }
    void setImageList(PixWin32UiImageList* list) override { images = list; }
    void setColours(u32 text, u32 background) override
    {
        textRgb = text;
        backgroundRgb = background;
    }
    void setInsertionMark(int index) override { mark = index; }
    void setDropHighlight(int index) override { highlight = index; }
    void setTimer(int milliseconds) override { timerMs = milliseconds; }
    void postSelectionCheck() override { ++posted; }
    bool dragPicture(int index, UiNativeDragPicture* picture) override
    {
        if (index < 0 || index >= count())
            return false;
        picture->width = rect.right - rect.left;
        picture->height = RowHeight;
        picture->pixels.assign(static_cast<size_t>(picture->width) * RowHeight, 0xFF0000FF);
        return true;
    }

    s64 notify(s32 code, int index, u32 key = 0, const WChar* text = nullptr, int x = 0, int y = 0)
    {
        UiNativeListNotify n = Win32ListNotify(this, id, code, index, key, text, x, y);
        // As in the tree, n is a local and its address is good just for the length of the call.
        return toParent(Win32Msg::Notify, static_cast<u64>(id), reinterpret_cast<s64>(&n));
    }
    // The user's acts.
    s64 key(u32 virtualKey) { return notify(Win32Notify::LvnKeyDown, -1, virtualKey); }
    // The posted selection checks arrive.
    void runPosted()
    {
        // The count goes down after each delivery, so a check that a handler posts meanwhile is
        // delivered in this same loop.
        for (; posted > 0; --posted)
            notify(Win32Notify::ListSelectionPosted, -1);
    }
    void click(int index)
    {
        // A plain click selects one row and clears the rest. Flags and focus are in place before
        // the notification, so the handler sees the finished selection.
        for (Item& i : items)
            i.selected = false;
        items.at(index).selected = true;
        focused = index;
        notify(Win32Notify::NmClick, index);
    }
    s64 beginDrag(int index, int x, int y) { return notify(Win32Notify::LvnBeginDrag, index, 0, nullptr, x, y); }
    // Typing into the label editor: illegal characters never arrive, the limit holds.
    void type(const std::u16string& text)
    {
        for (char16_t c : text) {
            // Refused characters are skipped without using up the limit, and a limit of 0 means
            // none. With "/" illegal and a limit of 3, "a/bcd" gives "abc". Further calls add to
            // what is already typed.
            if (illegal.find(c) == std::u16string::npos && (editLimit == 0 || static_cast<int>(typed.size()) < editLimit))
                typed.push_back(c);
        }
    }
    // The editor closes with what was typed (or cancelled); an accepted text becomes the label.
    void endEdit(bool cancel)
    {
        const int index = editing;
        // Cleared before the notification, as in the tree; the row is remembered in index for the
        // label change below.
        editing = -1;
        // A null text tells the handler the edit was cancelled. For a finished edit, a nonzero
        // answer accepts the text and 0 keeps the old label.
        if (notify(Win32Notify::LvnEndLabelEdit, index, 0, cancel ? nullptr : typed.c_str()) != 0)
            items.at(index).text = typed;
    }
    void tick()
    {
        if (timerMs > 0)
            notify(Win32Notify::ControlTimer, -1);
    }
    // Asks the window to draw an owner-drawn row into painter.
    bool drawRow(int index, PiUiNativePainter* painter, u32 state)
    {
        UiNativeDrawItem item;
        item.controlType = Win32OdtListView;
        item.controlId = static_cast<u32>(id);
        item.itemId = static_cast<u32>(index);
        item.itemAction = Win32OdaDrawEntire;
        item.itemState = state;
        item.item = this;
        // The test's painter takes the place of a device context, so the handler draws into the
        // pixels the test will check.
        item.deviceContext = painter;
        // Relative to the client area, so scrolling counts: with top 2, index 3 is drawn at 16 to
        // 32.
        itemRect(index, &item.rect);
        item.itemData = items.at(index).value;
        // True when the handler answered nonzero, meaning that it drew the row.
        return toParent(Win32Msg::DrawItem, static_cast<u64>(id), reinterpret_cast<s64>(&item)) != 0;
    }
};
