#include "Dice/DiceViewable.h"

#include "Animob/AnimobViewableHelper.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Material/MaterialFunctions.h"
#include "Material/PixMaterialFactory.h"
#include "Math/FastOri.h"
#include "Ren/PixMaterial.h"
#include "Ren/PixRenderer.h"
#include "Script/ScriptValue.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"Dice");

// The longest animation: 20 s at 30 steps a second.
constexpr s64 kMaxCatchUp = 600;

}  // namespace

DiceViewableT::~DiceViewableT()
{
    if (material_ != nullptr) material_->releaseMaterial();
}

void DiceViewableT::initialize() { configure(); }

// The simulator keeps the configuration once the object's settings are applied, which may come
// after this part's initialize: the strip is made at the first step that finds it.
void DiceViewableT::configure()
{
    if (display_ != nullptr || helper_ == nullptr || links_ == nullptr) return;
    u32 length = 0;
    const void* kept = helper_->productConfig(&length);
    if (kept == nullptr || length != sizeof(DiceConfig)) return;
    const auto* config = static_cast<const DiceConfig*>(kept);
    display_ = std::make_unique<DiceDisplay>(*config, links_->objectDoid());
    lift_ = config->resultFloatingHeight + config->upOffsetBecauseOfDogHack;
    roll_ = helper_->findAttachment(u"roll");
}

void DiceViewableT::step()
{
    configure();
    const auto* state = display_ != nullptr ? static_cast<const DiceState*>(helper_->privateState()) : nullptr;
    if (state == nullptr) return;
    // Called once a frame; the strip moves on once for each step since the last frame, so that a
    // slow frame rate does not stretch the animation past the announcement's delay. The steps in
    // between run on the state last seen; the current one takes this step's state.
    const s64 now = static_cast<s64>(links_->linkStep());
    if (now != lastStep_) {
        const s64 elapsed = lastStep_ < 0 || now < lastStep_ ? 1 : std::min<s64>(now - lastStep_, kMaxCatchUp);
        lastStep_ = now;
        const u32 starts = display_->rollStarts();
        for (s64 i = 1; i < elapsed; ++i) display_->step(lastState_);
        display_->step(*state);
        lastState_ = *state;
        if (display_->rollStarts() != starts && roll_ != nullptr) helper_->setAttachmentActive(roll_, true);
    }
    if (state->active && links_->inRenderPass())
        if (PixRenderer* renderer = links_->frameRenderer()) drawResults(renderer);
}

void DiceViewableT::drawResults(PixRenderer* renderer)
{
    if (!mesh_.update(links_->vbufFactory(), *display_)) return;
    if (!materialTried_) {
        materialTried_ = true;
        const ScriptValue* table = links_->services()->configScriptValue(u"material", nullptr);
        PixMaterialFactory* factory = GetMaterialFactory(links_->environment());
        if (table != nullptr && table->isTable() && factory != nullptr) {
            WChar error[256] = {};
            material_ = MakeMaterialFromScriptValue(*table, factory, error, 256, GetStringId(u"DiceViewable"));
            if (material_ == nullptr)
                ZLOG(sLog, 3, u"Dice(%llu): material: %s\n", static_cast<unsigned long long>(links_->objectDoid()),
                     error);
        }
    }
    Triple at(0, 0, 0), up(0, 1, 0);
    if (helper_ != nullptr) {
        helper_->position(&at);
        helper_->upAtPosition(at, &up);
    }
    FastOri facing = FastOri::identity();
    renderer->cameraOrientation(&facing);
    const Triple raised(at.x() + up.x() * lift_, at.y() + up.y() * lift_, at.z() + up.z() * lift_);
    renderer->setTransform(raised, facing, 1.0, 1.0, 1.0);
    mesh_.draw(renderer, material_);
    // The physics body, for debugging.
    PixEnvironment* environment = links_->environment();
    if (helper_ != nullptr && environment != nullptr &&
        environment->integerVariable(GetStringId(u"showdicediphy"), 0) != 0) {
        renderer->setTransform(Triple(0, 0, 0), FastOri::identity(), 1.0, 1.0, 1.0);
        renderer->setColorRgb(255, 0, 0);
        renderer->drawSphere(at, helper_->ballRadius(helper_->ballByName(u"root")), 8, 8);
    }
}
