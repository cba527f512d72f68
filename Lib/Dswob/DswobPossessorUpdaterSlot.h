// The possessor updater a helper makes on request and carries as its own part: run mode,
// environment, doid, dira type and stepping reach it through the helper.
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "Swob/SwobPossessorUpdater.h"

class DswobPossessorUpdaterSlot
{
public:
    DswobPossessorUpdaterSlot() = default;
    DswobPossessorUpdaterSlot(const DswobPossessorUpdaterSlot&) = delete;
    DswobPossessorUpdaterSlot& operator=(const DswobPossessorUpdaterSlot&) = delete;
    ~DswobPossessorUpdaterSlot()
    {
        if (updater_)
            updater_->subthob()->releaseSubthob();
    }

    // True makes the updater once, reporting through user; false leaves it as it is.
    void use(bool on, PixSwobPossessorUpdaterUser* user)
    {
        if (!on || updater_)
            return;
        updater_ = NewSwobPossessorUpdater();
        updater_->setSwobPossessorUpdaterUser(user);
    }
    // Null until made.
    PixSubthob* part() const { return updater_ ? updater_->subthob() : nullptr; }
    void setRunMode(int mode)
    {
        if (updater_)
            updater_->subthob()->setRunMode(mode);
    }
    void setEnvironment(PixEnvironment* environment)
    {
        if (updater_)
            updater_->subthob()->setEnvironment(environment);
    }
    void setDoid(u64 doid)
    {
        if (updater_)
            updater_->subthob()->setDoid(doid);
    }
    void setDiraType(u32 type)
    {
        if (updater_)
            updater_->subthob()->setDiraType(type);
    }
    void step()
    {
        if (updater_)
            updater_->subthob()->step();
    }

private:
    PoxSwobPossessorUpdater* updater_ = nullptr;
};
