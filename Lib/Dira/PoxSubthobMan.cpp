/*
 * Drives up to MaxParts parts as one: each setting is stored and passed on to the parts in the
 * table, and a part added later is brought up to date from the stored values. Parts see the
 * manager as their user, and their interface queries go on through it to the manager's own user.
 * Leaving Operating is final for the parts, which are released rather than paused, so they must be
 * added again.
 */
#include "Dira/PoxSubthobMan.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

static LogFacilityHandle sLog(u"Dira");

namespace {

constexpr int NotOperating = 1;
constexpr int Operating = 3;

class SubthobMan final : public PoxSubthobMan, public PixSubthobUser
{
public:
    void release() override
    {
        releaseParts();
        delete this;
    }

    void setRunMode(int mode) override
    {
        // Reaches the parts even when the manager is Operating already. Mode 2 does not pass here:
        // it releases the parts like mode 1.
        if (mode == Operating) {
            if (runMode_ == NotOperating)
                runMode_ = Operating;
            for (int i = 0; i < count_; ++i)
                parts_[i]->setRunMode(Operating);
            return;
        }
        // Parts go with the mode, whether or not the manager ever went Operating.
        releaseParts();
        environment_ = nullptr;
        doid_ = 0;
        diraType_ = 0;
        user_ = nullptr;
        runMode_ = NotOperating;
    }

    int runMode() override { return runMode_; }

    bool addSubthob(PixSubthob* part) override
    {
        if (count_ >= MaxParts) {
            ZLOG(sLog, 2, u"SubthobMan: cannot add more than %d parts\n", MaxParts);
            // The refused part is neither stored nor released, so it stays with the caller.
            return false;
        }
        parts_[count_++] = part;
        if (environment_)
            part->setEnvironment(environment_);
        if (doid_ != 0)
            part->setDoid(doid_);
        part->setDiraType(diraType_);
        part->setUser(this);
        const int mode = part->runMode();
        auto resting = [](int m) { return m == 1 || m == 2; };
        // Modes 1 and 2 count as equal, so a part at 2 under a manager at 1 is left alone, while a
        // part at 1 under a manager at 3 is switched to 3.
        const bool agree = (resting(runMode_) && resting(mode)) || (runMode_ == Operating && mode == Operating);
        if (!agree)
            part->setRunMode(runMode_);
        return true;
    }

    // Nothing to pass on: the parts hold the manager itself as user, and queryInterface reads
    // user_ at each call.
    void setUser(PixSubthobUser* user) override { user_ = user; }

    void setEnvironment(PixEnvironment* environment) override
    {
        if (environment == environment_)
            return;
        environment_ = environment;
        for (int i = 0; i < count_; ++i)
            parts_[i]->setEnvironment(environment);
    }

    void setDoid(u64 doid) override
    {
        doid_ = doid;
        for (int i = 0; i < count_; ++i)
            parts_[i]->setDoid(doid);
    }

    void setDiraType(u32 type) override
    {
        diraType_ = type;
        for (int i = 0; i < count_; ++i)
            parts_[i]->setDiraType(type);
    }

    bool readyToGoOperating() override
    {
        for (int i = 0; i < count_; ++i)
            if (!parts_[i]->readyToGoOperating())
                return false;
        return true;
    }

    int step() override
    {
        int largest = 0;
        for (int i = 0; i < count_;) {
            PixSubthob* part = parts_[i];
            int v = 0;
            if (!FidGuardedCall(part, [&] { v = part->step(); })) {
                // Its domain has ended: it is never called again.
                ZLOG(sLog, 3, u"SubthobMan: part %d faulted in step; dropped\n", i);
                // Closes the gap in order. The index stays put, since the next part now sits in
                // slot i and would otherwise miss its step.
                for (int j = i; j + 1 < count_; ++j)
                    parts_[j] = parts_[j + 1];
                parts_[--count_] = nullptr;
                continue;
            }
            if (v > largest)
                largest = v;
            ++i;
        }
        return largest;
    }

    void* queryInterface(const StringId& name, s32 index) override
    {
        if (!user_)
            return nullptr;
        FidObjectScope entry(user_);
        return user_->queryInterface(name, index);
    }

private:
    void releaseParts()
    {
        for (int i = 0; i < count_; ++i)
            parts_[i]->releaseSubthob();
        // The old pointers stay in the table, but the loops stop at count_, so they are not
        // reached.
        count_ = 0;
    }

    int runMode_ = NotOperating;
    PixSubthobUser* user_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    PixSubthob* parts_[MaxParts] = {};
    int count_ = 0;
};

}  // namespace

PoxSubthobMan* NewSubthobMan()
{
    return ZAMTA_NEW_TAG("SubthobMan", SystemNew, false) SubthobMan();
}
