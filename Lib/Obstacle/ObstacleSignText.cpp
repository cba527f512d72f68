/*
 * Turns named joints of a model into sign rectangles, sizes them by script globals and draws a
 * painted texture on them. refreshSignText waits for the model, takes the faces from its joints
 * and then asks for the script; the engine's answer arrives in scriptLoaded, which lays the
 * corners out again and sets ready_. The corners stay in the model's frame, while updateFaces
 * keeps a world centre and radius that must be refreshed when the instance moves. Drawing needs
 * ready_, faceValid_ and a painted texture together. The obstacle's methods at the end own the
 * sign text and choose which instance carries it.
 */
#include "Obstacle/ObstacleSignText.h"

#include "ContentVp/ContentVp1.h"
#include "Fid/Fid.h"
#include "Ren/PixRenderer.h"
#include "Tex/PixTexAsset.h"
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleSkeletonPoints.h"
#include "Obstacle/ObstacleTexts.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Script/FidSafeScriptFactory.h"
#include "Skel/Skeleton.h"
#include "Som/Som1.h"
#include "Viewer/ViewableHelper1.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Compared with a squared length, so it stands for a length of 1e-12.
constexpr double kDirectionEpsilon = 1e-24;

Triple Unit(Triple v)
{
    // A vector too short to have a direction comes back unchanged, which avoids dividing by a
    // length near zero.
    if (v.lengthSquared() > kDirectionEpsilon)
        v.normalize();
    return v;
}

Triple Along(const Triple& a, double k)
{
    return Triple(a.x() * k, a.y() * k, a.z() * k);
}

Triple Sum(const Triple& a, const Triple& b)
{
    return Triple(a.x() + b.x(), a.y() + b.y(), a.z() + b.z());
}

Triple Difference(const Triple& a, const Triple& b)
{
    return Triple(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}

// "%s%d" of the base and i, at most 64 characters.
std::u16string Numbered(const char16_t* base, int i)
{
    std::u16string name(base);
    for (char c : std::to_string(i))
        name.push_back(static_cast<char16_t>(c));
    name.resize(std::min<size_t>(name.size(), 63));
    return name;
}

}  // namespace

ObstacleSignText::ObstacleSignText(Obstacle* obstacle) : obstacle_(obstacle) {}

// Shared by render and updateFaces, so the drawn quads and the centre used for the distance test
// start from the same place.
Triple ObstacleSignText::signPosition(ObstacleTrampoline* t)
{
    // Where the instance's model stands (the group's sunk to the floor when the obstacle sticks to
    // it; a further presence where it was put).
    if (obstacle_->stickToFloorOn() && !t->furtherPresence())
        return t->sunkPosition();
    Triple position = t->positionSet() ? t->setPositionValue() : obstacle_->position();
    t->pose(&position, nullptr);
    return position;
}

ObstacleSignText::~ObstacleSignText()
{
    if (request_ != nullptr) {
        PixTaskRequest* request = request_;
        // The member is cleared before the cancel, so a callback made from inside cancelRequest
        // finds no pending request.
        request_ = nullptr;
        request->cancelRequest();
    }
    if (container_ != nullptr) {
        // The container is released through its own deleteMe after the change of run mode, and the
        // pointer is dropped so that nothing reaches it afterwards.
        container_->setRunMode(RunModeReboot);
        container_->deleteMe();
        container_ = nullptr;
    }
    scriptName_ = StringId();
}

const WChar* ObstacleSignText::nthConfigurationString(int n)
{
    // Slots 0 to 49 exist; -1, 50 or an unset slot gives an empty string, not null. A set slot's
    // text still belongs to the warehouse, so the pointer is only borrowed.
    const ObstacleDaspTable& w = obstacle_->warehouse();
    if (n < 0 || n >= 50 || !w.textSlotPresent[n] || w.textSlot[n].text.chars() == nullptr)
        return u"";
    return w.textSlot[n].text.chars();
}

bool ObstacleSignText::shown()
{
    return ready_ && container_ != nullptr && container_->containerTexAsset() != nullptr;
}

void ObstacleSignText::slotChanged()
{
    // Before the script is ready nothing needs doing here: scriptLoaded reloads the configuration
    // itself once the size is known.
    if (ready_ && container_ != nullptr)
        container_->reloadContainerConfiguration();
}

void ObstacleSignText::step()
{
    if (container_ != nullptr)
        container_->updateContainer();
}

void ObstacleSignText::render(PixRenderer* renderer, const Triple& eye)
{
    // Every early return comes before pushState, so the state saved below is always popped again.
    // Keep new exits above it.
    ObstacleTrampoline* t = obstacle_->signInstance();
    if (renderer == nullptr || t == nullptr || !faceValid_ || !shown() || obstacle_->hostsGameKit())
        return;
    PixTexAsset* texture = container_->containerTexAsset();
    PixRenTexture* painted = texture != nullptr ? texture->renTexture() : nullptr;
    // The distance is measured to the centre over all faces, not to the nearest one; at exactly
    // 150 the sign is already left out.
    if (painted == nullptr || Triple::distance(eye, centre_) >= ObstacleSignDrawDistance)
        return;
    const Triple position = signPosition(t);
    RenStateSlot* saved = renderer->pushState(0);
    // The corners are in the model's frame, so this transform alone puts them in the world;
    // f.world is not used for drawing.
    renderer->setTransform(position, obstacle_->signOrientation(), 1.0);
    renderer->setTexture(painted);
    // Unlit, seen from both sides.
    renderer->setLightingMode(0);
    renderer->setCullBackFaces(false);
    for (const ObstacleSignFace& f : faces_)
        renderer->drawQuad(f.topLeft, f.bottomLeft, f.bottomRight, f.topRight);
    renderer->popState(saved);
}

void ObstacleSignText::addFace(const Triple& centre, const Triple& up, const Triple& right)
{
    ObstacleSignFace face;
    face.centre = centre;
    face.up = up;
    face.right = right;
    faces_.push_back(face);
}

void ObstacleSignText::facesFromModel(const SkeletonJointTemplate* joints, u32 count)
{
    ObstacleLog(4, u"%llu - Loading Sign\n", static_cast<unsigned long long>(obstacle_->doid()));
    faces_.clear();
    // Numbers must run without a gap: the first missing set after 0 ends the search, so nodes for
    // 0, 1 and 3 give two faces.
    for (int i = 0;; ++i) {
        Triple top, right, centre;
        auto find = [&](const char16_t* base, Triple* out) {
            if (ObstacleJointPosition(joints, count, Numbered(base, i).c_str(), out))
                return true;
            // The plain name is tried for each node separately, so a model may mix "signtop0" with
            // a plain "sign".
            return i == 0 && ObstacleJointPosition(joints, count, base, out);
        };
        // All three nodes are needed; a face with only two counts as missing.
        const bool found = find(u"signtop", &top) && find(u"signright", &right) && find(u"sign", &centre);
        if (!found) {
            if (i > 0)
                break;
            // No nodes for the first face: one face standing above the model's origin.
            addFace(Triple(0, width_, 0), Triple(0, 1, 0), Triple(1, 0, 0));
            // The search goes on at 1, so numbered faces can still join the default one.
            continue;
        }
        // Only the directions to the top and right nodes count, not their distances. With the
        // centre at (0, 2, 0) and the top at (0, 5, 0), up is (0, 1, 0); the size comes from
        // width_ and height_.
        addFace(centre, Unit(Difference(top, centre)), Unit(Difference(right, centre)));
    }
    // The corners must be laid out first, because updateFaces measures the radius from them.
    layOutFaces();
    updateFaces(true);
}

void ObstacleSignText::layOutFaces()
{
    // Half sizes, since corners are reached from the centre. A 6 by 3 face centred at (0, 6, 0)
    // with the default directions gets its top right at (3, 7.5, 0) and its bottom left at (-3,
    // 4.5, 0).
    const double w = width_ / 2.0;
    const double h = height_ / 2.0;
    for (ObstacleSignFace& f : faces_) {
        const Triple up = Along(f.up, h);
        const Triple right = Along(f.right, w);
        f.topRight = Sum(Sum(f.centre, up), right);
        f.topLeft = Difference(Sum(f.centre, up), right);
        f.bottomLeft = Difference(Difference(f.centre, up), right);
        f.bottomRight = Sum(Difference(f.centre, up), right);
    }
}

void ObstacleSignText::updateFaces(bool force)
{
    if (!force && faceValid_)
        return;
    ObstacleTrampoline* t = obstacle_->signInstance();
    // Without an instance the earlier centre, radius and validity stay as they were, even when
    // forced.
    if (t == nullptr)
        return;
    const Triple position = signPosition(t);
    const FastOri orientation = obstacle_->signOrientation();
    // With no faces the instance's position and a radius of 1 stand in, which also avoids dividing
    // by zero below.
    if (faces_.empty()) {
        centre_ = position;
        radius_ = 1.0;
        faceValid_ = 1;
        return;
    }
    Triple sum(0, 0, 0);
    for (ObstacleSignFace& f : faces_) {
        Triple turned;
        // Turned about the model's origin first and moved afterwards; the other order would swing
        // the position round too.
        FastOri::apply(f.centre, orientation, &turned);
        f.world = Sum(position, turned);
        sum = Sum(sum, f.world);
    }
    centre_ = Along(sum, 1.0 / static_cast<double>(faces_.size()));
    // The radius reaches the farthest corner from the mean centre. One 6 by 3 face gives the
    // square root of 3 * 3 + 1.5 * 1.5, about 3.35.
    radius_ = 0.0;
    for (const ObstacleSignFace& f : faces_)
        for (const Triple& corner : {f.topLeft, f.topRight, f.bottomLeft, f.bottomRight}) {
            Triple turned;
            FastOri::apply(corner, orientation, &turned);
            radius_ = std::max(radius_, Triple::distance(Sum(position, turned), centre_));
        }
    faceValid_ = 1;
}

void ObstacleSignText::resetScript()
{
    // Hides the sign, since shown() needs ready_. The container, the faces and the last size are
    // kept.
    scriptName_ = StringId();
    ready_ = 0;
}

void ObstacleSignText::loadScript(PixScriptEngine* engine)
{
    engine_ = engine;
    // The container is made once, on the first call that has an engine, and serves later scripts
    // too.
    if (container_ == nullptr && engine_ != nullptr) {
        container_ = NewGuiElementScriptDrivenContainer();
        container_->setEnvironment(obstacle_->environment());
        container_->setScriptEngine(engine_);
        container_->setGuiElementScriptDrivenContainerUser(this);
        container_->setRunMode(RunModeOperating);
    }
    // Forgetting the name of a script that has already run lets the same file be loaded and run
    // again.
    if (held_) {
        held_ = 0;
        scriptName_ = StringId();
    }
    const ObstacleDaspTable& w = obstacle_->warehouse();
    const WChar* name = w.signScriptPresent && w.signScript.filename.chars() != nullptr ? w.signScript.filename.chars()
                                                                                          : u"";
    // A name of three characters or fewer, the empty one included, is no usable file name and
    // hides the sign.
    if (std::u16string_view(name).size() <= 3) {
        resetScript();
        ObstacleLog(4, u"invalid script file name\n");
        return;
    }
    // Scripts come from below the resource root only.
    if (!ObstacleNameStaysBelowRoot(name)) {
        resetScript();
        ObstacleLog(3, u"Obstacle %llu: sign script %s refused\n", static_cast<unsigned long long>(obstacle_->doid()),
                    name);
        return;
    }
    if (!scriptName_.isNull() && std::u16string_view(scriptName_.chars()) == name) {
        ObstacleLog(4, u"Ignoring duplicate sign script %s\n", name);
        return;
    }
    if (engine_ == nullptr)
        return;
    // One load at a time: the older request is cancelled before its pointer is replaced.
    if (request_ != nullptr) {
        PixTaskRequest* pending = request_;
        request_ = nullptr;
        pending->cancelRequest();
    }
    // The pointer is stored before the start, so a completion arriving from inside startRequest
    // can clear it without being overwritten.
    request_ = engine_->newGetAndExecuteScriptRequest(GetStringId(name), this, nullptr);
    ObstacleLog(5, u"trying to load sign script %s\n", name);
    if (request_ != nullptr)
        request_->startRequest();
}

void ObstacleSignText::onGetAndExecuteScriptComplete(StringId name, void*, ScriptValue)
{
    request_ = nullptr;
    scriptLoaded(name);
}

void ObstacleSignText::onScriptReload(StringId name, void*, ScriptValue)
{
    // A reload does not come from request_, so a load still pending is left alone.
    scriptLoaded(name);
}

void ObstacleSignText::onGetAndExecuteScriptError(StringId, void*, int, const WChar* text)
{
    request_ = nullptr;
    ObstacleLog(4, u"Script error: %s", text != nullptr ? text : u"");
    held_ = 0;
    resetScript();
}

void ObstacleSignText::scriptLoaded(const StringId& name)
{
    FidInnerScope inside(obstacle_);
    // Off while the globals are read, so an early return cannot leave the sign shown with the size
    // of the previous script.
    ready_ = 0;
    held_ = 1;
    scriptName_ = name;
    const ScriptValue w = engine_->getGlobal("signWidth");
    const ScriptValue h = engine_->getGlobal("signHeight");
    const ScriptValue e = engine_->getGlobalWithDefault("signEditable", ScriptValue(true));
    editable_ = e.isTrue() ? 1 : 0;
    // A size is two numbers; a script that gives none is not ready and shows nothing.
    if (!w.isNumber() || !h.isNumber()) {
        resetScript();
        return;
    }
    width_ = static_cast<double>(w);
    height_ = static_cast<double>(h);
    layOutFaces();
    // Cleared because a forced update still returns early without an instance; render then draws
    // nothing until a later update succeeds.
    faceValid_ = 0;
    updateFaces(true);
    ready_ = 1;
    // The same script configures the painter.
    if (container_ != nullptr)
        container_->reloadContainerConfiguration();
}

// --- The obstacle's side -----------------------------------------------------------------------

bool Obstacle::signTextShown() const
{
    return signText_ != nullptr && signText_->shown();
}

bool Obstacle::signEditable() const
{
    // With no sign text there is no script to forbid editing, so the answer is true.
    return signText_ == nullptr || signText_->editable();
}

void Obstacle::setSignTarget(PixObstaclette* target)
{
    // A target is not remembered for a sign text made later.
    if (signText_ == nullptr)
        return;
    // Only the further presences are targets; anything else is the obstacle's own model.
    u32 index = 0;
    if (target != nullptr)
        for (u32 i = group_.instanceCount(); i < ObstacleMaxInstances; ++i)
            if (tramps_[i] != nullptr && static_cast<PixObstaclette*>(tramps_[i]) == target) {
                index = i;
                break;
            }
    if (index == signTarget_)
        return;
    signTarget_ = index;
    // The new instance stands elsewhere, so centre and radius are taken again at once.
    signText_->updateFaces(true);
}

// The stored index is checked on each call, because the group may have grown over it or the
// presence may have gone since it was set. Null means the obstacle's own model, index 0.
PixObstaclette* Obstacle::signTarget() const
{
    if (signText_ == nullptr || signTarget_ == 0 || signTarget_ < group_.instanceCount() ||
        signTarget_ >= ObstacleMaxInstances || tramps_[signTarget_] == nullptr)
        return nullptr;
    return tramps_[signTarget_];
}

ObstacleTrampoline* Obstacle::signInstance() const
{
    if (PixObstaclette* target = signTarget())
        return static_cast<ObstacleTrampoline*>(target);
    return tramps_[0];
}

FastOri Obstacle::signOrientation() const
{
    if (PixObstaclette* target = signTarget()) {
        FastOri o = FastOri::identity();
        target->pose(nullptr, &o);
        return o;
    }
    return singleInstanceOrientation_;
}

void Obstacle::SignPainterHostFace::setTextSlot(int slot, const WChar* text)
{
    // The scope lasts until the call returns, so the obstacle's work runs wholly inside it; the
    // other calls of this face do the same.
    FidInnerScope inside(o_);
    o_->setTextSlot(slot, text);
}

const WChar* Obstacle::SignPainterHostFace::textSlot(int slot)
{
    FidInnerScope inside(o_);
    return o_->textSlot(slot);
}

void Obstacle::SignPainterHostFace::setSignTarget(PixObstaclette* target)
{
    FidInnerScope inside(o_);
    o_->setSignTarget(target);
}

PixObstaclette* Obstacle::SignPainterHostFace::signTarget()
{
    FidInnerScope inside(o_);
    return o_->signTarget();
}

// signReload_ is cleared on each path but the wait for the model, where it keeps its value so a
// later call can try again. The result is true in every case.
bool Obstacle::refreshSignText()
{
    const WChar* name = warehouse_.signScriptPresent ? warehouse_.signScript.filename.chars() : nullptr;
    if (name == nullptr || name[0] == 0 || cvp1_ == nullptr || cvp1_->viewer() == nullptr) {
        signReload_ = 0;
        return true;
    }
    PixScriptEngine* engine = environment_ != nullptr ? MyFidScriptEngine(environment_, StringId(u"Obstacle")) : nullptr;
    // The faces depend on the model alone, so an existing sign text only loads its script again.
    if (signText_ != nullptr) {
        signReload_ = 0;
        signText_->loadScript(engine);
        return true;
    }
    // The faces come from the model: wait for it.
    PixSom* som = modelType(0);
    if (som == nullptr || !som->isLoaded())
        return true;
    signReload_ = 0;
    signText_ = new ObstacleSignText(this);
    std::vector<SkeletonJointTemplate> joints;
    modelJoints(&joints);
    // Faces come before the script, whose completion lays out whatever faces exist. The joints are
    // read during the call and not kept, so the local vector may go afterwards.
    signText_->facesFromModel(joints.data(), static_cast<u32>(joints.size()));
    signText_->loadScript(engine);
    return true;
}

void Obstacle::releaseSignText()
{
    delete signText_;
    signText_ = nullptr;
    // The target goes with the sign text, so the next one starts on the obstacle's own model.
    signTarget_ = 0;
}

// Call only while a sign text exists; unlike drawSignText, this does not test for one.
void Obstacle::signTextStep()
{
    // The faces follow their instance wherever it went.
    signText_->updateFaces(true);
    signText_->step();
}

void Obstacle::signTextSlotChanged()
{
    signText_->slotChanged();
}

void Obstacle::drawSignText()
{
    // Nothing is drawn while the skeleton is due to be loaded again.
    if (signText_ == nullptr || skeletonReload_ || viewable_ == nullptr)
        return;
    RenderSettingsBlock settings;
    viewable_->renderSettings(&settings);
    if (settings.rendererHandle == nullptr)
        return;
    Triple eye = eye_;
    settings.rendererHandle->cameraPosition(&eye);
    signText_->render(settings.rendererHandle, eye);
}
