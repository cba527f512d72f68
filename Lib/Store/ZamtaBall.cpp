/*
 * Implements a ball that rolls in a simulated world and can be picked up, put away, dropped and
 * thrown. ZamtaBall joins a physics body, helpers for grabbing, throwing and drawing, and a part
 * store; nested classes lend it further interfaces. Incoming records go to a helper, to the body,
 * or to the store, which applies them at the next step. Changes that the helpers want on the body
 * are queued by act and carried out by flushBodyActions in step and frameUpdate. Leaving operating
 * replaces the body and clears the identity, so the ball must be set up again before the next
 * start.
 */
#include "Store/ZamtaBall.h"

#include "AppApi/PixClientAboutProductAssistant.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Dswob/DswobGrabHelper.h"
#include "Fx/PiFxDustArc.h"
#include "Editor/EditableObjectFunctions.h"
#include "Editor/PixEditableObject.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PixWobHostFaces.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PixAnimal.h"
#include "HostApi/PixWobUiSource.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Math/Mat4Float.h"
#include "Math/MathGeometry.h"
#include "Ren/PixRenderer.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivForcePushToPullConverter.h"
#include "Roviv/RovivSimpleObject.h"
#include "Roviv/RovivSingleBall.h"
#include "Roviv/RovivSpring.h"
#include "SkillsCommon/SkillsCommon.h"
#include "Som/SomViewable.h"
#include "Swob/SwobToolUiHelper.h"
#include "SwobArt/SwobArtHelper.h"
#include "Store/ZamtaBallDasp.h"
#include "Store/ZamtaBallEdprops.h"
#include "Store/ZamtaBallPartStore.h"
#include "Store/ZamtaBallPhysics.h"
#include "Store/ZamtaBallSounds.h"
#include "Store/ZamtaBallThrowActionHelper.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/WobClock.h"
#include "UnicodeApi/StdlibU.h"
#include "Viewer/ViewableHelper1.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixZoneMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

static LogFacilityHandle sLog(u"ZamtaBall");

namespace {

constexpr double kStartRadius = 0.01;
constexpr double kStartMass = 50.0;
constexpr double kStartSurface = 0.01;
constexpr double kExtraRadius = 0.2;
constexpr double kExtraMass = 300.0;
// The model a new ball is drawn with and the icon it shows in the possessions.
constexpr const WChar* kBallModel = u"cm/m089cm_ballbladder.model";
constexpr const WChar* kBallIcon = u"Icon/ico_ball.png";
// Seconds a ball put away stays drawn.
constexpr double kPutAwayHideDelay = 5.0;
// 180 divided by pi: frameUpdate reckons the roll in radians and gives setAxisAngle degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;

// The ball is at once the user, thrower, record sink and part handler of its helpers, so they call
// straight back into it, possibly in the midst of a call the ball made to them. It owns the body
// and the helpers held by pointer and frees them in the destructor.
class ZamtaBall final : public PoxZamtaBall,
                        public PiDira,
                        public PixZamtaBallPartHandler,
                        public PixZamtaBallEdpropOwner,
                        public PixSubthobUser,
                        public PixRovivSimpleObjectUser,
                        public PixRovivRecordSink,
                        public PixDswobGrabHelperUser,
                        public PiWobInteractable,
                        public PixZamtaBallThrower,
                        public PixSwobToolUiHelperUser,
                        public PixDswobGrabTool
{
public:
    ZamtaBall()
        : cvp_(NewContentVp1()), grab_(NewDswobGrabHelper()), art_(NewSwobArtHelper()),
          forces_(NewRovivForcePushToPullConverter())
    {
        FidInnerScope inside(this);
        art_->setContentVp1(cvp_);
        art_->setDaspCodeBase(kArtCode);
        grab_->setUser(this);
        grab_->setUsesPossessorUpdater(true);
        grab_->setHelperCode(kGrabCode);
        grab_->setCarriedText(u"In Hand");
        grab_->setToolUi(this);
        tool_.setUser(this);
        grab_->setDaspSender(&grabDaspOut_);
        grab_->stateMachine().setSender(&grabMachineOut_);
        // body_ is null until here. makeBody connects the new body to forces_ and carrierSource_,
        // which the member initialization has already made.
        makeBody();
        reset();
    }
    ~ZamtaBall()
    {
        // A ball that operates is stopped in order first; one that does not returns at once. After
        // a stop, the body released below is the fresh one that setRunMode made.
        setRunMode(1);
        body_->subthob()->releaseSubthob();
        // An extra ball can exist even if the ball has not operated, because applyPart makes one
        // in any run mode. With none, the call does nothing.
        releaseExtraBall();
        grab_->subthob()->releaseSubthob();
        art_->subthob()->releaseSubthob();
        forces_->subthob()->releaseSubthob();
        cvp_->deleteMe();
    }

    // PoxZamtaBall
    PiDira* dira() override { return this; }
    // The ball is passed on twice, once for each of the two interfaces through which the change
    // comes back to it: part handler and edprop owner. soon starts false, so a change that leaves
    // it alone starts no operation on the dira.
    EdpropSetResult setEdprop(u32 index, const EdpropValue& value) override
    {
        FidInnerScope inside(this);
        bool soon = false;
        const EdpropSetResult r = ZamtaBallSetEdprop(index, value, &store_, runMode_ == RunModeOperating, this, this,
                                                     doid_, &soon);
        if (soon)
            cvp_->ownDiraOperation(true, true);
        return r;
    }
    bool getEdprop(u32 index, EdpropValue* out) override
    {
        FidInnerScope inside(this);
        // An index past the end is refused before it is used to read the table, and out stays as
        // it was.
        if (index >= ZamtaBallEdpropCount)
            return false;
        const ZamtaBallDasp& v = store_.values();
        *out = EdpropValue();
        out->type = ZamtaBallEdpropTable()[index].type;
        switch (index) {
        case ZamtaBallEdpropObjectName:
            out->string = v.name.name;
            break;
        case ZamtaBallEdpropPosOrDel: {
            // The position comes from the body's log at the current step, since the store holds
            // the layer but not where the ball is now. Outside the world the answer is posMode 1
            // with a zero position, so posMode has to be looked at before the position.
            const s64 step = cvp_->currentStepNumber();
            out->posOrDel.layer = static_cast<u8>(v.global.globalLayer);
            if (body_->posVelSource()->activeAt(step)) {
                out->posOrDel.posMode = 0;
                body_->posVelSource()->positionAt(&out->posOrDel.position, step);
            } else {
                out->posOrDel.posMode = 1;
                out->posOrDel.position = Triple(0, 0, 0);
            }
            break;
        }
        case ZamtaBallEdpropAddBall:
            out->integerRange = static_cast<s32>(v.hackBall);
            break;
        case ZamtaBallEdpropColor:
            SetEdpropValueFromRgb8BitColor(out, v.color.color);
            break;
        case ZamtaBallEdpropRadius:
            out->floatRange = static_cast<float>(v.phys.radius);
            break;
        case ZamtaBallEdpropMass:
            out->floatRange = static_cast<float>(v.phys.mass);
            break;
        case ZamtaBallEdpropRestitution:
            out->floatRange = static_cast<float>(v.phys.restitution);
            break;
        case ZamtaBallEdpropDynamicFriction:
            out->floatRange = static_cast<float>(v.phys.dynamicSurfaceFriction);
            break;
        case ZamtaBallEdpropStaticFriction:
            out->floatRange = static_cast<float>(v.phys.staticSurfaceFriction);
            break;
        case ZamtaBallEdpropProductId:
            out->doid = v.dStatic.productId;
            break;
        case ZamtaBallEdpropOwnerDoid:
            out->doid = v.dStatic.ownerDoid;
            break;
        case ZamtaBallEdpropVisClass:
            out->integerRange = static_cast<s32>(v.dStatic.visClass);
            break;
        case ZamtaBallEdpropRetrieveStep:
            out->uint64 = v.retrieve.step;
            break;
        case ZamtaBallEdpropRetainOldStep:
            out->integerRange = static_cast<s32>(v.retrieve.retain);
            break;
        case ZamtaBallEdpropDroppedStep:
            out->uint64 = v.retrieve.droppedStep;
            break;
        default:
            break;
        }
        return true;
    }
    // Every edprop and each sub-editable takes its default, but the placement, which takes the
    // one given; then the ball's icon and model.
    void setEdpropDefaults(const EdpropPosOrDel& placement) override
    {
        // The loop goes through setEdprop, so a default takes the same path as a change made in
        // the editor.
        for (u32 i = 0; i < ZamtaBallEdpropCount; ++i) {
            EdpropValue v = ZamtaBallEdpropDefault(i);
            if (i == ZamtaBallEdpropPosOrDel)
                v.posOrDel = placement;
            setEdprop(i, v);
        }
        // resetToDefaults takes a pointer it may write through, so the children get a copy and the
        // caller's placement is not touched.
        EdpropPosOrDel at = placement;
        for (u32 i = 0; i < kSubEditables; ++i)
            if (PixEditableObject* child = editable_.child(i))
                child->resetToDefaults(&at);
        // The two files are set after the children's reset, which could otherwise put their own
        // defaults over them.
        setFileEdprop(u"grabHelper/icon", kBallIcon);
        setFileEdprop(u"artHelper/modelName", kBallModel);
        // The art helper's edprops reach its records when it is told to take them.
        art_->updateEdprops(true);
    }
    PixEditableObject* editableObject() override { return &editable_; }
    bool editorTransform(Mat4Float* out) override
    {
        FidInnerScope inside(this);
        const s64 step = cvp_->currentStepNumber();
        // Step 0 is treated as no current step: it is tested here and in the other methods before
        // the body's log is asked.
        if (step == 0 || !body_->posVelSource()->activeAt(step))
            return false;
        Triple p;
        body_->posVelSource()->positionAt(&p, step);
        // The matrix is scaled by the diameter on all three axes, so a radius of 0.2 gives 0.4.
        // The identity orientation leaves out how far the ball has rolled.
        const auto d = static_cast<float>(2.0 * radius_);
        FastOri::identity().mat4Float(out, p, d, d, d);
        return true;
    }
    // Each drawn frame: the ball rolls on the screen as far as it moved, turning about the axis
    // across its path; carried, it is drawn in the carrier's hand.
    void frameUpdate() override
    {
        FidInnerScope inside(this);
        // What the helpers have asked for since the last step is applied first, so this frame
        // already draws the ball at its new place.
        flushBodyActions();
        drawnValid_ = true;
        const s64 step = cvp_->currentStepNumber();
        // In a hand the pose comes from the grab helper, and the method returns before the rolling
        // and the sounds.
        if (step != 0 && grab_->carrierAt(step) != nullptr) {
            grab_->carriedPose(step, &drawnPosition_, &drawnOrientation_);
            placeDrawn(drawnPosition_);
            return;
        }
        // Neither carried nor in the world: drawnValid_ keeps draw from drawing, and the view's
        // node is moved away from the ball's last place.
        if (step == 0 || !body_->posVelSource()->activeAt(step)) {
            drawnValid_ = false;
            if (ViewerSubviewableDescNode* node = view_ != nullptr ? view_->subviewable(0) : nullptr)
                node->centre = Triple(0, 0, 0);
            return;
        }
        Triple p;
        body_->posVelSource()->positionAt(&p, step);
        Triple d = p;
        d.subtract(lastPosition_);
        // 1e-24 is the square of 1e-12, as squared lengths are compared. A shorter move counts as
        // lying still, with no turn and no sound update.
        if (d.lengthSquared() > 1e-24) {
            // Up cross path gives the axis: up (0, 1, 0) and a move along +z give +x. A ball
            // moving straight up or down gives a zero vector, which has no direction to normalize,
            // so it moves without turning.
            Triple axis = TripleCross(upAt(p), d);
            if (axis.lengthSquared() > 1e-24) {
                axis.normalize();
                FastOri turn;
                // Rolling without slipping turns the ball by distance / radius radians. A move of
                // 0.1 with radius 0.2 is 0.5 radians, about 28.65 degrees.
                turn.setAxisAngle(axis, std::sqrt(d.lengthSquared()) / radius_ * kDegreesPerRadian);
                FastOri::apply(drawnOrientation_, turn, &drawnOrientation_);
                // Rounding errors would add up from frame to frame and distort the drawn model if
                // the orientation were not normalized after each turn.
                drawnOrientation_.normalize();
            }
            updateSounds(p, step);
        }
        // Stored even when the move was too short to turn the ball, so such moves are dropped and
        // not saved up for a later frame.
        lastPosition_ = p;
        drawnPosition_ = p;
        placeDrawn(p);
    }
    Triple drawnPosition() override { return drawnPosition_; }
    FastOri drawnOrientation() override { return drawnOrientation_; }
    SwobArtHelper* artHelper() override { return art_; }
    PoxViewableHelper1* viewableHelper() override { return view_; }
    DswobGrabHelper* grabHelper() override { return grab_; }
    ZamtaBallThrowActionHelper* throwHelper() override { return &throw_; }
    PoxRovivBall* extraBall() override { return extra_; }
    void suppressNextImpact() override { sounds_.suppressNextImpact(); }
    u32 color() override { return color_; }
    double radius() override { return radius_; }
    PoxRovivSimpleObject* body() override { return body_; }
    ZamtaBallPartStore* partStore() override { return &store_; }
    ZamtaBallSounds* sounds() override { return &sounds_; }
    // Deletes the ball itself, so it must have been made with new, as NewZamtaBall does. The other
    // release, with a step, a position and a velocity, is the end of a throw.
    void release() override { delete this; }

    // PiDira
    void setRunMode(int mode) override
    {
        FidInnerScope inside(this);
        // Asking for the present mode again does nothing, so a second start does not start the
        // helpers or the sounds twice.
        if (mode == runMode_)
            return;
        if (mode == RunModeOperating) {
            runMode_ = RunModeOperating;
            cvp_->setRunMode(mode);
            body_->subthob()->setRunMode(mode);
            grab_->subthob()->setRunMode(mode);
            throw_.subthob()->setRunMode(mode);
            art_->subthob()->setRunMode(mode);
            forces_->subthob()->setRunMode(mode);
            // The grab helper tells this client's pilot by the host address it pilots from.
            grab_->setLocalHostAddr(cvp_->localHostAddr());
            // It comes after cvp_ and the grab helper have started: it takes the viewer from the
            // first and gives the second a node for its arc.
            makeViewableHelper();
            tool_.startOperating();
            // soundManager_ is found by setEnvironment, which must therefore have been called
            // before the ball starts.
            sounds_.start(soundManager_);
            return;
        }
        if (runMode_ == RunModeOperating) {
            // Sounds, tool and view stop before the helpers. The view goes ahead of the grab
            // helper, which was given one of the view's nodes to draw in.
            sounds_.stop();
            tool_.disengage();
            tool_.stopOperating();
            releaseViewableHelper();
            art_->subthob()->setRunMode(1);
            forces_->subthob()->setRunMode(1);
            throw_.subthob()->setRunMode(1);
            grab_->subthob()->setRunMode(1);
            cvp_->setRunMode(mode);
            // A physics body does not operate again once stopped: the next period gets a new one.
            body_->subthob()->setRunMode(1);
            body_->subthob()->releaseSubthob();
            releaseExtraBall();
            // The new body gets its sinks and start values here but no doid, type, environment or
            // presence directory. setDoid, setDiraType and setEnvironment pass these on, so they
            // have to be called again before the next start.
            makeBody();
        }
        // This part also runs for a ball that was not operating. Whatever mode was asked for,
        // runMode_ ends as 1.
        reset();
        runMode_ = 1;
    }
    int runMode() override { return runMode_; }
    // The answers are different objects: the ball, its nested faces, the body and the helpers. A
    // pointer to the ball or a face is cast to the interface before it becomes void*, because the
    // bases lie at different addresses and the caller casts back to just that interface. The
    // body's presence must not be kept over a stop, which replaces the body.
    void* getInterface(const StringId& name, int index) override
    {
        if (InterfaceQueryMatches<PiDira>(name, index))
            return static_cast<PiDira*>(this);
        if (InterfaceQueryMatches<PoxZamtaBall>(name, index))
            return static_cast<PoxZamtaBall*>(this);
        if (InterfaceQueryMatches<PiWobPresence>(name, index))
            return body_->presence();
        if (InterfaceQueryMatches<PiWobInteractable>(name, index))
            return static_cast<PiWobInteractable*>(this);
        if (InterfaceQueryMatches<PixViewable>(name, index))
            return static_cast<PixViewable*>(&viewableFace_);
        if (InterfaceQueryMatches<PixEditableObject>(name, index))
            return static_cast<PixEditableObject*>(&editable_);
        if (InterfaceQueryMatches<PixRovivTargetTester>(name, index))
            return static_cast<PixRovivTargetTester*>(&testers_);
        if (InterfaceQueryMatches<PixRovivCollTester>(name, index))
            return static_cast<PixRovivCollTester*>(&testers_);
        if (InterfaceQueryMatches<PixWobClickable>(name, index))
            return static_cast<PixWobClickable*>(&sensing_);
        if (InterfaceQueryMatches<PixAnimobSensible>(name, index))
            return static_cast<PixAnimobSensible*>(&sensing_);
        if (InterfaceQueryMatches<PiWobCarriable>(name, index))
            return grab_->carriable();
        if (InterfaceQueryMatches<PixGuiManNotifierSource>(name, index))
            return grab_->notifierSource();
        if (InterfaceQueryMatches<PixRovivForceSink>(name, index))
            return forces_->forceSink();
        static const StringId repossessable(u"PixWobAutoRepossessable");
        // This interface is also accepted by its plain name, with any index up to 0.
        if ((name == repossessable && index <= 0) || InterfaceQueryMatches<PixWobAutoRepossessable>(name, index))
            return static_cast<PixWobAutoRepossessable*>(&autoReturn_);
        return nullptr;
    }
    void setDoid(u64 doid) override
    {
        FidInnerScope inside(this);
        doid_ = doid;
        cvp_->setDoid(doid);
        body_->subthob()->setDoid(doid);
        grab_->subthob()->setDoid(doid);
        throw_.subthob()->setDoid(doid);
        art_->subthob()->setDoid(doid);
        forces_->subthob()->setDoid(doid);
        tool_.setDoid(doid);
    }
    u64 doid() override { return doid_; }
    void setDiraType(u32 type) override
    {
        FidInnerScope inside(this);
        // Type 1 is the copy that sends the pending parts in step, and learnCarry does nothing in
        // it.
        diraType_ = type;
        body_->subthob()->setDiraType(type);
        grab_->subthob()->setDiraType(type);
        throw_.subthob()->setDiraType(type);
        art_->subthob()->setDiraType(type);
    }
    void setEnvironment(PixEnvironment* environment) override
    {
        FidInnerScope inside(this);
        cvp_->setEnvironment(environment);
        body_->subthob()->setEnvironment(environment);
        grab_->subthob()->setEnvironment(environment);
        throw_.subthob()->setEnvironment(environment);
        art_->subthob()->setEnvironment(environment);
        tool_.setEnvironment(environment);
        forces_->subthob()->setEnvironment(environment);
        environment_ = environment;
        // A null environment clears the sound manager as well, so no pointer taken from the former
        // environment is left here.
        soundManager_ = environment != nullptr ? GetSoundManager3(environment) : nullptr;
        if (environment != nullptr)
            if (PixWobPresenceDirectory* directory = GetWobPresenceDirectory(environment))
                body_->setPresenceDirectory(directory);
    }
    unsigned daspPrettyPrint(char* buffer, int size, PoTbuf* state) override
    {
        if (buffer == nullptr || size <= 0)
            return 0;
        // A negative result becomes 0; converted as it is, it would turn into a huge unsigned
        // count.
        const int n = ZamtaBallDaspPrettyPrintTbuf(buffer, static_cast<unsigned>(size), state);
        return n > 0 ? static_cast<unsigned>(n) : 0;
    }
    unsigned daspPrettyParse(PoTbuf*& state, const char* text, int length) override
    {
        PoTbuf* out = nullptr;
        // The length is tested before it is made unsigned, for a negative one would look enormous.
        // The caller's state is replaced just when something was parsed; on 0 it keeps its old
        // value.
        const unsigned n = length > 0 ? ZamtaBallDasp::daspPrettyParse(&out, text, static_cast<unsigned>(length)) : 0;
        if (n != 0)
            state = out;
        return n;
    }
    PiDobDaspSink* daspSink() override { return &daspIn_; }
    PiDobDeveSink* deveSink() override { return &deveIn_; }
    PiDobDanimSink* danimSink() override { return &danimIn_; }
    bool readyToGoOperating() override
    {
        // Until the physical part is held, the body has the start radius of 0.01 from makeBody.
        // Other parts, such as the name or the owner, may still be absent at the start.
        return store_.held(ZamtaBallPartColor) && store_.held(ZamtaBallPartPhys);
    }
    int step() override
    {
        FidInnerScope inside(this);
        ++steps_;
        // The order counts: received parts are applied before the body steps, so a new radius or
        // mass already holds in this step. Then the body steps, then the helpers and their
        // machines, and the queued body actions follow when these are done.
        store_.applyLatched(this);
        body_->subthob()->step();
        // The helpers' machines keep their own logs, stepped here with the world.
        const s64 now = cvp_->currentStepNumber();
        grab_->stateMachine().stepState(now, nullptr, nullptr);
        grab_->subthob()->step();
        throw_.actionHelper()->stateMachine().stepState(now, nullptr, nullptr);
        throw_.subthob()->step();
        art_->subthob()->step();
        forces_->subthob()->step();
        // apply and learnCarry use this number to place a forced grab state after the last step
        // the machines have taken.
        machinesSteppedTo_ = now;
        flushBodyActions();
        // Sending comes last, after the parts received and the actions queued for this step have
        // been dealt with.
        if (diraType_ == 1)
            store_.sendPending(this, 0, cvp_->daspSender());
        return 0;
    }
    Name name() override
    {
        Name n;
        const StringIdLeaky& stored = store_.values().name.name;
        // The stored name is passed as an argument and not as the format, so a percent sign in it
        // is printed as it stands. A null name becomes an empty text.
        n.sprintf(u"%s", stored.chars() != nullptr ? stored.chars() : u"");
        return n;
    }

    // PixZamtaBallPartHandler
    void applyPart(const ZamtaBallDasp& part) override
    {
        // The store calls this through applyLatched in step. Parts without a case, such as the
        // name or the retrieval values, need no action, because they are read from the store when
        // they are wanted.
        switch (part.code) {
        case ZamtaBallPartStatic:
            grab_->setProductAndOwner(part.dStatic.productId, part.dStatic.ownerDoid);
            break;
        case ZamtaBallPartColor:
            // Keeps the low 24 bits: 0xFF102030 becomes 0x102030.
            color_ = part.color.color & 0xFFFFFF;
            break;
        case ZamtaBallPartPhys:
            applyPhysical(part.phys);
            break;
        case ZamtaBallPartHackBall:
            // A nonzero value adds the extra ball. A later 0 does not remove it: it stays until
            // the ball stops operating or is deleted.
            if (part.hackBall != 0)
                makeExtraBall();
            break;
        default:
            break;
        }
    }
    bool mayMarshalPart(u32) override { return true; }

    // PixZamtaBallEdpropOwner
    void placeBall(const EdpropPosOrDel& placement) override
    {
        const s64 step = cvp_->currentStepNumber();
        // A throw under way would later release the ball at a place of its own and so undo the new
        // placement.
        throw_.cancel(step);
        if (placement.posMode <= 1) {
            // For modes 0 and 1 the body lies at the given place at rest and has no carrier. For
            // the others the body leaves the world and the delegate becomes the carrier, with the
            // ball hidden as in the possessions.
            body_->setPosVel(step, placement.position, Triple(0, 0, 0));
            grab_->forceState(step, 0, false);
        } else {
            body_->setInactive(step);
            grab_->forceState(step, placement.posDelegate, true);
        }
    }
    bool setProductId(u64 id) override
    {
        // staticPart copies the values held now, so changing one field leaves the owner and the
        // class as they are. The setters below work in the same way on their own parts.
        ZamtaBallDasp s = staticPart();
        s.dStatic.productId = id;
        store_.setLocal(s, false, nullptr);
        return true;
    }
    bool setOwnerDoid(u64 doid) override
    {
        ZamtaBallDasp s = staticPart();
        s.dStatic.ownerDoid = doid;
        store_.setLocal(s, false, nullptr);
        return true;
    }
    EdpropSetResult setVisClass(u32 visClass) override
    {
        ZamtaBallDasp s = staticPart();
        s.dStatic.visClass = visClass;
        store_.setLocal(s, false, nullptr);
        return EdpropSetResultOk;
    }
    bool setRetrieveStep(u64 step) override
    {
        ZamtaBallDasp r = retrievePart();
        r.retrieve.step = step;
        store_.setLocal(r, false, nullptr);
        return true;
    }
    EdpropSetResult setRetainOldStep(s32 retain) override
    {
        ZamtaBallDasp r = retrievePart();
        // Stored as 0 or 1, so a value of 7 or -5 becomes 1.
        r.retrieve.retain = retain != 0 ? 1 : 0;
        store_.setLocal(r, false, nullptr);
        return EdpropSetResultOk;
    }
    bool setDroppedStep(u64 step) override
    {
        ZamtaBallDasp r = retrievePart();
        r.retrieve.droppedStep = step;
        store_.setLocal(r, false, nullptr);
        return true;
    }

    // PixSubthobUser
    void* queryInterface(const StringId& name, s32 index) override
    {
        if (InterfaceQueryMatches<PixRovivSimpleObjectUser>(name, index))
            return static_cast<PixRovivSimpleObjectUser*>(this);
        return getInterface(name, index);
    }

    // PixRovivSimpleObjectUser
    void* simpleObjectQueryInterface(const StringId& name, s32 index) override { return getInterface(name, index); }
    u64 simpleObjectDoid() override { return doid_; }
    const char* simpleObjectName() override { return "ZamtaBall"; }
    PixRovivPositionSource* simpleObjectUserPart() override { return nullptr; }

    // PixRovivRecordSink: the body's records travel as the ball's global and local parts.
    void sendGlobalRecord(const RovivGlobalRecord& record) override
    {
        // The body's records do not pass through the store: they are built here and sent at once,
        // or dropped while there is no sender.
        if (cvp_->daspSender() == nullptr)
            return;
        ZamtaBallDasp part{};
        part.code = ZamtaBallPartGlobal;
        part.global.globalPos = {record.origin.r, record.origin.theta, record.origin.phi};
        part.global.globalParity = record.parity;
        // The signed layer travels as unsigned and receivePart turns it back, so -1 goes out as
        // 4294967295 and arrives as -1.
        part.global.globalLayer = static_cast<u32>(record.layer);
        sendNow(part);
    }
    void sendLocalRecord(const RovivDasp& record) override
    {
        if (cvp_->daspSender() == nullptr)
            return;
        // The wire part and the body's record are separate types, so the fields are copied one by
        // one. receivePart holds the reverse copy, and a field added here has to be added there
        // too.
        ZamtaBallDasp part{};
        part.code = ZamtaBallPartLocal;
        const RovivLocal& from = record.local;
        ZamtaBallDaspLocal& to = part.local;
        to.step = from.step;
        to.globalParity = from.globalParity;
        to.posMode = from.posMode;
        to.hidden.localPos = {from.hidden.localPos.localX, from.hidden.localPos.localY, from.hidden.localPos.localZ};
        to.carriedAndOut = from.carriedAndOut;
        to.carriedAndHidden = from.carriedAndHidden;
        to.rovivState = from.rovivState;
        sendNow(part);
    }

    // PixDswobGrabHelperUser
    char* name(char* buffer, u32 length) override
    {
        // snprintf cuts the name to fit and ends it with a zero. With length 0 not even the zero
        // fits, so the buffer is left untouched.
        if (length > 0)
            std::snprintf(buffer, length, "ZamtaBall");
        return buffer;
    }
    s64 actionStep() override { return cvp_->currentStepNumber(); }
    s64 presentationStep() override { return cvp_->currentStepNumber(); }
    s64 danimHoldStep() override { return 0; }
    void updateObject() override {}
    bool mayPickUp(s64, PiWobCarrier*) override { return true; }
    bool mayDrop(s64, PiWobCarrier*) override { return true; }
    bool mayPutAway(s64, PiWobCarrier*) override { return true; }
    bool mayTakeToHand(s64, PiWobCarrier*) override { return true; }
    // The helper finds the drop place itself.
    bool dropPositionKnown(s64) override { return false; }
    void forcedIntoPossessions(s64, u64) override {}
    // Taken from the world: the body leaves it and a throw under way ends. Back in the world: the
    // body lies at the drop place, at rest.
    void transitionEvent(s64 step, int event, u64) override
    {
        FidInnerScope inside(this);
        // The body's log can tell of an earlier step again when it recomputes, so the latest step
        // is kept. inUse counts from it.
        lastHandled_ = std::max(lastHandled_, step);
        if (event == 0) {
            act({BodyAction::Hide, step, {}, {}});
            throw_.cancel(step);
        } else if (event == 1) {
            Triple at;
            FastOri o;
            // Without a valid drop pose nothing is queued, and the body stays as it was.
            if (grab_->validDropPose(&at, &o))
                act({BodyAction::Place, step, at, Triple(0, 0, 0)});
        }
    }
    // Put away, the ball stays drawn a while (the carrier is seen putting it away); any other
    // state shows it.
    // In the local pilot's hand the tool buttons take that carrier's input; otherwise they let go.
    void localStateChanged(u8 state, PiWobCarrier* carrier, bool) override
    {
        // pilotInput gives null for anyone but this client's pilot, so a ball in another avatar's
        // hand lets go of the buttons here.
        PixWobUiEventManager* input = state == kInHand ? pilotInput(carrier) : nullptr;
        if (input != nullptr)
            tool_.engage(input);
        else
            tool_.disengage();
        // The tool has been dealt with above this test, because it must follow the grab state even
        // when the ball has no view.
        if (view_ == nullptr)
            return;
        if (state == kPutAway)
            view_->setShown(false, kPutAwayHideDelay);
        else
            view_->setShown(true, 0.0);
    }
    int positionAndSize(s64 step, Triple* position, double* size) override
    {
        *size = radius_;
        // The size is filled in either way. The result is 0 with a real position, and 1 with the
        // origin when the body is not in the world.
        if (!body_->posVelSource()->activeAt(step)) {
            *position = Triple(0, 0, 0);
            return 1;
        }
        body_->posVelSource()->positionAt(position, step);
        return 0;
    }

    // PiWobInteractable: pick up, drop and put away as the grab helper names them, take to hand
    // (unnamed), throw, and the about page.
    int numInteractions(PiWobAvatar*) override { return kInteractions; }
    StringId interaction(int index, PiWobAvatar* avatar, bool* shown) override
    {
        FidInnerScope inside(this);
        *shown = false;
        if (index >= 0 && index <= 2)
            return grab_->interactable()->interaction(index, avatar, shown);
        if (index == kAbout) {
            *shown = store_.values().dStatic.productId != 0;
            return GuiConstantsCommonWordAbout.stringId();
        }
        // Take to hand and throw end up here too, with shown false: they are not offered under a
        // name, yet executeNthInteraction runs them by number.
        return GuiConstantsCommonWordUnknown.stringId();
    }
    bool executeNthInteraction(int index, PiWobAvatar* avatar) override
    {
        FidInnerScope inside(this);
        switch (index) {
        case 0:
        case 2:
        case 3:
            return grab_->interactable()->executeNthInteraction(index, avatar);
        case 1:
            // Index 1 is the drop. The ball meets the ground right after it, and that meeting is
            // not to sound like an impact.
            sounds_.suppressNextImpact();
            return grab_->interactable()->executeNthInteraction(index, avatar);
        case ZamtaBallThrowActionHelper::ThrowInteraction:
            if (avatar == nullptr)
                return false;
            // This just begins the throw. The ball leaves the hand later, when the throw helper
            // calls release with a step, a position and a velocity.
            throw_.start(avatar->avatarMainPresence());
            return true;
        case kAbout:
            return showAbout();
        default:
            return false;
        }
    }
    bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar) override
    {
        FidInnerScope inside(this);
        bool shown = false;
        // The drop and the about page are the two interactions taken by name. The name of the drop
        // belongs to the grab helper, so it is asked there at the time of the call and compared.
        if (name == grab_->interactable()->interaction(1, avatar, &shown))
            return executeNthInteraction(1, avatar);
        if (name == GuiConstantsCommonWordAbout.stringId())
            return showAbout();
        ZLOG(sLog, 3, u"ZamtaBall::executeNamedInteraction does not take interaction %s\n",
             name.chars() ? name.chars() : u"");
        return false;
    }
    int interactionState(PiWobAvatar* avatar) override { return grab_->interactable()->interactionState(avatar); }
    StringId objectName(bool flag) override { return flag ? StringId() : GetStringId(u"Ball"); }
    // Where an interaction takes place (mode: its number; context: who asks): the drop at the ball;
    // the pick-up half a metre above it, when the grab helper places that interaction too.
    bool highlightAnchor(int mode, PixWobHighlightContext* context, Triple* point) override
    {
        FidInnerScope inside(this);
        const s64 step = cvp_->currentStepNumber();
        if (point == nullptr || step == 0 || !body_->posVelSource()->activeAt(step))
            return false;
        Triple at;
        body_->posVelSource()->positionAt(&at, step);
        if (mode == 1) {
            *point = at;
            return true;
        }
        // grabAnswer is not used: the call just asks whether the grab helper would place a pick-up
        // for this context. The point is then reckoned from the ball, so with up (0, 1, 0) a ball
        // at (0, 10, 0) gives (0, 10.5, 0).
        Triple grabAnswer;
        if (mode != 0 || context == nullptr || !grab_->interactable()->highlightAnchor(0, context, &grabAnswer))
            return false;
        Triple up = upAt(at);
        up.scale(0.5);
        at.add(up);
        *point = at;
        return true;
    }

    // PixZamtaBallThrower
    u64 throwerDoid() override { return doid_; }
    s64 throwStep() override { return cvp_->currentStepNumber(); }
    PiWobCarrier* carrierAt(s64 step) override { return grab_->carrierAt(step); }
    u8 grabStateAt(s64 step) override { return grab_->stateAt(step, nullptr); }
    void release(s64 step, const Triple& position, const Triple& velocity) override
    {
        lastHandled_ = std::max(lastHandled_, step);
        // Queued like the changes from the grab helper. For this kind apply also clears the
        // carrier in the grab state.
        act({BodyAction::Release, step, position, velocity});
    }

    // PixSwobToolUiHelperUser: the pointer button throws; the action key puts the ball away; the
    // slot after it drops the ball (the helper has no event for it).
    void onPointerEvent(bool pressed, bool) override
    {
        FidInnerScope inside(this);
        const s64 step = cvp_->currentStepNumber();
        // Just the press counts, so one click starts one throw; letting the button go does
        // nothing.
        if (!pressed || step == 0)
            return;
        if (PiWobCarrier* carrier = grab_->carrierAt(step))
            if (PiWobPresence* presence = carrier->presence())
                throw_.start(presence);
    }
    void onCursorModeRefused() override {}
    // The numbers are those of executeNthInteraction: 2 puts the ball away and 1 drops it.
    void onActionKey() override { pilotInteraction(2); }
    void reserved3() override { pilotInteraction(1); }
    void onEngaged() override {}
    PixSwobToolUiHelperUser* toolUiUser() override { return this; }

    // PixDswobGrabTool
    void refreshTool() override { tool_.refreshUi(); }

private:
    // 128 marks the grab helper's records in all three kinds of message. 129 is the art helper's
    // code in dasp records and, as kThrowCode, the throw helper's in deve and danim records. The
    // two arrive through different sinks, so the same number does not mix them up.
    static constexpr u8 kGrabCode = 128;
    static constexpr u8 kArtCode = 129;
    static constexpr u8 kInHand = 2;
    static constexpr u8 kPutAway = 5;
    static constexpr u32 kSubEditables = 2;
    // What rays and other bodies' spheres meet the ball as.
    static constexpr u32 kTesterClass = 2;

    // Rays and other bodies' spheres against the ball's sphere, while it lies in the world or is in
    // a hand (grab states 0 and 2).
    class Testers final : public PixRovivTargetTester, public PixRovivCollTester
    {
    public:
        explicit Testers(ZamtaBall* ball) : ball_(ball) {}
        const void* targetTesterObject() override { return ball_; }
        u64 targetValue() override { return static_cast<u64>(ball_->cvp_->currentStepNumber()); }
        u32 collisionClass() override { return kTesterClass; }
        bool segmentHit(const Triple& start, const Triple& end, double, double, double, RovivHitRecord* hit,
                        int) override
        {
            // Neither segmentHit nor sphereHit is told a step, so both test at the ball's current
            // one, while hitAtStep uses its caller's. All three end in lineTest.
            return lineTest(ball_->cvp_->currentStepNumber(), start, end, hit);
        }
        int sphereHit(const Triple& position, const Triple& target, double, RovivHitRecord* hit, int) override
        {
            return lineTest(ball_->cvp_->currentStepNumber(), position, target, hit) ? 1 : 0;
        }
        bool hitAtStep(const Triple& position, const Triple& target, double, s64 step, RovivHitRecord* hit) override
        {
            return lineTest(step, position, target, hit);
        }

        const void* collTesterObject() override { return ball_; }
        u64 collTesterId() override { return ball_->doid_; }
        s64 knownThroughStep() override { return ball_->cvp_->currentStepNumber(); }
        void addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count) override
        {
            FidInnerScope inside(ball_);
            Triple centre;
            // The contact is reckoned at the step the other body is computing, which need not be
            // the ball's current step.
            if (!ball_->testableAt(state->step, &centre))
                return;
            Triple point;
            if (!MathSphereIntersectsSphere(centre, ball_->radius_, state->positionBefore, state->contactRadius,
                                            &point))
                return;
            Triple apart;
            apart.setToDifference(point, state->positionBefore);
            RovivContactSlot* slot = RovivAddContact(state, slots, count, point, apart.length());
            if (slot == nullptr)
                return;
            Triple normal;
            normal.setToDifference(point, centre);
            // When the meeting point is within a millionth of the centre there is no useful
            // direction to normalize, so the z axis serves as the normal.
            if (normal.lengthSquared() <= 1e-12)
                normal = Triple(0, 0, 1);
            else
                normal.normalize();
            slot->other = ball_->body_->presence();
            slot->normal = normal;
            slot->corrected = point;
            // The other body's centre is moved out along the normal by its contact radius. Point
            // (0, 0, 1), normal (0, 0, 1) and radius 0.5 give (0, 0, 1.5), where it just touches
            // that point.
            slot->corrected.addScaled(normal, state->contactRadius);
            ball_->body_->posVelSource()->velocityAt(&slot->velocity, state->step);
            slot->bounce = ball_->physical_.restitution;
            slot->staticFriction = ball_->physical_.staticFriction;
            slot->kineticFriction = ball_->physical_.dynamicFriction;
            slot->flag1 = 0;
            slot->flag2 = 0;
        }
        void addMedia(RovivBallContactState*, RovivMediumSlot*, int) override {}
        PixRovivCollResponder* collResponder() override { return nullptr; }
        void* collTesterQueryInterface(const StringId& name, s32 index) override
        {
            return ball_->getInterface(name, index);
        }

    private:
        bool lineTest(s64 step, const Triple& p1, const Triple& p2, RovivHitRecord* hit)
        {
            FidInnerScope inside(ball_);
            Triple centre, point;
            if (!ball_->testableAt(step, &centre) ||
                !MathLineIntersectsOrContainedBySphere(p1, p2, centre, ball_->radius_, &point))
                return false;
            // A caller that wants just the yes or no may pass null.
            if (hit != nullptr) {
                hit->point = point;
                Triple along;
                along.setToDifference(point, p1);
                hit->distance = along.length();
                hit->normal.setToDifference(point, centre);
                // A meeting point exactly at the centre keeps a zero normal, since there is no
                // length to divide by.
                if (hit->normal.lengthSquared() > 0.0)
                    hit->normal.normalize();
                ball_->body_->posVelSource()->velocityAt(&hit->velocity, step);
                hit->restitution = 1.0;
                hit->staticFriction = ball_->physical_.staticFriction;
                hit->kineticFriction = ball_->physical_.dynamicFriction;
                hit->flag1 = 0;
                hit->flag2 = 0;
                hit->other = ball_->body_->presence();
            }
            return true;
        }
        ZamtaBall* ball_;
    };
    // Picked by the ray test at the current step; sensed by animated objects as a ball of its radius.
    class Sensing final : public PixWobClickable, public PixAnimobSensible
    {
    public:
        explicit Sensing(ZamtaBall* ball) : ball_(ball) {}
        bool clickTest(const Triple& a, const Triple& b, Triple* point) override
        {
            FidInnerScope inside(ball_);
            const s64 step = ball_->cvp_->currentStepNumber();
            RovivHitRecord hit;
            // Picking goes through the same test as rays, so the ball can be clicked where and
            // when a ray would hit it.
            if (step == 0 || !ball_->testers_.hitAtStep(a, b, 0.0, step, &hit))
                return false;
            *point = hit.point;
            return true;
        }
        u32 sensibleKind() override { return 1; }
        double sensibleValue() override { return ball_->radius_; }
        bool sensiblePositionAt(u64 step, Triple* position) override
        {
            FidInnerScope inside(ball_);
            const s64 at = static_cast<s64>(step);
            // On false the position is not written, so the caller has to look at the result first.
            if (!ball_->body_->posVelSource()->activeAt(at))
                return false;
            ball_->body_->posVelSource()->positionAt(position, at);
            return true;
        }

    private:
        ZamtaBall* ball_;
    };
    // The ball's centre at the step, while it lies in the world or is in a hand.
    bool testableAt(s64 step, Triple* centre)
    {
        // Both conditions are needed. The grab state leaves out a ball in the possessions, and the
        // body must be active because its position is read just for steps at which it is.
        const u8 state = grab_->stateAtIfKnown(step, nullptr);
        if ((state != 0 && state != 2) || !body_->posVelSource()->activeAt(step))
            return false;
        body_->posVelSource()->positionAt(centre, step);
        return true;
    }

    // The editor's face: the fifteen edprops, and the grab helper (its icon) and the art helper
    // (the model) as sub-editables.
    class Editable final : public PixEditableObject
    {
    public:
        explicit Editable(ZamtaBall* ball) : ball_(ball) {}
        WChar* kindText(WChar* buffer) override
        {
            const WChar* kind = ZamtaBallTypeName;
            size_t i = 0;
            // i + 1 < size leaves room for the closing zero, so a longer name is cut. The caller's
            // buffer must hold EditableObjectKindTextSize characters.
            for (; kind[i] != 0 && i + 1 < EditableObjectKindTextSize; ++i)
                buffer[i] = kind[i];
            buffer[i] = 0;
            return buffer;
        }
        u64 doid() override { return ball_->doid_; }
        void* getInterface(const StringId& name, int index) override { return ball_->getInterface(name, index); }
        RunMode runMode() override { return static_cast<RunMode>(ball_->runMode_); }
        const WChar* name() override { return ZamtaBallTypeName; }
        u32 numEdprops() override { return ZamtaBallEdpropCount; }
        const EdpropTypeDesc* edpropTypeDescs() override { return ZamtaBallEdpropTable(); }
        bool getEdpropValue(u32 index, EdpropValue* out) override { return ball_->getEdprop(index, out); }
        EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override
        {
            return ball_->setEdprop(index, value);
        }
        u32 numChildren() override { return kSubEditables; }
        PixEditableObject* child(u32 index) override
        {
            FidInnerScope inside(ball_);
            // child, childDescription and childEditableName must agree on what 0 and 1 stand for,
            // and kSubEditables must match their number.
            return index == 0 ? ball_->grab_->editable() : index == 1 ? ball_->art_->editableObject() : nullptr;
        }
        const WChar* childDescription(u32 index) override
        {
            return index == 0 ? u"Grab Helper" : index == 1 ? u"Art Helper" : u"Index Out Of Range";
        }
        const WChar* childEditableName(u32 index) override
        {
            // These names are the first part of the edprop paths: setEdpropDefaults sets
            // grabHelper/icon and artHelper/modelName. A name changed here without the path would
            // leave the icon or the model unset.
            return index == 0 ? u"grabHelper" : index == 1 ? u"artHelper" : u"Index Out Of Range";
        }
        void resetToDefaults(EdpropPosOrDel* position) override
        {
            ball_->setEdpropDefaults(position != nullptr ? *position : EdpropPosOrDel{});
        }
        bool defaultEdpropValue(u32 index, EdpropValue* out) override
        {
            // The placement has no default to offer; setEdpropDefaults has to be given one.
            if (index >= ZamtaBallEdpropCount || index == ZamtaBallEdpropPosOrDel)
                return false;
            *out = ZamtaBallEdpropDefault(index);
            return true;
        }
        int objectWord() override { return 0; }

    private:
        ZamtaBall* ball_;
    };
    // A file-name edprop of a sub-editable, by its path.
    void setFileEdprop(const WChar* path, const WChar* file)
    {
        PixEditableObject* owner = nullptr;
        u32 index = 0;
        EdpropValue v;
        // The present value is read first, so its type and other fields are right when just the
        // file name is replaced. A path that does not resolve ends here without a log line, while
        // a value that is refused is logged.
        if (ResolveEdpropPathRecursive(path, &editable_, &owner, &index) != Ok || owner == nullptr ||
            !owner->getEdpropValue(index, &v))
            return;
        v.filename = StringIdToStringIdLeaky(GetStringId(file));
        if (owner->setEdpropValue(index, v) != EdpropSetResultOk)
            ZLOG(sLog, 3, u"ZamtaBall: doid %llu, %s not set to %s\n", static_cast<unsigned long long>(doid_), path, file);
    }

    // Subviewable 0 is the ball, 1 the grab helper's display.
    static constexpr unsigned kSubviewables = 2;
    static constexpr unsigned kGrabView = 1;

    // What the viewer draws: the ball's model at its drawn position, turned as it rolled, scaled
    // by its radius.
    class ViewableFace final : public PixViewable
    {
    public:
        explicit ViewableFace(ZamtaBall* ball) : ball_(ball) {}
        void* getInterface(const StringId& name, int index) override { return ball_->getInterface(name, index); }
        // Kept for draw, which gives the art helper the distance from the eye to the ball.
        void prerender(const Triple& viewPosition) override { ball_->eye_ = viewPosition; }
        void render(u8*) override
        {
            FidInnerScope inside(ball_);
            ball_->draw();
        }
        void onShownNotified() override {}

    private:
        ZamtaBall* ball_;
    };
    void makeViewableHelper()
    {
        // Without a viewer the ball operates with view_ null, which is why the methods that draw
        // or move the view test it first.
        if (view_ != nullptr || cvp_->viewer() == nullptr)
            return;
        view_ = NewPoxViewableHelper1();
        view_->setName(u"ZamtaBall");
        view_->setNumSubviewables(kSubviewables);
        view_->setViewable(&viewableFace_);
        view_->setViewer(cvp_->viewer());
        view_->subthob()->setEnvironment(environment_);
        view_->subthob()->setRunMode(RunModeOperating);
        view_->setSubviewableEnabled(0, 1);
        // The grab helper's display: the dust arc of a pick-up.
        view_->setSubviewableEnabled(kGrabView, 1);
        RenderSettingsBlock settings;
        view_->renderSettings(&settings);
        grab_->startArc(view_->subviewable(kGrabView), settings);
    }
    void releaseViewableHelper()
    {
        if (view_ == nullptr)
            return;
        view_->subthob()->releaseSubthob();
        view_ = nullptr;
    }
    void placeDrawn(const Triple& p)
    {
        if (ViewerSubviewableDescNode* node = view_ != nullptr ? view_->subviewable(0) : nullptr) {
            node->centre = p;
            node->radius = radius_;
        }
    }
    void draw()
    {
        // frameUpdate sets drawnValid_, so nothing is drawn before the first frame update or while
        // the ball is neither in the world nor carried. shown() covers a ball that was put away.
        if (view_ == nullptr || !drawnValid_ || !view_->shown())
            return;
        RenderSettingsBlock settings;
        view_->renderSettings(&settings);
        if (settings.rendererHandle == nullptr)
            return;
        const Triple scale(radius_, radius_, radius_);
        view_->beginSubviewable(0);
        art_->drawModel(settings.rendererHandle, drawnPosition_, drawnOrientation_, scale,
                        Triple::distance(drawnPosition_, eye_));
        view_->endSubviewable(0);
        PiFxDustArc* arc = grab_->dustArcEffect();
        if (arc != nullptr && arc->isOn()) {
            view_->beginSubviewable(kGrabView);
            arc->render();
            view_->endSubviewable(kGrabView);
        }
    }
    // The up direction at a position: the compass's, else away from the world's centre.
    Triple upAt(const Triple& position)
    {
        Triple up(0, 0, 0);
        if (PixRovivCompass* compass = cvp_->rovivCompass()) {
            compass->upAt(&up, position, cvp_->currentStepNumber());
            return up;
        }
        up = position;
        // At the world's centre the zero vector is returned as it is, not a unit one. frameUpdate
        // then gets a zero axis and leaves out the turn.
        if (up.lengthSquared() > 0.0)
            up.normalize();
        return up;
    }
    static constexpr int kInteractions = 6;
    static constexpr int kAbout = 5;

    // What the helpers ask of the body. They ask while the body's log computes a step, when the
    // log takes no input: the action waits for the ball's next step or frame.
    struct BodyAction
    {
        enum Kind
        {
            Hide,
            Place,
            Release,
        } kind;
        s64 step;
        Triple position;
        Triple velocity;
    };
    void act(const BodyAction& a) { pendingBody_.push_back(a); }
    // Applying reads the log, which may compute and tell the helpers again: what they ask then
    // waits for the next time.
    void flushBodyActions()
    {
        if (flushing_)
            return;
        flushing_ = true;
        std::vector<BodyAction> due;
        // The swap empties the queue before the first action is applied. An action queued during
        // the loop goes into pendingBody_ and not into due, so it can neither disturb the loop nor
        // be lost; flushing_ turns away a nested call.
        due.swap(pendingBody_);
        for (const BodyAction& a : due)
            apply(a);
        flushing_ = false;
    }
    // Each action once: a recomputation of the log tells the helpers again.
    void apply(const BodyAction& a)
    {
        PixRovivPosVelSource* body = body_->posVelSource();
        // What counts is the body's state at the action's own step, which may lie before the
        // current one.
        const bool active = body->activeAt(a.step);
        if (a.kind == BodyAction::Hide) {
            // A body that is already out of the world at that step is left alone, so telling of it
            // again does not change the log.
            if (active)
                body_->setInactive(a.step);
            return;
        }
        // The grab helper's machine has stepped past the step: it takes the change at its next.
        if (a.kind == BodyAction::Release)
            grab_->forceState(std::max(a.step, machinesSteppedTo_ + 1), 0, false);
        if (active) {
            Triple p, v;
            body->positionAt(&p, a.step);
            body->velocityAt(&v, a.step);
            // Equal position and velocity, bit for bit, mean that the log already holds the
            // action. Writing it once more could make the log recompute, tell the helpers and
            // queue the same action again without end.
            if (std::memcmp(&p, &a.position, sizeof p) == 0 && std::memcmp(&v, &a.velocity, sizeof v) == 0)
                return;
        }
        // The body gets the change at the action's own step even when the grab state had to wait.
        // With a release for step 100 and machines stepped to 102, the state is forced at 103 and
        // the body moves from 100 on.
        body_->setPosVel(a.step, a.position, a.velocity);
    }

    // The extra test ball: a heavy small ball on a spring, a metre off along each axis.
    void makeExtraBall()
    {
        // A second nonzero part finds the ball in place and adds no other.
        if (extra_ != nullptr)
            return;
        const s64 step = cvp_->currentStepNumber();
        Triple at(0, 0, 0);
        body_->posVelSource()->positionAt(&at, step);
        at = Triple(at.x() + 1.0, at.y() + 1.0, at.z() + 1.0);
        extra_ = NewRovivBall();
        extra_->setEnvironment(environment_);
        PoxRovivBallHelper* h = extra_->helper();
        h->setRadius(kExtraRadius);
        h->setMass(kExtraMass);
        h->setBounceFactor(kStartSurface);
        h->setStaticFrictionGain(kStartSurface);
        h->setKineticFrictionGain(kStartSurface);
        // The density of the ball's starting size, as the extra ball has always had.
        h->setDensity(RovivRelativeDensity(kExtraMass, kStartRadius));
        h->setMainBodySource(body_->ball()->helper()->posVelQuery());
        // The body's log keeps its step aside while its components change.
        PoxRovivRoot* root = body_->root();
        root->preserve(step);
        root->addComponent(extra_->component());
        spring_ = NewRovivSpring();
        body_->attachSpring(h, spring_);
        h->setPosVel(step, at, Triple(0, 0, 0), -1);
        // Closes the preserve above for the same step. There must be no return between the two, or
        // the log would be left in its kept state.
        root->restore(step);
    }
    void releaseExtraBall()
    {
        // Each pointer is tested and then cleared, so the method can be called without an extra
        // ball and more than once.
        if (extra_ != nullptr)
            extra_->releaseStore();
        if (spring_ != nullptr)
            spring_->deleteMe();
        spring_ = nullptr;
        extra_ = nullptr;
    }

    // The questions of the automatic return to the owner's inventory.
    class AutoReturn final : public PixWobAutoRepossessable
    {
    public:
        explicit AutoReturn(ZamtaBall* ball) : ball_(ball) {}
        // Carried, or picked up, dropped or thrown within the last 3600 steps.
        bool inUse() override
        {
            FidInnerScope inside(ball_);
            const s64 step = ball_->cvp_->currentStepNumber();
            if (step == 0)
                return false;
            // 0 stands for not handled yet. A ball last handled at step 1000 counts as in use
            // through step 4599 and no longer from step 4600.
            const s64 handled = ball_->lastHandled_;
            return ball_->grab_->carrierAt(step) != nullptr || (handled != 0 && step < handled + kRecentSteps);
        }
        void retrieveParameters(int* rewardNumber, int* multiplier) override
        {
            // A local static, so the id is looked up on the first call and kept for the later
            // ones.
            static const u32 idleReward = SharedSkillRewardId(kIdleReward, SkillRewardReturnTypeInteger);
            *rewardNumber = static_cast<int>(idleReward);
            *multiplier = kIdleStepsPerMinute;
        }
        // Postponed while nothing is known of the world, or while the activity zone the ball lies
        // in lets its owner manipulate it.
        bool postpone(s64*, StringId* name) override
        {
            FidInnerScope inside(ball_);
            // The name is filled in before the first return, so the caller has it whatever the
            // answer.
            if (name != nullptr)
                *name = GetStringId(ball_->name().text());
            const s64 step = ball_->cvp_->currentStepNumber();
            if (step == 0)
                return true;
            PixZoneMan* zones = ball_->environment_ != nullptr ? GetZoneMan(ball_->environment_) : nullptr;
            // Without a zone manager there is no zone that could hold the return back.
            if (zones == nullptr)
                return false;
            Triple at(0, 0, 0);
            ball_->body_->posVelSource()->positionAt(&at, step);
            auto* zone = static_cast<PixActivityZone*>(zones->interfaceAt(at, "PixActivityZone"));
            return zone != nullptr && zone->canManipulate(ball_->store_.values().dStatic.ownerDoid);
        }
        bool flag() override { return true; }
        void setFlag(int) override {}

    private:
        static constexpr const WChar* kIdleReward = u"Zaruv idle return to inventory (minutes)";
        static constexpr s64 kRecentSteps = 3600;
        static constexpr int kIdleStepsPerMinute = 1800;
        ZamtaBall* ball_;
    };

    // The ball's page through the client's about-product assistant; false while there is none.
    bool showAbout()
    {
        PixClientAboutProductAssistant* about =
            environment_ != nullptr ? GetClientAboutProductAssistant(environment_) : nullptr;
        if (about == nullptr)
            return false;
        about->displayInfoAboutDoid(doid_);
        return true;
    }

    // The grab helper's state records (its icon) go out as the ball's, under their code.
    class GrabDaspOut final : public PixDswobGrabDaspSender
    {
    public:
        explicit GrabDaspOut(ZamtaBall* ball) : ball_(ball) {}
        bool sendDasp(const u8* bytes, u32 length) override
        {
            PiDobDaspSink* sink = ball_->cvp_->daspSender();
            if (sink == nullptr || length == 0)
                return false;
            PoTbuf* buffer = NewTbuf();
            std::memcpy(buffer->extend(length, TBUF_HERE), bytes, length);
            // A sink that answers true has taken over the buffer; on false it still belongs to the
            // sender and must be deleted here. The other places that send follow the same rule.
            if (sink->takeDasp(buffer, 0, length))
                return true;
            buffer->deleteMe(TBUF_HERE);
            return false;
        }

    private:
        ZamtaBall* ball_;
    };

    // The grab helper's machine records go out as the ball's: the ball's code and the helper's
    // machine arm before the machine's own record (whose first byte is the ball's code too).
    class GrabMachineOut final : public PixDswobStateMachineSender
    {
    public:
        explicit GrabMachineOut(ZamtaBall* ball) : ball_(ball) {}
        void sendDeve(const u8* bytes, u32 length) override
        {
            PiDobDeveSink* sink = ball_->cvp_->deveSender();
            if (PoTbuf* buffer = sink ? wrap(bytes, length) : nullptr)
                if (!sink->takeDeve(ball_->doid_, buffer, 0, buffer->length()))
                    buffer->deleteMe(TBUF_HERE);
        }
        void sendDanim(const u8* bytes, u32 length) override
        {
            PiDobDanimSink* sink = ball_->cvp_->danimSender();
            if (PoTbuf* buffer = sink ? wrap(bytes, length) : nullptr)
                if (!sink->takeDanim(buffer, 0, buffer->length()))
                    buffer->deleteMe(TBUF_HERE);
        }

    private:
        static PoTbuf* wrap(const u8* bytes, u32 length)
        {
            // The outer code and the arm replace the record's first byte: the 4 bytes {128, a, b,
            // c} become the 5 bytes {128, 128, a, b, c}. A record shorter than 2 bytes or with
            // another first byte is dropped.
            if (length < 2 || bytes[0] != kGrabCode)
                return nullptr;
            PoTbuf* buffer = NewTbuf();
            u8* out = static_cast<u8*>(buffer->extend(length + 1, TBUF_HERE));
            out[0] = kGrabCode;
            out[1] = kGrabMachineArm;
            std::memcpy(out + 2, bytes + 1, length - 1);
            return buffer;
        }
        ZamtaBall* ball_;
    };

    class DeveIn final : public PiDobDeveSink
    {
    public:
        explicit DeveIn(ZamtaBall* ball) : ball_(ball) {}
        bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override
        {
            FidInnerScope inside(ball_);
            ZamtaBallDeve deve{};
            unsigned used = 0;
            // On false the buffer is not touched and stays with the caller. Once it has been read
            // it is the ball's to delete, and the helpers work from the unpacked copy. The other
            // two incoming sinks keep the same rule.
            if (buffer == nullptr || ZamtaBallDeveDemarshal(buffer, offset, length, &deve, &used) != Ok)
                return false;
            buffer->deleteMe(TBUF_HERE);
            if (deve.code == kGrabCode)
                ball_->grab_->receiveDeve(sender, deve.grabHelper);
            else if (deve.code == kThrowCode)
                ball_->throw_.actionHelper()->receiveDeve(sender, deve.throwHelper);
            // A record that can be read but has another code counts as taken and is ignored.
            return true;
        }

    private:
        ZamtaBall* ball_;
    };

    class DanimIn final : public PiDobDanimSink
    {
    public:
        explicit DanimIn(ZamtaBall* ball) : ball_(ball) {}
        bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
        {
            FidInnerScope inside(ball_);
            ZamtaBallDanim danim{};
            unsigned used = 0;
            if (buffer == nullptr || ZamtaBallDanimDemarshal(buffer, offset, length, &danim, &used) != Ok)
                return false;
            buffer->deleteMe(TBUF_HERE);
            // The dribble (code 32) is not used.
            if (danim.code == kGrabCode) {
                // Set before the helper takes the event: from now on the helper's own events tell
                // of the carry, and learnCarry stays out.
                ball_->grabHeard_ = true;
                ball_->grab_->receiveDanim(danim.grabHelper);
            }
            else if (danim.code == kThrowCode)
                ball_->throw_.actionHelper()->receiveDanim(danim.throwHelper);
            return true;
        }

    private:
        ZamtaBall* ball_;
    };
    static constexpr u32 kThrowCode = 129;
    static constexpr u8 kGrabMachineArm = 128;

    class DaspIn final : public PiDobDaspSink
    {
    public:
        explicit DaspIn(ZamtaBall* ball) : ball_(ball) {}
        bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override
        {
            FidInnerScope inside(ball_);
            ZamtaBallDasp part{};
            unsigned used = 0;
            if (buffer == nullptr || ZamtaBallDaspDemarshal(buffer, offset, length, &part, &used) != Ok)
                return false;
            buffer->deleteMe(TBUF_HERE);
            // Records of the grab and art helpers go to them at once and do not wait in the store;
            // the rest is sorted further by receivePart.
            if (part.code == kGrabCode)
                ball_->grab_->receiveDasp(part.grabHelper);
            else if (part.code == kArtCode)
                ball_->art_->receiveDasp(part.artHelper);
            else
                ball_->receivePart(part);
            return true;
        }

    private:
        ZamtaBall* ball_;
    };

    // The global and local parts go straight to the body; the others wait in the store for the
    // next step.
    void receivePart(const ZamtaBallDasp& part)
    {
        if (part.code == ZamtaBallPartGlobal) {
            RovivGlobalRecord g;
            g.origin.r = part.global.globalPos.r;
            g.origin.theta = part.global.globalPos.theta;
            g.origin.phi = part.global.globalPos.phi;
            g.parity = part.global.globalParity;
            g.layer = static_cast<s32>(part.global.globalLayer);
            // The layer is also noted in the store, because getEdprop reads it from there.
            store_.setGlobalLayer(part.global.globalLayer);
            body_->root()->receiveGlobalDasp(g);
            return;
        }
        if (part.code == ZamtaBallPartLocal) {
            RovivDasp d{};
            d.code = 2;
            const ZamtaBallDaspLocal& from = part.local;
            d.local.step = from.step;
            d.local.globalParity = from.globalParity;
            d.local.posMode = from.posMode;
            d.local.hidden.localPos = {from.hidden.localPos.localX, from.hidden.localPos.localY,
                                       from.hidden.localPos.localZ};
            d.local.carriedAndOut = from.carriedAndOut;
            d.local.carriedAndHidden = from.carriedAndHidden;
            d.local.rovivState = from.rovivState;
            body_->root()->receiveRovivLocal(d);
            learnCarry(from);
            return;
        }
        store_.latch(part);
    }

    // The body's records name the carrier while the ball is carried (in the hand: carried and
    // shown; in the possessions: carried and hidden).
    class CarrierSource final : public PixRovivCarrierSource
    {
    public:
        explicit CarrierSource(ZamtaBall* ball) : ball_(ball) {}
        u64 carrierState(s64 step, u32* mode) override
        {
            return ball_->grab_->delegateCarrierSource()->delegateCarrierAt(step, mode);
        }
        Triple carrierPosition(s64) override { return Triple(0, 0, 0); }

    private:
        ZamtaBall* ball_;
    };
    // A copy that joins while the ball is carried has none of the grab helper's animation events
    // that told of the carry: the body's record names the carrier, and the grab helper learns it
    // from there until it hears events of its own.
    void learnCarry(const ZamtaBallDaspLocal& local)
    {
        // Mode 2 names the carrier in carriedAndOut, for a ball in the hand, and mode 3 in
        // carriedAndHidden, for one in the possessions. With other modes there is no carrier to
        // learn.
        if (diraType_ == 1 || grabHeard_ || (local.posMode != 2 && local.posMode != 3))
            return;
        const u64 carrier = local.posMode == 2 ? local.carriedAndOut : local.carriedAndHidden;
        // The state must lie after the machines' last step. If the current step is 50 and they
        // have stepped to 50, it is forced at 51.
        const s64 step = std::max(cvp_->currentStepNumber(), machinesSteppedTo_ + 1);
        // A carrier that is already known needs no forcing. grabHeard_ stays false then, so a
        // later record can still name a different one.
        if (carrier == 0 || grab_->carrierDoidAtIfKnown(step) == carrier)
            return;
        ZLOG(sLog, 5, u"ZamtaBall: doid %llu learns it is carried by %llu\n", static_cast<unsigned long long>(doid_),
             static_cast<unsigned long long>(carrier));
        grab_->forceState(step, carrier, local.posMode == 3);
        grabHeard_ = true;
    }

    void sendNow(const ZamtaBallDasp& part)
    {
        PiDobDaspSink* sink = cvp_->daspSender();
        if (sink == nullptr)
            return;
        PoTbuf* buffer = ZamtaBallDaspMarshal(part);
        if (!sink->takeDasp(buffer, 0, buffer->length()))
            buffer->deleteMe(TBUF_HERE);
    }

    ZamtaBallDasp staticPart()
    {
        // All held values are copied, and the code says which part of them is meant.
        ZamtaBallDasp s = store_.values();
        s.code = ZamtaBallPartStatic;
        return s;
    }
    ZamtaBallDasp retrievePart()
    {
        ZamtaBallDasp r = store_.values();
        r.code = ZamtaBallPartRetrieve;
        return r;
    }

    // The body with the settings it has until the first physical part arrives.
    void makeBody()
    {
        body_ = NewRovivSimpleObject();
        body_->subthob()->setUser(this);
        body_->root()->setRecordSink(this);
        body_->root()->setCarrierSource(&carrierSource_);
        // Forces pushed for a step act on the body's ball at that step; a new one recomputes from it.
        body_->ball()->helper()->addForceSource(forces_->forceSource());
        // forces_ lives on when the body is replaced, so it must be pointed at the new body's
        // state each time; otherwise it would keep the state of the released one.
        forces_->setStateMan(body_->root()->stateMan());
        body_->setRadius(kStartRadius);
        body_->setMass(kStartMass);
        body_->setBounceFactor(kStartSurface);
        body_->setStaticFrictionGain(kStartSurface);
        body_->setKineticFrictionGain(kStartSurface);
        body_->setDensity(RovivRelativeDensity(kStartMass, kStartRadius));
        // radius_ and physical_ repeat the body's values for the drawing, the tests and the
        // contacts. They have to change together with the body, here and in applyPhysical.
        radius_ = kStartRadius;
        physical_ = {kStartRadius, kStartMass, kStartSurface, kStartSurface, kStartSurface, 10.0,
                     RovivRelativeDensity(kStartMass, kStartRadius)};
    }

    void applyPhysical(const ZamtaBallDaspPhys& part)
    {
        ZamtaBallPhysical p{};
        // Values that cannot be converted leave the body, radius_ and physical_ as they were, so
        // the three still agree.
        if (!ZamtaBallPhysicalFromPart(part, &p))
            return;
        radius_ = p.radius;
        physical_ = p;
        body_->setRadius(p.radius);
        body_->setMass(p.mass);
        body_->setBounceFactor(p.restitution);
        body_->setStaticFrictionGain(p.staticFriction);
        body_->setKineticFrictionGain(p.dynamicFriction);
        body_->setDensity(p.relativeDensity);
    }

    void updateSounds(const Triple& p, s64 step)
    {
        ZamtaBallSoundState s;
        s.position = p;
        s.radius = radius_;
        Triple v;
        body_->posVelSource()->velocityAt(&v, step);
        s.speed = std::sqrt(v.lengthSquared());
        const RovivBallContactState* contact = body_->ball()->helper()->contactState();
        s.inContact = contact != nullptr && contact->deepest != nullptr;
        // The step before may lie before the ball came into the world. The log then has no speed
        // for it, and the sounds get none to compare with.
        if (body_->posVelSource()->activeAt(step - 1)) {
            Triple before;
            body_->posVelSource()->velocityAt(&before, step - 1);
            s.hasPreviousSpeed = true;
            s.previousSpeed = std::sqrt(before.lengthSquared());
        }
        sounds_.update(s);
    }

    // The input of the carrier when it is this client's pilot, or null.
    PixWobUiEventManager* pilotInput(PiWobCarrier* carrier)
    {
        if (carrier == nullptr)
            return nullptr;
        auto* avatar = static_cast<PiWobAvatar*>(carrier->queryInterface(InterfaceStringId<PiWobAvatar>(), -1));
        if (avatar == nullptr || avatar->doid() != cvp_->pilotDoid())
            return nullptr;
        return static_cast<PixWobUiEventManager*>(
            carrier->queryInterface(InterfaceStringId<PixWobUiEventManager>(), -1));
    }
    // An interaction for the local pilot holding the ball.
    void pilotInteraction(int index)
    {
        FidInnerScope inside(this);
        const s64 step = cvp_->currentStepNumber();
        PiWobCarrier* carrier = step != 0 ? grab_->carrierAt(step) : nullptr;
        if (carrier == nullptr)
            return;
        auto* avatar = static_cast<PiWobAvatar*>(carrier->queryInterface(InterfaceStringId<PiWobAvatar>(), -1));
        // The carrier is looked up at this very step and must be the local pilot, so a key pressed
        // after the ball has passed to someone else does nothing.
        if (avatar != nullptr && avatar->doid() == cvp_->pilotDoid())
            executeNthInteraction(index, avatar);
    }

    // Clears what belongs to one period of operation: identity, parts, drawing state and waiting
    // actions. The environment, the sound manager and the body are not touched; setRunMode has
    // already replaced the body when it calls this after operating.
    void reset()
    {
        doid_ = 0;
        diraType_ = 0;
        store_.clear();
        color_ = 0;
        lastPosition_ = Triple(0, 0, 0);
        drawnOrientation_ = FastOri::identity();
        drawnValid_ = false;
        lastHandled_ = 0;
        grabHeard_ = false;
        // Actions meant for the old body must not reach the new one.
        pendingBody_.clear();
    }

    // The constructor makes these four and the destructor frees them. Unlike body_, they are kept
    // from one period of operation to the next.
    ContentVp1* cvp_;
    DswobGrabHelper* grab_;
    SwobArtHelper* art_;
    PixRovivForcePushToPullConverter* forces_;
    PoxViewableHelper1* view_ = nullptr;
    // The nested faces just store the pointer and do not use it in their constructors, as the ball
    // itself is still under construction at that point.
    ViewableFace viewableFace_{this};
    Editable editable_{this};
    Testers testers_{this};
    Sensing sensing_{this};
    // The physical values in force (the body's), set with the body.
    ZamtaBallPhysical physical_{};
    Triple eye_{0, 0, 0};
    FastOri drawnOrientation_ = FastOri::identity();
    bool drawnValid_ = false;
    ZamtaBallThrowActionHelper throw_{this};
    SwobToolUiHelper tool_;
    GrabDaspOut grabDaspOut_{this};
    GrabMachineOut grabMachineOut_{this};
    PoxRovivSimpleObject* body_ = nullptr;
    DaspIn daspIn_{this};
    DeveIn deveIn_{this};
    DanimIn danimIn_{this};
    std::vector<BodyAction> pendingBody_;
    CarrierSource carrierSource_{this};
    // The grab helper heard an animation event (or learnt the carry from the body's record).
    bool grabHeard_ = false;
    bool flushing_ = false;
    AutoReturn autoReturn_{this};
    PixEnvironment* environment_ = nullptr;
    PoxRovivBall* extra_ = nullptr;
    PoxRovivSpring* spring_ = nullptr;
    s64 lastHandled_ = 0;
    s64 machinesSteppedTo_ = 0;
    Triple drawnPosition_{0, 0, 0};
    ZamtaBallPartStore store_;
    ZamtaBallSounds sounds_;
    PixSoundManager3* soundManager_ = nullptr;
    // setRunMode stores 1 for any mode other than operating.
    int runMode_ = 1;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    u32 color_ = 0;
    double radius_ = kStartRadius;
    Triple lastPosition_;
    u64 steps_ = 0;
};

class ZamtaBallFactory final : public PiDiraFactory
{
public:
    StringId typeName() override
    {
        static const StringId name = GetStringId(ZamtaBallTypeName);
        return name;
    }
    unsigned diraHeapSize() override { return 0x20000; }
    unsigned diraLowWaterFids() override { return 100; }
    // The cast down holds because NewZamtaBall makes a ZamtaBall, although its declared result is
    // the interface. It must be changed if that function ever returns another class.
    PiDira* createDira() override { return static_cast<ZamtaBall*>(NewZamtaBall())->dira(); }
};

PiDiraFactory* MakeZamtaBallFactory()
{
    return new ZamtaBallFactory;
}

// Constructed during static initialization, when static objects of other source files may not
// exist yet. The factory maker must not rely on them; it just allocates a factory that has no
// state.
const DiraFactoryRegistrant sRegistrant(MakeZamtaBallFactory);

}  // namespace

PoxZamtaBall* NewZamtaBall()
{
    // The caller owns the ball and ends it with release().
    return new ZamtaBall;
}
