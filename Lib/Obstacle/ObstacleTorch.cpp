// The obstacle as a torch: a flame on each fire point of its model, set from the torch record and
// placed on the first instance.
#include "Obstacle/Obstacle.h"

#include "ContentVp/ContentVp1.h"
#include "Fx/PiFxFlames.h"
#include "Obstacle/ObstacleTrampoline.h"

namespace {

// Flames farther from the world's centre rise along the local up.
constexpr double TorchLocalUpRadius = 1000000.0;
constexpr u32 FlameMemoryCap = 6000;

}  // namespace

void Obstacle::setTorchMode(bool on)
{
    if (on && !torchMode_)
        skeletonReload_ = 1;
    if (!on && torchMode_)
        releaseFlames();
    torchMode_ = on ? 1 : 0;
}

void Obstacle::releaseFlames()
{
    for (PiFxFlames*& f : flames_)
        if (f != nullptr) {
            f->deleteMe();
            f = nullptr;
        }
}

void Obstacle::updateTorch()
{
    const bool shown = cvp1_ != nullptr && cvp1_->viewer() != nullptr;
    const u32 points = skeletonPoints_.firePointCount;
    bool fresh = false;
    for (u32 k = 0; k < points; ++k) {
        if (flames_[k] != nullptr || !warehouse_.torchPresent || !shown)
            continue;
        flames_[k] = NewFxFlames();
        flames_[k]->setMemoryCap(FlameMemoryCap);
        flames_[k]->setRunMode(RunModeOperating);
        flames_[k]->on();
        torchRefresh_ = 1;
        fresh = true;
    }
    if (torchRefresh_) {
        const ObstacleDaspTorch& t = warehouse_.torch;
        const ObstacleFlameSettings settings = ObstacleFlameFromTorch(t.width, t.height);
        bool missing = false;
        for (u32 k = 0; k < ObstacleMaxFirePoints; ++k) {
            PiFxFlames* f = flames_[k];
            if (k >= points) {
                if (f != nullptr) {
                    f->deleteMe();
                    flames_[k] = nullptr;
                }
                continue;
            }
            if (f == nullptr) {
                missing = true;
                continue;
            }
            f->setFlameAngle(settings.angle);
            f->setFlameHeight(t.height);
            f->setFlameSpeed(t.speed);
            f->setParticleStartWidth(settings.radius);
        }
        if (!missing)
            torchRefresh_ = 0;
    }
    const Triple base = firstInstancePlace();
    if (!fresh && Triple::distanceSquared(base, torchBase_) <= 1e-24)
        return;
    for (u32 k = 0; k < points; ++k) {
        PiFxFlames* f = flames_[k];
        if (f == nullptr)
            return;
        Triple at;
        FastOri::apply(skeletonPoints_.firePoints[k], singleInstanceOrientation_, &at);
        at.add(base);
        const Triple up = Triple::distance(at, Triple(0, 0, 0)) > TorchLocalUpRadius ? upAt(at) : Triple(0, 1, 0);
        f->setEmitterPosition(at);
        f->setUpDirection(up);
        f->setEmitterDirection(up);
    }
    torchBase_ = base;
}
