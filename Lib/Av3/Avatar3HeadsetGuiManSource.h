// The avatar's faces for the GUI manager's notifier prompts: the headset source that offers the
// "Answer" prompt above the avatar's head, and the avatar's own notifier source, which offers none.
#pragma once

#include "GuiMenuApi/PixGuiManNotifierSource.h"
#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobPresence;

// What the headset source reads of its avatar.
class PixAv3HeadsetOwner
{
public:
    virtual PiWobPresence* headsetPresence() = 0;
    virtual u64 headsetStep() = 0;

protected:
    ~PixAv3HeadsetOwner() = default;
};

class Avatar3HeadsetGuiManSource final : public PixGuiManNotifierSource
{
public:
    explicit Avatar3HeadsetGuiManSource(PixAv3HeadsetOwner* owner) : owner_(owner) {}

    // The "Answer" prompt in the word's current text, five seconds, once.
    bool notifier(PiWobAvatar* user, GuiManNotifierRecord* record) override;
    void clicked(PiWobAvatar*) override {}
    // Where the prompt stands at the avatar's current step; the origin while it has no place.
    Triple notifierPosition() override;
    // The avatar's presence position at the step, raised 0.8 along its up axis when the presence
    // has the orientation too; the presence's code when it has no position (position untouched).
    int promptPosition(u64 step, Triple* position);
    u64 promptStep() { return owner_->headsetStep(); }

private:
    PixAv3HeadsetOwner* owner_;
};

// The avatar's own notifier source: no prompt.
class Avatar3NotifierSource final : public PixGuiManNotifierSource
{
public:
    bool notifier(PiWobAvatar*, GuiManNotifierRecord*) override { return false; }
    void clicked(PiWobAvatar*) override {}
    Triple notifierPosition() override { return Triple(0, 0, 0); }
};
