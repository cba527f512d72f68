// The log filter: picks lines out of the log file the file sink writes (its own path helper names
// it), either read directly or through a file system, in chunks of LogFilterReadGranularity bytes.
//
//     LogFilter* filter = NewLogFilter();
//     filter->setEnvironment(env);
//     filter->setFileSystem(localFs);      // rooted at the installation root
//     filter->setRunMode(RunModeOperating);
//     SetLogFilter(env, filter->logFilter());
//
// Lines are compared in the form the file sink writes them (8-bit, LogConvertLine), without
// regard to case. A line longer than LogFilterLineMax bytes counts as pieces of that length, read
// in either direction.
#pragma once

#include "LogApi/PixLogFilter.h"
#include "ZamtaCore/RunMode.h"

class PiTfsFileSystem;
class PixEnvironment;

constexpr unsigned LogFilterReadGranularity = 65536;
constexpr unsigned LogFilterLineMax = 51200;
constexpr unsigned LogFilterSearchMax = 128;
constexpr int LogFilterMaxLinesLimit = 10000;

class LogFilter : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setFileSystem(PiTfsFileSystem* fileSystem) = 0;
    virtual PixLogFilter* logFilter() = 0;
};

LogFilter* NewLogFilter();
