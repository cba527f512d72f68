// The boundary of an obstacle's activity zone as its owner sees it: who may show or hide it, the
// request a copy sends, and the text of the menu choice.
#include "Obstacle/Obstacle.h"

#include "ContentVp/ContentVp1.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Label/PixLabelHelperTagManager.h"
#include "Env/PixEnvironment.h"
#include "Material/PixMaterialFactory.h"
#include "Obstacle/ObstacleBoundaryRope.h"
#include "Obstacle/ObstacleCarrying.h"
#include "Obstacle/ObstacleTexts.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"

namespace {

constexpr u32 kShowHideBoundaryEvent = 23;
constexpr size_t kHelperTagSize = 256;

// The obstacle's format "HelperTag: To show your Fun Spot's boundary, choose This Place > Show
// Boundary.".
constexpr int kShowBoundaryHelperTag = 21;

}  // namespace

bool Obstacle::mayToggleBoundary(u64 avatar)
{
    FidInnerScope inside(this);
    if (avatar == 0)
        avatar = cvp1_ != nullptr ? cvp1_->pilotDoid() : 0;
    return carrying()->portableZone() && warehouse_.dStatic.ownerDoid == avatar && !ObstacleIsLabZone(zoneType());
}

void Obstacle::toggleBoundary()
{
    FidInnerScope inside(this);
    const bool shown = warehouse_.activobExtras.showActivobBoundary != 0;
    ObstacleDeve event{};
    event.code = kShowHideBoundaryEvent;
    event.showHideActivobBoundary = shown ? 0 : 1;
    sendEvent(event);
    if (!shown || environment_ == nullptr)
        return;
    // Hidden now: the owner is told how to get it back.
    PixLabelHelperTagManager* tags = GetLabelHelperTagManager(environment_);
    if (tags == nullptr)
        return;
    WChar text[kHelperTagSize];
    DataDrivenSnprintfU(text, kHelperTagSize, const_cast<_dataDrivenSprintfHandle*>(ObstacleFormat(kShowBoundaryHelperTag)),
                        PoxHttpQuery());
    tags->addHelperTag(StringId(text).chars());
}

const WChar* Obstacle::boundaryChoiceText() const
{
    return warehouse_.activobExtras.showActivobBoundary != 0 ? u"Hide Boundary" : u"Show Boundary";
}

void Obstacle::buildBoundaryRope()
{
    FidInnerScope inside(this);
    Triple posts[4];
    for (int i = 0; i < 4; ++i) {
        ObstacleTrampoline* post = cornerMarker(i);
        if (post == nullptr)
            return;
        post->pose(&posts[i], nullptr);
    }
    if (!rope_)
        rope_ = std::make_unique<ObstacleBoundaryRope>();
    const ObstacleDaspSquare& square = warehouse_.config.activobExtras.square;
    ObstacleRopeSettings settings;
    settings.sideLength = square.sideLength;
    settings.ropeHeight = square.ropeHeight;
    settings.ropeThickness = square.ropeThickness;
    settings.ropeUvScale = square.ropeUvScale;
    PixRenVbufFactory* buffers = environment_ != nullptr ? GetRenVbufFactory(environment_) : nullptr;
    auto* materials = environment_ != nullptr
                          ? static_cast<PixMaterialFactory*>(environment_->variable(MaterialFactoryEnvName))
                          : nullptr;
    rope_->build(buffers, materials, posts, position_, upAt(position_), settings, square.ropeTexture.filename.chars());
}
