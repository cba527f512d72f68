// The root's share of each step's physics state: one bit telling whether the object's
// configuration file was in use. A clone that has loaded its file and receives a state in which the
// source of truth had not starts its configuration again.
#pragma once

#include "Roviv/RovivStateManImpl.h"

// What the share reads of the root.
class PixAnimobStateShareRoot
{
public:
    virtual bool aconfInUse() = 0;
    virtual bool shareSourceOfTruth() = 0;
    virtual u64 shareDoid() = 0;
    // Starts the object's configuration again.
    virtual void restartConfiguration() = 0;
    // The state log computes the step.
    virtual void shareStepNotice(s64 step) = 0;

protected:
    ~PixAnimobStateShareRoot() = default;
};

class AnimobRootStateShare final : public PixRovivStateManUser
{
public:
    explicit AnimobRootStateShare(PixAnimobStateShareRoot* root) : root_(root) {}

    // False when the state log holds its 32 users already.
    bool registerWith(PixRovivStateMan* log);
    u32 handle() const { return handle_; }

    // PixRovivStateManUser
    const char* rovivUserName() override { return "AnimalRoot"; }
    int marshalState(s64 step, const void* state, u8* buffer, u32 maximum, u32* length) override;
    int demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used) override;
    void stepState(s64 step, const void*, void*) override { root_->shareStepNotice(step); }
    void initState(s64, void*) override {}
    void releaseState(void*) override {}
    void onLatestStepNumberJump(s64) override {}

private:
    PixAnimobStateShareRoot* root_;
    u32 handle_ = RovivStateManNoUser;
};
