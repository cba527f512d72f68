// The obstacle's model types: one art helper per type, which loads the type's model; the instances
// of a type take its model (with a collision instance of it) once it is loaded; the small models
// of a group are merged into one mesh.
#include "Obstacle/Obstacle.h"

#include "Collision/CollisionModelGeometryInstance.h"
#include "ContentVp/ContentVp1.h"
#include "Obstacle/ObstacleExperience.h"
#include "Obstacle/ObstacleGroupRecord.h"
#include "Obstacle/ObstacleTexts.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Som/LoadedSomAsset1.h"
#include "Som/Som1.h"
#include "Som/SomAggregate.h"
#include "Swob/SwobConfigurationSpider.h"
#include "SwobArt/SwobArtHelper.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Only models with fewer vertices than this are merged.
constexpr u32 AggregateVertexLimit = 100;

}  // namespace

// Fills each slot up to ObstacleMaxModelTypes, however many types the obstacle uses;
// applyModelTypeVisibility later hides the surplus. Type t gets the art code ObstacleArtHelperCode
// + t, so the codes of the types are consecutive and their order must not change.
void Obstacle::makeArtHelpers()
{
    for (u32 t = 0; t < ObstacleMaxModelTypes; ++t) {
        SwobArtHelper* h = NewSwobArtHelper();
        h->setContentVp1(cvp1_);
        h->setDaspCodeBase(ObstacleArtHelperCode + t);
        // The ready observer goes to type 0 alone, which fits artChanged ignoring other helpers.
        // The models of further types are noticed by pollModelTypes.
        if (t == 0)
            h->setReadyObserver(&artObserver_);
        artHelpers_[t] = h;
    }
}

// Reacts to new art of the first type by setting reload flags; the skeleton itself is not rebuilt
// here.
void Obstacle::artChanged(SwobArtHelper* helper)
{
    if (helper != artHelpers_[0])
        return;
    // The game kit lays its pieces out from the joints of the model now shown.
    if (digUseGameKit_)
        skeletonReload_ = 1;
    // If the experience already holds this very model, a repeated notice costs nothing. Otherwise
    // the model it has is out of date.
    if (experience_ == nullptr || experience_->model() == helper->somModel())
        return;
    // The old model is taken away at once, so the experience does not go on using it until the
    // reload asked for below has happened.
    experience_->setModel(nullptr);
    skeletonReload_ = 1;
}

// The loop variable is a reference to the slot, so each pointer is really cleared. Afterwards
// modelType gives null for each type, and a second call does nothing.
void Obstacle::releaseArtHelpers()
{
    for (SwobArtHelper*& h : artHelpers_)
        if (h != nullptr) {
            h->subthob()->releaseSubthob();
            h = nullptr;
        }
}

void Obstacle::setArtHelpersRunMode(int mode)
{
    for (SwobArtHelper* h : artHelpers_)
        if (h != nullptr)
            h->subthob()->setRunMode(mode);
}

// The result is a count of leading types, not a mask. A group shows numTypes of them; a single
// obstacle shows one, or none if a glob is named and the experience framework is off.
u32 Obstacle::shownModelTypes() const
{
    const ObstacleGroupValues group = ObstacleDigestGroup(warehouse_.config);
    if (group.isGroup())
        return group.numTypes;
    // A glob replaces the models, unless the experience framework shows one.
    const WChar* glob = warehouse_.glob.filename.chars();
    const bool namesGlob = glob != nullptr && glob[0] != 0;
    return !namesGlob || warehouse_.config.useExperienceFramework ? 1 : 0;
}

// Types below the count are shown and the rest hidden: with a count of 2, helpers 0 and 1 are
// visible and helper 2 onwards is not.
void Obstacle::applyModelTypeVisibility()
{
    const u32 shown = shownModelTypes();
    for (u32 t = 0; t < ObstacleMaxModelTypes; ++t)
        if (artHelpers_[t] != nullptr)
            artHelpers_[t]->setHidden(t >= shown);
}

// Null for an index out of range or an empty slot. A model that is returned may still be loading,
// so callers test isLoaded() before they use it.
PixSom* Obstacle::modelType(u32 t) const
{
    return t < ObstacleMaxModelTypes && artHelpers_[t] != nullptr ? artHelpers_[t]->somModel() : nullptr;
}

void Obstacle::giveInstanceModel(ObstacleTrampoline* t)
{
    PixSwobCollidingModel* model = t != nullptr ? t->collidingModel() : nullptr;
    giveModel(t, model != nullptr ? modelType(t->modelTypeIndex()) : nullptr);
}

// May be called again at any time: without a colliding model, with a model not yet loaded, or with
// the model already in place it changes nothing.
void Obstacle::giveModel(ObstacleTrampoline* t, PixSom* som)
{
    PixSwobCollidingModel* model = t != nullptr ? t->collidingModel() : nullptr;
    if (model == nullptr || som == nullptr || !som->isLoaded() || model->model() == som)
        return;
    model->setModel(som);
    // Collision is optional here. If no geometry can be made, the instance still has its new model
    // and the view is still refreshed.
    if (PixCollisionGeometry* geometry = MakeCollisionModelGeometryInstance(som)) {
        model->setCollisionGeometry(geometry);
        // The maker's lock; the colliding model holds its own.
        geometry->unlockGeometry();
    }
    viewRefresh_ = 1;
}

// Meant to be called repeatedly; the result is true while some type's model is on its way.
// typeShown_ makes the work for a newly loaded type happen once, however often the poll runs.
bool Obstacle::pollModelTypes()
{
    if (glob() != nullptr) {
        releaseSpider();
        return false;
    }
    bool missing = false;
    bool loading = false;
    bool changed = false;
    const u32 types = group_.typeCount();
    for (u32 t = 0; t < types && t < ObstacleMaxModelTypes; ++t) {
        PixSom* som = modelType(t);
        if (som == nullptr || !som->isLoaded()) {
            missing = true;
            // A type whose art records name no model yet has nothing on its way to wait for.
            loading = loading || som != nullptr;
            continue;
        }
        if (typeShown_[t])
            continue;
        // Marked before the instances are served. An instance without a handle now is passed over
        // and not visited here again for this type; giveInstanceModel serves a single instance.
        typeShown_[t] = 1;
        changed = true;
        // The particle script waits for the first type's model.
        if (t == 0)
            scriptReload_ = 1;
        for (u32 i = 0; i < group_.instanceCount(); ++i)
            if (tramps_[i] != nullptr && tramps_[i]->modelTypeIndex() == t)
                giveInstanceModel(tramps_[i]);
    }
    // Several types that load between two polls share one round of refreshes, since the flags and
    // the placing wait until the loop is done.
    if (changed) {
        aggregateRebuild_ = 1;
        viewRefresh_ = 1;
        zoneRefresh_ = 1;
        if (viewable_ != nullptr) {
            for (u32 i = 0; i < group_.instanceCount() && i < layout_.count; ++i)
                if (tramps_[i] != nullptr)
                    placeNode(i, layout_.poses[i].position, true);
            updateBoundingSphere();
        }
    }
    // Every type in use shows its model: nothing left to stand in for.
    if (!missing)
        releaseSpider();
    // Loading and missing differ. With type 0 loaded and type 1 naming no model, missing is true
    // and the spider stays, yet the result is false.
    return loading;
}

void Obstacle::releaseSpider()
{
    delete spider_;
    spider_ = nullptr;
}

// Also clears the vertex count, so that it never describes a mesh that is gone. Calling it with no
// mesh is harmless.
void Obstacle::releaseAggregateMesh()
{
    if (aggregateMesh_ != nullptr)
        aggregateMesh_->release();
    aggregateMesh_ = nullptr;
    aggregateVertices_ = 0;
}

// Works in two passes: the first picks the types to merge and adds up buffer sizes, the second
// writes the vertices and indexes. The request flag and the old mesh go first, so after any early
// return there is no merged mesh and no retry until aggregateRebuild_ is set again.
void Obstacle::rebuildAggregateMesh()
{
    aggregateRebuild_ = 0;
    releaseAggregateMesh();
    if (!group_.isGroup() || !group_.aggregateMesh)
        return;
    // Handles and poses are read with the same index, so the loops stop at the shorter of the two
    // lists.
    const u32 count = std::min(group_.instanceCount(), layout_.count);
    // Group centre and radius over the instances that have handles.
    Triple sum(0, 0, 0);
    for (u32 i = 0; i < count; ++i)
        if (tramps_[i] != nullptr)
            sum.add(layout_.poses[i].position);
    const u32 live = liveInstanceCount();
    // With no live instance the divisor is 1, which avoids a division by zero.
    sum.scale(1.0 / static_cast<double>(live != 0 ? live : 1));
    groupCentre_ = sum;
    groupRadius_ = 0.0;
    for (u32 i = 0; i < count; ++i)
        if (tramps_[i] != nullptr) {
            Triple d;
            d.setToDifference(layout_.poses[i].position, groupCentre_);
            // The radius spans instance positions only and leaves out model size. Two instances at
            // x = 0 and x = 4 give centre 2 and radius 2.
            groupRadius_ = std::max(groupRadius_, d.length());
        }

    // The types whose mesh is small enough, with their instances.
    struct Part
    {
        // One model type to merge. poses and handles run in parallel, and withHandle counts the
        // nonzero handles, which is what the buffers are sized by.
        SomAggregateMesh mesh;
        std::vector<SomAggregatePose> poses;
        std::vector<u8> handles;
        u32 withHandle = 0;
        u32 type = 0;
    };
    std::vector<Part> parts;
    u32 vertices = 0;
    u32 indexes = 0;
    for (u32 t = 0; t < group_.typeCount() && t < ObstacleMaxModelTypes; ++t) {
        PixSom* som = modelType(t);
        Part part;
        part.type = t;
        // A type that is not loaded, offers no source mesh or is too big is left out without
        // spoiling the others. A model of 99 vertices is merged, one of 100 is not.
        if (som == nullptr || !som->isLoaded() || !SomAggregateSourceOf(som, &part.mesh) ||
            part.mesh.vertexCount >= AggregateVertexLimit)
            continue;
        for (u32 i = 0; i < count; ++i) {
            if (layout_.poses[i].modelType != t)
                continue;
            SomAggregatePose pose;
            pose.position = layout_.poses[i].position;
            pose.orientation = layout_.poses[i].orientation;
            part.poses.push_back(pose);
            // Instances without a handle keep their place in the list with a zero flag, so pose
            // and flag indexes stay aligned.
            part.handles.push_back(tramps_[i] != nullptr ? 1 : 0);
            part.withHandle += tramps_[i] != nullptr ? 1 : 0;
        }
        // The merged mesh is a single vertex buffer with a single format, which the first accepted
        // type decides.
        if (!parts.empty() && part.mesh.vertexFormat != parts.front().mesh.vertexFormat) {
            ObstacleLog(3, u"Obstacle %llu: model type %u has another vertex format; not merged\n",
                        static_cast<unsigned long long>(doid_), t);
            continue;
        }
        // A 40-vertex model with three live instances adds 120 vertices; a fourth without a handle
        // adds none.
        vertices += part.mesh.vertexCount * part.withHandle;
        indexes += part.mesh.indexCount * part.withHandle;
        parts.push_back(std::move(part));
    }
    if (vertices == 0)
        return;
    // The merged mesh is drawn as the first merged model's first buffer draws.
    aggregateLook_ = AggregateLook{};
    if (PixSomGeometry* g = modelType(parts.front().type)->loadedGeometry()) {
        const s32 component = g->geometryIndex(0, 0);
        if (const SomVbufIbufDesc1* d = component >= 0 ? g->vbufIbuf(static_cast<u32>(component), 0) : nullptr) {
            aggregateLook_.lightingMode = d->lightingMode == 1 ? 1 : 0;
            aggregateLook_.oneSided = d->oneSided;
        }
    }
    PixRenVbufFactory* factory = environment_ != nullptr ? GetRenVbufFactory(environment_) : nullptr;
    if (factory == nullptr)
        return;
    PixRenUpdatableVbuf* vbuf =
        factory->newVbuf(static_cast<int>(vertices), parts.front().mesh.vertexFormat, __FILE__, __LINE__);
    PixRenUpdatableIbuf* ibuf = factory->newIbuf(static_cast<int>(indexes), __FILE__, __LINE__);
    if (vbuf == nullptr || ibuf == nullptr) {
        // Either buffer may have been made without the other, so each is released on its own.
        if (vbuf != nullptr)
            vbuf->release();
        if (ibuf != nullptr)
            ibuf->release();
        return;
    }
    ibuf->setPrimitiveType(parts.front().mesh.primitiveType);
    auto* v = static_cast<u8*>(vbuf->beginUpdate());
    RenVertexIndex* ix = ibuf->beginUpdate();
    const int size = RenVertexSize(parts.front().mesh.vertexFormat);
    u32 vertexAt = 0;
    u32 indexAt = 0;
    for (const Part& part : parts) {
        bool flags[ObstacleMaxInstances] = {};
        for (size_t k = 0; k < part.handles.size(); ++k)
            flags[k] = part.handles[k] != 0;
        // The result is the number of instances written, not of vertices. After two instances of a
        // 40-vertex model the next part starts at vertex 80. v is a byte pointer, so that offset
        // is multiplied by the vertex size, while ix counts whole indexes.
        const u32 written = SomAppendAggregateInstances(
            part.mesh, position_, orientation_, part.poses.data(), flags, static_cast<u32>(part.poses.size()),
            v + static_cast<size_t>(vertexAt) * size, ix + indexAt, vertexAt);
        vertexAt += written * part.mesh.vertexCount;
        indexAt += written * part.mesh.indexCount;
    }
    vbuf->setNumVertices(static_cast<int>(vertexAt));
    ibuf->setNumIndexes(static_cast<int>(indexAt));
    vbuf->endUpdate();
    ibuf->endUpdate();
    aggregateMesh_ = factory->newBbufCopy(vbuf, ibuf, __FILE__, __LINE__);
    // If the mesh could not be made the count is zero. The two working buffers are released in
    // either case.
    aggregateVertices_ = aggregateMesh_ != nullptr ? vertexAt : 0;
    vbuf->release();
    ibuf->release();
}
