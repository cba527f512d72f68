// The owner of a static-object animator in tests: its step, direction, collision space, record
// sink and script ticks; and windy air to put it in.
#pragma once

#include "Staticob/StaticobAnimator1.h"

#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"

#include "RovivTestTesters.h"

#include <functional>
#include <vector>

// Air above the ground plane y = 0 blowing with the given wind, with gravity 9.8.
struct Windy
{
    explicit Windy(const Triple& wind)
    {
        ground.doid = 5;
        ground.fillsMedia = true;
        ground.above.velocity = wind;
        space.shapes = {&ground};
    }
    RovivTestPlane ground;
    RovivTestDirectory space;
};

struct AnimatorOwner final : PixStaticobAnimatorUser, PixStaticobAnimatorStepSource, PiTbufSink
{
    PixWobPresenceDirectory* space = nullptr;
    Triple direction = Triple(0, 0, 0);
    s64 step = 0;
    std::vector<std::vector<u8>> sent;
    int ticks = 0;
    std::function<void()> onTick;

    PiTbufSink* animatorDaspSink() override { return this; }
    PixWobPresenceDirectory* collisionSpace() override { return space; }
    Triple directionAt(const Triple&) override { return direction; }
    u32 stepValue() override { return static_cast<u32>(step); }
    s64 currentStep() override { return step; }
    void runScriptTick() override
    {
        ++ticks;
        if (onTick)
            onTick();
    }
    bool doTbuf(PoTbuf* tbuf) override
    {
        std::vector<u8> bytes(tbuf->length());
        tbuf->copyData(0, bytes.data(), tbuf->length());
        sent.push_back(bytes);
        tbuf->deleteMe(__FILE__, __LINE__);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"AnimatorOwner"); }
};
