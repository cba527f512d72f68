/*
 * Provides a tooltip service that accepts requests and drops them. One heap object implements both
 * interfaces, so the manager hands out itself as the service. Its only behaviour is the run mode,
 * which starts in Reboot.
 */
#include "Tooltip/NativeWindowTooltipManager.h"

#include "Fid/Fid.h"
#include "ZamtaCore/Heap.h"

namespace {

class NativeWindowTooltipManager final : public PixNativeWindowTooltips, public PoxNativeWindowTooltipManager
{
public:
    int numShownTooltips() override { return 0; }
    void addTool(void*, int, PixTooltipGenerator*) override {}
    void relayEvent(void*, unsigned, unsigned, unsigned, int, int, int, PixTooltipGenerator*, double) override
    {
        FidInnerScope entry(this);
    }
    void hideTooltips() override { FidInnerScope entry(this); }
    void removeTools() override {}

    void setUser(void* user) override { user_ = user; }
    void setEnvironment(void* environment) override { environment_ = environment; }
    PixNativeWindowTooltips* nativeWindowTooltips() override { return this; }
    // Ends the service too, since nativeWindowTooltips returned this same object.
    void deleteMe() override { delete this; }
    RunMode setRunMode(RunMode mode) override
    {
        const RunMode previous = runMode_;
        // The requested mode is compared but not stored: any differing mode toggles, so asking for
        // Frozen in Reboot gives Operating.
        if (mode != runMode_)
            runMode_ = runMode_ == RunModeReboot ? RunModeOperating : RunModeReboot;
        return previous;
    }
    RunMode runMode() override { return runMode_; }

private:
    void* user_ = nullptr;
    void* environment_ = nullptr;
    RunMode runMode_ = RunModeReboot;
};

}  // namespace

PoxNativeWindowTooltipManager* NewNativeWindowTooltipManager() { return ZAMTA_NEW(NativeWindowTooltipManager)(); }
