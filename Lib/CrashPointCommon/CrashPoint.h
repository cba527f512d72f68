// Crash points: named on/off switches that the code at a point can read.
//
// A crash point names its project and its point, holds a process text and a result text, and
// registers itself for good with the process-wide crash-point manager, which keeps a pointer to
// it. A crash point must therefore live as long as the process: a static object, or one that is
// never freed. Crash points are made from one thread.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixCrashPointManager;

class ZAMTA_KERNEL_API CrashPoint
{
public:
    // Interns the four texts, names the crash point "project;;;point", starts off and registers
    // itself with GlobalCrashPointManager().
    CrashPoint(const WChar* project, const WChar* point, const WChar* process, const WChar* result);

    CrashPoint(const CrashPoint&) = delete;
    CrashPoint& operator=(const CrashPoint&) = delete;

    bool crashPointOn() const { return on_; }
    void setCrashPointOn(bool on) { on_ = on; }

    StringId crashPointName() const { return crashPointName_; }
    StringId projectName() const { return projectName_; }
    StringId pointName() const { return pointName_; }
    StringId process() const { return process_; }
    StringId result() const { return result_; }

private:
    bool on_;
    StringId projectName_;
    StringId pointName_;
    StringId process_;
    StringId result_;
    StringId crashPointName_;
};

// The interned name "project;;;point" (project first) of a crash point. A null text stands as
// "(null)", as it formats.
ZAMTA_KERNEL_API StringId CrashPointNameFromProjectAndPoint(const WChar* project, const WChar* point);

// The process's one crash-point manager, made on the first call and never released.
ZAMTA_KERNEL_API PixCrashPointManager* GlobalCrashPointManager();
