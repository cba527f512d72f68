/*
 * Ties a script load to a particle effect that can be rebuilt. The constructor starts the request,
 * and its completion or a later reload leads to loaded(), which drops the old particles and builds
 * new ones from the script's global table. After that step() advances them and Face draws them;
 * both do nothing while there are no particles.
 */
#include "Obstacle/ParticleScriptHandler.h"

#include "ContentVp/ContentVp1.h"
#include "Fid/Fid.h"
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleTexts.h"
#include "Particle/ParticleScript.h"
#include "Viewer/ViewableHelper1.h"
#include "ZamtaRequestApi/Request.h"

#include <cstdio>
#include <string>

ParticleScriptHandler::ParticleScriptHandler(Obstacle* obstacle, PixScriptEngine* engine, const StringId& file)
    : obstacle_(obstacle), engine_(engine), file_(file)
{
    // Without an engine no request is made, so no particles are built and the destructor has
    // nothing to cancel.
    if (engine_ == nullptr)
        return;
    // request_ is stored before the start, so a callback arriving during startRequest can clear
    // it.
    request_ = engine_->newGetAndExecuteScriptRequest(file_, this, nullptr);
    if (request_ != nullptr)
        request_->startRequest();
}

ParticleScriptHandler::~ParticleScriptHandler()
{
    if (request_ != nullptr) {
        PixTaskRequest* request = request_;
        // Cleared before the cancel, so that a call back into this object finds no request
        // pending.
        request_ = nullptr;
        request->cancelRequest();
    }
    // The particles were built on the helper's node, so they go before the helper is released.
    releaseParticles();
    if (viewable_ != nullptr)
        viewable_->subthob()->releaseSubthob();
}

void ParticleScriptHandler::releaseParticles()
{
    if (particles_ != nullptr) {
        delete particles_;
        particles_ = nullptr;
    }
    if (viewable_ != nullptr)
        viewable_->setSubviewableEnabled(0, 0);
}

void ParticleScriptHandler::onGetAndExecuteScriptComplete(StringId, void*, ScriptValue)
{
    // The request has ended and must not be cancelled by the destructor. The script's result is
    // ignored, because loaded() reads the global table instead.
    request_ = nullptr;
    loaded();
}

void ParticleScriptHandler::onScriptReload(StringId, void*, ScriptValue)
{
    loaded();
}

void ParticleScriptHandler::onGetAndExecuteScriptError(StringId name, void*, int, const WChar* text)
{
    // Only the request is forgotten here; no retry is made.
    request_ = nullptr;
    ObstacleLog(2, u"Asset error (doid %llu): script %s did not load: %s\n",
                static_cast<unsigned long long>(obstacle_->doid()), name, text != nullptr ? text : u"");
}

void ParticleScriptHandler::loaded()
{
    FidInnerScope inside(obstacle_);
    // Released before the checks, so each early return below leaves no particles and a reload that
    // fails does not keep the old effect.
    releaseParticles();
    const unsigned long long doid = obstacle_->doid();
    // Only an obstacle with a model shows particles.
    if (!obstacle_->modelTypeShown(0) && !obstacle_->globReady())
        return;
    const ScriptValue table = engine_->getGlobal("particles");
    if (!table.isTable()) {
        ObstacleLog(2, u"Asset error (doid %llu): script %s variable 'particles' must be a particle system table.\n",
                    doid, file_);
        return;
    }
    if (!table["emitters"].isTable()) {
        ObstacleLog(2, u"Asset error (doid %llu): script %s 'particles' table contains no emitters.\n", doid, file_);
        return;
    }
    // The helper is made once and kept across reloads, which refresh only its centre and enabled
    // state.
    if (viewable_ == nullptr) {
        // "<doid>:<file>", at most 100 characters.
        std::u16string name;
        for (char c : std::to_string(doid))
            name += static_cast<char16_t>(c);
        name += u':';
        if (const WChar* f = file_.chars())
            name += f;
        name.resize(std::min<size_t>(name.size(), 100));
        viewable_ = NewPoxViewableHelper1();
        viewable_->setName(name.c_str());
        viewable_->setNumSubviewables(1);
        viewable_->setViewable(&face_);
        if (ContentVp1* content = obstacle_->contentVp())
            viewable_->setViewer(content->viewer());
        viewable_->subthob()->setEnvironment(obstacle_->environment());
        viewable_->subthob()->setRunMode(RunModeOperating);
    }
    ViewerSubviewableDescNode* node = viewable_->subviewable(0);
    const Triple at = obstacle_->position();
    node->centre = at;
    viewable_->setSubviewableEnabled(0, 1);
    RenderSettingsBlock settings;
    viewable_->renderSettings(&settings);
    particles_ = NewParticleScript(table, node, settings);
    if (particles_ == nullptr) {
        ObstacleLog(2, u"Asset error(doid %llu): could not create particle system from script %s\n", doid, file_);
        // The node was enabled before the build, so a failed build has to switch it off again.
        viewable_->setSubviewableEnabled(0, 0);
        return;
    }
    // The world's radial up at the obstacle.
    Triple up = at;
    // A position at the origin has no direction, so up stays zero instead of being divided by zero
    // length. A position of (0, 3, 4) gives (0, 0.6, 0.8).
    if (up.lengthSquared() > 0.0)
        up.normalize();
    particles_->particleManager()->setUpDirection(up);
    particles_->setEmitterValues(at, up);
    // Started last, once the up direction and emitter values are in place.
    particles_->startEmitters();
}

void ParticleScriptHandler::step()
{
    if (particles_ != nullptr && particles_->particleManager() != nullptr)
        particles_->particleManager()->step();
}

void ParticleScriptHandler::Face::render(u8*)
{
    if (h_->particles_ == nullptr || h_->particles_->particleManager() == nullptr)
        return;
    // The early return comes before this call, so begin and end stay paired.
    h_->viewable_->beginSubviewable(0);
    h_->particles_->particleManager()->render();
    h_->viewable_->endSubviewable(0);
}
