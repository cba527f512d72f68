// The piece's particle system: made in a domain of its own with a heap of 1 MiB, its emitters at
// model nodes, stepped with the piece and drawn after its indicators. Every call into it runs
// guarded inside its domain; a fault there ends that domain only.
#include "Fid/FidExceptFilter.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "GamePiece/GamePiece1.h"
#include "GamePiece/GamePieceParticles.h"
#include "LogApi/Log.h"
#include "Particle/ParticleScript.h"
#include "Viewer/PixViewer.h"

#include <memory>

// Creates, places and ends the particle system of a piece. createParticles opens a domain, runs
// the factory inside it, then sets the origin, places the emitters and starts them, in that order.
// Later calls go through inParticles, and a watch on the system clears the piece's pointer when
// the domain ends by itself. particles_, particleFid_ and particlesDone_ carry the state between
// these steps.
static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr unsigned kParticleHeap = 1048576;
constexpr double kOriginHeight = 5.0;

// A particle script as the piece's particle system.
class ScriptParticles final : public PixGamePieceParticles
{
public:
    // Runs inside the particle domain, entered by createParticles, so the object and its script
    // are allocated there. A table that yields no script leaves nothing behind and returns null.
    static PixGamePieceParticles* Make(const ScriptValue& settings)
    {
        auto* made = new ScriptParticles;
        made->script_ = NewParticleScript(settings, &made->cull_, RenderSettingsBlock());
        if (!made->script_) {
            delete made;
            return nullptr;
        }
        return made;
    }
    u32 emitterCount() override { return script_->emitterCount(); }
    const WChar* emitterNode(u32 index) override
    {
        ParticleEmitterIdName* e = script_->emitterAt(index);
        return e && !e->nodeName.isNull() ? e->nodeName.chars() : nullptr;
    }
    void placeEmitter(u32 index, const Triple& position, const Triple& direction) override
    {
        ParticleEmitterIdName* e = script_->emitterAt(index);
        ParticleManager* manager = script_->particleManager();
        if (!e || !manager)
            return;
        manager->setEmitterPosition(e->handle, position);
        manager->setEmitterDirection(e->handle, direction);
    }
    void setOrigin(const Triple& point, const Triple& up) override { script_->setEmitterValues(point, up); }
    void start() override { script_->startEmitters(); }
    void step() override
    {
        // The script may have no manager; stepping and drawing then do nothing.
        if (ParticleManager* manager = script_->particleManager())
            manager->step();
    }
    void draw() override
    {
        if (ParticleManager* manager = script_->particleManager())
            manager->render();
    }
    void releaseParticles() override
    {
        // The script goes before its owner. The pointer held by the piece is dead after this call,
        // so the caller has to drop it.
        script_->release();
        delete script_;
        delete this;
    }

private:
    ParticleScript* script_ = nullptr;
    ViewerSubviewableDescNode cull_;
};

GamePieceParticlesFactory sParticlesFactory = &ScriptParticles::Make;

}  // namespace

// Affects systems made from now on; those already running stay as they are. A null factory makes
// createParticles return at once.
GamePieceParticlesFactory SetGamePieceParticlesFactory(GamePieceParticlesFactory factory)
{
    GamePieceParticlesFactory previous = sParticlesFactory;
    sParticlesFactory = factory;
    return previous;
}

void GamePiece1::createParticles()
{
    if (particles_ || particlesDone_ || !particleSettings_.isTable() || !sParticlesFactory)
        return;
    Triple position;
    FastOri orientation;
    if (!effectsMayShow(&position, &orientation))
        return;
    FidInnerScope inside(this);
    // Set before the attempt, so a table that does not configure is not tried again on the next
    // call.
    particlesDone_ = true;
    {
        FidSystemScope system;
        particleFid_ = DefaultFidManager_ ? DefaultFidManager_->newFid(kParticleHeap) : 0;
    }
    if (particleFid_ == 0) {
        ZLOG(sLog, 2, u"GamePiece (doid %llu class %s): unable to create fid for particle system\n",
             static_cast<unsigned long long>(kit_->kitDoid()), pieceClass_.isNull() ? u"" : pieceClass_.chars());
        FidExit();
    }
    // Push and pop must stay paired around the factory call: what the factory allocates belongs to
    // the new domain, and the piece's own code goes on outside it.
    void* token = FidPushEntry(particleFid_);
    PixGamePieceParticles* made = sParticlesFactory(particleSettings_);
    FidPopEntry(token);
    // Nothing lives in the new domain, so it is ended here, and particleFid_ returns to 0 to keep
    // the id from being used again.
    if (!made) {
        DefaultFidManager_->terminateFid(particleFid_);
        particleFid_ = 0;
        return;
    }
    particles_ = made;
    // The context is set before watching starts, so a termination finds its handler in place.
    particleWatch_.setContext(&particleWatchContext_);
    particleWatch_.watch(particles_);
    // 5 m above the piece along the local up direction (away from the world's centre).
    Triple up = position;
    // A piece at (0, 6000, 0) gets up (0, 1, 0) and origin (0, 6005, 0). At the world's centre
    // there is no direction to normalize, so Y is taken.
    if (up.lengthSquared() > 0)
        up.normalize();
    else
        up = Triple(0, 1, 0);
    Triple origin = position;
    origin.addScaled(up, kOriginHeight);
    inParticles([&](PixGamePieceParticles* p) { p->setOrigin(origin, up); });
    placeParticles(position, orientation);
    inParticles([](PixGamePieceParticles* p) { p->start(); });
}

void GamePiece1::placeParticles(const Triple& position, const FastOri& orientation)
{
    if (!particles_)
        return;
    // Both values are read before entering the domain, for the message logged inside it.
    const unsigned long long doid = kit_->kitDoid();
    const WChar* cls = pieceClass_.isNull() ? u"" : pieceClass_.chars();
    inParticles([&](PixGamePieceParticles* p) {
        const u32 count = p->emitterCount();
        for (u32 i = 0; i < count; ++i) {
            const WChar* node = p->emitterNode(i);
            bool found = false;
            Triple nodePosition;
            FastOri nodeOrientation;
            // An emitter without a usable node is logged and left where it was; the remaining
            // emitters are still placed.
            if (!node || modelNode(node, &found, &nodePosition, &nodeOrientation) != 0 || !found) {
                ZLOG(sLog, 2, u"GamePiece (doid %llu class %s): emitter contains invalid nodeName\n", doid, cls);
                continue;
            }
            Triple at, direction;
            FastOri turn;
            GamePieceNodeWorldPose(position, orientation, nodePosition, nodeOrientation, &at, &turn);
            // An emitter points along its node's own Y axis, turned into the world.
            FastOri::apply(Triple(0, 1, 0), turn, &direction);
            p->placeEmitter(i, at, direction);
        }
    });
}

void GamePiece1::destroyParticles()
{
    if (!particles_)
        return;
    PixGamePieceParticles* p = particles_;
    // Watching stops first, so ending the domain below is not taken for an unexpected end and does
    // not reach onWatchedFidTerminated.
    particleWatch_.watch(nullptr);
    FidGuardedCall(p, [&] { p->releaseParticles(); });
    particles_ = nullptr;
    // Keeps createParticles from making another system after a deliberate end.
    particlesDone_ = true;
    if (particleFid_ != 0) {
        DefaultFidManager_->terminateFid(particleFid_);
        particleFid_ = 0;
    }
}

void GamePiece1::ParticleWatchContext::onWatchedFidTerminated()
{
    // The particle system's domain ended: its memory is gone. The piece reacts once its own code
    // runs again (particleCallAbandoned).
    piece->particles_ = nullptr;
    // With both fields cleared, placeParticles and destroyParticles return at their first check
    // and do not touch the ended domain.
    piece->particleFid_ = 0;
}

void GamePiece1::particleCallAbandoned()
{
    if (particles_ || particlesDone_)
        return;
    ZLOG(sLog, 2, u"%llu GamePiece id %d: its particle system ended; restarting\n",
         static_cast<unsigned long long>(kit_ ? kit_->kitDoid() : 0), int(componentId_));
    FidRestart();
}
