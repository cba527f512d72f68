// A native control for the element constructor's tests: a control with a recording native window
// that notes every hook it is given ("command 5", "notify 7", "resized 300 200", ...).
#pragma once

#include "UiWin32/Win32UiElementConstructor.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class TestNativeControl final : public Win32UiControl
{
public:
    class Handle final : public PiUiNativeControl
    {
    public:
        explicit Handle(TestNativeControl* owner) : owner_(owner) {}
        UiNativeRect rect;
        bool visible = true;
        int id = 0;
        void setGeometry(int x, int y, int w, int h) override
        {
            rect = {x, y, x + w, y + h};
            owner_->note("geometry " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                         std::to_string(h));
        }
        UiNativeRect geometry() override { return rect; }
        void setVisible(bool v) override
        {
            visible = v;
            owner_->note(v ? "show" : "hide");
        }
        void repaint() override { owner_->note("repaint"); }
        void setControlId(int i) override { id = i; }
        int controlId() override { return id; }
        void placeOnTop() override { owner_->note("top"); }
        void placeAtBottom() override { owner_->note("bottom"); }
        void placeAfter(PiUiNativeControl* other) override
        {
            owner_->note("after " + std::to_string(static_cast<Handle*>(other)->owner_->serial));
        }
        void deleteMe() override { owner_->note("destroy"); }
        void setEnabled(bool e) override { owner_->note(e ? "enable" : "disable"); }
        void setFocus(bool f) override { owner_->note(f ? "focus" : "unfocus"); }
        bool hasFocus() override { return false; }
        void setFont(u32) override {}
        void setText(const WChar*) override {}
        int text(WChar* buffer, int capacity) override
        {
            if (capacity > 0)
                buffer[0] = 0;
            return 0;
        }
        void setAcceleratorSink(PiUiAcceleratorSink*) override {}

    private:
        TestNativeControl* owner_;
    };

    // Every control made since the last reset, in order.
    static std::vector<TestNativeControl*>& made()
    {
        static std::vector<TestNativeControl*> list;
        return list;
    }
    static Win32UiControl* make()
    {
        auto* control = new TestNativeControl;
        control->serial = static_cast<int>(made().size()) + 1;
        made().push_back(control);
        return control;
    }

    int serial = 0;
    int listBoxKind = -1;
    std::vector<std::string> notes;
    s64 notifyAnswer = 0;
    s64 brush = 0;
    s64 redirectAnswer = 0;

    void* publicFace() override { return this; }
    void setListBoxKind(int kind) override { listBoxKind = kind; }
    // The control's own window, as a control makes it once its owner starts it.
    Handle* createWindow()
    {
        handle_ = std::make_unique<Handle>(this);
        handle_->setControlId(controlId());
        setControlHandle(handle_.get());
        moveControl();
        return handle_.get();
    }
    Handle* handle() { return handle_.get(); }
    Win32UiWindow* boundWindow() const { return uiWindow(); }
    Win32UiElementConstructor* list() const { return controlList(); }

    void onCommand(u64 wParam, s64) override { note("command " + std::to_string(wParam)); }
    s64 onWin32Notify(UiNativeNotify* n) override
    {
        note("notify " + std::to_string(n->code));
        return notifyAnswer;
    }
    bool onWin32DrawItem(UiNativeDrawItem* item) override
    {
        note("draw " + std::to_string(item->itemId));
        return true;
    }
    bool onWin32MeasureItem(UiNativeMeasureItem* item) override
    {
        note("measure " + std::to_string(item->itemId));
        return true;
    }
    s64 onWin32CtlColor(void*) override
    {
        note("color");
        return brush;
    }
    void onParentResized(int w, int h) override { note("resized " + std::to_string(w) + " " + std::to_string(h)); }
    s64 onRedirectedMouseMessage(u32 message, u64, int x, int y) override
    {
        char text[48];
        std::snprintf(text, sizeof text, "mouse 0x%04x %d %d", static_cast<unsigned>(message), x, y);
        note(text);
        return redirectAnswer;
    }
    void note(const std::string& line) { notes.push_back(line); }
    std::vector<std::string> takeNotes()
    {
        std::vector<std::string> out;
        out.swap(notes);
        return out;
    }

protected:
    void stopOperating() override { leaveControlList(); }

private:
    std::unique_ptr<Handle> handle_;
};
