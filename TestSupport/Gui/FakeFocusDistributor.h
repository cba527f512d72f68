// A focus distributor for GUI tests: holds the four focuses, tells a replaced holder, records each
// call as "call(args)" and passes events on to a recording sink.
#pragma once

#include "Ui/PiUiFocusDistributor.h"

#include <string>
#include <vector>

// Each setter goes through one routine that logs the call, swaps the pointer and then tells the
// old holder, except for the priority focus, whose old holder is not told. The object hands itself
// out as the pass-on sink, so forwarded events land in the same log, in call order. Holders are
// not owned and must outlive their time in a slot.
class FakeFocusDistributor final : public PiUiFocusDistributor, public PiUiEventSink
{
public:
    void setMouseFocus(PiUiFocusHolder* h) override { replace(mouse_, h, "setMouseFocus", true); }
    PiUiFocusHolder* mouseFocus() override { return mouse_; }
    void setModalFocus(PiUiFocusHolder* h) override { replace(modal_, h, "setModalFocus", true); }
    PiUiFocusHolder* modalFocus() override { return modal_; }
    void setKeyboardFocus(PiUiFocusHolder* h) override { replace(keyboard_, h, "setKeyboardFocus", true); }
    PiUiFocusHolder* keyboardFocus() override { return keyboard_; }
    void setPriorityFocus(PiUiFocusHolder* h) override { replace(priority_, h, "setPriorityFocus", false); }
    PiUiFocusHolder* priorityFocus() override { return priority_; }
    PiUiEventSink* passOnUiEventSink() override { return this; }
    void onUiEvent(UiEvent& event) override { calls.push_back("passOn(" + std::to_string(event.type) + ")"); }

    std::vector<std::string> calls;

private:
    void replace(PiUiFocusHolder*& slot, PiUiFocusHolder* h, const char* name, bool tell)
    {
        calls.push_back(std::string(name) + (h != nullptr ? "(holder)" : "(null)"));
        PiUiFocusHolder* previous = slot;
        slot = h;
        // The slot already has its new value here, so a holder that asks for the focus while
        // losing it sees its successor. Setting the same holder again is logged but tells nobody.
        if (tell && previous != nullptr && previous != h)
            previous->onUiFocusLost();
    }

    PiUiFocusHolder* mouse_ = nullptr;
    PiUiFocusHolder* modal_ = nullptr;
    PiUiFocusHolder* keyboard_ = nullptr;
    PiUiFocusHolder* priority_ = nullptr;
};
