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

    bool addPart(PixSubthob* part) override
    {
        if (count_ >= MaxParts) {
            ZLOG(sLog, 2, u"SubthobMan: cannot add more than %d parts\n", MaxParts);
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
        const bool agree = (resting(runMode_) && resting(mode)) || (runMode_ == Operating && mode == Operating);
        if (!agree)
            part->setRunMode(runMode_);
        return true;
    }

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
        for (int i = 0; i < count_; ++i) {
            const int v = parts_[i]->step();
            if (v > largest)
                largest = v;
        }
        return largest;
    }

    u32 subthobRequest(u32 a, u32 b) override
    {
        if (!user_)
            return 0;
        FidObjectScope entry(user_);
        return user_->subthobRequest(a, b);
    }

private:
    void releaseParts()
    {
        for (int i = 0; i < count_; ++i)
            parts_[i]->releaseSubthob();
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
