// The avatar's faces for the GUI manager's notifier prompts: the headset source that offers the
// "Answer" prompt above the avatar's head, and the avatar's own notifier source, which offers none.
#pragma once

#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobPresence;

// A prompt the GUI manager shows next to an object.
struct Av3NotifierItem
{
    s32 kind = 0;
    StringId text;
    double seconds = 0.0;
    s32 count = 0;
    u8 flags[2] = {0, 0};
};

// A source of notifier prompts as the GUI manager asks it.
class PixGuiManNotifierSource
{
public:
    // Fills the prompt; the answer through answer (0: no prompt).
    virtual void notifierItem(void* source, Av3NotifierItem* item, s32* answer) = 0;
    virtual void notifierAnswered(void* source, void* argument) = 0;

protected:
    ~PixGuiManNotifierSource() = default;
};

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
    void notifierItem(void* source, Av3NotifierItem* item, s32* answer) override;
    void notifierAnswered(void*, void*) override {}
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
    void notifierItem(void*, Av3NotifierItem*, s32* answer) override
    {
        if (answer != nullptr)
            *answer = 0;
    }
    void notifierAnswered(void*, void*) override {}
};
