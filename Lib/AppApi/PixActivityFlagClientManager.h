// The activity-flag client manager as the main menu sees it (published with
// SetActivityFlagClientManager by the full client's start-up).
#pragma once

class PixActivityFlagClientManager
{
public:
    // The pilot wants to list an activity: the manager checks, asks and raises the flag.
    virtual void onPilotRequestsActivityFlag() = 0;

protected:
    ~PixActivityFlagClientManager() = default;
};
