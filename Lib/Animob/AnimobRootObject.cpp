/*
 * Builds the root of one animated world object: a single class that the object host drives and
 * that the parts it owns call back through many narrow interfaces. A maker supplies the product's
 * simulator, brain, viewable and interactable; createParts sets up the physics log and registers
 * their state before the object operates. Marshalled records arrive from the host, are decoded and
 * go to the part whose code they carry, and outgoing ones are wrapped the same way. Settings may
 * arrive late, so each step starts what was still waiting. Most part pointers stay null until
 * createParts, and teardown order matters.
 */
#include "Animob/AnimobRootObject.h"

#include "Animob/AnimalPhysMass1.h"
#include "Animob/AnimobAction.h"
#include "Animob/AnimobInteractable1.h"
#include "Animob/AnimobSeat.h"
#include "Animob/AnimobBrain1.h"
#include "Animob/AnimobComponentManager.h"
#include "Animob/AnimobFxBank.h"
#include "Animob/AnimobFocusComponent.h"
#include "Animob/AnimobLocomotionComponent1.h"
#include "Animob/AnimobObjectStates.h"
#include "Animob/AnimobPartLinks.h"
#include "Animob/AnimobPilotInput.h"
#include "Animob/AnimobPilotTunnel.h"
#include "Animob/AnimobRovivMass.h"
#include "Animob/AnimobRootDasp.h"
#include "Animob/AnimobRootEditable.h"
#include "Animob/AnimobRootFaces.h"
#include "Animob/AnimobRootStateShare.h"
#include "Animob/AnimobSimulator.h"
#include "Animob/AnimobViewable1.h"
#include "Acc/PixAccChatMates.h"
#include "Av3/PixSuiGoalOrientationSource.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "Animob/AnimobTfsAconfFiles.h"
#include "Animation/AnimationAssetManager.h"
#include "ContentVp/ContentVp1.h"
#include "DallocClient/PoxDallocMan1.h"
#include "Dira/PixDiraAdmin.h"
#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "Fid/FidExceptFilter.h"
#include "AppApi/PixClientAboutProductAssistant.h"
#include "Env/EnvAccessors.h"
#include "VersionedXmlService/VersionedXmlService.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Marshal/PixMarshaller.h"
#include "Perm/PermMan.h"
#include "Ren/LightManager1.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/RenVertexFormat.h"
#include "Viewer/PixViewer.h"
#include "Roviv/PixRovivPilotDoidSource.h"
#include "Roviv/PixRovivPilotHostAddrSource.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivRoot.h"
#include "Script/FidSafeScriptFactory.h"
#include "Dswob/DswobGrabHelperDasp.h"
#include "Dswob/DswobGrabHelperStates.h"
#include "Dswob/DswobStateMachineDasp.h"
#include "Emotion/PixEmotionAdvisable.h"
#include "Edprop/EdpropValue.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PixWobUiSource.h"
#include "HostApi/PiWobRider.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "LogApi/PixSysMesgSender.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptValue.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Tbuf/PiTbufSink.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixZoneMan.h"
#include "Viewer/ViewableHelper1.h"
#include "TimeApi/WobClock.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaCore/RunMode.h"

#include <deque>
#include <memory>
#include <map>
#include <new>
#include <string>

// One of the object's 3-D sounds: its source on the sound manager, the ball that carries it and
// its audible range. The viewable's product reaches it as an attachment named like the sound,
// whose value is the range.
class AnimobSound final : public PixAnimobAttachment
{
public:
    // Folds the source's play states into two answers: stopped gives AnimobAttachmentStopped, and
    // any other state gives 0.
    int state() override { return source->playState() == SoundPlayStateStopped ? AnimobAttachmentStopped : 0; }
    void start() override { source->play(); }
    void stop() override { source->stop(); }
    const char16_t* attachmentId() override { return name.c_str(); }
    double value() override { return range; }
    // Stores the range and nothing more; the source learns of it at the next placeSound, which
    // passes the range along with position and velocity.
    void setValue(double value) override { range = value; }
    double volume() override { return source->volume(); }
    void setVolume(double volume) override { source->setVolume(volume); }
    double pitch() override { return source->pitchBend(); }
    void setPitch(double octaves) override { source->setPitchBend(octaves); }

    std::u16string name;
    // Kept as a name and looked up again at each placing, so a name the mass doesn't know puts the
    // sound at the body's position instead of failing.
    std::u16string ball;
    // Not null for sounds in the object's list, because makeSounds skips an entry whose source
    // could not be made; the methods above rely on that. releaseSounds gives the source back, not
    // a destructor here.
    PixSoundSampleSource* source = nullptr;
    double range = 40.0;
};

// The function-local static registers the question on the first call and hands out the same handle
// afterwards. The namespace-level constant below makes that first call during program start.
_dataDrivenSprintfHandle* AnimobSteeringQuestionText()
{
    static const WChar* const kQuestion = u"System Message: After you click OK, move mouse to steer. Hold the Ctrl key "
                                          u"to see the cursor. Click Cancel now to get off.";
    static _dataDrivenSprintfHandle* const handle = RegisterDataDrivenSprintfHandle(kQuestion, u"");
    return handle;
}

namespace {

LogFacilityHandle sLog(u"Animal");

// The root's data-driven system messages, registered once.
_dataDrivenSysMesgHandle* AnimobRepossessedMessage()
{
    // The third argument names the placeholder that repossessedMessage fills with
    // setArg(u"animobName", ...). The name has to be the same in the message text, in this format
    // list and in that call.
    static _dataDrivenSysMesgHandle* const handle =
        RegisterDataDrivenSysMesg(u"System Message: The $animobName has been repossessed by its owner.",
                                  u"System Message: The $animobName has been repossessed by its owner.",
                                  u"animobName=%s");
    return handle;
}

// Registered when the program starts.
[[maybe_unused]] _dataDrivenSprintfHandle* const sSteeringQuestionAtStart = AnimobSteeringQuestionText();

// An ASCII key as UTF-8; empty for any other text.
std::string AsciiKey(const char16_t* key)
{
    // A character above 0x7F discards the whole key rather than just itself, so two different keys
    // can't shrink to the same ASCII text. For instance u"speed" gives "speed", while u"größe"
    // gives an empty string, not "gre". A null key gives an empty string too.
    std::string out;
    for (; key != nullptr && *key != 0; ++key) {
        if (*key > 0x7F) return {};
        out.push_back(static_cast<char>(*key));
    }
    return out;
}

// One object plays all the roles its parts ask for, so a part is handed "this" under the interface
// it needs. Entry points used by the host open a FidInnerScope on the object before touching its
// parts. Most part pointers are null before createParts and some stay null for good, which is why
// nearly every forwarding method tests its pointer and has a neutral answer.
class RootObject final : public AnimalRootObject,
                         public PiDira,
                         public PixAnimalSimRoot,
                         public PixAnimalRootWorld,
                         public PixAnimalRootParts,
                         public PixAnimalRootDomain,
                         public PixAnimobStateRoot,
                         public PixAnimalRootRecordTargets,
                         public PiDobDaspSink,
                         public PiDobDeveSink,
                         public PiDobDanimSink,
                         public PixAnimobComponentRoot,
                         public PixAnimalMassRootSide,
                         public PixAnimalLocomotionWorld,
                         public PixAnimobCollisionRoot,
                         public PixAnimalRootMessageSenders,
                         public PixAnimobStateShareRoot,
                         public PixAnimalFocusWorld,
                         public PixAnimobBrainWorld,
                         public PixAnimobEditableRoot,
                         public PixVersionedXmlUser,
                         public PixAnimobRootFacesSide,
                         public PixAnimobSeatRoot,
                         public PixDswobPresenceLookup,
                         public PixAnimobInteractableRoot
{
public:
    // Only back-pointers and senders are wired here; the product's parts come later in
    // createParts. The helper members receive "this" while the object is still under construction,
    // so they may keep the pointer but must not call through it yet.
    RootObject()
        : root_(this, this, this), privateState_(this), brainOnly_(this), share_(this), editable_(this), faces_(this, this),
          viewableSide_(this), interactable1_(this), links_(this)
    {
        root_.setRecordTargets(this);
        root_.setMessageSenders(this);
        // The nested sender structs have no hidden link to the enclosing object. Their owner has
        // to be set before the first record or query reaches them, and later their addresses are
        // given to the root, the grab helper and the physics.
        hostSender_.owner = this;
        grabDaspOut_.owner = this;
        carriedBody_.owner = this;
        carrierSource_.owner = this;
    }
    ~RootObject()
    {
        // Comes first so that no repossession request is delivered to an object whose parts are
        // already going.
        unregisterRepossession();
        // Needs the physics parts alive, since it withdraws from them the pointers to carriedBody_
        // and carrierSource_.
        releaseGrabHelper();
        // Detaches the pilot tunnel from the physics root but leaves the tunnel object itself
        // standing, because its rows are still in the physics log. It is destroyed just after that
        // root.
        releaseSeatsAndActions();
        // The physics root holds the balls as components and the manager's block in its log.
        if (physicsRoot_ != nullptr) physicsRoot_->deleteMe();
        pilotTunnel_.reset();
        if (simulator_ != nullptr) delete simulator_;
        // The simulator registered with this manager in createParts, so it is deleted before the
        // manager is.
        manager_.reset();
        // The mass was constructed on the physics_ pointer and therefore goes before it.
        mass_.reset();
        physics_.reset();
        // The brain-only state uses the brain's layout.
        brainOnly_.release();
        brainPart_.reset();
        releaseViewable();
        // The viewable sees these sounds as its attachments, so they are released only after it
        // has gone.
        releaseSounds();
        if (interactable_ != nullptr) interactable_->release();
        if (cvp_ != nullptr) cvp_->deleteMe();
        // The viewable's helper goes after the art helper the content provider holds.
        if (viewHelper_ != nullptr) viewHelper_->subthob()->releaseSubthob();
        if (maker_ != nullptr) maker_->release();
    }

    // --- AnimalRootObject ---------------------------------------------------------------------
    PiDira* dira() override { return this; }
    // Makes the parts in dependency order: physics root, physics, mass, component manager,
    // registration of the state slices, then the brain and the interactable. A part that can't be
    // made, or a state log that refuses the layout, restarts the object's domain and leaves
    // partsMade_ false.
    void createParts(PixAnimobPartMaker* maker) override
    {
        FidInnerScope inside(this);
        // Kept before anything can fail, so the destructor releases the maker on the early returns
        // too.
        maker_ = maker;
        cvp_ = NewContentVp1();
        physicsRoot_ = NewRovivRoot();
        // The non-throwing form yields null when memory runs out, which the test below turns into
        // a domain restart together with the two factories' failures.
        simulator_ = new (std::nothrow) AnimobSimulator(this, &privateState_);
        if (cvp_ == nullptr || physicsRoot_ == nullptr || simulator_ == nullptr) {
            ZLOG(sLog, 4, u"AnimalRoot::createParts: a part could not be made, restarting\n");
            restartDomain();
            return;
        }
        physicsRoot_->setEnvironment(environment_);
        // The doid and type may have been given to the object before this part existed, when
        // setDoid and setDiraType could only store them in root_. New parts therefore copy them
        // from there.
        physicsRoot_->setDoid(root_.doid());
        physicsRoot_->setDiraType(root_.diraType());
        // The mass's main ball is the physics root's first component and its placement body.
        physics_ = std::make_unique<AnimobRovivMass>(physicsRoot_, environment_, this);
        mass_ = std::make_unique<AnimalPhysMass1>(physics_.get(), this);
        physics_->setMass(mass_.get());
        manager_ = std::make_unique<AnimobComponentManager>(this, physicsRoot_->stateMan());
        simulator_->setMassFace(mass_.get());
        // Has to run before usesLocomotion is asked, because the simulator reports here what it
        // needs.
        simulator_->preinitialize();
        // On the simulator's report the manager makes the locomotion controller, which registers
        // first; the simulator's "custom" and the private state follow.
        if (simulator_->usesLocomotion()) manager_->makeLocomotion(this, this);
        // The root's component number for the manager's records; the focus controller follows
        // the locomotion controller.
        manager_->setDaspCode(ControlManagerCode);
        manager_->makeFocus(this);
        // Opens the window in which components claim their slices of the state block.
        // closeRegistration below ends it, and the registrations belong between the two calls.
        manager_->openRegistration();
        simulator_->registerWith(manager_.get());
        privateState_.registerWith(manager_.get());
        // The root's own bit follows the components' block in the state log.
        if (!manager_->closeRegistration() || !share_.registerWith(physicsRoot_->stateMan())) {
            ZLOG(sLog, 4, u"AnimalRoot::createParts: the state log refused the components' block or the root's share, restarting\n");
            restartDomain();
            return;
        }
        mass_->setUsesLocomotion(simulator_->usesLocomotion());
        mass_->setBallUser(manager_->physicsAdvisor(simulator_));
        // The brain part makes the product's brain on its first doid and preinitialises it.
        brainPart_ = std::make_unique<AnimobBrain1>(this, this);
        brainPart_->setDaspCode(BrainCode);
        brainPart_->setEnvironment(environment_);
        brainPart_->setDiraType(root_.diraType());
        // Gives the brain part its first doid, at which it makes the product's brain. Fetching
        // productBrain any earlier would keep a null pointer in brain_.
        brainPart_->setDoid(root_.doid());
        brain_ = brainPart_->productBrain();
        interactable_ = maker_ != nullptr ? maker_->newInteractable() : nullptr;
        // The links let the product's code reach the object, so each product part receives them
        // before any of its own hooks run. The simulator, brain and viewable get them in their
        // factory methods.
        if (interactable_ != nullptr) interactable_->setLinks(&links_);
        // Set last and only on full success; partsReady, makeViewable and makeGrabHelper all
        // depend on it.
        partsMade_ = true;
    }
    void setTypeName(const StringId& name) override { root_.setTypeName(name); }
    void setDefaultAconfName(const char16_t* name) override { root_.setDefaultAconfName(name); }
    PixAnimobPartMaker* partMaker() override { return maker_; }
    AnimalRoot* root() override { return &root_; }
    PixAnimalSimRoot* simulatorRoot() override { return this; }
    u32 physicsType() override { return physicsMode_; }
    u32 contactType() override { return secondaryMode_; }
    // Reads the same word as steppingMode. Values 1 and 2 make the object carriable (see
    // makeGrabHelper), and 2 also makes it a tool (see isTool).
    u32 grabMode() override { return steppingMode_; }
    void setConfigurationSource(PoxScriptLuaEngine1* engine, PixAnimalAconfFiles* files) override
    {
        u64 budget = kAnimobDefaultAconfBudget;
        if (environment_ != nullptr) {
            static const StringId name(u"aconfStatementBudget");
            budget = environment_->integerVariable(name, kAnimobDefaultAconfBudget);
            // Zero or anything beyond 32 bits falls back to the default, so the cast below never
            // cuts a value. A setting of 5,000,000,000 would otherwise wrap to 705,032,704.
            if (budget == 0 || budget > 0xFFFFFFFFu) budget = kAnimobDefaultAconfBudget;
        }
        root_.setScriptEngine(engine, files, static_cast<u32>(budget));
    }
    // Matches the plain new in NewAnimalRoot. The caller must not touch the object after this
    // call.
    void deleteMe() override { delete this; }

    // --- Repossession: "onRepossession" with the versioned-XML service, for the root's doid -----
    void registerRepossession()
    {
        // Called at each start of operation; a command that is already registered is left alone.
        // Without an environment or the service nothing is kept, so the next start tries again.
        if (repossessionCommand_ != nullptr || environment_ == nullptr) return;
        repossessionXml_ = GetVersionedXmlServiceMan(environment_);
        if (repossessionXml_ == nullptr) return;
        static const StringId name(u"onRepossession");
        repossessionCommand_ = repossessionXml_->registerCommand(this, false, name, root_.doid());
    }
    void unregisterRepossession()
    {
        // Both pointers are cleared whatever happened, so the calls from the end of operation and
        // from the destructor can follow each other without unregistering twice.
        if (repossessionCommand_ != nullptr && repossessionXml_ != nullptr)
            repossessionXml_->unregisterCommand(repossessionCommand_);
        repossessionCommand_ = nullptr;
        repossessionXml_ = nullptr;
    }
    // Tells every rider and user, then answers the request as done (no content).
    void requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand*, VersionedXmlOpenRequest* request,
                        u64, PoxHttpQuery*) override
    {
        {
            // The inner braces end the object's scope before the service manager is called back,
            // so the answer goes out from outside it.
            FidInnerScope inside(this);
            faces_.repossessedNotice();
        }
        manager->onRequestedXmlDataReady(request, nullptr);
    }

    // --- PiDira -------------------------------------------------------------------------------
    void setRunMode(int mode) override
    {
        // A start runs in a fixed order: configuration source, state sink, grab helper, root, the
        // once-only physics start, viewable, repossession, then the run modes of the shown parts.
        // An end stops the root first and then releases what lives for one period of operation.
        // Physics, seats and simulator survive an end and are not started again at the next start.
        FidInnerScope inside(this);
        // The old mode is kept aside because runMode_ changes at once, so a part that asks during
        // the transition already sees the new mode.
        const int old = runMode_;
        runMode_ = mode;
        if (mode == RunModeOperating) {
            // A repeated request to operate must not register or start things a second time.
            if (old == RunModeOperating) return;
            if (!root_.hasConfigurationSource()) takeDomainConfigurationSource();
            if (!root_.hasStateSink()) root_.setStateSink(&hostSender_);
            // The grab helper exists before the records kept for it are replayed.
            makeGrabHelper();
            // Validates the configuration on the source of truth (a refusal aborts the domain).
            root_.startOperating();
            // Guards work done once in the object's life. initialized_ never returns to false, so
            // a second start after a freeze skips straight to the viewable. rootReady reports this
            // flag as well.
            if (!initialized_) {
                initialized_ = true;
                // An object that names no configuration file runs on its parts alone at once;
                // otherwise the product's simulator is initialised once the settings are applied.
                const bool nothingToRead = root_.aconfFileName().empty()
                                           && (root_.defaultAconfName() == nullptr || *root_.defaultAconfName() == 0);
                // With nothing to read, the product's simulator is initialised before the physics
                // starts. With a file it waits in stepParts until the balls and seats exist.
                if (nothingToRead && simulator_ != nullptr) {
                    // Raised before the call so that the later check in stepParts can't initialise
                    // the product a second time.
                    simulatorInitialized_ = true;
                    simulator_->initialize();
                }
                // Read now when the file is at hand, so that the mass starts with its balls.
                root_.loadAconf();
                // Follows the attempt to load the file, since startPhysics asks root_ for the mass
                // configuration straight away.
                startPhysics();
                // The product's interactable code is initialised by the component once configured.
                interactable1_.startOperating(interactable_);
            }
            // The viewable component lives for one period of operation: made here, because its
            // helpers live in the system's domain, which an object's domain does not end. The
            // body's helper registers with the viewer (and shows) before the component starts.
            if (viewable_ == nullptr && cvp_ != nullptr && partsMade_) makeViewable();
            registerRepossession();
            if (viewHelper_ != nullptr) viewHelper_->subthob()->setRunMode(RunModeOperating);
            if (cvp_ != nullptr) cvp_->setRunMode(mode);
            if (viewable_ != nullptr) viewable_->asSubthob()->setRunMode(RunModeOperating);
            return;
        }
        root_.setOperating(false);
        unregisterRepossession();
        // The helper object is kept and only stopped. At the next start makeGrabHelper finds it
        // not operating and sets it running again.
        if (grab_ != nullptr && grab_->operating()) grab_->subthob()->setRunMode(mode);
        // The end of operation releases the viewable component; the content provider, which
        // holds the art helper, resets only once it has operated.
        const bool wasOperating = old == RunModeOperating;
        // The viewable is released before the content provider changes mode, and the viewer's
        // helper goes last, after the provider has let go of the art helper.
        if (wasOperating) releaseViewable();
        if (cvp_ != nullptr && cvp_->runMode() == RunModeOperating) cvp_->setRunMode(mode);
        if (wasOperating && viewHelper_ != nullptr) {
            viewHelper_->subthob()->releaseSubthob();
            // Cleared so that the next start makes a fresh pair with makeViewable and the
            // destructor doesn't release this one again.
            viewHelper_ = nullptr;
        }
    }
    int runMode() override { return runMode_; }
    // The root's faces and those of its parts, in a fixed order; then the product's parts, each
    // once it is initialised.
    void* getInterface(const StringId& name, int index) override
    {
        // The first match wins, so the object's own faces come before those of the product. Some
        // names are answered here for good, even with null (state manager, presence, skeleton,
        // seats). Others fall through to the product when the part that would answer is absent,
        // such as the grab helper or the colliding actor.
        FidInnerScope inside(this);
        if (InterfaceQueryMatches<PiDira>(name, index)) return static_cast<PiDira*>(this);
        if (InterfaceQueryMatches<PixEditableObject>(name, index)) return static_cast<PixEditableObject*>(&editable_);
        // A game logic drives the object only when its configuration says it may.
        if (root_.aconf().gameKitVehicleControls && InterfaceQueryMatches<PixGameKitVehicleControls>(name, index))
            return static_cast<PixGameKitVehicleControls*>(&faces_);
        if (InterfaceQueryMatches<PixPaintgunTarget>(name, index)) return static_cast<PixPaintgunTarget*>(&faces_);
        // The object host asks by the plain name.
        static const StringId repossessable(u"PixWobAutoRepossessable");
        if ((name == repossessable && index <= 0) || InterfaceQueryMatches<PixWobAutoRepossessable>(name, index))
            return static_cast<PixWobAutoRepossessable*>(&faces_);
        if (name == InterfaceStringId<PixRovivStateMan>())
            return physicsRoot_ != nullptr ? physicsRoot_->stateMan() : nullptr;
        // The mass offers no presence of its own: nobody else answers for it either.
        if (name == InterfaceStringId<PiWobPresence>()) return nullptr;
        if (name == InterfaceStringId<PixAnimatableSkeleton>())
            return viewable_ != nullptr && index <= 0 ? viewable_->asAnimatableSkeleton() : nullptr;
        if (name == InterfaceStringId<PixRovivCollidingActor>()) {
            AnimobCollidingActor* actor = physics_ != nullptr ? physics_->collidingActor() : nullptr;
            if (actor != nullptr) return static_cast<PixRovivCollidingActor*>(actor);
        }
        if (grab_ != nullptr && InterfaceQueryMatches<PiWobCarriable>(name, index)) return grab_->carriable();
        if (grab_ != nullptr && InterfaceQueryMatches<PixDswobGrabHelperUser>(name, index))
            return static_cast<PixDswobGrabHelperUser*>(&faces_);
        if (name == InterfaceStringId<PixRovivForceSink>() && physics_ != nullptr) return physics_->forceSinkFace();
        if (name == InterfaceStringId<PixRovivVsnPeer>() && physicsRoot_ != nullptr) return physicsRoot_->rootPeer();
        if (name == InterfaceStringId<PixViewable>() && viewable_ != nullptr)
            return static_cast<PixViewable*>(viewable_);
        if (InterfaceQueryMatches<PiWobInteractable>(name, index)) return static_cast<PiWobInteractable*>(&interactable1_);
        if (InterfaceQueryMatches<PixSuiGoalOrientationAdvisor>(name, index)) return interactable1_.goalAdvisor();
        if (name == InterfaceStringId<PiWobSeat>()) {
            // Here the index chooses the seat instead of merely qualifying the question. A
            // negative index or one past the last seat gives null, and the product's parts are not
            // asked.
            DswobSeatHelper* helper =
                index >= 0 && static_cast<size_t>(index) < seats_.size() ? seats_[index]->seatHelper() : nullptr;
            return helper != nullptr ? helper->seat() : nullptr;
        }
        return productInterface(name, index);
    }
    // The product's parts in turn, each once its initialize has run: simulator, viewable,
    // interactable, brain; the first face found.
    void* productInterface(const StringId& name, int index)
    {
        // A part that has not been initialised is passed over, so its getInterface can't run
        // before its own setup. Each later part is asked only while no face has been found.
        void* face = nullptr;
        if (PixAnimobProductSimulator* p = simulator_ != nullptr ? simulator_->initializedProduct() : nullptr)
            face = p->getInterface(name, index);
        if (face == nullptr && viewable_ != nullptr && viewable_->initialized() && viewable_->productViewable() != nullptr)
            face = viewable_->productViewable()->getInterface(name, index);
        if (face == nullptr && interactable_ != nullptr && interactable1_.initialized())
            face = interactable_->getInterface(name, index);
        // The conditional makes p null once a face has been found, so the brain can't replace an
        // earlier part's answer.
        if (PixAnimobProductBrain* p = face == nullptr && brainPart_ != nullptr ? brainPart_->initializedProduct() : nullptr)
            face = p->getInterface(name, index);
        return face;
    }
    void setDoid(u64 doid) override
    {
        // Passes the doid to the parts that exist now. Parts made later take it from root_, so
        // root_ has to be updated even when all the others are missing.
        FidInnerScope inside(this);
        root_.setDoid(doid);
        if (physicsRoot_ != nullptr) physicsRoot_->setDoid(doid);
        if (mass_ != nullptr) mass_->setDoid(doid);
        if (cvp_ != nullptr) cvp_->setDoid(doid);
        if (brainPart_ != nullptr) brainPart_->setDoid(doid);
        if (grab_ != nullptr) grab_->subthob()->setDoid(doid);
        if (viewable_ != nullptr) viewable_->asSubthob()->setDoid(doid);
    }
    u64 doid() override { return root_.doid(); }
    void setDiraType(u32 type) override
    {
        // Besides the parts that take the doid, the focus controller follows the type. Before the
        // physics start it may hold an older one, which startPhysics refreshes.
        FidInnerScope inside(this);
        root_.setDiraType(type);
        if (physicsRoot_ != nullptr) physicsRoot_->setDiraType(type);
        if (mass_ != nullptr) mass_->setDiraType(type);
        if (brainPart_ != nullptr) brainPart_->setDiraType(type);
        if (AnimalFocusController* focus = manager_ != nullptr ? manager_->focusController() : nullptr)
            focus->setDiraType(type);
        if (grab_ != nullptr) grab_->subthob()->setDiraType(type);
        if (viewable_ != nullptr) viewable_->asSubthob()->setDiraType(type);
    }
    void setEnvironment(PixEnvironment* environment) override
    {
        // environment_ is stored first because later lookups of services, such as the pilot input,
        // zones and sounds, read it at the moment of use instead of keeping their own copy.
        FidInnerScope inside(this);
        environment_ = environment;
        if (cvp_ != nullptr) cvp_->setEnvironment(environment);
        if (physicsRoot_ != nullptr) physicsRoot_->setEnvironment(environment);
        if (physics_ != nullptr) physics_->setEnvironment(environment);
        if (brainPart_ != nullptr) brainPart_->setEnvironment(environment);
        if (AnimalFocusController* focus = manager_ != nullptr ? manager_->focusController() : nullptr)
            focus->setEnvironment(environment);
        if (grab_ != nullptr) grab_->subthob()->setEnvironment(environment);
        if (viewable_ != nullptr) viewable_->asSubthob()->setEnvironment(environment);
        if (viewHelper_ != nullptr) viewHelper_->subthob()->setEnvironment(environment);
    }
    unsigned daspPrettyPrint(char* buffer, int size, PoTbuf* state) override
    {
        FidInnerScope inside(this);
        if (buffer == nullptr || size <= 0) return 0;
        const int n = AnimalRootDaspPrettyPrintTbuf(buffer, static_cast<unsigned>(size), state);
        // The formatter's failure value is negative or zero. It becomes 0 here, because a cast of
        // a negative number to unsigned would look like a huge length.
        return n > 0 ? static_cast<unsigned>(n) : 0u;
    }
    unsigned daspPrettyParse(PoTbuf*& state, const char* text, int length) override
    {
        FidInnerScope inside(this);
        if (text == nullptr || length <= 0) return 0;
        PoTbuf* out = nullptr;
        const unsigned used = AnimalRootDasp::daspPrettyParse(&out, text, static_cast<unsigned>(length));
        // The caller's state is replaced only when some text was consumed, so a failed parse
        // leaves it as it was.
        if (used != 0) state = out;
        return used;
    }
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }

    // --- The record node: decode, then route ---------------------------------------------------
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override
    {
        FidInnerScope inside(this);
        auto record = std::make_unique<AnimalRootDasp>();
        unsigned used = 0;
        // Returning false leaves the buffer with the caller; returning true means it was consumed
        // and deleted here. The three record methods share this rule, and the senders further down
        // depend on it when they delete a refused buffer.
        if (AnimalRootDaspDemarshal(buffer, offset, length, record.get(), &used) != Ok) return false;
        root_.receiveState(*record);
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override
    {
        FidInnerScope inside(this);
        auto record = std::make_unique<AnimalRootDeve>();
        unsigned used = 0;
        if (AnimalRootDeveDemarshal(buffer, offset, length, record.get(), &used) != Ok) return false;
        // A copy that is not the source of truth still consumes the request and reports success,
        // but it does not act on it.
        if (root_.sourceOfTruth()) root_.receiveChangeRequest(sender, *record);
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
    {
        FidInnerScope inside(this);
        auto record = std::make_unique<AnimalRootDanim>();
        unsigned used = 0;
        if (AnimalRootDanimDemarshal(buffer, offset, length, record.get(), &used) != Ok) return false;
        root_.receiveBroadcast(*record);
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    bool readyToGoOperating() override
    {
        FidInnerScope inside(this);
        return root_.readyToGoOperating();
    }
    int step() override
    {
        FidInnerScope inside(this);
        return root_.step();
    }
    Name name() override { return Name(root_.displayName().c_str()); }

    // --- PixAnimalRootWorld, PixAnimalRootParts, PixAnimalRootDomain --------------------------
    u64 worldStep() override { return cvp_ != nullptr ? static_cast<u64>(cvp_->currentStepNumber()) : 0; }
    // The world clock's current step, the physics step without one.
    s64 clockStep()
    {
        // Prefers the world clock, so that placements and grab requests are stamped with the step
        // the rest of the world uses.
        return cvp_ != nullptr && cvp_->wobClock() != nullptr ? cvp_->wobClock()->currentStepNumber : physicsStep();
    }
    s64 physicsStep() override
    {
        // The physics root's clock is asked only when an environment is there. Otherwise the
        // content provider's step stands in, and without that the answer is 0.
        if (physicsRoot_ != nullptr && environment_ != nullptr) return physicsRoot_->clockStep();
        return cvp_ != nullptr ? cvp_->currentStepNumber() : 0;
    }
    // The constant seed makes the derived numbers depend on step and counter alone, so copies that
    // ask for the same pair get the same number.
    u32 physicsSeed() override { return 0; }
    // Until the physics state is wired: the 20-bit replicated unit of (step, counter).
    u32 stateRandomInteger(s64 step, u32 counter) override
    {
        // Scales the unit value by 2 to the 20th power and drops the fraction: a unit of 0.5 gives
        // 524,288.
        return static_cast<u32>(AnimobRootRandomUnit(physicsSeed(), static_cast<u64>(step), counter) * 1048576.0);
    }
    // The order carries meaning: physics first, then parts that were waiting for settings, then
    // seats, grab helper and queries that read the new state, then brain, interactable, sounds and
    // the viewable. Each waiting part has a flag, so an object whose file arrives late catches up
    // over its steps without a separate start.
    void stepParts() override
    {
        // The physics computes its log to the clock's step; the components advance inside it.
        if (physicsRoot_ != nullptr && operatingPhysics_) physicsRoot_->step();
        // Steps after the physics root, so it sees the state that root has just computed.
        if (DswobCollidingActorHelper* helper = physics_ != nullptr ? physics_->collidingActorHelper() : nullptr)
            if (operatingPhysics_) helper->subthob()->step();
        // A file loaded after the physics started gives the mass its balls and springs now.
        if (!massConfigured_ && operatingPhysics_ && root_.settingsApplied() && mass_ != nullptr) {
            AnimobMassConfig config;
            // Stays false while root_ has no configuration to give, so the question is asked again
            // at the next step. An answer without balls or springs ends the waiting but leaves the
            // mass as it is.
            massConfigured_ = root_.massConfig(&config);
            if (massConfigured_ && (config.balls.size() > 0 || !config.springs.empty()))
                mass_->readConfiguration(physicsStep(), config);
        }
        // Seats and actions need the settings for their entries and a running physics for their
        // steps, so both conditions are tested together.
        if (!seatsMade_ && root_.settingsApplied() && operatingPhysics_) makeSeatsAndActions();
        // The product's simulator starts once its configuration, balls and seats are there.
        if (!simulatorInitialized_ && seatsMade_ && massConfigured_ && simulator_ != nullptr) {
            simulatorInitialized_ = true;
            simulator_->initialize();
        }
        // The simulator registers the control record as it starts.
        if (!pilotTunnelTried_ && seatsMade_ && (simulatorInitialized_ || simulator_ == nullptr)) {
            // One attempt is made. A service that refuses the tunnel is not asked again at every
            // step.
            pilotTunnelTried_ = true;
            makePilotTunnel();
        }
        // Seats and actions step before the grab helper and before the brain, so the product's
        // brain sees this step's riders and users.
        stepSeatsAndActions();
        stepGrabHelper();
        reportPrivilegeViolation();
        checkActivityZone();
        if (pilotTunnel_ != nullptr) pilotTunnel_->subthob()->step();
        // A placement a game logic asked for: the whole body there, at rest, at its step.
        // One whose step lies outside the clock's window stays pending and is tried again each step.
        AnimobPendingPlacement moved;
        const AnimobPendingPlacement* pending = faces_.pendingPlacement();
        // The window is tested before takePendingPlacement, which removes the request. With the
        // two tests the other way round, a placement for a step outside the window would be lost
        // instead of waiting.
        if (pending != nullptr && clockWindowHolds(static_cast<s64>(pending->step)) && faces_.takePendingPlacement(&moved)
            && mass_ != nullptr && operatingPhysics_)
            mass_->place(static_cast<s64>(moved.step), moved.position, Triple(0.0, 0.0, 0.0), moved.orientation, true, -1);
        // This step's queries read the hits reported during the previous one.
        faces_.swapHitRecords();
        // Runs inside a call context, so that root_ knows which product method is active and
        // stepOfCall has a context to answer from.
        if (brainPart_ != nullptr) call("step", 2, [&] { brainPart_->step(); });
        // Follows the brain's step, so a change the brain made in this step goes out in this step.
        brainOnly_.sendIfChanged();
        if (AnimalFocusController* focus = manager_ != nullptr ? manager_->focusController() : nullptr)
            if (operatingPhysics_) focus->step();
        if (initialized_) interactable1_.step();
        // Placed after the brain and the interactable, which may fill the rider's control record
        // through the links. What they write is sent in the same step.
        submitRiderRecord();
        // Needs only the settings, not the physics; the sounds get their position later, once the
        // physics operates.
        if (!soundsMade_ && root_.settingsApplied()) makeSounds();
        placePlayingSounds();
        // The viewable component and the art helper that loads its model.
        if (viewable_ != nullptr && viewable_->runMode() == RunModeOperating)
            call("step", ViewableCallMode, [&] {
                // cvp_ is not tested here because setRunMode makes a viewable only when a content
                // provider exists. The art helper steps first, so a model it finished loading is
                // there for the component.
                cvp_->subthobMan()->step();
                viewable_->asSubthob()->step();
            });
    }
    bool partsReady() override { return partsMade_; }
    void exitDomain() override { FidExit(); }
    void restartDomain() override { FidRestart(); }

    // --- PixAnimobStateRoot -------------------------------------------------------------------
    u32 diraType() override { return root_.diraType(); }
    PiTbufSink* stateSink() override { return &hostSender_; }
    s64 contentStep() override { return physicsStep(); }
    void notifyEdited() override {}

    // --- PixAnimalRootRecordTargets -----------------------------------------------------------
    // The mass's records reach its colliding-actor helper and the component manager's its focus;
    // until the framework's brain, viewable, seat and action parts exist theirs have nowhere to go.
    void partChangeRequest(u64 sender, const AnimalRootDeve& record) override
    {
        // Each test compares a code with one part's number, so at most one part takes the record.
        // A record for a part that does not exist is dropped without an error. All seats share one
        // field of the record and all actions another, with the code telling which seat or action
        // is meant.
        if (record.code == 6 && pilotTunnel_ != nullptr) pilotTunnel_->receiveDeve(sender, record.suiTunnel);
        if (record.code == 131 && physics_ != nullptr) physics_->receiveDeve(sender, record.physMass);
        if (record.code == AnimobViewableSelector && viewable_ != nullptr) viewable_->handleDeve(sender, record.viewable);
        if (record.code == GrabHelperCode && grab_ != nullptr) grab_->receiveDeve(sender, record.grabHelper);
        if (DswobSeatHelper* seat = seatHelperOfCode(record.code)) seat->receiveDeve(sender, record.seat);
        if (DswobActionHelper* action = actionHelperOfCode(record.code)) action->receiveDeve(sender, record.action);
    }
    void partBroadcast(const AnimalRootDanim& record) override
    {
        if (record.code == 6 && pilotTunnel_ != nullptr) pilotTunnel_->receiveDanim(record.suiTunnel);
        if (record.code == 131 && physics_ != nullptr) physics_->receiveDanim(record.physMass);
        if (record.code == 132 && manager_ != nullptr) manager_->receiveDanim(record.controlManager);
        // The brain's broadcasts also come through here when this copy sends them itself, because
        // broadcastToAll hands the record back to this method.
        if (record.code == BrainCode && brainPart_ != nullptr) brainPart_->receiveDanim(record.brain);
        if (record.code == AnimobViewableSelector && viewable_ != nullptr) viewable_->handleDanim(record.viewable);
        if (record.code == GrabHelperCode && grab_ != nullptr) grab_->receiveDanim(record.grabHelper);
        if (DswobSeatHelper* seat = seatHelperOfCode(record.code)) seat->receiveDanim(record.seat);
        if (DswobActionHelper* action = actionHelperOfCode(record.code)) action->receiveDanim(record.action);
    }
    void partState(const AnimalRootDasp& record) override
    {
        if (record.code == 134) brainOnly_.receive(record.persistentBrainOnlyState);
    }
    bool hasGrabHelper() override { return grab_ != nullptr; }
    // 0 lying free, 1 in the hand, 2 put away.
    u32 grabCarryState(s64 step) override { return grab_ != nullptr ? DswobGrabCarryMode(grab_->stateAt(step, nullptr)) : 0; }
    void grabHelperState(const AnimalRootDasp& record) override
    {
        if (grab_ != nullptr) grab_->receiveDasp(record.grabHelper);
    }
    AnimobMessageVerdict validateMessage(const AnimobObjectMessage& message) override
    {
        // Without a product brain the verdict says that nobody judged the message, which leaves
        // the decision to root_.
        if (brain_ == nullptr) return AnimobMessageVerdict::NoValidator;
        return brain_->validateMessage(message);
    }
    // The permission manager's answer for "admin" with the sender bound as "senderDoid".
    // A violation by the local user's avatar: the privilege assistant tells the user until when its
    // moving is suspended.
    void privilegeViolation(u64 doid) override
    {
        // The notice reaches copies of the object on many clients. Only the one whose own pilot is
        // the offender goes on to show it.
        if (cvp_ == nullptr || environment_ == nullptr || doid != localPilotDoid()) return;
        auto* avatar = static_cast<PiWobAvatar*>(cvp_->interfaceOfDoid(doid, InterfaceStringId<PiWobAvatar>(), -1));
        auto* assistant =
            static_cast<PoxAvPrivClientAssistant1*>(environment_->variable(AvPrivClientAssistantEnvName));
        if (avatar == nullptr || assistant == nullptr) return;
        // Stays 0.0 unless the avatar fills in the time.
        double end = 0.0;
        FidGuardedCall(avatar, [&] { avatar->privilegeSuspended(AvPrivIdCanMove, &end); });
        // Static storage keeps the text's address valid after this method returns; the call below
        // passes that address as an integer argument.
        static const WChar canMove[] = u"canMove";
        FidGuardedCall(assistant, [&] {
            assistant->avPrivDenied(AvPrivIdCanMove, end, static_cast<u64>(reinterpret_cast<uintptr_t>(canMove)));
        });
    }
    bool senderIsAdmin(u64 sender) override
    {
        auto* perm = environment_ != nullptr ? static_cast<PixPermMan*>(environment_->variable(PermManEnvName))
                                             : nullptr;
        // Without a permission manager nobody counts as an administrator.
        if (perm == nullptr) return false;
        const PermissionBinding bindings[] = {{"senderDoid", ScriptValue(static_cast<double>(sender))}};
        // Deny is passed as the default answer, and the result has to be a number equal to
        // PermResultAllow. A nil, a text or any other number therefore counts as a refusal.
        const ScriptValue answer =
            perm->checkPerm(u"admin", massPosition(), 1, bindings, ScriptValue(static_cast<int>(PermResultDeny)), false);
        return answer.isNumber() && static_cast<double>(answer) == static_cast<double>(PermResultAllow);
    }

    // --- PixAnimalSimRoot ---------------------------------------------------------------------
    PixAnimobProductSimulator* makeProductSimulator() override
    {
        PixAnimobProductSimulator* product = maker_ != nullptr ? maker_->newSimulator() : nullptr;
        // Given before the simulator is returned, so even the product's first hook can reach the
        // object. Null is a valid result for an object without its own simulator.
        if (product != nullptr) product->setLinks(&links_);
        return product;
    }
    void pushPhase(u32 kind, s64 step, const char* name, u32 flag) override
    {
        // Starts a call context that root_ reads for the step, kind and flag of the product call
        // under way. Calls may nest, so every push needs its own popPhase.
        AnimobCallContext c;
        c.kind = kind;
        c.stepValue = step;
        c.method = name;
        c.mode = flag;
        // A deque doesn't move its elements when one is added at the end. root_ keeps pointers to
        // the contexts of outer calls, which a vector would leave dangling when it grew.
        phases_.push_back({c, nullptr});
        phases_.back().previous = root_.pushCallContext(&phases_.back().context);
    }
    void popPhase() override
    {
        // A pop without a push is ignored. Otherwise the outer context is put back before the
        // inner one is destroyed, so root_ never points at a context that has gone.
        if (phases_.empty()) return;
        root_.popCallContext(phases_.back().previous);
        phases_.pop_back();
    }
    // Answers 0 outside any context, the same as inside a context of kind 0. A caller that must
    // tell the two apart can use callContext instead.
    u32 phaseKind() override { return root_.callContext() != nullptr ? root_.callContext()->kind : 0; }
    s64 phaseStep() override { return root_.callContext() != nullptr ? root_.callContext()->stepValue : 0; }
    void setPhaseQueryFlag() override
    {
        if (root_.callContext() != nullptr) root_.callContext()->flag = true;
    }
    s64 currentStep() override { return root_.stepOfCall(); }
    u64 contentId() override { return root_.doid(); }
    u64 rootFaceValue(u32) override { return 0; }
    const char16_t* brainStateName() override { return root_.displayName().c_str(); }
    const char16_t* configString(const char16_t* key, const char16_t* fallback) override
    {
        // Only a real string counts: a number under the key gives the fallback, not its text.
        const ScriptValue v = root_.appKey(AsciiKey(key).c_str());
        if (!v.isString()) return fallback;
        const WChar* text = static_cast<const WChar*>(v);
        // The text is copied into a map keyed by name, and map entries keep their place. The
        // returned pointer therefore outlives the script value, but a later call with the same key
        // may rewrite the text behind it.
        std::u16string& kept = strings_[AsciiKey(key)];
        kept = text != nullptr ? text : u"";
        return kept.c_str();
    }
    double configDouble(const char16_t* key, double fallback) override
    {
        const ScriptValue v = root_.appKey(AsciiKey(key).c_str());
        return v.isNumber() ? static_cast<double>(v) : fallback;
    }
    s32 configInteger(const char16_t* key, s32 fallback) override
    {
        const ScriptValue v = root_.appKey(AsciiKey(key).c_str());
        if (!v.isNumber()) return fallback;
        const double d = static_cast<double>(v);
        // The range is checked before the cast, because converting a double that doesn't fit is
        // undefined in C++. A value of 2.9 becomes 2 and -2.9 becomes -2, while 3,000,000,000 or a
        // NaN gives the fallback.
        return d >= -2147483648.0 && d <= 2147483647.0 ? static_cast<s32>(d) : fallback;
    }
    const ScriptValue* configScriptValue(const char16_t* key, const ScriptValue* fallback) override
    {
        ScriptValue v = root_.appKey(AsciiKey(key).c_str());
        if (v.isNil() || !v.isValid()) return fallback;
        // The copy lives in a deque that only grows at its end, so pointers handed out earlier
        // stay valid as long as the object does. Nil and invalid values are not kept; for them the
        // caller's own fallback pointer is returned.
        values_.push_back(v);
        return &values_.back();
    }
    void setProductConfig(const void* bytes, u32 length) override
    {
        root_.keepBlockA(bytes, length);
        // The length is remembered here because blockA, unlike blockB, is read back without one.
        blockALength_ = length;
    }
    const void* productConfig(u32* length) override
    {
        if (length != nullptr) *length = blockALength_;
        return root_.blockA();
    }
    void setRootValueB(const void* bytes, u32 length) override { root_.keepBlockB(bytes, length); }
    u8* rootValueB(u32* length) override { return const_cast<u8*>(root_.blockB(length)); }
    // Has to be set before the physics starts: startPhysics reads it once to decide whether the
    // mass collides with other actors.
    void setPhysicsMode(u32 mode, bool) override { physicsMode_ = mode; }
    void setSecondaryMode(u32 mode) override { secondaryMode_ = mode; }
    void enableCustomPhysicsOption() override { customPhysics_ = true; }
    bool trackedBallActive(s64 step) override { return physics_ != nullptr && physics_->mainBallActive(step); }
    void ballPositionVelocity(u32 ball, s64 step, Triple* position, Triple* velocity) override
    {
        // Both results start at zero, so a missing physics part gives the origin at rest. Either
        // output pointer may be null.
        Triple p(0.0, 0.0, 0.0), v(0.0, 0.0, 0.0);
        if (physics_ != nullptr) physics_->ballPosVel(ball, step, &p, &v);
        if (position != nullptr) *position = p;
        if (velocity != nullptr) *velocity = v;
    }
    // Read at each start of operation by makeGrabHelper, so the product has to choose the mode
    // before then to be carriable from the start.
    void setSteppingMode(u32 mode) override { steppingMode_ = mode; }
    u32 steppingMode() override { return steppingMode_; }
    // The carry state shown (1 free) and the carrier.
    u32 attachmentStatus(s64 step) override { return AnimobCarryDisplayState(grabCarryState(step)); }
    u64 attachedDoid(s64 step) override { return carrierDoid(step); }
    // The product's own placing of the object on the source of truth, as requests its grab helper
    // decides there at once and tells the other copies (elsewhere nothing): doid 0 lets the holder
    // drop it; otherwise that avatar grabs it, as its pick-up takes the object (a tool into the
    // hand, anything else into the possessions), or takes it the other way.
    void grabCommand(u64 doid, bool grab) override
    {
        if (grab_ == nullptr || !grab_->operating() || !root_.sourceOfTruth()) return;
        // For a tool, grab true means the hand and false means the possessions. For anything else
        // it is reversed: true puts the object away and false brings it into the hand. Comparing
        // grab with isTool covers all four cases.
        if (doid == 0) {
            // A drop is addressed to the present holder, so an object that lies free ignores the
            // command.
            if (const u64 holder = carrierDoid(clockStep())) grab_->requestDrop(holder);
        } else if (grab == isTool()) {
            grab_->requestToHand(doid);
        } else {
            grab_->requestPutAway(doid);
        }
    }
    void* findSeatEntry(const char16_t* key) override
    {
        // The result is a handle into the configuration, valid as long as that is. seatQuery turns
        // it back into a seat entry, and transformThroughEntry compares it by address.
        return const_cast<AnimobAconfSeat*>(root_.seatByName(key != nullptr ? key : u""));
    }
    // Whether someone rides the configuration's seat at the step.
    u32 seatQuery(void* entry, s64 step) override
    {
        const auto* config = static_cast<const AnimobAconfSeat*>(entry);
        if (config == nullptr) return 0;
        // Matches by name because the handle is a configuration entry, not a seat. An entry beyond
        // the seats that were made finds no match and counts as unoccupied.
        for (const auto& seat : seats_)
            if (seat->name() == config->name) return seat->riderAt(step) != 0 ? 1 : 0;
        return 0;
    }
    u32 seatCheck(void*, s64) override { return 0; }
    u32 seatStepQuery(void*) override { return 0; }
    void* findActionEntry(const char16_t* key) override
    {
        return const_cast<AnimobAconfAction*>(root_.actionByName(key != nullptr ? key : u""));
    }
    u32 actionQuery(void*) override { return 0; }
    void actionCommand(void*, u32, u32, u32) override {}
    // A pose in a seat's frame turned into the world: the seat's pose at the step, then the local
    // position turned by it and the local orientation applied before it.
    bool transformThroughEntry(void* entry, s64 step, const Triple& position, const FastOri& orientation,
                               Triple* outPosition, FastOri* outOrientation) override
    {
        // Only a seat of the configuration has a frame; other entries (actions) are not seats.
        const AnimobAconfSeat* config = nullptr;
        // The address is compared with the known seat entries instead of being cast, since the
        // caller may pass an entry of another kind. Reading such an entry as a seat would misread
        // its memory.
        for (const AnimobAconfSeat& candidate : root_.aconf().seats)
            if (&candidate == entry) config = &candidate;
        // The result is a failure flag: true means no pose could be given and the outputs are
        // untouched, false means they were filled.
        if (config == nullptr) return true;
        for (const auto& seat : seats_) {
            if (seat->name() != config->name) continue;
            Triple at(0.0, 0.0, 0.0);
            FastOri turned = FastOri::identity();
            if (!seat->seatPose(step, &at, &turned)) return true;
            Triple right, up, back;
            turned.rightUpBackward(&right, &up, &back);
            // The local offset is laid out along the seat's own axes and added to its place. With
            // the seat at (10, 0, 0) and unturned, a local (0, 1, 2) becomes (10, 1, 2).
            if (outPosition != nullptr)
                *outPosition = Triple(at.x_ + right.x_ * position.x_ + up.x_ * position.y_ + back.x_ * position.z_,
                                      at.y_ + right.y_ * position.x_ + up.y_ * position.y_ + back.y_ * position.z_,
                                      at.z_ + right.z_ * position.x_ + up.z_ * position.y_ + back.z_ * position.z_);
            if (outOrientation != nullptr) FastOri::apply(orientation, turned, outOrientation);
            return false;
        }
        return true;
    }
    void presenceCommand(void*, u64) override {}
    void setFlagWordBit0() override { flagWord_ |= 1; }
    bool entryTestA(u32, void*) override { return false; }
    bool rootTestA(u32) override { return false; }
    void declareStepRecord(PixMarshaller* marshaller, const void* initial) override
    {
        // The registered format has wider effects: it decides whether a pilot tunnel is made and
        // how large the rider's control record is.
        faces_.registerPilotInput(marshaller, initial);
    }
    const void* stepRecordAt(s64 step) override { return faces_.pilotInputAt(step); }
    void registerMessageMarshaller(PixMarshaller* marshaller) override { root_.registerMessageType(marshaller); }
    int stepEntryState() override { return -1; }
    void* stepEntry() override { return nullptr; }
    PixRovivCompass* compass() override { return nullptr; }
    double groundDistance(double maximum, const Triple&, const Triple&, s64) override { return maximum; }
    u32 randomInteger() override { return root_.randomInteger(); }
    double randomUnit() override { return root_.randomDouble(); }
    u32 randomIntegerFrom(u32 a, u32 b, u32 c) override
    {
        // The first two words form one 64-bit step, a as the high half and b as the low half. With
        // a = 1 and b = 2 the step is 4,294,967,298.
        return stateRandomInteger(static_cast<s64>(static_cast<u64>(a) << 32 | b), c);
    }
    double randomUnitFrom(u32 a, u32 b, u32 c) override
    {
        return AnimobRootRandomUnit(physicsSeed(), static_cast<u64>(a) << 32 | b, c);
    }
    void clearOptionC() override { optionC_ = false; }
    bool optionC() override { return optionC_; }
    bool inStepWindow(s64) override { return root_.inStepWindow(); }
    bool optionD() override { return root_.aconf().constrainMotionToUp; }
    bool storedBodyPosition(s64, Triple*) override { return false; }

    // --- The physics parts --------------------------------------------------------------------
    PoxRovivRoot* physicsRoot() override { return physicsRoot_; }
    AnimobComponentManager* componentManager() override { return manager_.get(); }
    AnimobBrain1* brainPart() override { return brainPart_.get(); }
    PixEditableObject* editable() override { return &editable_; }
    AnimobRootFaces* faces() override { return &faces_; }

    // --- PixAnimobRootFacesSide: its seats, actions, grab helper and pilot input tunnel say who
    // rides, uses, carries or drives the object; nobody without them ------------------------------
    u64 rootDoid() override { return root_.doid(); }
    u64 ownerDoid() override { return root_.state().dStatic.ownerDoid; }
    bool carriableOnlyByOwner() override { return root_.aconf().carriable.carriableOnlyByOwner; }
    StringId vehicleClass() override { return StringId(root_.aconf().gameKitVehicleClass.c_str()); }
    bool aconfLoaded() override { return root_.aconfLoaded(); }
    PixActivityZone* activityZoneHere() override
    {
        PixZoneMan* zones = environment_ != nullptr ? GetZoneMan(environment_) : nullptr;
        return zones != nullptr ? static_cast<PixActivityZone*>(zones->interfaceAt(massPosition(), "PixActivityZone"))
                                : nullptr;
    }
    StringId objectName() override { return StringId(root_.displayName().c_str()); }
    void* rootInterface(const StringId& name, s32 index) override { return getInterface(name, index); }
    StringId grabDropPermission() override { return StringId(root_.aconf().carriable.grabDropPerm.c_str()); }
    int massPositionAndSize(s64 step, Triple* position, double* size) override
    {
        Triple v;
        // The result follows the 0-for-success manner: 1 means ball 0 has no state at that step,
        // and then the size is not written. Without a mass the size is 1.0.
        if (physics_ == nullptr || !physics_->ballPosVel(0, step, position, &v)) return 1;
        *size = mass_ != nullptr ? mass_->boundRadius() : 1.0;
        return 0;
    }
    // In the hand of this client's pilot the object takes the pilot's input as a tool; in any other
    // state or hand it lets go of it. (The highlight and the sounds do not follow the state yet.)
    void grabStateChanged(u8 state, PiWobCarrier* carrier) override
    {
        // Stays null unless the object is in a hand, the carrier has an avatar face and that
        // avatar is piloted from this client.
        PixWobUiEventManager* input = nullptr;
        if (state == GrabStateInHand && carrier != nullptr && cvp_ != nullptr) {
            auto* avatar = static_cast<PiWobAvatar*>(carrier->queryInterface(InterfaceStringId<PiWobAvatar>(), -1));
            const u64 local = cvp_->localHostAddr();
            // A local address of 0 is excluded first; otherwise it would match an avatar that
            // reports 0 because nobody pilots it.
            if (avatar != nullptr && local != 0 && avatar->pilotHostAddr() == local)
                input = static_cast<PixWobUiEventManager*>(
                    carrier->queryInterface(InterfaceStringId<PixWobUiEventManager>(), -1));
        }
        // Runs at each change, before any new input is attached, so the object never listens to
        // the old holder and the new one at once.
        interactable1_.deactivateToolUi();
        if (input != nullptr) interactable1_.activateToolUi(input);
    }
    void grabStepNotice(s64) override {}
    void actionStepNotice(u32, s64) override {}
    void seatPutOff(u32 seat, s64 step) override
    {
        // A null presence leaves the seat empty from that step on. The index is checked against
        // the helpers, since the call may come before any exist.
        if (seat < seatHelpers_.size()) seatHelpers_[seat]->forceRiderFromPresence(step, nullptr);
    }
    s64 stepOfCall() override { return root_.stepOfCall(); }
    u32 seatCount() override { return static_cast<u32>(seats_.size()); }
    s32 driverSeat() override
    {
        // The first seat marked as the driver's wins if the configuration marks several. The index
        // equals the position in seats_ and seatHelpers_; -1 means the object can't be driven.
        for (const auto& seat : seats_)
            if (seat->driver()) return seat->seatIndex();
        return -1;
    }
    // Names who sits there. seatPilotDoid below asks the pilot input service instead, so the two
    // can differ.
    u64 seatRider(u32 seat, s64 step) override { return seat < seats_.size() ? seats_[seat]->riderAt(step) : 0; }
    // The pilot input service names the pilots and holds the tunnel; without it nobody pilots.
    u64 seatPilotDoid(u32 seat, s64 step) override
    {
        PixAnimobPilotInput* input = GetAnimobPilotInput(environment_);
        return input != nullptr ? input->seatPilot(root_.doid(), seat, step) : 0;
    }
    u64 seatPilotHostAddr(u32, s64) override { return 0; }
    bool seatBusy(u32) override { return false; }
    u32 actionCount() override { return static_cast<u32>(actions_.size()); }
    u64 actionUser(u32 action, s64 step) override
    {
        return action < actions_.size() ? actions_[action]->actorAt(step) : 0;
    }
    // The grab helper's state at the step; being taken out into the hand counts as being picked up.
    u32 carryCode(s64 step) override
    {
        if (grab_ == nullptr) return 0;
        const u8 state = grab_->stateAt(step, nullptr);
        // Values 0 to 5 pass unchanged and anything higher is reported as 1: 4 stays 4, while 7
        // becomes 1.
        return state < 6 ? state : 1;
    }
    u64 carrierDoid(s64 step) override { return grab_ != nullptr ? grab_->carrierDoidAt(step) : 0; }
    // The carrier pilots what it carries.
    u64 grabPilotDoid(s64 step) override { return carrierDoid(step); }
    u64 grabPilotHostAddr(s64 step) override { return grab_ != nullptr ? grab_->pilotHostAddr(step) : 0; }
    bool carriedPose(s64 step, Triple* position, FastOri* orientation) override
    {
        // Without a carrier at that step the outputs are left alone, so the caller must check the
        // result before reading them.
        if (grab_ == nullptr || grab_->carrierAt(step) == nullptr) return false;
        grab_->carriedPose(step, position, orientation);
        return true;
    }
    // Let go by its carrier, the mass lies at rest where the grab helper found the drop valid.
    void massLetGo(s64 step) override
    {
        Triple at(0.0, 0.0, 0.0);
        FastOri orientation = FastOri::identity();
        // When the helper has no valid drop pose the mass is not moved. Only the position is used;
        // the velocity is zero, so the object doesn't inherit the carrier's motion.
        if (grab_ != nullptr && mass_ != nullptr && grab_->validDropPose(&at, &orientation))
            mass_->placeOnTerrain(step, at, Triple(0.0, 0.0, 0.0), -1);
    }
    void massSetState(s64 step, const Triple& position, const Triple& velocity) override
    {
        if (mass_ != nullptr) mass_->placeOnTerrain(step, position, velocity, -1);
    }
    void massFollowCarrier(s64 step) override
    {
        // Needs both the physics and the grab helper, because the pose followed is the carrier's
        // as the helper reports it.
        if (physics_ != nullptr && grab_ != nullptr) physics_->followCarriedBody(step);
    }
    void controlManagerGrabbed(s64) override {}
    u32 simulatorInnerState(u64* doid) override
    {
        *doid = 0;
        return 0;
    }
    u64 localPilotDoid() override { return cvp_ != nullptr ? cvp_->pilotDoid() : 0; }
    // The avatar's face for the orientation it steers toward: the object's own, else its presence's.
    PixSuiGoalOrientationSource* goalSourceOf(u64 doid)
    {
        if (cvp_ == nullptr || doid == 0) return nullptr;
        const StringId face = InterfaceStringId<PixSuiGoalOrientationSource>();
        // The avatar's own object is asked first. Its presence is a second chance, for avatars
        // that offer the face only there.
        if (void* own = cvp_->interfaceOfDoid(doid, face, -1)) return static_cast<PixSuiGoalOrientationSource*>(own);
        PiWobPresence* presence = presenceOf(doid);
        return presence != nullptr ? static_cast<PixSuiGoalOrientationSource*>(presence->presenceQueryInterface(face, -1))
                                   : nullptr;
    }
    // The configuration's pilot trigger of that name, started on the target when it takes advice.
    void startPilotTrigger(const StringId& which, u64 target)
    {
        auto* advisable = cvp_ != nullptr ? static_cast<PixEmotionAdvisable*>(cvp_->interfaceOfDoid(
                                                target, InterfaceStringId<PixEmotionAdvisable>(), -1))
                                          : nullptr;
        // Does nothing when the target takes no advice or the configuration names no triggers, so
        // playEmotion can call it for any target.
        if (advisable == nullptr || root_.aconf().pilotTriggers.empty()) return;
        const AnimobPilotTrigger* trigger = root_.aconf().pilotTrigger(which.chars());
        if (trigger == nullptr) return;
        EmotionStartInfo start;
        // An empty name leaves the field at its default, so the avatar decides the missing part
        // itself.
        if (!trigger->emotionName.empty()) start.emotionName = StringId(trigger->emotionName.c_str());
        if (!trigger->libName.empty()) start.skeletonName = StringId(trigger->libName.c_str());
        advisable->adviseEmotion(nullptr, start);
    }
    PiWobPresence* presenceOf(u64 doid) override
    {
        // Most lookups of another object go through here. Null covers three cases alike: no
        // content provider, a doid of 0 and an object that offers no presence.
        return cvp_ != nullptr && doid != 0
                   ? static_cast<PiWobPresence*>(cvp_->interfaceOfDoid(doid, InterfaceStringId<PiWobPresence>(), -1))
                   : nullptr;
    }
    // The mass's main ball, as its contact state stands, against the doid's collision tester at
    // the step of the call (only outside a context or in one of kind 0 or 1): the nearest contact
    // within 128 m.
    bool contactWith(u64 doid, Triple* point, double* distance) override
    {
        if (cvp_ == nullptr || physics_ == nullptr || doid == 0) return false;
        // A context of a kind above 1 refuses the question. Outside any context it is allowed.
        const AnimobCallContext* context = root_.callContext();
        if (context != nullptr && context->kind > 1) return false;
        auto* tester = static_cast<PixRovivCollTester*>(
            cvp_->interfaceOfDoid(doid, InterfaceStringId<PixRovivCollTester>(), -1));
        // An identifier of 0 can't stand for a tester in the contact state filled below, so such a
        // tester is not asked.
        if (tester == nullptr || tester->collTesterId() == 0) return false;
        const s64 step = root_.stepOfCall();
        Triple position, velocity;
        if (!physics_->ballPosVel(0, step, &position, &velocity)) return false;
        auto state = std::make_unique<RovivBallContactState>();
        // Starts from the ball's real contact state, so the tester sees its usual surroundings.
        // The copy is then changed for this question, and the ball's own state is not touched.
        if (const RovivBallContactState* own = physics_->contactState(0)) *state = *own;
        state->step = step;
        state->doid = root_.doid();
        state->rootValue3 = tester->collTesterId();
        state->positionBefore = position;
        state->velocityBefore = velocity;
        // Widened to the question's limit, so the tester also reports surfaces that the ball is
        // far from touching.
        state->contactRadius = ContactLimit;
        state->deepest = nullptr;
        // The slots came along with the copy and may hold the ball's real contacts with other
        // things. Left in place, one of them could be returned as the nearest point of the object
        // asked about.
        for (RovivContactSlot& slot : state->slots) slot = RovivContactSlot{};
        tester->addContacts(state.get(), state->slots, RovivContactSlotCount);
        const RovivContactSlot* nearest = nullptr;
        // Keeps the smallest distance and, between equal ones, the first. Distances of 3.0, 0.5
        // and 2.0 select the second slot; free slots are skipped.
        for (const RovivContactSlot& slot : state->slots)
            if (slot.kind != RovivContactFree && (nearest == nullptr || slot.distance < nearest->distance))
                nearest = &slot;
        if (nearest == nullptr) return false;
        *point = nearest->point;
        *distance = nearest->distance;
        return true;
    }
    bool pilotTunnelEntry(s64 step, const u8** bits, u32* bitCount) override
    {
        PixAnimobPilotInput* input = GetAnimobPilotInput(environment_);
        return input != nullptr && input->tunnelEntry(root_.doid(), step, bits, bitCount);
    }

    // --- PixAnimobEditableRoot ----------------------------------------------------------------
    AnimalRoot* editedRoot() override { return &root_; }
    u64 editedDoid() override { return root_.doid(); }
    RunMode editedRunMode() override { return static_cast<RunMode>(runMode_); }
    int editedModeWord() override { return static_cast<int>(flagWord_); }
    // Without a grab helper the object is free where its mass is at the physics step.
    bool placement(EdpropPosOrDel* out) override
    {
        root_.validateAconf();
        *out = EdpropPosOrDel{};
        out->posMode = 0;
        out->position = Triple(0.0, 0.0, 0.0);
        Triple p, v;
        // The position stays at the origin when ball 0 has no state at the physics step; the
        // method reports success either way.
        if (physics_ != nullptr && physics_->ballPosVel(0, physicsStep(), &p, &v)) out->position = p;
        return true;
    }
    bool setPlacement(const EdpropPosOrDel& value) override
    {
        const s64 step = clockStep();
        // Riders and users are let go before the body moves, so nobody stays attached to an object
        // that jumps elsewhere.
        endSeatsAndActions(step);
        switch (value.posMode) {
        case 0:
        case 1:
            if (mass_ != nullptr) mass_->placeOnTerrain(step, value.position, Triple(0.0, 0.0, 0.0), value.layer);
            break;
        // Held or carried: the grab helper holds it from the step (without one the mass stays
        // where it is).
        case 2:
        case 3: break;
        default:
            ZLOG(sLog, 4, u"AnimalRoot::setEdpropPosOrDel: doid %llu, bad posMode %d\n",
                 static_cast<unsigned long long>(root_.doid()), static_cast<int>(value.posMode));
            return false;
        }
        // Remembered even when no grab helper is operating. makeGrabHelper applies it at the start
        // of operation, so an object stored in somebody's possession ends up there.
        lastPlacement_ = value;
        hasPlacement_ = true;
        placeInGrabHelper(step);
        return true;
    }
    void resetAtCurrentStep(const EdpropPosOrDel& value) override
    {
        // Moves the mass alone: riders, the grab helper and the remembered placement stay as they
        // are. Held and carried modes are ignored.
        if (value.posMode <= 1 && mass_ != nullptr && operatingPhysics_)
            mass_->placeOnTerrain(cvp_ != nullptr ? cvp_->currentStepNumber() : physicsStep(), value.position,
                                  Triple(0.0, 0.0, 0.0), value.layer);
    }
    PixDiraAdmin* hostRecord() override { return cvp_ != nullptr ? cvp_->ownDira() : nullptr; }
    PixEditableObject* grabHelperEditable() override { return grab_ != nullptr ? grab_->editable() : nullptr; }
    PixEditableObject* simulatorStateEditable() override { return privateState_.editableObject(); }
    PixEditableObject* brainOnlyStateEditable() override { return brainOnly_.editableObject(); }
    bool hasPlacement() const { return hasPlacement_; }
    const EdpropPosOrDel& lastPlacement() const { return lastPlacement_; }
    AnimalPhysMass1* mass() override { return mass_.get(); }
    AnimobViewable1* viewable() override { return viewable_; }
    AnimobRovivMass* massPhysics() override { return physics_.get(); }
    AnimobRootStateShare* stateShare() override { return &share_; }

    // --- PixAnimobStateShareRoot --------------------------------------------------------------
    bool aconfInUse() override { return root_.aconfLoaded(); }
    bool shareSourceOfTruth() override { return root_.sourceOfTruth(); }
    u64 shareDoid() override { return root_.doid(); }
    void restartConfiguration() override { exitDomain(); }
    void shareStepNotice(s64 step) override { faces_.stepNotice(step, root_.privilegeViolationAt(step)); }

    // --- PixAnimobComponentRoot: the manager's passes run under the root's call contexts -------
    bool callContext(u32* kind, s64* step) override
    {
        // False means no product call is under way, and the outputs are then not written.
        const AnimobCallContext* c = root_.callContext();
        if (c == nullptr) return false;
        *kind = c->kind;
        *step = c->stepValue;
        return true;
    }
    void pushCallContext(const char* name, u32 kind, s64 step) override { pushPhase(kind, step, name, 0); }
    void popCallContext() override { popPhase(); }
    void loadOwnState(s64) override {}
    u32 grabStatus(s64 step) override { return grabCarryState(step); }
    // The brain part's danimands for the pass under way.
    bool hasDanimands(s64) override { return brainPart_ != nullptr && brainPart_->hasDanimands(); }
    u32 danimandsFor(u32 id, s64, AnimobDanimandItem* out, u32 room) override
    {
        return brainPart_ != nullptr ? brainPart_->danimandsFor(id, out, room) : 0;
    }

    // --- PixAnimalFocusWorld, PixAnimobBrainWorld ---------------------------------------------
    s64 rootCurrentStep() override { return root_.stepOfCall(); }
    bool heldAt(s64 step) override { return carrierDoid(step) != 0; }
    u64 holderAt(s64 step) override { return carrierDoid(step); }
    // The target's presence at the root's step.
    bool targetPose(u64 doid, Triple* position, FastOri* orientation) override
    {
        PiWobPresence* p = presenceOf(doid);
        if (p == nullptr) return false;
        // The step of the call, not the clock's current one, so the pose fits the step being
        // computed.
        const u64 step = static_cast<u64>(rootCurrentStep());
        double radius = 0.0;
        if (p->presencePositionAt(step, position, &radius) != 0) return false;
        p->presenceOrientationAt(step, orientation);
        return true;
    }
    bool withinReach(u64, const Triple& position) override
    {
        Triple d;
        // Compares squares and so avoids the root: 127.75 squared is 16,320.0625. An offset of
        // (100, 0, 80) gives 16,400 and is out of reach; (100, 0, 79) gives 16,241 and is within
        // it.
        d.setToDifference(position, massPosition());
        return d.lengthSquared() <= AnimobReach * AnimobReach;
    }
    Triple massPosition() override
    {
        Triple p(0.0, 0.0, 0.0), v(0.0, 0.0, 0.0);
        // Ball 0 is the mass's main ball. Without a state for the step the origin is returned, so
        // a caller can't tell that case from an object that really stands there.
        if (physics_ != nullptr) physics_->ballPosVel(0, rootCurrentStep(), &p, &v);
        return p;
    }
    Triple terrainUp(const Triple& position) override { return groundUp(position); }
    bool sendDanim(const AnimalFocusControllerDanim& record) override
    {
        auto r = std::make_unique<AnimalRootDanim>();
        // The record is nested three deep, with a code at each level: the root's names the
        // component manager, the manager's names the focus controller, and the innermost keeps the
        // low byte of the caller's code.
        r->code = 132;
        r->controlManager.code = 128;
        r->controlManager.focusController = record;
        r->controlManager.focusController.code = record.code & 0xFF;
        return broadcastToAll(*r);
    }
    s64 clockBaseStep() override { return cvp_ != nullptr ? cvp_->currentStepNumber() : 0; }
    // The target's skeleton through the content provider's doid map.
    PixAnimatableSkeleton* skeletonOf(u64 doid) override
    {
        return cvp_ != nullptr && doid != 0 ? static_cast<PixAnimatableSkeleton*>(
                                                  cvp_->interfaceOfDoid(doid, InterfaceStringId<PixAnimatableSkeleton>(), -1))
                                            : nullptr;
    }
    PixAnimobProductBrain* newProductBrain() override
    {
        PixAnimobProductBrain* product = maker_ != nullptr ? maker_->newBrain() : nullptr;
        if (product != nullptr) product->setLinks(&links_);
        return product;
    }
    // The host made the object operating once it was ready to.
    bool rootReady() override { return initialized_; }
    bool rootActive() override { return runMode_ == RunModeOperating; }
    u32 rootStepValue(s64 step) override { return static_cast<u32>(step); }
    FastOri massOrientation() override { return FastOri::identity(); }
    WobClock* clock() override { return cvp_ != nullptr ? cvp_->wobClock() : nullptr; }
    PixWobPresenceDirectory* presenceDirectory() override { return cvp_ != nullptr ? cvp_->wobPresenceDirectory() : nullptr; }
    bool sendDanim(const AnimobBrain1Danim& record) override
    {
        // Goes one level less deep than the focus record, since the brain has its own component
        // number. The two overloads are told apart by record type alone.
        auto r = std::make_unique<AnimalRootDanim>();
        r->code = BrainCode;
        r->brain = record;
        r->brain.code = record.code & 0xFF;
        return broadcastToAll(*r);
    }
    PixAnimalFocusControl* focus() override { return manager_ != nullptr ? manager_->focusController() : nullptr; }
    PixAnimalSimRoot* services() override { return this; }

    // --- PixAnimalMassRootSide ----------------------------------------------------------------
    bool customPhysicsOption() override { return customPhysics_; }
    void setGrabHelperValue(double) override {}
    // 0 free, 3 held in the hand, 2 carried away (put away).
    u32 heldState(s64 step) override
    {
        const u32 mode = grabCarryState(step);
        return mode == 1 ? 3 : mode == 2 ? 2 : 0;
    }
    void carrierPose(s64 step, Triple* position, FastOri* orientation) override
    {
        if (grab_ != nullptr) grab_->carriedPose(step, position, orientation);
    }
    AnimobKeepAwayRecord* keepAwayToRead() override { return nullptr; }
    AnimobKeepAwayRecord* keepAwayToWrite() override { return nullptr; }

    // --- PixAnimalLocomotionWorld -------------------------------------------------------------
    bool massPositionAt(s64 step, Triple* position) override
    {
        Triple v;
        return physics_ != nullptr && physics_->ballPosVel(0, step, position, &v);
    }
    Triple groundUp(const Triple& position) override
    {
        // Without a physics part, straight up along y.
        return physics_ != nullptr ? physics_->terrainUp(position) : Triple(0.0, 1.0, 0.0);
    }

    // --- PixAnimalRootMessageSenders: the object's records through its host entry ------------
    bool sendChangeRequest(const AnimalRootDeve& record) override
    {
        PiDobDeveSink* to = cvp_ != nullptr ? cvp_->deveSender() : nullptr;
        // The record is marshalled only when somebody can take it, so no buffer is built for
        // nothing.
        PoTbuf* tbuf = to != nullptr ? AnimalRootDeveMarshal(record) : nullptr;
        if (tbuf == nullptr) return false;
        if (to->takeDeve(root_.doid(), tbuf, 0, tbuf->length())) return true;
        // The sink takes over the buffer only when it returns true, so a refused one is deleted
        // here. Deleting it in both cases would free it twice.
        tbuf->deleteMe(TBUF_HERE);
        return false;
    }
    bool sendBroadcast(const AnimalRootDanim& record) override
    {
        PiDobDanimSink* to = cvp_ != nullptr ? cvp_->danimSender() : nullptr;
        // Follows the same buffer ownership as sendChangeRequest; only the sink and the record
        // type differ. This copy's own parts are not told here, which is broadcastToAll's job.
        PoTbuf* tbuf = to != nullptr ? AnimalRootDanimMarshal(record) : nullptr;
        if (tbuf == nullptr) return false;
        if (to->takeDanim(tbuf, 0, tbuf->length())) return true;
        tbuf->deleteMe(TBUF_HERE);
        return false;
    }
    s64 contentClockStep() override { return cvp_ != nullptr ? cvp_->currentStepNumber() : 0; }
    // Somebody rides one of its seats.
    bool objectInUse() override { return seatAnyOccupied(root_.stepOfCall()); }

    // --- PixAnimobCollisionRoot ---------------------------------------------------------------
    s64 collisionStep() override { return physicsStep(); }
    bool collisionReady() override { return operatingPhysics_; }
    // Until the seats exist nobody rides or is placed in one.
    void seatFacts(u64, s64, AnimobCollisionOther*) override {}
    PixRovivCollidingActor* actorOfDoid(u64 doid) override
    {
        if (cvp_ == nullptr || doid == 0) return nullptr;
        return static_cast<PixRovivCollidingActor*>(
            cvp_->interfaceOfDoid(doid, InterfaceStringId<PixRovivCollidingActor>(), -1));
    }

    // --- Seats and actions ----------------------------------------------------------------------
    AnimobSeat* seatAt(u32 index) override { return index < seats_.size() ? seats_[index].get() : nullptr; }
    AnimobAction* actionAt(u32 index) override { return index < actions_.size() ? actions_[index].get() : nullptr; }

    // --- PixAnimobSeatRoot ----------------------------------------------------------------------
    u64 seatRootDoid() override { return root_.doid(); }
    char* seatRootName(char* buffer, u32 length) override
    {
        if (buffer == nullptr || length == 0) return buffer;
        u32 n = 0;
        for (char16_t c : root_.displayName()) {
            // Leaves room for the closing zero: a buffer of 4 takes "Boa" from "Boat".
            if (n + 1 >= length) break;
            // Works on single UTF-16 units, so an accented letter becomes one question mark and a
            // character outside the basic plane becomes two.
            buffer[n++] = c < 0x80 ? static_cast<char>(c) : '?';
        }
        buffer[n] = 0;
        return buffer;
    }
    void* seatRootInterface(const StringId& name, s32 index) override
    {
        // Seat helpers may call from outside the object's scope, so it is entered here before the
        // shared lookup.
        FidInnerScope inside(this);
        return getInterface(name, index);
    }
    // Reports 0 until the physics runs. The seats, the interactable and the viewable side use the
    // same convention, so 0 means the object isn't stepping yet.
    s64 seatRootStep() override { return operatingPhysics_ ? root_.stepOfCall() : 0; }
    s64 seatPhysicsStep() override { return physicsStep(); }
    // Nobody gets on an object that is held or put away.
    u32 seatGrabState(s64 step) override { return grabCarryState(step); }
    s32 seatOfRider(u64 riderDoid, s64 step) override
    {
        // A fixed array is enough because makeSeatsAndActions never makes more than MaxSeats.
        // Raising the number of seats elsewhere without that constant would overrun it.
        AnimobSeat* all[MaxSeats] = {};
        for (size_t i = 0; i < seats_.size(); ++i) all[i] = seats_[i].get();
        return AnimobSeatOfRider(all, static_cast<u32>(seats_.size()), riderDoid, step);
    }
    bool seatAnyOccupied(s64 step) override
    {
        // Rider 0 means an empty seat, so the first non-zero answer is enough.
        for (const auto& seat : seats_)
            if (seat->riderAt(step) != 0) return true;
        return false;
    }
    bool seatRootPose(s64 step, Triple* position, FastOri* orientation) override
    {
        // False before the physics operates, and then the outputs are untouched.
        if (mass_ == nullptr || !operatingPhysics_) return false;
        const AnimobBodyState& body = mass_->bodyState(step);
        *position = body.position;
        *orientation = body.orientation;
        return true;
    }
    // The driver carried away ends the seats and actions (the grab helper does not learn the carrier).
    void seatDriverCarried(s64 step, u64) override { endSeatsAndActions(step); }
    PixEnvironment* seatEnvironment() override { return environment_; }
    // Until the object keeps the local user's view, no seat camera takes it over.
    // The advisors of the camera the viewer's view steers (none without a viewer).
    PixCameraAdvisorManager* seatCameraAdvisors() override
    {
        PixViewer* viewer = cvp_ != nullptr ? cvp_->viewer() : nullptr;
        PixCameraAdvisable* view = viewer != nullptr ? viewer->advisableView() : nullptr;
        return view != nullptr ? view->advisorManager() : nullptr;
    }
    void seatCameraTaken(s32 seatIndex, PixCameraAdvisable* camera, int viewIndex) override
    {
        // The camera is borrowed and must be given back through seatCameraReleased. The seat index
        // is kept with it, since heldCameraOwner finds the seat from it again.
        activeSeatCamera_ = camera;
        activeSeatCameraView_ = viewIndex;
        activeSeatCameraSeat_ = seatIndex;
    }
    void seatCameraReleased() override
    {
        // Null and -1 together mean that no seat holds a camera; the links' camera methods then do
        // nothing.
        activeSeatCamera_ = nullptr;
        activeSeatCameraView_ = -1;
        activeSeatCameraSeat_ = -1;
    }
    // The riders of the object's seats are chat mates: each is attached to the object while seated.
    void seatChatMate(u64 doid, bool add) override
    {
        auto* mates = environment_ != nullptr
                          ? static_cast<PixAccChatMates*>(environment_->variable(StringId(AccChatMatesEnvName)))
                          : nullptr;
        if (mates == nullptr || doid == 0) return;
        if (add)
            mates->setAttachedObject(doid, this, false);
        else
            mates->clearAttachedObject(doid, this);
    }
    // The local rider's keys reach the object's vehicle helper through the rider's UI event
    // manager while it sits; null lets go of them.
    void seatUiSource(PiWobAvatar* rider) override
    {
        // Any earlier input is dropped before the new one is looked up and attached, so a rider
        // without a UI event manager, or null, simply leaves the vehicle without keys.
        PixWobUiEventManager* input = nullptr;
        if (PiWobPresence* presence = rider != nullptr ? rider->avatarMainPresence() : nullptr)
            input = static_cast<PixWobUiEventManager*>(
                presence->presenceQueryInterface(InterfaceStringId<PixWobUiEventManager>(), -1));
        interactable1_.deactivateVehicleUi();
        if (input != nullptr) interactable1_.activateVehicleUi(input);
    }
    void seatUiSourceGone() override { interactable1_.forgetVehicleUi(); }
    void seatPaintHit(s32, const PaintgunHitRecord& hit) override { faces_.onPaintHit(hit); }
    void seatPaintHitAtStep(s32, u64 step, const PaintgunHitRecord& hit) override { faces_.onPaintHitAtStep(step, hit); }
    // The data-driven message, with the object's name, through the environment's sender.
    void repossessedMessage(u64 avatarDoid) override
    {
        PixSysMesgSender* sender = environment_ != nullptr ? GetSysMesgSender(environment_) : nullptr;
        _dataDrivenSysMesgHandle* handle = AnimobRepossessedMessage();
        // Any link missing from the chain, whether sender, handle or formatter, means that no
        // message is sent.
        DataDrivenFormatter* formatter = sender != nullptr && handle != nullptr ? sender->messageBodyFormatter(handle) : nullptr;
        if (formatter == nullptr) return;
        std::u16string name = root_.displayName();
        // Cuts a long name to 512 UTF-16 units before it goes into the message.
        if (name.size() > MaxRepossessedName) name.resize(MaxRepossessedName);
        formatter->setArg(u"animobName", name.c_str());
        sender->sendDataDrivenSysMesg(handle, formatter, avatarDoid, root_.doid(), SysMesgMessageTypeInformation);
    }
    PiWobPresence* seatPresenceOfDoid(u64 doid) override { return presenceOf(doid); }
    PixCameraVisibilityAdvisor* seatDoidTest() override { return &doidTest_; }
    void seatInDomain(void (*call)(void* context), void* context) override
    {
        // Lets a seat run a callback inside the object's scope when its own caller is outside it.
        FidInnerScope inside(this);
        call(context);
    }
    void seatSystemMessage(const WChar* text) override
    {
        if (environment_ != nullptr) SysMesgPostLocalSystemMessage(environment_, text);
    }

    // --- PixDswobPresenceLookup -----------------------------------------------------------------
    PiWobPresence* findPresence(u64 doid) override { return presenceOf(doid); }
    PixDoidDiraMap* presenceDoidMap() override { return cvp_ != nullptr ? cvp_->doidDiraMap() : nullptr; }

    // --- PixAnimobInteractableRoot --------------------------------------------------------------
    bool inActivityZone() override { return inActivityZone_; }
    AnimobInteractable1* interactable() override { return &interactable1_; }
    s64 interactableStep() override { return seatRootStep(); }
    PiWobAvatar* localAvatar() override
    {
        PiWobPresence* p = presenceOf(localPilotDoid());
        return p != nullptr ? static_cast<PiWobAvatar*>(p->presenceQueryInterface(InterfaceStringId<PiWobAvatar>(), -1))
                            : nullptr;
    }
    bool interactableConfigured() override { return root_.settingsApplied(); }
    PixEnvironment* interactableEnvironment() override { return environment_; }
    // Before the seats are made the product's menus would show an object without any, so
    // interactions wait for them as well as for the physics.
    bool interactionsAvailable() override { return operatingPhysics_ && seatsMade_; }
    u32 interactableSeatCount() override { return static_cast<u32>(seats_.size()); }
    AnimobSeat* interactableSeat(u32 index) override { return seatAt(index); }
    u32 interactableActionCount() override { return static_cast<u32>(actions_.size()); }
    AnimobAction* interactableAction(u32 index) override { return actionAt(index); }
    u64 interactableProductId() override { return root_.state().dStatic.productId; }
    u64 interactableOwner() override { return root_.state().dStatic.ownerDoid; }
    bool locked() override { return root_.state().lock.isLocked != 0; }
    // The file names no lockable objects yet.
    bool lockable() override { return false; }
    bool doesUnlock() override { return root_.state().lock.doesUnlock != 0; }
    bool seatOwnerOnly(u32) override { return false; }
    void requestLock(u32 isLocked) override
    {
        auto r = std::make_unique<AnimalRootDeve>();
        r->code = 33;
        r->isLocked = isLocked;
        // On the source of truth the request is applied at once, with the object itself as the
        // sender. Elsewhere it travels to the source of truth, where the same receiveChangeRequest
        // handles it.
        if (root_.sourceOfTruth())
            root_.receiveChangeRequest(root_.doid(), *r);
        else
            sendChangeRequest(*r);
    }
    // The product's About page, shown by the client's assistant while the client runs.
    bool showAbout(u64 doid) override
    {
        PixClientAboutProductAssistant* about =
            environment_ != nullptr ? GetClientAboutProductAssistant(environment_) : nullptr;
        if (about == nullptr) return false;
        about->displayInfoAboutDoid(doid);
        return true;
    }
    u64 interactableDoid() override { return root_.doid(); }
    bool interactableHeld() override { return carrierDoid(root_.stepOfCall()) != 0; }
    bool stepInWindow(s64 step) override { return clockWindowHolds(step); }
    bool interactablePosition(Triple* position) override
    {
        Triple v;
        return physics_ != nullptr && physics_->ballPosVel(0, rootCurrentStep(), position, &v);
    }
    bool positionOfDoid(u64 doid, Triple* position) override
    {
        PiWobPresence* p = presenceOf(doid);
        if (p == nullptr) return false;
        double radius = 0.0;
        return p->presencePositionAt(static_cast<u64>(rootCurrentStep()), position, &radius) == 0;
    }
    std::u16string interactableName() override { return root_.displayName(); }
    // Objects whose product grabs them as tools (grab mode 2).
    bool isTool() override { return steppingMode_ == 2; }
    PiWobInteractable* grabInteractable() override { return grab_ != nullptr ? grab_->interactable() : nullptr; }
    PiWobCarriable* grabCarriable() override { return grab_ != nullptr ? grab_->carriable() : nullptr; }
    bool grabShownInHand() override { return grab_ != nullptr && grab_->localState() == GrabStateInHand; }
    bool hasDriverSeat() override { return driverSeat() >= 0; }
    // Marks the product's interactable calls with their own mode word. Each enterHook needs a
    // leaveHook, since both work on the same stack of contexts as the other product calls.
    void enterHook(const char* name) override { pushPhase(0, 0, name, InteractableCallMode); }
    void leaveHook() override { popPhase(); }

private:
    // The mode word of the calls of the product's interactable part.
    static constexpr u32 InteractableCallMode = 3;
    // Tied to the code bases below: five seats use codes 135 to 139, and actions begin at 140. A
    // sixth seat would take the first action's code.
    static constexpr u32 MaxSeats = 5;
    // How far the contact question looks.
    static constexpr double ContactLimit = 128.0;
    static constexpr size_t MaxRepossessedName = 512;
    // Four actions use codes 140 to 143.
    static constexpr u32 MaxActions = 4;
    static constexpr u32 SeatCodeBase = 135;
    static constexpr u32 ActionCodeBase = 140;
    // The brain's and the component manager's component numbers.
    static constexpr u32 BrainCode = 129;
    static constexpr u32 ControlManagerCode = 132;
    // The same number marks a lock request in requestLock, but there it belongs to a change
    // request and here to a broadcast, so the two can't be confused.
    static constexpr u32 PrivilegeViolationCode = 33;
    // The grab helper's component number, and the arm of its records that carries its machine's.
    static constexpr u32 GrabHelperCode = 133;
    static constexpr u8 GrabMachineArm = 128;
    // The grab helper's state of an object in its carrier's hand.
    static constexpr u8 GrabStateInHand = 2;
    // The aconf's carrying attaches to a control point of a humanoid carrier.
    static constexpr u32 GrabAttachToPoint = 3;
    // The mode word of the calls of the product's viewable part.
    static constexpr u32 ViewableCallMode = 4;
    // The root's reach: a target within this distance is in range.
    static constexpr double AnimobReach = 127.75;

    // A part's broadcast to the other copies; this copy takes it at once (a second delivery of
    // the same record is refused by the logs that keep it).
    bool broadcastToAll(const AnimalRootDanim& record)
    {
        // The result tells only whether the host took the record; this copy's part handles it even
        // when sending failed.
        const bool sent = sendBroadcast(record);
        partBroadcast(record);
        return sent;
    }

    // The object's state records to the host's record of its doid.
    struct HostSender final : PiTbufSink
    {
        bool doTbuf(PoTbuf* tbuf) override
        {
            PiDobDaspSink* to = owner->cvp_ != nullptr ? owner->cvp_->daspSender() : nullptr;
            // Returns the sink's answer. On false the buffer still belongs to the caller, as
            // GrabDaspOut shows by deleting it.
            return to != nullptr && to->takeDasp(tbuf, 0, tbuf->length());
        }
        void setTbufSinkListener(PiTbufSinkListener*) override {}
        Name name() override { return Name(u"AnimalRootStateSender"); }
        RootObject* owner = nullptr;
    };

    // The script engine of the object's domain and the resources' file system of the environment;
    // file names are relative to the environment's script directory.
    void takeDomainConfigurationSource()
    {
        if (environment_ == nullptr) return;
        // The domain's engine is used only when it is of this concrete type; the cast gives null
        // for any other.
        auto* engine = dynamic_cast<PoxScriptLuaEngine1*>(MyFidScriptEngine(environment_, StringId(u"")));
        auto* fs = static_cast<PiTfsFileSystem*>(environment_->variable(FileSystemResourcesEnvName));
        if (engine == nullptr || fs == nullptr) {
            ZLOG(sLog, 4, u"AnimalRoot: doid %llu, no script engine or resource file system for the configuration\n",
                 static_cast<unsigned long long>(root_.doid()));
            // Operation goes on without a configuration source. As root_ still has none, the next
            // start of operation tries again.
            return;
        }
        const StringId directory = environment_->stringVariable(ScriptExpectedDirectoryEnvName);
        // The object owns the file access for as long as root_ may read through the plain pointer
        // passed below. An unset directory becomes an empty prefix.
        ownFiles_ = std::make_unique<AnimobTfsAconfFiles>(fs, directory.isNull() ? u"" : directory.chars());
        setConfigurationSource(engine, ownFiles_.get());
    }

    // At the first start of operation: the mass reads its (one-ball) configuration, the
    // components' initial states are stored at the current step and the physics root operates.
    void startPhysics()
    {
        if (physicsRoot_ == nullptr || manager_ == nullptr) return;
        // One step is taken for the whole start, so the mass's configuration and the stored
        // initial states belong to the same moment.
        const s64 step = physicsStep();
        mass_->setDoid(root_.doid());
        mass_->setDiraType(root_.diraType());
        // In the colliding mode (physics mode 3 and a second mode) the mass collides with other
        // actors through its colliding-actor helper, whose slots the configuration makes.
        DswobCollidingActorHelper* helper = nullptr;
        if (physicsMode_ == 3 && secondaryMode_ != 0) {
            mass_->setCollidingMode(secondaryMode_);
            // Makes the helper and has to come before collidingActor is used on the next line.
            helper = physics_->enableCollidingActorHelper();
            physics_->collidingActor()->setRoot(this);
            helper->subthob()->setEnvironment(environment_);
            helper->subthob()->setDoid(root_.doid());
            helper->subthob()->setDiraType(root_.diraType());
        }
        // The file's balls and springs once it is loaded (else when its settings are applied).
        AnimobMassConfig config;
        // The result tells whether a loaded file supplied the configuration. When it did not, the
        // mass still gets a configuration here, and stepParts reads the file's balls and springs
        // later.
        massConfigured_ = root_.massConfig(&config);
        mass_->readConfiguration(step, config);
        root_.attachMessageLog(physicsRoot_->stateMan(), environment_);
        mass_->setRootReady(true);
        mass_->startOperating();
        // Needs the locomotion controller, which the manager made in createParts when the
        // simulator asked for one; otherwise the pointer passed may be null.
        if (simulator_ != nullptr) simulator_->startOperating(manager_->locomotionController());
        faces_.hitsByStep().setSink(physicsRoot_->stateMan());
        faces_.hitsByStep().setEnvironment(environment_);
        if (AnimalFocusController* focus = manager_->focusController()) {
            focus->setDiraType(root_.diraType());
            focus->setEnvironment(environment_);
            // The focus controller could have received its type and environment earlier, but this
            // is where it gets the state log it keeps its records in.
            focus->setStateMan(physicsRoot_->stateMan());
        }
        if (brainPart_ != nullptr) {
            auto* dalloc = environment_ != nullptr
                               ? static_cast<PixDallocMan*>(environment_->variable(GetStringId(u"dallocMan")))
                               : nullptr;
            brainPart_->startOperating(physicsRoot_->stateMan(), dalloc,
                                       cvp_ != nullptr ? static_cast<PiEventQueue*>(cvp_->eventQueue()) : nullptr);
        }
        // The components' first states are stored before the physics root begins to operate,
        // because its first computed step builds on an earlier state.
        manager_->storeInitialStates(step, false);
        physicsRoot_->setRunMode(RunModeOperating);
        if (helper != nullptr) helper->subthob()->setRunMode(RunModeOperating);
        // Raised last. Steps, poses, seats and sounds test this flag before touching the physics,
        // so they stay idle while the start is still under way.
        operatingPhysics_ = true;
    }

    // Placing the object ends what its actions and then its seats are doing, from the step (or,
    // when their helpers have stepped it already, from the next one).
    void endSeatsAndActions(s64 step)
    {
        // A step the helpers have already worked through can't be changed any more. With
        // seatsStepped_ at 100, a placement at step 100 acts from 101, and one at step 105 acts
        // from 105.
        const s64 at = step > seatsStepped_ ? step : seatsStepped_ + 1;
        // Requests are decided from the step the user interface leads the clock to.
        WobClock* clock = cvp_ != nullptr ? cvp_->wobClock() : nullptr;
        // With the clock at 200 and a lead of 4, the request is for step 205. Without a clock it
        // uses the same step as the local end.
        const s64 lead = clock != nullptr ? clock->currentStepNumber + clock->uiLead + 1 : at;
        // The stop is decided for every copy; this copy ends at once.
        for (auto& action : actionHelpers_) {
            // Asks who was there at the last step the helpers worked through, the newest one with
            // a settled answer.
            if (PiWobPresence* actor = action->actorAt(seatsStepped_)) action->requestStop(lead, actor);
            action->forceAction(at, 0, false);
        }
        for (auto& seat : seatHelpers_) {
            if (PiWobRider* rider = seat->riderAt(seatsStepped_)) seat->action().requestStop(lead, rider->riderPresence());
            // The local seat is emptied even when nobody was found in it, which also undoes a
            // sitting-down that begins after the last step.
            seat->forceRiderFromPresence(at, nullptr);
        }
    }

    // One seat per entry of "seats" and one action per entry of "actions", each with its helper,
    // whose records travel as the root's (codes 135-139 and 140-143).
    // The local user's control record: kept while the user pilots the driver seat at the step.
    void* riderRecord()
    {
        PixMarshaller* format = faces_.pilotInputMarshaller();
        const s32 driver = driverSeat();
        const u64 user = localPilotDoid();
        const s64 step = root_.stepOfCall();
        // Every condition must hold before the product may write: a declared format, a driver
        // seat, a local user, and that user being the seat's pilot at this step.
        if (format == nullptr || driver < 0 || user == 0 || seatPilotDoid(static_cast<u32>(driver), step) != user)
            return nullptr;
        // Sized and zeroed on first use only. Later calls return the same memory with its last
        // contents, so controls the product doesn't write keep their values.
        if (riderRecord_.empty()) riderRecord_.assign(MarshallerStructSize(format), 0);
        riderRecordStep_ = step;
        // Asking for the record is what marks it for sending; the product need not report that it
        // wrote anything.
        riderRecordFilled_ = true;
        return riderRecord_.data();
    }
    // Sends the record filled during this step for the next one.
    void submitRiderRecord()
    {
        if (!riderRecordFilled_) return;
        // Cleared before anything can fail, so a record that doesn't marshal is dropped instead of
        // being retried and reported at every step.
        riderRecordFilled_ = false;
        PixAnimobPilotInput* input = GetAnimobPilotInput(environment_);
        PixMarshaller* format = faces_.pilotInputMarshaller();
        if (input == nullptr || format == nullptr) return;
        u8 bits[256];
        u32 written = 0;
        // The record has to fit the buffer above in its marshalled form; any non-zero result means
        // that nothing is sent.
        if (MarshallerMarshal(format, bits, sizeof bits, riderRecord_.data(), Triple(0.0, 0.0, 0.0), &written) != 0) {
            ZLOG(sLog, 4, u"AnimalRoot: doid %llu, the rider's control record does not marshal\n",
                 static_cast<unsigned long long>(root_.doid()));
            return;
        }
        // The input counts from the step after the one it was written in. The length is passed in
        // bits, so 12 bytes written are given as 96.
        input->submitControlRecord(root_.doid(), riderRecordStep_ + 1, bits, written * 8);
    }

    // Builds each seat and action with its helper and links the two in both directions. They live
    // in parallel vectors, so one index names a seat, its helper and, added to the code base, its
    // record code.
    void makeSeatsAndActions()
    {
        // Set even when the configuration has no seats, since it means that the making is over.
        // The simulator's initialisation and the pilot tunnel wait for it.
        seatsMade_ = true;
        WobClock* clock = cvp_ != nullptr ? cvp_->wobClock() : nullptr;
        const AnimobAconf& aconf = root_.aconf();
        const u64 productId = root_.state().dStatic.productId;
        const u64 owner = root_.state().dStatic.ownerDoid;
        // The seats' and actions' animations live in the configuration's folder.
        PixAnimationAssetManager* animations = GetAnimationAssetManager(environment_);
        const StringId library =
            root_.aconfDirectory().empty() ? StringId() : StringId(root_.aconfDirectory().c_str());
        // Entries beyond MaxSeats are ignored, because they would have no record code of their
        // own.
        for (u32 i = 0; i < aconf.seats.size() && i < MaxSeats; ++i) {
            auto seat = std::make_unique<AnimobSeat>(this, static_cast<s32>(i));
            // The triggers name the configuration's folder as their library unless they name one;
            // it is given before the seat's table is read.
            seat->animation().setDefaultLibName(library);
            seat->read(aconf.seats[i]);
            seat->setAnimationLibrary(animations, library);
            auto helper = std::make_unique<DswobSeatHelper>(seat.get(), clock, this);
            helper->setCodeBase(SeatCodeBase + i);
            helper->setProductAndOwner(productId, owner);
            helper->setDiraType(root_.diraType());
            // Gives the machine a sender that knows this seat's code, so its records arrive at the
            // matching seat of the other copies.
            helper->action().stateMachine().setSender(helperRecords(SeatCodeBase + i));
            helper->setOperating(true);
            seat->setSeatHelper(helper.get());
            // Moving the owning pointer leaves the seat at its address, so the helper's pointer to
            // it and the seat's pointer back stay valid.
            seats_.push_back(std::move(seat));
            seatHelpers_.push_back(std::move(helper));
        }
        for (u32 i = 0; i < aconf.actions.size() && i < MaxActions; ++i) {
            auto action = std::make_unique<AnimobAction>(this, static_cast<s32>(i));
            action->read(aconf.actions[i]);
            action->setAnimationLibrary(animations, library);
            // Built like a seat's helper, except that an action's state machine belongs to the
            // helper itself instead of to an inner action.
            auto helper = std::make_unique<DswobActionHelper>(action.get(), clock, this);
            helper->setCodeBase(ActionCodeBase + i);
            helper->setProductAndOwner(productId, owner);
            helper->setDiraType(root_.diraType());
            helper->stateMachine().setSender(helperRecords(ActionCodeBase + i));
            helper->setOperating(true);
            action->setActionHelper(helper.get());
            actions_.push_back(std::move(action));
            actionHelpers_.push_back(std::move(helper));
        }
    }
    // With a driver seat and a control record the object carries its driver's records in a tunnel
    // of its own, which the pilot input service reads for it; a service that does not take it
    // keeps its own tunnel.
    void makePilotTunnel()
    {
        const s32 driver = driverSeat();
        PixAnimobPilotInput* input = GetAnimobPilotInput(environment_);
        if (driver < 0 || faces_.pilotInputMarshaller() == nullptr || input == nullptr || physicsRoot_ == nullptr)
            return;
        // The index is valid here: driverSeat found it in seats_, and the helpers stand in the
        // same order.
        DswobSeatHelper* seat = seatHelpers_[static_cast<u32>(driver)].get();
        driverPilot_.seat = seat;
        // Offered before it joins the physics log, so that a refused one goes at once.
        auto tunnel = std::make_unique<AnimobPilotTunnel>();
        // On a refusal the tunnel is destroyed on return, before any of its rows exist in the
        // physics log.
        if (!input->attachTunnel(root_.doid(), static_cast<u32>(driver), tunnel.get())) return;
        tunnel->configure(physicsRoot_->stateMan(), &driverPilot_, &driverPilot_, physicsStep());
        PixSubthob* part = tunnel->subthob();
        part->setEnvironment(environment_);
        part->setDoid(root_.doid());
        part->setDiraType(root_.diraType());
        part->setRunMode(RunModeOperating);
        // The tunnel joins the physics root only once it is configured and operating, so the root
        // never steps a half-prepared peer.
        physicsRoot_->addVsnPeer(tunnel->vsnPeer());
        pilotTunnel_ = std::move(tunnel);
    }
    // The tunnel keeps its rows in the physics log: it goes after the physics root.
    void detachPilotTunnel()
    {
        // Cut first, so a question for the tunnel's pilot gets "nobody" instead of reaching a seat
        // helper that is about to be destroyed.
        driverPilot_.seat = nullptr;
        if (pilotTunnel_ == nullptr) return;
        if (PixAnimobPilotInput* input = GetAnimobPilotInput(environment_))
            input->detachTunnel(root_.doid(), pilotTunnel_.get());
        // Leaves the physics root's list of peers but keeps the object; the destructor frees it
        // after the physics root.
        if (physicsRoot_ != nullptr) physicsRoot_->removeVsnPeer(pilotTunnel_->vsnPeer());
    }
    void stepSeatsAndActions()
    {
        if (!seatsMade_ || cvp_ == nullptr) return;
        const s64 now = cvp_->currentStepNumber();
        // Remembered for endSeatsAndActions, which must not end a ride at a step already worked
        // through.
        seatsStepped_ = now;
        // The seated riders' triggers and axes, then the seats' machines.
        for (auto& seat : seats_) seat->animation().step();
        for (auto& seat : seatHelpers_) {
            // The state machine moves to the step before its helper reads the outcome.
            seat->action().stateMachine().stepState(now, nullptr, nullptr);
            seat->step(now);
        }
        for (auto& action : actionHelpers_) {
            action->stateMachine().stepState(now, nullptr, nullptr);
            action->step(now);
        }
    }
    // An object its product made carriable (grab modes 1 and 2) has a grab helper, made at its
    // first start of operation, whose records travel as the root's under its code; a placement
    // kept until then is applied to it.
    void makeGrabHelper()
    {
        // Objects with any other grab mode never get a helper, and the methods that ask grab_ then
        // answer as for a free object.
        if (!partsMade_ || cvp_ == nullptr || (steppingMode_ != 1 && steppingMode_ != 2)) return;
        // Built once. After a pause in operation the same helper is used again, and only the part
        // below runs anew.
        if (grab_ == nullptr) {
            grab_ = std::make_unique<DswobGrabHelper>(&faces_, cvp_->wobClock(), this);
            grab_->setHelperCode(static_cast<u8>(GrabHelperCode));
            grab_->stateMachine().setSender(helperRecords(GrabHelperCode));
            grab_->setDaspSender(&grabDaspOut_);
            PixSubthob* part = grab_->subthob();
            part->setEnvironment(environment_);
            part->setDoid(root_.doid());
            part->setDiraType(root_.diraType());
            grab_->setProductAndOwner(root_.state().dStatic.productId, root_.state().dStatic.ownerDoid);
        }
        // The mass follows the carrier while carried; the physics root's records name the carrier.
        if (physics_ != nullptr) physics_->setCarriedBody(&carriedBody_);
        // Both pointers lead to members of this object that read grab_ at the time of the
        // question, so releaseGrabHelper has to take them back before the helper goes.
        if (physicsRoot_ != nullptr) physicsRoot_->setCarrierSource(&carrierSource_);
        if (grab_->operating()) return;
        grab_->setLocalHostAddr(cvp_->localHostAddr());
        grab_->subthob()->setRunMode(RunModeOperating);
        // Comes after the run mode, because placeInGrabHelper does nothing while the helper isn't
        // operating.
        if (hasPlacement_) placeInGrabHelper(cvp_->currentStepNumber());
    }
    // Free for a placement in the world, held by (mode 2) or put away with (mode 3) the holder.
    void placeInGrabHelper(s64 step)
    {
        if (grab_ == nullptr || !grab_->operating() || !hasPlacement_) return;
        switch (lastPlacement_.posMode) {
        case 0:
        // A doid of 0 as the carrier means that nobody has it.
        case 1: grab_->forceState(step, 0, false); break;
        case 2:
        // The last argument is true for mode 3, so the same call covers both holding and putting
        // away.
        case 3: grab_->forceState(step, lastPlacement_.posDelegate, lastPlacement_.posMode == 3); break;
        default: break;
        }
    }
    // Once the settings are applied the helper takes the aconf's carrying (the source of truth
    // sends the icon); each step it follows the owner and its machine steps with the world.
    void stepGrabHelper()
    {
        if (grab_ == nullptr || !grab_->operating() || cvp_ == nullptr) return;
        // The configured carrying is taken over once, after the settings have been applied; a
        // later start of operation doesn't repeat it.
        if (!grabConfigured_ && root_.settingsApplied()) {
            grabConfigured_ = true;
            const AnimobAconfCarriable& carriable = root_.aconf().carriable;
            // A negative control point means that none was configured, and the helper keeps its
            // own way of attaching.
            if (carriable.controlPoint >= 0) {
                grab_->setAttachMode(GrabAttachToPoint);
                grab_->setAttachPoint(static_cast<u32>(carriable.controlPoint));
            }
            // The icon is replicated state, so one copy sets it and the others receive it.
            if (root_.sourceOfTruth() && !carriable.icon.empty()) {
                EdpropValue icon{};
                icon.type = EdpropTypeFilename;
                icon.filename = StringIdToStringIdLeaky(GetStringId(carriable.icon.c_str()));
                if (grab_->icon().setEdpropValue(0, icon) != EdpropSetResultOk)
                    ZLOG(sLog, 4, u"AnimalRoot: doid %llu, the icon %s is refused\n",
                         static_cast<unsigned long long>(root_.doid()), carriable.icon.c_str());
            }
        }
        // Repeated at each step because the owner in the root's state can change while the object
        // operates.
        grab_->setProductAndOwner(root_.state().dStatic.productId, root_.state().dStatic.ownerDoid);
        const s64 now = cvp_->currentStepNumber();
        grab_->stateMachine().stepState(now, nullptr, nullptr);
        grab_->subthob()->step();
    }
    void releaseGrabHelper()
    {
        if (grab_ == nullptr) return;
        // Withdrawn first, so the physics can't ask about a carrier while the helper is shutting
        // down.
        if (physics_ != nullptr) physics_->setCarriedBody(nullptr);
        if (physicsRoot_ != nullptr) physicsRoot_->setCarrierSource(nullptr);
        grab_->subthob()->setRunMode(RunModeReboot);
        grab_.reset();
    }
    // Where the carried object is while it has a carrier (at rest; unknown while put away).
    struct CarriedBody final : PixRovivPosVelQuery
    {
        int posVelAt(s64 step, Triple* position, Triple* velocity) override
        {
            DswobGrabHelper* grab = owner->grab_.get();
            // A result of 1 means that the body's place is unknown at that step; the physics then
            // has no carried body to follow.
            if (grab == nullptr || grab->carrierAt(step) == nullptr) return 1;
            return grab->inactivePosVelSource()->posVelAt(step, position, velocity);
        }
        RootObject* owner = nullptr;
    };
    // The carrier and how it holds the object (2 in the hand, 3 put away), for the physics root.
    struct CarrierSource final : PixRovivCarrierSource
    {
        u64 carrierState(s64 step, u32* mode) override
        {
            *mode = 0;
            // Looked up through the owner at each question, so the answer becomes "nobody" once
            // the helper has gone.
            DswobGrabHelper* grab = owner->grab_.get();
            return grab != nullptr ? grab->delegateCarrierSource()->delegateCarrierAt(step, mode) : 0;
        }
        Triple carrierPosition(s64) override { return Triple(0, 0, 0); }
        RootObject* owner = nullptr;
    };
    // The grab helper's state record (its icon) goes out as the root's.
    struct GrabDaspOut final : PixDswobGrabDaspSender
    {
        bool sendDasp(const u8* bytes, u32 length) override
        {
            auto r = std::make_unique<AnimalRootDasp>();
            r->code = GrabHelperCode;
            unsigned used = 0;
            // The helper hands over its own marshalled bytes. They are decoded into the matching
            // field and marshalled again as a root record, which lets the receiving side route
            // them by code.
            if (DswobGrabHelperDaspDemarshal(bytes, length, &r->grabHelper, &used) != Ok) return false;
            PoTbuf* tbuf = AnimalRootDaspMarshal(*r);
            if (tbuf == nullptr) return false;
            if (owner->hostSender_.doTbuf(tbuf)) return true;
            // The host did not take the buffer, so it still belongs to this method.
            tbuf->deleteMe(TBUF_HERE);
            return false;
        }
        RootObject* owner = nullptr;
    };

    // Whether the world clock keeps state for the step (every step without a clock).
    bool clockWindowHolds(s64 step)
    {
        const WobClock* clock = cvp_ != nullptr ? cvp_->wobClock() : nullptr;
        if (clock == nullptr) return true;
        // Both limits are offsets from the current step. At step 1,000, with a low of -50 and a
        // high of 20, the steps from 950 to 1,020 are held, both ends included.
        return step >= clock->currentStepNumber + clock->stateWindowLow
               && step <= clock->currentStepNumber + clock->stateWindowHigh;
    }
    // Every 32 steps (when the step's low five bits are the doid's): whether the body stands in an
    // activity zone where the owner may manipulate; within 1,000 of the origin it is in none.
    void checkActivityZone()
    {
        const u64 step = worldStep();
        // Spreads the lookups of many objects over 32 steps. A doid whose low five bits are 5 is
        // checked at steps 5, 37, 69 and so on; between checks the last answer stands.
        if (((root_.doid() ^ step) & 31) != 0) return;
        // The starting value lies well outside the excluded sphere around the origin, so a body
        // without a state is still looked up in the zone manager, at that place.
        Triple position(0.0, 0.0, 6000000.0);
        Triple at, velocity;
        if (physics_ != nullptr && operatingPhysics_ && physics_->ballPosVel(0, physicsStep(), &at, &velocity))
            position = at;
        PixActivityZone* zone = nullptr;
        // Compares squares, 1,000,000 being 1,000 squared. A body exactly 1,000 away still counts
        // as near the origin.
        if (position.x() * position.x() + position.y() * position.y() + position.z() * position.z() > 1000000.0) {
            PixZoneMan* zones = environment_ != nullptr ? GetZoneMan(environment_) : nullptr;
            zone = zones != nullptr ? static_cast<PixActivityZone*>(zones->interfaceAt(position, "PixActivityZone"))
                                    : nullptr;
        }
        // Recomputed in full at each check, so an object that leaves its zone loses the flag at
        // the next one.
        inActivityZone_ = zone != nullptr && zone->canManipulate(root_.state().dStatic.ownerDoid);
    }
    // The source of truth tells every copy of the first rider, in seat order, that may not ride at
    // the physics step (an avatar without the move privilege), for the next world step.
    void reportPrivilegeViolation()
    {
        const s64 step = physicsStep();
        // Only one copy reports. Before the seats exist, or at physics step 0, there is nobody to
        // judge.
        if (root_.diraType() != 1 || !seatsMade_ || cvp_ == nullptr || step == 0) return;
        for (auto& helper : seatHelpers_) {
            PiWobRider* rider = helper->riderAt(step);
            PiWobPresence* presence = rider != nullptr ? rider->riderPresence() : nullptr;
            auto* avatar = presence != nullptr ? static_cast<PiWobAvatar*>(presence->presenceQueryInterface(
                                                     InterfaceStringId<PiWobAvatar>(), -1))
                                               : nullptr;
            // An empty seat, or a rider without an avatar face, is passed over and the next seat
            // is looked at.
            if (avatar == nullptr) continue;
            u32 words[2] = {0, 0};
            avatar->privileges(words);
            if ((words[0] & AnimobRidePrivilegeBit) != 0) continue;
            AnimalRootDanim record{};
            record.code = PrivilegeViolationCode;
            // The record carries the step modulo 4,096. A current step of 4,095 is sent as 0, and
            // one of 10,000 as 1,809.
            record.privViolation.step = static_cast<u32>((cvp_->currentStepNumber() + 1) % 4096);
            record.privViolation.privViolation.doid = rider->riderDoid();
            sendBroadcast(record);
            // At most one violation is reported per step; a second offender's turn comes once the
            // first has left the seat.
            return;
        }
    }
    void releaseSeatsAndActions()
    {
        // The tunnel asks the driver's seat helper for its pilot, so it is cut off before any
        // helper is destroyed.
        detachPilotTunnel();
        // All helpers are stopped before the first is destroyed, so none can still call on a
        // neighbour that has gone.
        for (auto& seat : seatHelpers_) seat->setOperating(false);
        for (auto& action : actionHelpers_) action->setOperating(false);
        // Helpers were constructed on their seats and actions and therefore go first.
        seatHelpers_.clear();
        actionHelpers_.clear();
        seats_.clear();
        actions_.clear();
    }
    DswobSeatHelper* seatHelperOfCode(u32 code)
    {
        // The lower bound is tested first because the difference is unsigned and would wrap for a
        // smaller code. Code 137 is seat 2; with five seats, code 140 gives 5, which is no seat.
        return code >= SeatCodeBase && code - SeatCodeBase < seatHelpers_.size() ? seatHelpers_[code - SeatCodeBase].get()
                                                                                 : nullptr;
    }
    DswobActionHelper* actionHelperOfCode(u32 code)
    {
        // With four actions, code 142 is action 2 and code 144 is none.
        return code >= ActionCodeBase && code - ActionCodeBase < actionHelpers_.size()
                   ? actionHelpers_[code - ActionCodeBase].get()
                   : nullptr;
    }

    // A seat's or an action's state machine records, sent as the root's under the helper's code
    // (the machine's own first byte).
    struct HelperRecords final : PixDswobStateMachineSender
    {
        void sendDeve(const u8* bytes, u32 length) override
        {
            auto r = std::make_unique<AnimalRootDeve>();
            r->code = code;
            r->grabHelper.code = GrabMachineArm;
            unsigned used = 0;
            // Chooses the field from the code alone: the grab helper's machine first, then codes
            // below the action base as seats, and the rest as actions. Code 136 goes to the seat
            // field and 141 to the action field.
            DswobStateMachineDeve& into =
                code == GrabHelperCode ? r->grabHelper.stateMachine : code < ActionCodeBase ? r->seat : r->action;
            // The machine's first byte is its own code, which the root's code replaces, so
            // decoding starts at the second. An empty record is dropped, because length - 1 would
            // wrap.
            if (length < 1 || DswobStateMachineDeveDemarshal(bytes + 1, length - 1, &into, &used) != Ok) return;
            owner->sendChangeRequest(*r);
        }
        void sendDanim(const u8* bytes, u32 length) override
        {
            auto r = std::make_unique<AnimalRootDanim>();
            r->code = code;
            r->grabHelper.code = GrabMachineArm;
            unsigned used = 0;
            DswobStateMachineDanim& into =
                code == GrabHelperCode ? r->grabHelper.stateMachine : code < ActionCodeBase ? r->seat : r->action;
            if (length < 1 || DswobStateMachineDanimDemarshal(bytes + 1, length - 1, &into, &used) != Ok) return;
            // Goes to this copy too, so the local helper acts on the broadcast just like the
            // remote ones.
            owner->broadcastToAll(*r);
        }
        RootObject* owner = nullptr;
        u32 code = 0;
    };
    PixDswobStateMachineSender* helperRecords(u32 code)
    {
        // The machines keep the address returned here. A deque leaves earlier elements in place
        // when it grows at the end, and nothing is removed before the object's end.
        helperRecords_.push_back(HelperRecords{});
        helperRecords_.back().owner = this;
        helperRecords_.back().code = code;
        return &helperRecords_.back();
    }

    // The viewable component, configured in the order content, root, record code, mass; it makes
    // the product's viewable part when it starts operating.
    void makeViewable()
    {
        // Both are counted objects of the system's domain, given back through releaseSubthob and
        // never deleted. The viewer's helper gets the component last, once that has its content,
        // root and mass.
        viewHelper_ = NewPoxViewableHelper1();
        viewable_ = NewAnimobViewable1();
        viewable_->attachContent(cvp_, viewHelper_);
        viewable_->setRoot(&viewableSide_);
        viewable_->setCodeBase(AnimobViewableSelector);
        viewable_->setMassFace(&viewableSide_);
        viewable_->asSubthob()->setEnvironment(environment_);
        viewable_->asSubthob()->setDoid(root_.doid());
        viewable_->asSubthob()->setDiraType(root_.diraType());
        viewHelper_->subthob()->setEnvironment(environment_);
        viewHelper_->setViewable(viewable_);
    }
    // The configuration's sounds as 3-D sources of the environment's sound manager; none without one.
    void makeSounds()
    {
        // One attempt is made; without a sound manager the object stays silent.
        soundsMade_ = true;
        PixSoundManager3* manager = environment_ != nullptr ? GetSoundManager3(environment_) : nullptr;
        if (manager == nullptr) return;
        for (const AnimobAconfSound& configured : root_.aconf().sounds) {
            PixSoundSampleSource* source =
                MakeSoundSampleSource3d(manager, StringId(configured.soundName.c_str()), configured.volume);
            // A sound that can't be made is left out, so positions in the list need not match
            // those in the configuration.
            if (source == nullptr) continue;
            source->setPitchBend(configured.pitchBend);
            source->setLooping(configured.looping);
            auto sound = std::make_unique<AnimobSound>();
            sound->name = configured.name;
            sound->ball = configured.ballSource;
            sound->source = source;
            sound->range = configured.radius;
            sounds_.push_back(std::move(sound));
        }
    }
    void releaseSounds()
    {
        for (const std::unique_ptr<AnimobSound>& sound : sounds_) {
            // Stopped before its release, so a looping sound doesn't play on after the object has
            // let go of it.
            sound->source->stop();
            sound->source->releaseSource();
        }
        sounds_.clear();
    }
    AnimobSound* findSound(const std::u16string& name)
    {
        // Searches from the end: when two entries share a name, the later one in the configuration
        // is found.
        for (auto it = sounds_.rbegin(); it != sounds_.rend(); ++it)
            if ((*it)->name == name) return it->get();
        return nullptr;
    }
    // At its ball's position and velocity at the step of the call (the body's position when the
    // ball has no state then), with its range.
    void placeSound(AnimobSound* sound)
    {
        // Without a running physics there is no position to give, so the source keeps the one it
        // had.
        if (mass_ == nullptr || !operatingPhysics_) return;
        const s64 step = root_.stepOfCall();
        Triple position(0.0, 0.0, 0.0), velocity(0.0, 0.0, 0.0);
        const u32 ball = mass_->ballByName(sound->ball.c_str());
        if (ball == AnimobNoBall || physics_ == nullptr || !physics_->ballPosVel(ball, step, &position, &velocity)) {
            // An unknown ball name, or a ball without a state at this step, puts the sound at the
            // body, at rest.
            position = mass_->bodyState(step).position;
            velocity = Triple(0.0, 0.0, 0.0);
        }
        sound->source->set3dPositionAndRange(position, velocity, sound->range);
    }
    void placePlayingSounds()
    {
        // Stopped sounds are skipped to save work. They need no place until setSoundPlaying
        // positions them just before they start.
        for (const std::unique_ptr<AnimobSound>& sound : sounds_)
            if (sound->source->playState() != SoundPlayStateStopped) placeSound(sound.get());
    }

    void releaseViewable()
    {
        if (viewable_ != nullptr) viewable_->asSubthob()->releaseSubthob();
        // Cleared so that a second release, from the destructor after an end of operation, finds
        // nothing.
        viewable_ = nullptr;
    }

    // The object as its viewable component sees it: the root's answers (its carry status as the
    // attachment status), its sounds as the attachments and the mass's body. It has no extra
    // renderable to give; animation parameters are the configured triggers' axis values, and it
    // keeps no trigger states.
    class ViewableSide final : public PixAnimobViewableRoot, public PixAnimobBodyState
    {
    public:
        explicit ViewableSide(RootObject* o) : o_(o) {}
        u64 rootDoid() override { return o_->root_.doid(); }
        s64 currentStep() override { return o_->operatingPhysics_ ? o_->root_.stepOfCall() : 0; }
        bool configReady() override { return o_->root_.settingsApplied(); }
        bool rootReady() override { return o_->initialized_; }
        ScriptValue objectTable() override { return o_->root_.objectTable(); }
        StringId rootName() override { return o_->root_.typeName(); }
        int attachmentStatus() override { return static_cast<int>(o_->attachmentStatus(o_->root_.stepOfCall())); }
        u32 numAttachments() override { return static_cast<u32>(o_->sounds_.size()); }
        PixAnimobAttachment* attachment(u32 index) override
        {
            return index < o_->sounds_.size() ? o_->sounds_[index].get() : nullptr;
        }
        // At its ball, with the value as its range.
        void placeAttachment(PixAnimobAttachment* attachment, double value) override
        {
            // Finds the sound by address, since the component knows only the attachment interface.
            // A pointer that belongs to none of the sounds is ignored.
            for (const std::unique_ptr<AnimobSound>& sound : o_->sounds_)
                if (sound.get() == attachment) {
                    sound->range = value;
                    o_->placeSound(sound.get());
                }
        }
        const void* simulatorState() override { return o_->links_.simulatorState(); }
        const void* privateState() override { return o_->links_.privateState(); }
        bool targetPose(u64 doid, Triple* position, FastOri* orientation) override
        {
            return o_->targetPose(doid, position, orientation);
        }
        EmotionInstance* emotionPlayer() { return o_->viewable_ != nullptr ? o_->viewable_->emotionPlayer() : nullptr; }
        // A configured trigger plays its emotion through the component's trigger helper once the
        // physics steps; any other name plays that emotion through the component's player, from
        // the object's own library. Either is tagged with the name, by which isTriggerActive
        // finds it. Toward a target, the pilot trigger of that name starts on the target too.
        void playEmotion(const StringId& which, u64 target) override
        {
            if (which.isNull()) return;
            // The object's own emotion starts before the target's, and only a real target brings
            // in the pilot triggers.
            playOwnEmotion(which, target);
            if (target != 0) o_->startPilotTrigger(which, target);
        }
        void playOwnEmotion(const StringId& which, u64 target)
        {
            // Every seat's riders first, once the physics steps.
            if (currentStep() != 0)
                for (auto& seat : o_->seats_) seat->animation().triggerAnimation(which, false);
            // Null when the viewable component is missing or has no player; the seats' riders have
            // been animated by then all the same.
            EmotionInstance* player = emotionPlayer();
            if (player == nullptr) return;
            AnimobAnimationHelper& triggers = o_->viewable_->animationHelper();
            if (triggers.hasTrigger(which)) {
                // Before the physics steps a configured trigger is not played at all. It doesn't
                // fall through to the plain emotion below, because the name belongs to the
                // trigger.
                if (currentStep() != 0) triggers.triggerAnimation(which, false);
                return;
            }
            EmotionStartInfo info;
            info.emotionName = which;
            info.tag = which;
            info.skeletonName = o_->root_.typeName();
            info.startStep = static_cast<u64>(currentStep());
            info.moodicloudTargetDoid = target;
            info.command = 0;
            player->emotionSink()->emotionCommand(info);
        }
        // While an emotion the root played under that name loads, waits or plays.
        bool isTriggerActive(const StringId& name) override
        {
            // A rider's animation counts as much as the object's own, since playEmotion starts
            // both under one name.
            for (auto& seat : o_->seats_)
                if (seat->animation().isAnimationActive(name)) return true;
            EmotionInstance* player = emotionPlayer();
            return player != nullptr && !name.isNull() && player->isEmotionPlaying(0, name);
        }
        void stopEmotion(const StringId& which, int flag) override
        {
            // The helpers take the opposite sense: their flag is true for an immediate stop, which
            // is what 0 asks for here.
            for (auto& seat : o_->seats_) seat->animation().stopAnimation(which, flag == 0);
            EmotionInstance* player = emotionPlayer();
            if (player == nullptr || which.isNull()) return;
            EmotionStartInfo info;
            info.emotionName = which;
            info.skeletonName = o_->root_.typeName();
            info.startStep = static_cast<u64>(currentStep());
            info.tag = which;
            // Matches on the tag that playOwnEmotion set, so emotions running under other names go
            // on.
            info.matchByTag = 1;
            info.command = flag == 0 ? 4 : 3;  // stop, or finish
            player->emotionSink()->emotionCommand(info);
        }
        void setAnimationParameter(const StringId& name, u32 component, double value) override
        {
            // Riders and object get the same value, which keeps their animations in step with each
            // other.
            for (auto& seat : o_->seats_) seat->animation().setAxisValue(name, static_cast<s32>(component), value);
            if (o_->viewable_ != nullptr)
                o_->viewable_->animationHelper().setAxisValue(name, static_cast<s32>(component), value);
        }
        PixViewable* extraRenderable() override { return nullptr; }
        PixAnimobProductViewable* newProductViewable() override
        {
            PixAnimobProductViewable* product = o_->maker_ != nullptr ? o_->maker_->newViewable() : nullptr;
            if (product != nullptr) product->setLinks(&o_->links_);
            return product;
        }
        void placePlayingSounds() override { o_->placePlayingSounds(); }
        s32 stepValue(s64 step) override { return static_cast<s32>(o_->rootStepValue(step)); }
        bool trackedBallActive(s64 step) override { return o_->trackedBallActive(step); }
        bool hasLocomotion() override { return o_->simulator_ != nullptr && o_->simulator_->usesLocomotion(); }
        void* queryInterface(const StringId& name, int index) override { return o_->getInterface(name, index); }
        void enterProductCall(const char* method) override { o_->pushPhase(0, 0, method, ViewableCallMode); }
        void leaveProductCall() override { o_->popPhase(); }
        PixAnimalSimRoot* simulatorServices() override { return o_; }
        PixAnimalFocusControl* focusControl() override
        {
            return o_->manager_ != nullptr ? o_->manager_->focusController() : nullptr;
        }
        PixAnimalLocomotion* locomotionControl() override
        {
            return o_->manager_ != nullptr ? o_->manager_->locomotionController() : nullptr;
        }
        int focusJointPosition(const char16_t* joint, Triple* position, FastOri* orientation) override
        {
            AnimalFocusController* focus = o_->manager_ != nullptr ? o_->manager_->focusController() : nullptr;
            return focus != nullptr ? focus->focusJointPosition(joint, position, orientation) : 1;
        }

        void bodyState(s64 step, Triple* position, FastOri* orientation) override
        {
            // Leaves the outputs as the caller set them while there is no running body.
            if (o_->mass_ == nullptr || !o_->operatingPhysics_) return;
            const AnimobBodyState& body = o_->mass_->bodyState(step);
            *position = body.position;
            *orientation = body.orientation;
        }
        u32 ballByName(const char16_t* name) override
        {
            return o_->mass_ != nullptr ? o_->mass_->ballByName(name) : AnimobNoBall;
        }
        bool ballPosVel(u32 ball, s64 step, Triple* position, Triple* velocity) override
        {
            return o_->physics_ != nullptr && o_->physics_->ballPosVel(ball, step, position, velocity);
        }
        double ballRadius(u32 ball) override
        {
            double body = 0.0, collision = 0.0;
            if (o_->physics_ != nullptr) o_->physics_->ballRadii(ball, &body, &collision);
            // The collision radius is fetched along with it but not returned. Without a physics
            // part the answer is 0.
            return body;
        }

    private:
        RootObject* o_;
    };

    // What the product's parts reach of the object beyond their helpers.
    class PartLinks final : public PixAnimobPartLinks
    {
    public:
        explicit PartLinks(RootObject* o) : o_(o) {}
        u64 objectDoid() override { return o_->root_.doid(); }
        s64 linkStep() override { return o_->root_.stepOfCall(); }
        // There is never more than one message at a step, so the count is 0 or 1 and index 0 is
        // the only valid one.
        u32 messageCount() override { return usableMessage() != nullptr ? 1 : 0; }
        const AnimobObjectMessage* message(u32 index) override { return index == 0 ? usableMessage() : nullptr; }
        bool sendMessage(u32 type, const void* body) override { return o_->root_.sendMessage(type, body); }
        bool sendMessageToSource(u32 type, const void* body) override
        {
            return o_->root_.sendMessageToSource(type, body);
        }
        bool isAuthorizedSender(const AnimobObjectMessage& message) override
        {
            const u64 sender = message.sender;
            // Excluded before the comparisons: an empty seat, an unused action or a free object
            // answers 0, and a sender of 0 would match them.
            if (sender == 0) return false;
            if (sender == o_->root_.doid()) return true;
            // Accepted are the object itself, whoever possesses it, its riders and the users of
            // its actions, all at the step of the call. Ownership alone is not on the list.
            if (sender == holderDoid()) return true;
            for (u32 i = 0; i < seatCount(); ++i)
                if (seatRider(i) == sender) return true;
            for (u32 i = 0; i < actionCount(); ++i)
                if (actionUser(i) == sender) return true;
            return false;
        }
        u64 holderDoid() override { return o_->faces_.possessorDoid(); }
        u32 role() override { return o_->root_.carryState(); }
        bool objectLocked() override { return o_->root_.state().lock.isLocked != 0; }
        bool bodyPose(Triple* position, FastOri* orientation) override
        {
            return o_->seatRootPose(o_->root_.stepOfCall(), position, orientation);
        }
        u64 ownerDoid() override { return o_->ownerDoid(); }
        std::u16string objectName() override { return o_->root_.displayName(); }
        bool setObjectName(const std::u16string& name) override
        {
            // The name is replicated state, so other copies refuse to change it and the product
            // sees false.
            if (!o_->root_.sourceOfTruth()) return false;
            o_->root_.publishDisplayName(name);
            return true;
        }
        u32 seatCount() override { return static_cast<u32>(o_->seats_.size()); }
        std::u16string seatName(u32 seat) override { return seat < seatCount() ? o_->seats_[seat]->name() : u""; }
        u64 seatRider(u32 seat) override
        {
            return seat < seatCount() ? o_->seats_[seat]->riderAt(o_->root_.stepOfCall()) : 0;
        }
        bool inRenderPass() override { return o_->viewable_ != nullptr && o_->viewable_->rendered(); }
        PixRenderer* frameRenderer() override
        {
            // The handle is only meaningful while a frame is being drawn; outside a render pass
            // the answer is null.
            return inRenderPass() ? o_->viewable_->frameSettings().rendererHandle : nullptr;
        }
        u64 worldClock() override
        {
            WobClock* clock = o_->cvp_ != nullptr ? o_->cvp_->wobClock() : nullptr;
            // A negative step would turn into a huge number in the unsigned result, so it is
            // reported as 0, as is a missing clock.
            return clock != nullptr && clock->currentStepNumber > 0 ? static_cast<u64>(clock->currentStepNumber) : 0;
        }
        PixLightRegistrar* lightRegistrar() override
        {
            return o_->environment_ != nullptr ? GetLightRegistrar(o_->environment_) : nullptr;
        }
        PixRenVbufFactory* vbufFactory() override
        {
            if (o_->environment_ == nullptr) return nullptr;
            // The factory registered with the environment is preferred, and the render system's
            // own is the fallback.
            if (PixRenVbufFactory* factory = GetRenVbufFactory(o_->environment_)) return factory;
            PixRenderSystem* system = renderSystem();
            return system != nullptr ? system->vbufFactory() : nullptr;
        }
        PixRenTextureFactory* textureFactory() override
        {
            PixRenderSystem* system = renderSystem();
            return system != nullptr ? system->textureFactory() : nullptr;
        }
        bool triggerEmotion(const StringId& which) override
        {
            if (o_->viewable_ == nullptr || which.isNull()) return false;
            o_->viewable_->triggerEmotion(which);
            return true;
        }
        PixAnimobFxBank* newFxBank(ViewableHelper* host) override
        {
            PixAnimobFxBankMaker* maker = FindAnimobFxBankMaker(o_->environment_);
            return maker != nullptr && host != nullptr ? maker->newFxBank(host) : nullptr;
        }
        bool avatarGoal(u64 avatar, FastOri* orientation) override
        {
            PixSuiGoalOrientationSource* source = o_->goalSourceOf(avatar);
            FastOri goal;
            // The orientation is written only on success and may be null when the caller just
            // wants to know whether there is a goal.
            if (source == nullptr || !source->goalOrientationAt(o_->root_.stepOfCall(), &goal)) return false;
            if (orientation != nullptr) *orientation = goal;
            return true;
        }
        u32 actionCount() override { return static_cast<u32>(o_->actions_.size()); }
        std::u16string actionName(u32 action) override
        {
            return action < actionCount() ? o_->actions_[action]->name() : u"";
        }
        u64 actionUser(u32 action) override
        {
            return action < actionCount() ? o_->actions_[action]->actorAt(o_->root_.stepOfCall()) : 0;
        }
        u32 nearbyHumanoids(u64* out, u32 max) override
        {
            if (o_->brainPart_ == nullptr || out == nullptr) return 0;
            const AnimobSensing& sensed = o_->brainPart_->nearbyObjects(o_->root_.stepOfCall());
            u32 n = 0;
            // Stops at the smallest of three limits: how many were sensed, the caller's room and
            // the links' own maximum. With 7 sensed and room for 4, the first 4 are copied.
            for (; n < sensed.humanoidCount && n < max && n < AnimobLinksNearbyMax; ++n) out[n] = sensed.humanoids[n];
            return n;
        }
        bool isKnownAvatar(u64 doid) override
        {
            return o_->cvp_ != nullptr && doid != 0 &&
                   o_->cvp_->interfaceOfDoid(doid, InterfaceStringId<PiWobAvatar>(), -1) != nullptr;
        }
        PixWobPresenceDirectory* presenceDirectory() override
        {
            return o_->cvp_ != nullptr ? o_->cvp_->wobPresenceDirectory() : nullptr;
        }
        bool heardChat(std::u16string* text, u64* speaker) override
        {
            return o_->interactable1_.heardChat(text, speaker);
        }
        void enableChatHearing() override { o_->interactable1_.enableChat(); }
        const void* controlRecord() override { return o_->faces_.pilotInputAt(o_->root_.stepOfCall()); }
        void* riderControlRecord() override { return o_->riderRecord(); }
        u64 userDoid() override { return o_->localPilotDoid(); }
        bool isInputDown(u32 mask) override
        {
            PixAnimobPilotInput* input = GetAnimobPilotInput(o_->environment_);
            return input != nullptr && input->isInputDown(mask);
        }
        void mouseDelta(s32* dx, s32* dy) override
        {
            // Starts at zero, so without the input service the mouse appears not to move.
            s32 x = 0, y = 0;
            if (PixAnimobPilotInput* input = GetAnimobPilotInput(o_->environment_)) input->mouseDelta(&x, &y);
            if (dx != nullptr) *dx = x;
            if (dy != nullptr) *dy = y;
        }
        bool cursorHidden() override
        {
            PixAnimobPilotInput* input = GetAnimobPilotInput(o_->environment_);
            return input != nullptr && input->cursorHidden();
        }
        int closestPointOf(u64 doid, Triple* point, double* distance) override
        {
            // Returns 0 for a contact and 1 for none. In role 2 the question is turned down
            // without asking the other object.
            if (role() == 2) return 1;
            return o_->contactWith(doid, point, distance) ? 0 : 1;
        }
        const void* simulatorState() override
        {
            // Without a simulator the index says "no component", and the slice lookup answers
            // null.
            return sliceAtCallStep(o_->simulator_ != nullptr ? o_->simulator_->componentIndex() : AnimobNoComponent);
        }
        const void* privateState() override { return sliceAtCallStep(o_->privateState_.componentIndex()); }
        bool declarePersistentState(PixMarshaller* marshaller, const void* initial) override
        {
            return o_->brainOnly_.declarePersistentState(marshaller, initial);
        }
        void* persistentState() override { return o_->brainOnly_.persistentState(); }
        PixAnimalSimRoot* services() override { return o_; }
        PixEnvironment* environment() override { return o_->environment_; }
        u64 menuUserDoid() override
        {
            PiWobAvatar* avatar = o_->interactable1_.menuAvatar();
            return avatar != nullptr ? avatar->doid() : 0;
        }
        void addInteraction(s32 code, u32 flags, const std::u16string& name, bool quick) override
        {
            o_->interactable1_.addInteraction(code, flags, StringId(name.c_str()), quick);
        }
        void setMenuTitle(const std::u16string& title) override { o_->interactable1_.setMenuTitle(title); }
        s32 takeChosenInteraction(u64* user) override
        {
            // Forgets the chooser of an earlier choice first, so a failed take can't leave an old
            // avatar to be handed back.
            chooser_ = nullptr;
            const s32 code = o_->interactable1_.takeChosenInteraction(&chooser_);
            chooserStep_ = o_->interactable1_.currentStep();
            if (user != nullptr) *user = chooser_ != nullptr ? chooser_->doid() : 0;
            return code;
        }
        void handBackInteraction(s32 code) override
        {
            // A handed-back choice has to belong to the same step in which it was taken; later on
            // the avatar pointer may no longer be valid. The chooser is cleared in any case, so
            // one choice can't be handed back twice.
            if (code >= 0 && chooser_ != nullptr && chooserStep_ == o_->interactable1_.currentStep())
                o_->interactable1_.handBackInteraction(code, chooser_);
            chooser_ = nullptr;
        }
        void retitleInteraction(u32 number, u8 state, const std::u16string& title) override
        {
            o_->interactable1_.setInteraction(static_cast<s32>(number), state, StringId(title.c_str()));
        }
        std::u16string heldCameraSeat() override
        {
            AnimobSeat* seat = heldCameraOwner();
            return seat != nullptr ? seat->name() : u"";
        }
        void setHeldCameraTarget(const Triple& position) override
        {
            // A non-null owner also proves that activeSeatCamera_ is set, so it is used without
            // another test. The other camera setters follow the same pattern and name the seat's
            // advisor as the one asking.
            if (AnimobSeat* seat = heldCameraOwner()) o_->activeSeatCamera_->setSubjectPos(seat->cameraAdvisor(), position);
        }
        void setHeldCameraOrientation(const FastOri& orientation) override
        {
            if (AnimobSeat* seat = heldCameraOwner())
                o_->activeSeatCamera_->setSubjectOri(seat->cameraAdvisor(), orientation);
        }
        void setHeldCameraUp(const Triple& up) override
        {
            if (AnimobSeat* seat = heldCameraOwner()) o_->activeSeatCamera_->setUp(seat->cameraAdvisor(), up);
        }
        void setHeldCameraUpBackDistance(double up, double back) override
        {
            if (AnimobSeat* seat = heldCameraOwner())
                o_->activeSeatCamera_->setUpBackDistance(seat->cameraAdvisor(), up, back);
        }
        void setHeldCameraFocusPullTightness(double tightness) override
        {
            if (AnimobSeat* seat = heldCameraOwner())
                o_->activeSeatCamera_->setFocusPullTightness(seat->cameraAdvisor(), tightness);
        }
        void setHeldCameraPitchFocusTightness(double tightness) override
        {
            if (AnimobSeat* seat = heldCameraOwner())
                o_->activeSeatCamera_->setPitchFocusTightness(seat->cameraAdvisor(), tightness);
        }
        void setHeldCameraPositionPullTightness(double tightness) override
        {
            if (AnimobSeat* seat = heldCameraOwner())
                o_->activeSeatCamera_->setPositionPullTightness(seat->cameraAdvisor(), tightness);
        }
        AnimobSound* findSound(const std::u16string& name) override { return o_->findSound(name); }
        void setSoundVolume(AnimobSound* sound, double volume) override
        {
            if (sound != nullptr) sound->source->setVolume(volume);
        }
        double soundVolume(AnimobSound* sound) override { return sound != nullptr ? sound->source->volume() : 0.0; }
        void setSoundPitchBend(AnimobSound* sound, double octaves) override
        {
            if (sound != nullptr) sound->source->setPitchBend(octaves);
        }
        double soundPitchBend(AnimobSound* sound) override
        {
            return sound != nullptr ? sound->source->pitchBend() : 0.0;
        }
        void setSoundRange(AnimobSound* sound, double range) override
        {
            if (sound == nullptr) return;
            // The source takes its range together with its position, so the sound is placed again
            // for the new value to be heard.
            sound->range = range;
            o_->placeSound(sound);
        }
        void setSoundPlaying(AnimobSound* sound, bool on) override
        {
            if (sound == nullptr) return;
            const bool stopped = sound->source->playState() == SoundPlayStateStopped;
            // Asking for the present state changes nothing: a playing sound isn't restarted. The
            // sound is placed before it starts, because stopped sounds are not moved along with
            // the object.
            if (on && stopped) {
                o_->placeSound(sound);
                sound->source->play();
            } else if (!on && !stopped) {
                sound->source->stop();
            }
        }
        bool isSoundPlaying(AnimobSound* sound) override
        {
            return sound != nullptr && sound->source->playState() != SoundPlayStateStopped;
        }

    private:
        // The seat that owns the held camera while it has a rider at the step of the call; null
        // otherwise.
        AnimobSeat* heldCameraOwner()
        {
            // The rider is checked as well as the camera, so the product loses control of the view
            // once the seat is empty, even before the camera has been released.
            if (o_->activeSeatCamera_ == nullptr || o_->activeSeatCameraSeat_ < 0) return nullptr;
            const u32 index = static_cast<u32>(o_->activeSeatCameraSeat_);
            if (index >= o_->seats_.size()) return nullptr;
            AnimobSeat* seat = o_->seats_[index].get();
            return seat->riderAt(o_->root_.stepOfCall()) != 0 ? seat : nullptr;
        }
        PixRenderSystem* renderSystem()
        {
            return o_->environment_ != nullptr
                       ? static_cast<PixRenderSystem*>(o_->environment_->variable(GetStringId(u"renderSystem")))
                       : nullptr;
        }
        // A component's slice of the state block at the step of the current call.
        const void* sliceAtCallStep(u32 index)
        {
            // The block is shared by all components, so the manager's offset for this index is
            // needed to find the right part.
            if (o_->manager_ == nullptr || o_->physicsRoot_ == nullptr || index == AnimobNoComponent) return nullptr;
            // The log may hold no block for that step. Null is returned then, because adding an
            // offset to a null pointer would give a pointer that looks valid.
            const auto* block = static_cast<const u8*>(
                o_->physicsRoot_->stateMan()->stateAt("links", o_->manager_->stateHandle(), o_->root_.stepOfCall()));
            return block != nullptr ? block + o_->manager_->sliceOffset(index) : nullptr;
        }
        const AnimobObjectMessage* usableMessage()
        {
            bool usable = false;
            const AnimobObjectMessage* first = o_->root_.messageAtCallStep(&usable);
            // A message can be present and yet marked unusable at this step; the product then sees
            // none.
            return usable ? first : nullptr;
        }
        RootObject* o_;
        // The avatar of the choice the product took last and its step: only a choice taken in the
        // same step is handed back.
        PiWobAvatar* chooser_ = nullptr;
        s64 chooserStep_ = 0;
    };

    // One open product call together with the context it interrupted, so popping restores the
    // outer one exactly.
    struct Phase
    {
        AnimobCallContext context;
        AnimobCallContext* previous;
    };
    // Calls a product part inside a context of kind 0 with the method name and mode word.
    template <class F>
    void call(const char* method, u32 mode, F f)
    {
        // Keeps the push and the pop together, so f always runs with its own context and the outer
        // one returns after it. The mode word tells root_ which product part is being called.
        pushPhase(0, 0, method, mode);
        f();
        popPhase();
    }

    // Members are built in the order they are declared, so root_ exists before the helpers that
    // reach the object through "this", and it is destroyed after them.
    AnimalRoot root_;
    AnimobPrivateState privateState_;
    AnimobPersistentBrainOnlyState brainOnly_;
    AnimobRootStateShare share_;
    AnimobRootEditable editable_;
    AnimobRootFaces faces_;
    EdpropPosOrDel lastPlacement_{};
    // Tells a placement that was really given apart from the empty default in lastPlacement_.
    bool hasPlacement_ = false;
    // Taken over in createParts and released last in the destructor, after the product's parts
    // that it made.
    PixAnimobPartMaker* maker_ = nullptr;
    ContentVp1* cvp_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    AnimobDoidTest doidTest_{this};
    PoxRovivRoot* physicsRoot_ = nullptr;
    std::unique_ptr<AnimobRovivMass> physics_;
    std::unique_ptr<AnimalPhysMass1> mass_;
    std::unique_ptr<AnimobComponentManager> manager_;
    // True once startPhysics has finished. It stays true through later pauses of operation.
    bool operatingPhysics_ = false;
    bool massConfigured_ = false;
    // Owned here while root_ reads through a plain pointer; stays empty when a source was set from
    // outside.
    std::unique_ptr<AnimobTfsAconfFiles> ownFiles_;
    HostSender hostSender_;
    PixVersionedXmlServiceMan* repossessionXml_ = nullptr;
    VersionedXmlCommand* repossessionCommand_ = nullptr;
    AnimobSimulator* simulator_ = nullptr;
    std::unique_ptr<AnimobBrain1> brainPart_;
    // The product's brain, owned by the brain part.
    PixAnimobProductBrain* brain_ = nullptr;
    AnimobViewable1* viewable_ = nullptr;
    // Lives and ends with the viewable's period of operation, but is released after it.
    PoxViewableHelper1* viewHelper_ = nullptr;
    bool inActivityZone_ = false;
    ViewableSide viewableSide_;
    // The product's own code, while interactable1_ is the component that drives it. It is given to
    // the component at the first start of operation.
    PixAnimobProductInteractable* interactable_ = nullptr;
    AnimobInteractable1 interactable1_;
    PartLinks links_;
    std::vector<std::unique_ptr<AnimobSound>> sounds_;
    bool soundsMade_ = false;
    std::vector<std::unique_ptr<AnimobSeat>> seats_;
    // Runs parallel to seats_: helper i serves seat i.
    std::vector<std::unique_ptr<DswobSeatHelper>> seatHelpers_;
    std::vector<std::unique_ptr<AnimobAction>> actions_;
    std::vector<std::unique_ptr<DswobActionHelper>> actionHelpers_;
    // A deque, because the state machines hold pointers to its elements.
    std::deque<HelperRecords> helperRecords_;
    bool seatsMade_ = false;
    // The last step at which the seat and action helpers were stepped; 0 before the first.
    s64 seatsStepped_ = 0;
    std::unique_ptr<DswobGrabHelper> grab_;
    GrabDaspOut grabDaspOut_;
    CarriedBody carriedBody_;
    CarrierSource carrierSource_;
    bool grabConfigured_ = false;
    PixCameraAdvisable* activeSeatCamera_ = nullptr;
    int activeSeatCameraView_ = -1;
    s32 activeSeatCameraSeat_ = -1;
    // The stack of open product calls, innermost last; root_ holds pointers into it.
    std::deque<Phase> phases_;
    // Texts handed out by configString, one per key and kept for the object's life.
    std::map<std::string, std::u16string> strings_;
    std::deque<ScriptValue> values_;
    int runMode_ = RunModeFrozen;
    bool partsMade_ = false;
    // Set at the first start of operation and never cleared, unlike runMode_.
    bool initialized_ = false;
    bool simulatorInitialized_ = false;
    std::vector<u8> riderRecord_;
    s64 riderRecordStep_ = 0;
    bool riderRecordFilled_ = false;
    // The driver seat's rider and its host name the tunnel's pilot; nobody once the seat is gone.
    struct DriverPilot final : PixRovivPilotDoidSource, PixRovivPilotHostAddrSource
    {
        // The doid comes from the rider of the driver's seat. A cleared seat pointer answers 0,
        // which lets the tunnel outlive the seats for a moment during teardown.
        u64 pilotDoid(s64 step) override { return seat != nullptr ? seat->riderDoidAt(step) : 0; }
        u64 pilotHostAddr(s64 step) override
        {
            return seat != nullptr ? seat->pilotHostAddrSource()->pilotHostAddr(step) : 0;
        }
        DswobSeatHelper* seat = nullptr;
    } driverPilot_;
    // Must outlive the physics root, in whose log it keeps its rows; the destructor resets it by
    // hand for that reason.
    std::unique_ptr<AnimobPilotTunnel> pilotTunnel_;
    bool pilotTunnelTried_ = false;
    u32 blockALength_ = 0;
    // The three modes are chosen by the product before operation. The first two decide on
    // collisions in startPhysics, and the third decides on the grab helper.
    u32 physicsMode_ = 0;
    u32 secondaryMode_ = 0;
    u32 steppingMode_ = 0;
    u32 flagWord_ = 0;
    bool customPhysics_ = false;
    bool optionC_ = false;
};

}  // namespace

AnimalRootObject* NewAnimalRoot()
{
    // Gives null when memory runs out, so the caller has to check the result. The object is
    // released through its deleteMe, not through delete.
    return new (std::nothrow) RootObject();
}
