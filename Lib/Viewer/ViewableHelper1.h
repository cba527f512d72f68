// The part of a world object that makes it visible: registered with the viewer while operating,
// it keeps the object's bounding sphere and subviewables for culling, the object's copy of the
// render settings block, its deferred renderer, and a shown flag that can be cleared after a delay.
#pragma once

#include "Viewer/PixViewer.h"

class PiEventQueue;
class PixEnvironment;
class PixSubthob;

// A subviewable's drawing record: two words of the owner, the enabled byte (a mirror of the
// helper's flag), then the owner's own data.
struct RenderDesc
{
    void* ownerWords[2] = {nullptr, nullptr};
    u8 enabled = 0;
    void* ownerData[6] = {};
};

class PoxViewableHelper1
{
public:
    // The subthob face (its run mode starts and stops the helper; release destroys it).
    virtual PixSubthob* subthob() = 0;
    // At most 128 characters.
    virtual void setName(const WChar* name) = 0;
    // Called once before each start; the subviewables start disabled.
    virtual void setNumSubviewables(unsigned count) = 0;
    virtual unsigned numSubviewables() = 0;
    virtual void setViewable(PixViewable* viewable) = 0;
    virtual void setViewer(PixViewer* viewer) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void renderSettings(RenderSettingsBlock* out) = 0;
    // on: 0 or 1; other values are ignored.
    virtual void setSubviewableEnabled(unsigned index, int on) = 0;
    virtual void beginSubviewable(unsigned index) = 0;
    virtual void endSubviewable(unsigned index) = 0;
    // Off with a positive delay hides when the delay has passed.
    virtual void setShown(bool on, double delay) = 0;
    virtual bool shown() = 0;
    virtual ViewableDesc* desc() = 0;
    // Null beyond the count.
    virtual ViewerSubviewableDescNode* subviewable(unsigned index) = 0;
    virtual RenderDesc* renderDesc(unsigned index) = 0;
    // Null while not registered.
    virtual PixRenSceneContext* renderer() = 0;
    virtual int currentSubviewable() = 0;

protected:
    ~PoxViewableHelper1() = default;
};

PoxViewableHelper1* NewPoxViewableHelper1();

// A new helper named `name` drawing `viewable`, operating in `env`, with one enabled subviewable
// at the origin; `settings` (when given) receives its render settings.
PoxViewableHelper1* NewOperatingViewableHelper(const WChar* name, PixEnvironment* env, PixViewable* viewable,
                                               RenderSettingsBlock* settings);
