// The focus distributor of a messenger window that hosts a local world's view: it keeps the four
// focus holders for the world's components to query (the window itself does not consult them) and
// passes on events through the window's own sink. Each change runs inside the owner's domain.
#pragma once

#include "Ui/PiUiFocusDistributor.h"

class ImUiFocusDistributor final : public PiUiFocusDistributor
{
public:
    ImUiFocusDistributor(const void* owner, PiUiEventSink* passOn) : owner_(owner), passOn_(passOn) {}

    void setMouseFocus(PiUiFocusHolder* holder) override { take(&mouse_, holder); }
    PiUiFocusHolder* mouseFocus() override { return mouse_; }
    void setModalFocus(PiUiFocusHolder* holder) override { take(&modal_, holder); }
    PiUiFocusHolder* modalFocus() override { return modal_; }
    void setKeyboardFocus(PiUiFocusHolder* holder) override { take(&keyboard_, holder); }
    PiUiFocusHolder* keyboardFocus() override { return keyboard_; }
    void setPriorityFocus(PiUiFocusHolder* holder) override;
    PiUiFocusHolder* priorityFocus() override { return priority_; }
    PiUiEventSink* passOnUiEventSink() override { return passOn_; }

private:
    // A different holder takes the focus: a previous one hears that it lost it.
    void take(PiUiFocusHolder** slot, PiUiFocusHolder* holder);

    const void* owner_;
    PiUiEventSink* passOn_;
    PiUiFocusHolder* mouse_ = nullptr;
    PiUiFocusHolder* modal_ = nullptr;
    PiUiFocusHolder* keyboard_ = nullptr;
    PiUiFocusHolder* priority_ = nullptr;
};
