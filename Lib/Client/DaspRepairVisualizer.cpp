/*
 * Shows each reported repair as up to two spheres that shrink away over five seconds. A repair
 * source calls onRepair(), which queues the record if the "showRepairs" variable is on; update()
 * ages the queue, and render() draws it through the viewable made by start(). shown_ holds the
 * variable's value as of the last repair and gates both updating and drawing.
 */
#include "Client/DaspRepairVisualizer.h"

#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Math/FastOri.h"
#include "Ren/PixRenderer.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "Viewer/ViewableHelper1.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

namespace {

// Goes with kFadePerSecond: 5.0 * 0.2 = 1, so the fade reaches zero just as the lifetime ends.
constexpr double kLifetime = 5.0;
constexpr double kFadePerSecond = 0.2;
constexpr u8 kMarkerAlpha = 160;
constexpr int kSphereSlices = 5;

} // namespace

// Kinds 0 and 2 share one pair of colours, 1 and 3 another, and second picks within the pair. The
// top byte is zero throughout; draw() sets the alpha separately.
u32 DaspRepairMarkerColor(s32 kind, bool second)
{
    switch (kind) {
    case 0:
    case 2:
        return second ? 0x00E61414u : 0x001414E6u;
    case 1:
    case 3:
        return second ? 0x0014E614u : 0x00146414u;
    default:
        return 0;
    }
}

DaspRepairVisualizer* NewDaspRepairVisualizer()
{
    return ZAMTA_NEW_TAG("DaspRepairVisualizer", SystemNew, false) DaspRepairVisualizer();
}

void DaspRepairVisualizer::deleteMe()
{
    // Unregisters before the object is freed, so the repair source keeps no listener that is gone.
    stop();
    delete this;
}

void DaspRepairVisualizer::start()
{
    // Guarded separately from the viewable, so calling start() again neither registers twice nor
    // makes a second viewable, yet still registers if the source was set later.
    if (repairSource_ && !registered_) {
        listenerId_ = repairSource_->addRepairListener(this);
        registered_ = true;
    }
    if (viewable_)
        return;
    viewable_ = NewPoxViewableHelper1();
    WChar name[128];
    SnprintfU(name, 128, u"%s", u"DaspRepairVisualizer");
    viewable_->setName(name);
    viewable_->setNumSubviewables(1);
    viewable_->setViewable(this);
    viewable_->subthob()->setEnvironment(environment_);
    viewable_->subthob()->setRunMode(RunModeOperating);
    viewable_->setSubviewableEnabled(0, 1);
    viewable_->desc()->sphereCentre = Triple(0, 0, 0);
    setVisible(shown_);
}

void DaspRepairVisualizer::stop()
{
    if (repairSource_ && registered_)
        repairSource_->removeRepairListener(listenerId_);
    registered_ = false;
    if (viewable_) {
        viewable_->subthob()->releaseSubthob();
        viewable_ = nullptr;
    }
}

void DaspRepairVisualizer::setVisible(bool visible)
{
    if (viewable_)
        viewable_->setShown(visible, 0.0);
}

void DaspRepairVisualizer::onRepair(const DaspRepairRecord& record)
{
    // Read anew at each repair, so a change of the variable takes effect with the next one.
    // Repairs reported while it is off are not queued.
    shown_ = environment_ && EnvIntegerVariable(environment_, StringId(u"showRepairs"), 0) != 0;
    if (shown_)
        repairs_.push_back(RepairInfo{record, 0.0, 1.0f});
    setVisible(shown_);
}

void DaspRepairVisualizer::update()
{
    if (!shown_)
        return;
    const double now = (clock_ ? clock_ : PlatformDefaultTimeClock())->time();
    for (auto it = repairs_.begin(); it != repairs_.end();) {
        // Zero marks a repair not yet stamped, so its age counts from the first update rather than
        // from the report.
        if (it->time == 0.0) {
            it->time = now;
        } else {
            const double age = now - it->time;
            // Stamped at 100.0, a repair has fade 0.5 at 102.5 and is erased once the time passes
            // 105.0. Erasing first keeps the fade from going negative.
            if (age > kLifetime) {
                it = repairs_.erase(it);
                continue;
            }
            it->fade = static_cast<float>(1.0 - age * kFadePerSecond);
        }
        ++it;
    }
}

void DaspRepairVisualizer::draw(PixRenderer* renderer)
{
    if (!shown_ || repairs_.empty()) {
        // Hides the viewable once the queue has run empty; the next onRepair() shows it again, as
        // shown_ is left alone.
        setVisible(false);
        return;
    }
    if (!renderer)
        return;
    renderer->resetState();
    renderer->setLightingMode(0);
    renderer->setCullBackFaces(false);
    renderer->setDrawMode(RenDrawModeBlended);
    for (const RepairInfo& info : repairs_) {
        const struct
        {
            const double* position;
            u64 present;
            s32 kind;
            bool second;
        } markers[] = {
            {info.record.firstPosition, info.record.firstPresent, info.record.firstKind, false},
            {info.record.secondPosition, info.record.secondPresent, info.record.secondKind, true},
        };
        for (const auto& marker : markers) {
            // A record may carry only one of its two positions.
            if (marker.present == 0)
                continue;
            renderer->setTransform(Triple(marker.position[0], marker.position[1], marker.position[2]),
                                   FastOri::identity(), 1.0);
            renderer->setColor(DaspRepairMarkerColor(marker.kind, marker.second));
            renderer->setAlpha(kMarkerAlpha);
            // The sphere sits at the origin because the transform holds the position. Alpha is
            // constant, so the fade shows in the size.
            renderer->drawSphere(Triple(0, 0, 0), info.fade, kSphereSlices, kSphereSlices);
        }
    }
}

void DaspRepairVisualizer::render(u8*)
{
    if (!viewable_)
        return;
    RenderSettingsBlock block;
    viewable_->renderSettings(&block);
    draw(block.rendererHandle);
}
