// The registry of crash points and of the projects they belong to.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class CrashPoint;

class ZAMTA_KERNEL_API PixCrashPointManager
{
public:
    // Lists the crash point (a second one of an equal name is listed too) and its project
    // (once per project).
    virtual void registerCrashPoint(CrashPoint* crashPoint) = 0;
    // The registered crash point named "project;;;point", or null. Of equal names, the first one
    // of the name's bucket chain.
    virtual CrashPoint* findCrashPoint(const WChar* project, const WChar* point) = 0;
    virtual unsigned numCrashPoints() = 0;
    // The crash point of the index-th record in the table's order; null when index >= count.
    virtual CrashPoint* nthCrashPoint(unsigned index) = 0;
    virtual bool hasProject(const StringId& project) = 0;
    virtual unsigned numProjects() = 0;
    // The index-th project name; the null StringId when index >= count.
    virtual StringId nthProject(unsigned index) = 0;

protected:
    ~PixCrashPointManager() = default;
};
