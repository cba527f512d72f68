/*
 * Makes the viewer's free pick function available behind the PixWobScreenPick interface. Each call
 * wraps the caller's filter in a short-lived adapter, and one shared instance serves all callers.
 */
#include "Wob/WobViewerScreenPick.h"

#include "Wob/PixWobScreenPick.h"
#include "Viewer/ViewerPick.h"

namespace {

class FilterPass final : public PixViewerPickFilter
{
public:
    explicit FilterPass(PixWobPickFilter* filter) : filter_(filter) {}
    bool excludes(PiWobPresence* presence) override { return filter_->rejectsPresence(presence); }

private:
    PixWobPickFilter* filter_;
};

class ViewerScreenPick final : public PixWobScreenPick
{
public:
    PiWobPresence* pickNearestClickableWob(int x, int y, int viewWidth, int viewHeight, const CameraView& camera,
                                           PixWobPresenceDirectory* directory, PixWobPickFilter* filter,
                                           double* distance, double maxDistance) override
    {
        // The adapter lives on the stack for this one call. It is passed on only when the caller
        // gave a filter, because excludes() goes through filter_ without a null check.
        FilterPass pass(filter);
        return PickNearestClickableWob(x, y, viewWidth, viewHeight, camera, directory,
                                       filter != nullptr ? &pass : nullptr, distance, maxDistance);
    }
};

}  // namespace

PixWobScreenPick* WobViewerScreenPick()
{
    // Built on the first call; later calls return the same address, so callers may compare it.
    static ViewerScreenPick pick;
    return &pick;
}
