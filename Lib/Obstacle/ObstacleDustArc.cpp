// The dust arc of a carriable obstacle: one effect on render node 128, made once the obstacle is
// carriable and shown, played from the old place to the new one when a pick-up or drop succeeds.
#include "Obstacle/Obstacle.h"

#include "ContentVp/ContentVp1.h"
#include "Fx/PiFxDustArc.h"
#include "Viewer/ViewableHelper1.h"

namespace {

// The arc's spray radius and its phases in steps: waiting, travelling, lingering.
constexpr double DustArcRadius = 0.1;
constexpr int DustArcDelay = 2;
constexpr int DustArcTravel = 25;
constexpr int DustArcLinger = 2;

}  // namespace

void Obstacle::makeDustArc()
{
    if (dustArc_ != nullptr || !warehouse_.config.carriable || viewable_ == nullptr || cvp1_ == nullptr ||
        cvp1_->viewer() == nullptr)
        return;
    dustArc_ = NewFxDustArc();
    dustArc_->setSubviewableDesc(viewable_->subviewable(ObstacleDustArcNode));
    RenderSettingsBlock settings;
    viewable_->renderSettings(&settings);
    dustArc_->setRenderSettings(settings);
    dustArc_->setRunMode(RunModeOperating);
    viewable_->setSubviewableEnabled(ObstacleDustArcNode, 1);
}

void Obstacle::releaseDustArc()
{
    if (dustArc_ == nullptr)
        return;
    dustArc_->deleteMe();
    dustArc_ = nullptr;
    if (viewable_ != nullptr)
        viewable_->setSubviewableEnabled(ObstacleDustArcNode, 0);
}

void Obstacle::playDustArc(const Triple& from, const Triple& to)
{
    if (dustArc_ == nullptr || viewable_ == nullptr)
        return;
    dustArc_->setEndPoints(from, to);
    dustArc_->setRadius(DustArcRadius);
    dustArc_->setOrientation(FastOri::identity());
    dustArc_->setTiming(DustArcDelay, DustArcTravel, DustArcLinger);
    dustArc_->on();
    if (ViewerSubviewableDescNode* node = viewable_->subviewable(ObstacleDustArcNode))
        node->centre = to;
    updateBoundingSphere();
    // Picked up, the obstacle is hidden with its carrier but its arc is still to be seen.
    if (warehouse_.carriableDataPresent && warehouse_.carriableData.carriedByAfterTransitionStep != 0)
        viewable_->setShown(true, 0.0);
}

bool Obstacle::stepDustArc()
{
    if (dustArc_ == nullptr || !dustArc_->isOn())
        return false;
    dustArc_->step();
    if (dustArc_->isOn())
        return true;
    // The arc no longer widens the sphere.
    updateBoundingSphere();
    return false;
}

void Obstacle::drawDustArc()
{
    RenderDesc* desc = viewable_->renderDesc(ObstacleDustArcNode);
    if (dustArc_ == nullptr || desc == nullptr || !desc->enabled || !dustArc_->isOn())
        return;
    viewable_->beginSubviewable(ObstacleDustArcNode);
    dustArc_->render();
    viewable_->endSubviewable(ObstacleDustArcNode);
}
