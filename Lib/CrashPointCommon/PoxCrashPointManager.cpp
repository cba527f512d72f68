#include "CrashPointCommon/CrashPoint.h"
#include "CrashPointCommon/PixCrashPointManager.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaCore/Heap.h"

namespace {

[[maybe_unused]] LogFacilityHandle sLog(u"CrashPointCommon");

constexpr unsigned kBuckets = 128;

u32 NameHash(const StringId& name)
{
    return StringHash(name.chars() ? name.chars() : u"");
}

struct CrashPointRecord
{
    CrashPoint* crashPoint;
    StringId crashPointName;
};

struct ProjectNameRecord
{
    StringId projectName;
};

class PoxCrashPointManager final : public PixCrashPointManager
{
public:
    // The tables live as long as the process: their blocks are leaky.
    PoxCrashPointManager() : crashPoints_(kBuckets, true), projects_(kBuckets, true) {}

    void registerCrashPoint(CrashPoint* crashPoint) override
    {
        if (!crashPoint)
            return;
        // The records outlive whichever domain registers.
        FidSystemScope system;
        const StringId name = crashPoint->crashPointName();
        crashPoints_.emplaceMember(NameHash(name), CrashPointRecord{crashPoint, name});
        const StringId project = crashPoint->projectName();
        if (!hasProject(project))
            projects_.emplaceMember(NameHash(project), ProjectNameRecord{project});
    }

    CrashPoint* findCrashPoint(const WChar* project, const WChar* point) override
    {
        const StringId name = CrashPointNameFromProjectAndPoint(project, point);
        const CrashPointRecord* record = crashPoints_.findMember(
            NameHash(name), [&name](const CrashPointRecord& r) { return r.crashPointName == name; });
        return record ? record->crashPoint : nullptr;
    }

    unsigned numCrashPoints() override { return crashPoints_.members(); }

    CrashPoint* nthCrashPoint(unsigned index) override
    {
        if (index >= crashPoints_.members())
            return nullptr;
        return crashPoints_.nthMember(index)->crashPoint;
    }

    bool hasProject(const StringId& project) override
    {
        return projects_.findMember(NameHash(project), [&project](const ProjectNameRecord& r) {
            return r.projectName == project;
        }) != nullptr;
    }

    unsigned numProjects() override { return projects_.members(); }

    StringId nthProject(unsigned index) override
    {
        if (index >= projects_.members())
            return StringId();
        return projects_.nthMember(index)->projectName;
    }

private:
    HashTableTemplate<CrashPointRecord> crashPoints_;
    HashTableTemplate<ProjectNameRecord> projects_;
};

} // namespace

PixCrashPointManager* GlobalCrashPointManager()
{
    // Made once, in the system domain, and never released.
    static PixCrashPointManager* const manager = [] {
        FidSystemScope system;
        return static_cast<PixCrashPointManager*>(
            ZAMTA_NEW_TAG("CrashPointManager", SystemNew, true) PoxCrashPointManager());
    }();
    return manager;
}
