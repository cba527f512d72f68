// Fakes of the native control faces for the recording desktop: each keeps the state its widget
// would (text, items, range, selection...) and reports as the real control does, through its
// parent window's handler with the control's messages. Tests act as the user with the send*
// helpers.
#pragma once

#include "UiWin32/PiUiNativeControls.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiManager.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

template <class Face>
class FakeNativeControl : public Face
{
public:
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
    bool alive = true;
    int id = 0;
    u32 font = 0;
    std::u16string windowText;
    PiUiAcceleratorSink* sink = nullptr;

    PiUiNativeWindow* parentWindow() const { return parent_; }
    void setGeometry(int x, int y, int w, int h) override
    {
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
        textSet();
    }
    int text(WChar* buffer, int capacity) override
    {
        if (capacity <= 0)
            return 0;
        const int n = std::min(static_cast<int>(windowText.size()), capacity - 1);
        std::copy(windowText.begin(), windowText.begin() + n, buffer);
        buffer[n] = 0;
        return n;
    }
    void setAcceleratorSink(PiUiAcceleratorSink* s) override { sink = s; }

    // Sends a message to the parent window's handler as the control.
    s64 toParent(u32 message, u64 wParam, s64 lParam)
    {
        if (!alive || parent_ == nullptr || parent_->handler() == nullptr)
            return 0;
        return parent_->handler()->onNativeMessage(parent_, message, wParam, lParam);
    }
    s64 command(u32 code)
    {
        return toParent(Win32Msg::Command, (static_cast<u64>(code) << 16) | static_cast<u16>(id),
                        reinterpret_cast<s64>(static_cast<PiUiNativeControl*>(this)));
    }
    // A key press: offered to the sink first; true when the sink took it.
    bool pressKey(u32 virtualKey) { return sink != nullptr && sink->preTranslate(Win32Msg::KeyDown, virtualKey, 0); }
    void record(const std::string& what) { calls_->push_back(std::string(kind_) + " " + what); }

protected:
    virtual void textSet() {}

private:
    const char* kind_;
    PiUiNativeWindow* parent_;
    std::vector<std::string>* calls_;
};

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
    int selStart = 0;
    int selEnd = 0;
    int scrolled = 0;
    void setReadOnly(bool r) override { readOnly = r; }
    void setTextLimit(int units) override { limit = units; }
    void setSelection(int start, int end) override
    {
        const int n = static_cast<int>(windowText.size());
        selStart = start < 0 ? n : std::min(start, n);
        selEnd = end < 0 ? n : std::min(end, n);
    }
    void replaceSelection(const WChar* text) override
    {
        windowText.replace(selStart, selEnd - selStart, text != nullptr ? text : u"");
        selStart = selEnd = selStart + static_cast<int>(std::u16string(text != nullptr ? text : u"").size());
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
        toParent(Win32Msg::HScroll, (static_cast<u64>(static_cast<u16>(thumb)) << 16) | code,
                 reinterpret_cast<s64>(static_cast<PiUiNativeControl*>(this)));
    }
};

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
    int fits = 0;
    void fitToParent() override
    {
        ++fits;
        const UiNativeRect client = parentWindow()->clientRect();
        rect = {0, client.bottom - Height, client.right, client.bottom};
    }
    void setParts(int count, const int* rightEdges) override
    {
        edges.assign(rightEdges, rightEdges + count);
        texts.resize(static_cast<size_t>(count));
    }
    bool partRect(int part, UiNativeRect* r) override
    {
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

// Sorted (list box) or in insertion order (combo box), as the widgets keep them.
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
        bool selected = false;
    };
    bool combo;
    std::vector<Item> items;
    int cur = -1;
    int fieldHeight = 0;
    static constexpr int RowHeight = 16;

    int addItem(const WChar* text) override
    {
        Item item{text, 0, false};
        auto at = items.end();
        if (!combo)
            at = std::upper_bound(items.begin(), items.end(), item,
                                  [](const Item& a, const Item& b) { return a.text < b.text; });
        const int index = static_cast<int>(at - items.begin());
        items.insert(at, item);
        if (cur >= index)
            ++cur;
        return index;
    }
    void setItemData(int index, u32 data) override { items.at(index).data = data; }
    u32 itemData(int index) override { return items.at(index).data; }
    void removeItem(int index) override
    {
        items.erase(items.begin() + index);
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
    void setCurrent(int index) override { cur = index >= 0 && index < count() ? index : -1; }
    bool isSelected(int index) override { return items.at(index).selected; }
    void setSelected(int index, bool s) override
    {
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
        if (index < 0 || index >= count())
            return false;
        *r = {0, index * RowHeight, rect.right - rect.left, (index + 1) * RowHeight};
        return true;
    }
    int itemHeight(int which) override { return which == -1 ? fieldHeight : RowHeight; }
    void setItemHeight(int which, int h) override
    {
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
        cur = index;
        command(Win32Notify::LbnSelChange);
    }
};

class FakeNativeTabs final : public FakeNativeControl<PiUiNativeTabs>
{
public:
    using FakeNativeControl::FakeNativeControl;
    std::vector<std::pair<std::u16string, u64>> tabs;
    int cur = -1;
    u32 eraseColour = 0;
    static constexpr int StripHeight = 20;
    void addTab(const WChar* text, u64 data) override { tabs.emplace_back(text != nullptr ? text : u"", data); }
    int count() override { return static_cast<int>(tabs.size()); }
    u64 tabData(int index) override { return tabs.at(index).second; }
    int tabText(int index, WChar* buffer, int capacity) override
    {
        const std::u16string& t = tabs.at(index).first;
        const int n = std::min(static_cast<int>(t.size()), capacity - 1);
        std::copy(t.begin(), t.begin() + n, buffer);
        buffer[n] = 0;
        return n;
    }
    int current() override { return cur; }
    // Changing the selection from code sends no notification.
    void setCurrent(int index) override { cur = index >= 0 && index < count() ? index : -1; }
    void displayArea(UiNativeRect* r) override { r->top += StripHeight; }
    void setEraseColour(u32 rgb) override { eraseColour = rgb; }
    // The user clicks a tab.
    s64 click(int index)
    {
        cur = index;
        UiNativeNotify notify;
        notify.from = this;
        notify.idFrom = static_cast<u32>(id);
        notify.code = Win32Notify::TcnSelChange;
        return toParent(Win32Msg::Notify, static_cast<u64>(id), reinterpret_cast<s64>(&notify));
    }
};
