// Common result codes and run modes.
#pragma once

enum Result
{
    Ok = 0,
    Error = 1,
    NotSupported = 2,
    OutOfResource = 3,
    AlreadyInUse = 4,
    ResultNull = 255,
};

enum RunMode
{
    RunModeNull = 0,
    RunModeReboot = 1,
    RunModeFrozen = 2,
    RunModeOperating = 3,
};
