// The avatar's body drawn for a frame: the skin at the skeleton's pose, or the bare skeleton for an
// ignored or skeleton-only avatar; nothing on a hidden frame or in the pilot's first-person view.
#include "Av3/Avatar3.h"
#include "Av3/Avatar3LooksFace.h"

#include "Av3/Av3Skeleton.h"
#include "ContentVp/ContentVp1.h"
#include "Emotion/EmotionInstance.h"
#include "Fx/PiFxShadow.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "Ren/PixMaterial.h"
#include "Ren/PixRenderer.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Som/Som1.h"
#include "Som/SomAssetManager.h"
#include "Som/SomRenderable.h"
#include "Skute/SkuteSkinning.h"
#include "Camera/PixAnimoCam.h"
#include "Sound/PixSoundAssetManager2.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Viewer/PixViewer.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Viewer/ViewableHelper1.h"

#include <vector>

namespace {

static LogFacilityHandle sLog(u"Avatar3");

// The near distance of the body's subviewable.
constexpr double NearDistance = 0.1;

}  // namespace

namespace {

// Unpacks red, green and blue from the low 24 bits, blushes them as fractions and packs them
// again; adding 0.5 before the cast rounds to the nearest byte. With weight 1, 0x804020 becomes
// 0xB33A20: red 128 + 127 * 0.4 = 178.8 gives 179, green 64 * 0.9 = 57.6 gives 58, and blue stays
// 32.
u32 Blushed(u32 color, double weight)
{
    const Avatar3Rgb in{((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0};
    const Avatar3Rgb out = Avatar3Blushed(in, weight);
    const auto byte = [](double v) { return static_cast<u32>(v * 255.0 + 0.5); };
    return (byte(out.r) << 16) | (byte(out.g) << 8) | byte(out.b);
}

}  // namespace

void Avatar3::applyBlush()
{
    // These exits come before blushChanged, which records the weight as applied. Were it asked
    // while there is no skin, the skin would stay uncoloured until the weight changed again.
    if (emotion_ == nullptr || blushIndex_ < 0 || skin_ == nullptr)
        return;
    PixEmotionTimeVaryingWeights* weights = emotion_->timeVaryingWeights();
    if (weights == nullptr)
        return;
    const double weight = weights->timeVaryingWeight(blushIndex_);
    if (!drawState_.blushChanged(weight))
        return;
    ZLOG(sLog, 8, u"Blush = %f\n", weight);
    const Avatar3DaspSkinHeader& header = table_.skinHeader;
    for (u32 i = 0; i < 2; ++i) {
        // Each recolouring starts from the table's own colour, not from the last blushed one, so
        // repeated changes do not add up. Feature colours 0 and 1 go to the skin's slots 14 and
        // 15; one the header does not have counts as black.
        const u32 base = i < header.numFeatureColors ? header.featureColors[i].color : 0;
        skin_->setFeatureColor(14 + i, Blushed(base, weight));
    }
}

bool Avatar3::drawBody(PixRenderer* renderer, const Triple& position, const FastOri& orientation, u32 frame,
                       double distance)
{
    FidInnerScope inside(this);
    // Set before the early exits so that render() leaves out the head models when one of them is
    // taken. It is cleared once the hiding tests are passed, so the models can still be drawn with
    // a bare skeleton or a cover-up.
    bodyHidden_ = true;
    // skipFrame stands first because it counts the frame down: a hidden frame is used up even when
    // there is no renderer or the view is first person.
    if (drawState_.skipFrame() || renderer == nullptr || firstPerson())
        return false;
    if (hiddenNearCamera(renderer, position, orientation))
        return false;
    bodyHidden_ = false;
    const WChar* skeletonName = assetSkeletonName();
    const bool bare = ignored_ || skeletonOnly_ ||
                      (skeletonName != nullptr && std::u16string(skeletonName) == u"skeleton");
    if (bare)
        return drawBareSkeleton(renderer, position, orientation);
    // Until the skin operates, the cover-up stands in for it. Its countdown is stepped here, so
    // frames that left earlier do not shorten it. The expiring frame applies the pending body
    // focus and still draws the cover-up, now at full size; the result is false because no body
    // was drawn.
    if (skin_ == nullptr || skin_->runMode() != RunModeOperating) {
        if (drawState_.coverUpFrame()) {
            ZLOG(sLog, 8, u"Avatar Doid %lld cover-up animation expired\n", static_cast<long long>(doid_));
            looks_->applyPendingBodyFocus();
        }
        drawCoverUp(renderer, position);
        return false;
    }
    // The skeleton's pose at the physics step; the bind pose before the skeleton has one.
    const int joints = skeleton_->numJoints();
    std::vector<SkuteSkinningJoint> pose(static_cast<size_t>(joints));
    SkuteSkinningPose skinning;
    const SkeletonPoseResult* posed = posedSkeleton();
    // The buffer has room for exactly the skeleton's joints, so a pose with another count is not
    // copied into it and the bind pose is used instead.
    if (posed != nullptr && posed->count == static_cast<u32>(joints)) {
        SkuteSkinningPoseFromSkeleton(*posed, pose.data(), &skinning);
    } else {
        // Each joint adds its local offset to its parent's finished place, so a parent must come
        // before its children in the template array. Rest and current position are set equal,
        // which leaves the joints where the bind pose has them.
        const SkeletonJointTemplate* templates = skeleton_->templates();
        for (int j = 0; j < joints; ++j) {
            Triple at = templates[j].localPosition;
            if (templates[j].parent >= 0)
                at.add(pose[static_cast<size_t>(templates[j].parent)].restPosition);
            pose[static_cast<size_t>(j)].restPosition = at;
            pose[static_cast<size_t>(j)].position = at;
        }
    }
    // skinning points into the pose vector, which must therefore stay alive and keep its size
    // until drawPosed returns.
    skinning.numJoints = static_cast<u32>(joints);
    skinning.joints = pose.data();
    // Done before drawPosed so that a changed blush already shows in this frame.
    applyBlush();
    renderer->setTransform(position, orientation, 1.0);
    skin_->drawPosed(frame, 0, renderer, &skinning, nullptr, distance, nullptr);
    return true;
}

// Null when there is no asset manager. The caller keeps the model in eyeMonitor_ or headset_, and
// releaseViewable releases it from there.
PixSom* Avatar3::headModel(const WChar* name)
{
    auto* models = static_cast<PixSomFactory*>(contentVp_->somAssetManager());
    return models != nullptr ? models->makeSom(GetStringId(name)) : nullptr;
}

// Turns the head joint from avatar space into world space: its position is rotated by the root and
// then shifted, its orientation is rotated. With an identity root orientation at (10, 0, 5), a
// joint at (0, 1.6, 0) lands at (10, 1.6, 5). The outputs are written only when the result is
// true.
bool Avatar3::PoseHeadInWorld(const SkeletonPoseResult* pose, const Triple& root, const FastOri& rootOri, Triple* head,
                              FastOri* headOri)
{
    constexpr u32 HeadJoint = 23;
    if (pose == nullptr || pose->count <= HeadJoint)
        return false;
    FastOri::apply(pose->positions[HeadJoint], rootOri, head);
    head->add(root);
    FastOri::apply(pose->orientations[HeadJoint], rootOri, headOri);
    return true;
}

void Avatar3::drawHeadModels(PixRenderer* renderer, const Triple& position, const FastOri& orientation)
{
    FidInnerScope inside(this);
    const bool headset = table_.commDisplayPresent && table_.commDisplay == 1 && headset_ != nullptr;
    const bool eyeMonitor = table_.afwDisplayPresent && table_.afwDisplay == 1 && eyeMonitor_ != nullptr;
    const SkeletonPoseResult* pose = posedSkeleton();
    // Tests the pose for null and for joint 23 as PoseHeadInWorld does, which is why the result of
    // that call is not looked at below.
    if ((!headset && !eyeMonitor) || pose == nullptr || pose->count <= 23)
        return;
    Triple head;
    FastOri headOrientation;
    PoseHeadInWorld(pose, position, orientation, &head, &headOrientation);
    const WChar* skeletonName = assetSkeletonName();
    // For a skeleton name that begins with f the models sit 0.02 higher, measured along the head's
    // own up vector so that the shift follows a tilted head.
    if (skeletonName != nullptr && skeletonName[0] == u'f') {
        Triple up = headOrientation.up();
        up.scale(0.02);
        head.add(up);
    }
    SomDrawParams params;
    params.distance = renderer->distanceFromCamera(head);
    // An unwanted model enters the list as null. One that is not ready is passed over for this
    // frame without holding back the other.
    for (PixSom* model : {headset ? headset_ : nullptr, eyeMonitor ? eyeMonitor_ : nullptr}) {
        if (model == nullptr || !model->readyToDraw() || model->renderable() == nullptr)
            continue;
        renderer->setTransform(head, headOrientation, 1.0);
        model->renderable()->render(renderer, params);
    }
}

void Avatar3::drawCoverUp(PixRenderer* renderer, const Triple& position)
{
    // Nothing is shown until the material has loaded, though drawBody has already counted the
    // frame against the cover-up.
    if (coverUpMaterial_ == nullptr || !coverUpMaterial_->isLoaded())
        return;
    // Facing the camera, in front of the avatar's place.
    FastOri view = FastOri::identity();
    renderer->cameraOrientation(&view);
    renderer->setTransform(position, view, 1.0);
    coverUpMaterial_->configureRenderer(renderer);
    renderer->setAlpha(255);
    // The size scales the width alone: at 0.25 the quad is 0.25 wide and still 2 high, so the
    // cover-up opens sideways from a line.
    const double s = drawState_.coverUpSize();
    renderer->drawQuad(Triple(-0.5 * s, 1, 0.5), Triple(0.5 * s, 1, 0.5), Triple(0.5 * s, -1, 0.5),
                       Triple(-0.5 * s, -1, 0.5));
}

// Tells whether the avatar's origin or its head is too close to the camera, or behind it, for the
// body to be drawn. It does not apply in pilot mode 2, and it needs a loaded skeleton because the
// head joint is looked up there.
bool Avatar3::hiddenNearCamera(PixRenderer* renderer, const Triple& position, const FastOri& orientation)
{
    if (pilotMode_ == 2 || !skeletonLoaded_)
        return false;
    Triple camera(0, 0, 0);
    FastOri view = FastOri::identity();
    renderer->cameraPosition(&camera);
    renderer->cameraOrientation(&view);
    Triple toAvatar;
    toAvatar.setToDifference(position, camera);
    // From 4 units away the body is kept without looking at its joints.
    if (toAvatar.length() >= 4.0)
        return false;
    // The camera looks along its negative back vector.
    const Triple back = view.back();
    // Depth along the view direction, not distance. With the camera at the origin and back (0, 0,
    // 1), the point (0, 0, -2) has depth 2 and (0, 0, 1) has depth -1; a point behind the camera
    // thus falls under the limits below.
    const auto inFront = [&](const Triple& p) {
        Triple d;
        d.setToDifference(p, camera);
        return -Triple::dotProduct(d, back);
    };
    // The origin needs a depth of at least 0.6, while the head, tested at the end, needs 0.25.
    if (inFront(position) < NearDistance + 0.5)
        return true;
    const int head = skeleton_->skeleton()->jointIndexByName(u"Head");
    if (head < 0)
        return false;
    // The head of the pose (of the bind pose without one), placed with the avatar.
    Triple at(0, 0, 0);
    const SkeletonPoseResult* posed = posedSkeleton();
    if (posed != nullptr && static_cast<u32>(head) < posed->count) {
        at = posed->positions[head];
    } else {
        const SkeletonJointTemplate* templates = skeleton_->templates();
        // Walks from the head up to the root and sums the local offsets. The order does not matter
        // because no joint rotation takes part; a negative parent ends the walk.
        for (int j = head; j >= 0; j = templates[j].parent)
            at.add(templates[j].localPosition);
    }
    Triple world;
    // Rotation comes before the shift, since the joint's place is relative to the avatar's origin.
    FastOri::apply(at, orientation, &world);
    world.add(position);
    return inFront(world) < NearDistance + 0.15;
}

// Draws the bind pose from the templates, not the current pose, so the lines move and turn with
// the avatar as a whole but its limbs stay still.
bool Avatar3::drawBareSkeleton(PixRenderer* renderer, const Triple& position, const FastOri& orientation)
{
    if (!skeletonLoaded_)
        return false;
    const int joints = skeleton_->numJoints();
    const SkeletonJointTemplate* templates = skeleton_->templates();
    std::vector<Triple> at(static_cast<size_t>(joints));
    for (int j = 0; j < joints; ++j) {
        // Adds the parent's finished sum, so this too needs parents to come before children.
        at[static_cast<size_t>(j)] = templates[j].localPosition;
        if (templates[j].parent >= 0)
            at[static_cast<size_t>(j)].add(at[static_cast<size_t>(templates[j].parent)]);
    }
    renderer->setTransform(position, orientation, 1.0);
    // The width belongs to the renderer and is put back at the end, so that later drawing does not
    // inherit the thick lines.
    const float width = renderer->lineWidth();
    renderer->setLineWidth(3.0f);
    // Every joint but the first and the twelfth, to its parent.
    for (int j = 1; j < joints; ++j)
        if (j != 11 && templates[j].parent >= 0)
            renderer->drawLine(at[static_cast<size_t>(j)], at[static_cast<size_t>(templates[j].parent)]);
    renderer->setLineWidth(width);
    return true;
}

// Builds the helper first, because the shadow takes its render settings and its subviewable
// description from it. Of the five subviewables this code uses 0 for the body, 1 for the shadow
// and 2 for the emotion layer.
void Avatar3::makeViewable()
{
    viewable_ = NewPoxViewableHelper1();
    viewable_->setName(u"avatar");
    viewable_->setNumSubviewables(5);
    viewable_->subthob()->setEnvironment(environment_);
    viewable_->setViewable(this);
    viewable_->subthob()->setRunMode(RunModeOperating);
    RenderSettingsBlock settings;
    viewable_->renderSettings(&settings);
    shadow_ = NewFxShadow();
    shadow_->setTexture(GetStringId(u"Fx/diffuseRoundShadow.png"));
    shadow_->setRenderSettings(settings);
    shadow_->setSubviewableDesc(viewable_->subviewable(1));
    shadow_->setEnvironment(environment_);
    shadow_->setRunMode(RunModeOperating);
    viewable_->setSubviewableEnabled(1, 1);
    // Without an environment, or without the variable, the simple shadow is off.
    simpleShadow_ = environment_ != nullptr && environment_->integerVariable(GetStringId(u"simpleShadowMode"), 0) != 0;
    if (ViewerSubviewableDescNode* body = viewable_->subviewable(0))
        body->radius = 0.27;
    viewable_->setSubviewableEnabled(0, 1);
    // The eye monitor's model is made at once, whereas the headset's waits until prerender finds
    // that the table asks for it.
    eyeMonitor_ = headModel(u"cm/m416cm_eyemonitor.model");
}

// Each member is cleared before its object is let go, so code that runs during the teardown finds
// null, and a repeated call has nothing left to release. The shadow goes before the helper whose
// subviewable description it was given.
void Avatar3::releaseViewable()
{
    if (shadow_ != nullptr) {
        PiFxShadow* shadow = shadow_;
        shadow_ = nullptr;
        shadow->setRunMode(RunModeReboot);
        shadow->deleteMe();
    }
    if (viewable_ != nullptr) {
        PoxViewableHelper1* helper = viewable_;
        viewable_ = nullptr;
        helper->subthob()->releaseSubthob();
    }
    // Keeps render from using the old place until prerender has found a new one.
    framePlaced_ = false;
    for (PixSom** model : {&eyeMonitor_, &headset_}) {
        if (*model != nullptr)
            (*model)->releaseSom();
        *model = nullptr;
    }
}

// Fixes the place and orientation that render uses for the frame, both read at the same physics
// step. framePlaced_ is cleared first, so each early return below leaves a frame that render
// passes over.
void Avatar3::prerender(const Triple&)
{
    FidInnerScope inside(this);
    const u64 p = physicsStep();
    framePlaced_ = false;
    // While headset_ is null this is tried again on each frame that wants the headset.
    if (table_.commDisplayPresent && table_.commDisplay == 1 && headset_ == nullptr && viewable_ != nullptr)
        headset_ = headModel(u"cm/m364cm_headset.model");
    PiWobPresence* presence = displayedPresence();
    if (p == 0 || presence == nullptr)
        return;
    double radius = 0.0;
    // A result other than 0 means failure. Without a position the frame is not drawn; without an
    // orientation it is drawn unrotated.
    if (presence->presencePositionAt(p, &framePosition_, &radius) != 0)
        return;
    if (presence->presenceOrientationAt(p, &frameOrientation_) != 0)
        frameOrientation_ = FastOri::identity();
    framePlaced_ = true;
    if (shadow_ != nullptr) {
        double heading = 0.0, pitch = 0.0, roll = 0.0;
        // The shadow is given the heading alone; pitch and roll are not passed on.
        frameOrientation_.hpr(&heading, &pitch, &roll);
        shadow_->update(static_cast<s64>(p), 0.27, framePosition_, heading);
    }
}

// The shadow is cast when the first channel's controller has no details for the step, or when
// there is no controller. A guarded call that fails means no shadow.
bool Avatar3::castsShadowAt(s64 step)
{
    PixDinDetailsLookup* controller = channelDetails_[0];
    PixDinDetails* details = nullptr;
    if (controller != nullptr && !FidGuardedCall(controller, [&] { details = controller->detailsAt(step); }))
        return false;
    return details == nullptr;
}

void Avatar3::render(u8*)
{
    FidInnerScope inside(this);
    if (viewable_ == nullptr || viewable_->renderer() == nullptr || !framePlaced_)
        return;
    PixRenderer* renderer = viewable_->renderer()->renderer();
    // A hidden frame draws nothing; the pilot seen from inside casts no shadow.
    const bool shadowed = !drawState_.hidden() && !firstPerson() && shadow_ != nullptr &&
                          castsShadowAt(static_cast<s64>(physicsStep()));
    // The simple shadow: the effect's own square on the ground below.
    if (shadowed && simpleShadow_) {
        // Subviewable 1 is enabled just around the shadow's own render call; the emotion layer
        // does the same with 2.
        viewable_->setSubviewableEnabled(1, 1);
        shadow_->render();
        viewable_->setSubviewableEnabled(1, 0);
    }
    // The emotion layer.
    if (emotion_ != nullptr && !drawState_.hidden()) {
        viewable_->setSubviewableEnabled(2, 1);
        emotion_->stepMoodiclouds(physicsStep());
        viewable_->setSubviewableEnabled(2, 0);
    }
    // Read before drawBody, whose skipFrame lowers the count. On the last hidden frame the count
    // goes from 1 to 0, so asking afterwards would say "not hidden" and let the sounds play.
    const bool skipped = drawState_.hidden();
    // The arrival sound waits for the first frame that is not hidden, and the flag is cleared so
    // that it plays once.
    if (!skipped && arrivalSound_) {
        arrivalSound_ = false;
        playTeleportSound(u"teleporter/teleport_in.ogg", framePosition_);
    }
    // The frame number goes up on hidden frames too, as long as the frame has a place.
    drawBody(renderer, framePosition_, frameOrientation_, ++frameNumber_, renderer->distanceFromCamera(framePosition_));
    // Neither model on a hidden body or for the pilot seen from inside.
    if (!bodyHidden_)
        drawHeadModels(renderer, framePosition_, frameOrientation_);
    if (!skipped)
        playFrameSounds();
}

// Lets go of the old manager's sound before taking the new manager, and forgets pending hits so
// that they do not sound through the new one.
void Avatar3::linkSoundManager()
{
    releaseSounds();
    soundManager_ = environment_ != nullptr ? GetSoundManager3(environment_) : nullptr;
    drawState_.clearCollisionSound();
    // releaseSounds has left collisionSound_ null, so if making the source fails, playFrameSounds
    // finds nothing to play.
    if (soundManager_ != nullptr)
        FidGuardedCall(soundManager_, [&] {
            collisionSound_ = MakeSoundSampleSource3d(soundManager_, StringId(u"Av/vehicle_hit.ogg"), 1.0);
        });
    accHelper_->avatarHelper()->setSoundManager(soundManager_);
}

// The source is released while its manager is still set, and the avatar helper is then told that
// there is no manager. A second call does no harm, as the source pointer is already null.
void Avatar3::releaseSounds()
{
    if (collisionSound_ != nullptr) {
        PixSoundSampleSource* sound = collisionSound_;
        collisionSound_ = nullptr;
        FidGuardedCall(sound, [&] { sound->releaseSource(); });
    }
    soundManager_ = nullptr;
    accHelper_->avatarHelper()->setSoundManager(nullptr);
}

// The pilot hears from where the camera looks: the 3-D sounds' microphone is put at the view of the
// avatar's viewable, standing still.
void Avatar3::placeSoundListener()
{
    if (viewable_ == nullptr || soundManager_ == nullptr || environment_ == nullptr)
        return;
    PixViewer* viewer = contentVp_->viewer();
    PixViewerViewSource* views = nullptr;
    // Each link from the viewer to its current view may be missing or fail; the microphone then
    // stays where it was last put.
    if (viewer == nullptr || !FidGuardedCall(viewer, [&] { views = viewer->viewSource(); }) || views == nullptr)
        return;
    CameraView view{};
    view.nearClipDistance = NearDistance;
    if (!FidGuardedCall(views, [&] { views->currentView(&view); }))
        return;
    PixSoundAssetManager2* sounds = GetSoundAssetManager2(environment_);
    if (sounds != nullptr)
        FidGuardedCall(sounds, [&] {
            sounds->setMic3dPosition(SoundMicIdNull, view.position, Triple(0, 0, 0), view.orientation);
        });
}

void Avatar3::playFrameSounds()
{
    double volume = 0.0, pitch = 0.0;
    // collisionSound is asked before the source is tested, so hits are used up even when there is
    // no source. Otherwise they would gather and sound late once one was linked.
    if (!drawState_.collisionSound(static_cast<s64>(physicsStep()), &volume, &pitch) || collisionSound_ == nullptr)
        return;
    PixSoundSampleSource* sound = collisionSound_;
    FidGuardedCall(sound, [&] {
        // Place, volume and pitch are set before play so that the sound starts with this hit's
        // values.
        sound->set3dPositionAndRange(framePosition_, Triple(0, 0, 0), 50.0);
        sound->setVolume(volume);
        sound->setPitchBend(pitch);
        sound->play();
    });
}
