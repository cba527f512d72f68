/*
 * Draws a loaded model: picks the level of detail by distance, chooses a material for each buffer
 * and keeps the draw bundles, while the geometry itself stays in the asset. The asset reports when
 * it has loaded, and the set of material overrides is made then; methods that need the set answer
 * empty or fail before that. Drawing goes from a level or a list of components to their buffer
 * pairs and on to drawBuffer, which takes the bundle from bundleOf and the material from
 * materialOf. Holds are counted, and the last releaseSom frees what was made and deletes the
 * object.
 */
#include "Som/Som1.h"

#include "LogApi/Log.h"
#include "Material/ImpMaterialSet1.h"
#include "Material/MaterialFunctions.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixMaterial.h"
#include "Fid/Fid.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Script/ScriptValue.h"
#include "Som/LoadedSomAsset1.h"
#include "Som/SomAsset.h"
#include "Som/SomRenderable.h"

#include <unordered_map>
#include <vector>

static LogFacilityHandle sLog(u"Graphics");

namespace {

// One object plays all four roles and hands out its own address for each, to the asset, to the
// override set and to callers of renderable. Those pointers end with the last releaseSom.
class Som1 final : public PixSom, public PixSomAssetNotifier, public PixMaterialBaseSource, public PixSomRenderable
{
public:
    explicit Som1(PixSomAsset* asset) : asset_(asset) {}

    // Kept out of the constructor so that the object is fully built before the asset gets its
    // address. The 0 must match the one given to removeNotifier.
    void start() { asset_->addNotifier(this, 0); }

    // PixSomAssetNotifier
    void somAssetLoaded(PixSomAsset*, u32) override
    {
        // The set is made once, with as many places as the model has materials, so a repeated
        // notification keeps the overrides already applied. A model without materials gets no set,
        // yet the listener is still told.
        if (!set_ && asset_->materials()) {
            set_ = NewImpMaterialSet1();
            set_->setFactory(asset_->materials()->factory());
            set_->setMaterialSource(this);
            set_->setNumMaterials(asset_->materials()->numMaterials());
        }
        if (listener_)
            listener_->somReady(this, argument_);
    }

    // PixMaterialBaseSource: the model's materials.
    PixMaterial* baseMaterial(int index) override
    {
        PixMaterialSet* m = asset_->materials();
        return m ? m->material(index) : nullptr;
    }
    int slotOfName(const WChar* name) override
    {
        PixMaterialSet* m = asset_->materials();
        return m ? m->indexOfName(name) : -1;
    }
    int numBaseMaterials() override { return asset_->materials() ? asset_->materials()->numMaterials() : 0; }

    // PixSom
    void requestDetail(double distance, int size) override { asset_->requestDetail(distance, size); }
    // A model without materials never counts as loaded here, because set_ stays null for it.
    bool isLoaded() override { return asset_->isLoaded() && set_; }
    PixSomGeometry* loadedGeometry() override { return asset_->loadedGeometry(); }
    StringId name() override { return asset_->name(); }
    bool fileUnusable() override { return asset_->fileUnusable(); }
    bool releaseSom() override
    {
        // Earlier releases only lower the count and return false. On the last one, bundles and own
        // materials go first, since they were made from the asset's buffers and factory; then the
        // notifier is removed, so the asset cannot call a deleted object, and only then is the
        // asset let go. After a true result the caller must not touch the pointer.
        if (--count_ > 0)
            return false;
        for (auto& [pair, bundle] : bundles_)
            bundle->release();
        bundles_.clear();
        for (auto& [pair, material] : ownMaterials_)
            material->releaseMaterial();
        ownMaterials_.clear();
        asset_->removeNotifier(this, 0);
        asset_->releaseHolder();
        if (set_)
            set_->destroy();
        delete this;
        return true;
    }
    void holdSom() override { ++count_; }
    PixSkeletonAssetQuery* skeleton(int ignored) override { return asset_->skeleton(ignored); }
    bool isCollisionLoaded() override { return asset_->hasCollisionAssetTable(); }
    bool collisionSectionAbsent() override { return asset_->collisionSectionAbsent(); }
    PixCollisionMesh* collisionModel(u32 index) override { return asset_->collisionAssetFace(index); }
    // Replaces the earlier listener; null stops the calls. When the materials are already there
    // the listener is called at once, inside this call, so a late caller does not wait for a
    // notification that has passed.
    void setReadyCallback(PixSomReadyListener* listener, u32 argument) override
    {
        listener_ = listener;
        argument_ = argument;
        if (set_ && asset_->materials() && listener)
            listener->somReady(this, argument);
    }
    // Writes a tag byte, a count byte and then one marshalled record per override, skipping
    // materials that have none. Two records of 30 and 40 bytes give a count of 2 and a length of
    // 72. Returns 0 on success and 1 when the room runs out; length and the count byte are written
    // only on success.
    int extractMaterialOverrides(u8* buffer, u32 capacity, u32* length) override
    {
        if (capacity < 2)
            return 1;
        buffer[0] = SomMaterialOverrideTag;
        u32 pos = 2, count = 0;
        PixMaterialSet* s = set_ ? set_->materialSet() : nullptr;
        for (int i = 0; s && i < s->numMaterials(); ++i) {
            PixMaterial* m = s->material(i);
            if (!m)
                continue;
            const u32 n = m->marshal(buffer + pos, capacity - pos);
            // The count has to fit in one byte, so a 256th override fails the whole call, as does
            // a record that marshals to nothing.
            if (n == 0 || count == 255)
                return 1;
            pos += n;
            ++count;
        }
        buffer[1] = u8(count);
        *length = pos;
        return 0;
    }
    void clearMaterialOverrides() override
    {
        ZLOG(sLog, 5, u"Som1::clearMaterialOverrides() 0x%x %s\n", unsigned(uintptr_t(this)), name().chars());
        if (set_)
            set_->materialSet()->releaseAll();
    }
    // Reads the layout extractMaterialOverrides writes. Each record is matched to the model by its
    // material name, not by its position, so a record for a name the model lacks is logged and
    // dropped while the rest go on. Returns 1 at the first unreadable record; those before it stay
    // applied.
    int applyMaterialOverridesFromBuffer(const u8* buffer, u32 length) override
    {
        ZLOG(sLog, 5, u"Som1::applyMaterialOverridesFromBuffer(0x%x, %d) 0x%x %s\n", unsigned(uintptr_t(buffer)),
             int(length), unsigned(uintptr_t(this)), name().chars());
        if (length < 2 || !set_)
            return 1;
        PixMaterialSet* s = set_->materialSet();
        PixMaterialFactory* factory = s->factory();
        const u32 count = buffer[1];
        u32 pos = 2;
        for (u32 i = 0; i < count; ++i) {
            PixMaterial* m = factory ? factory->newMaterial(u"$temp$", name()) : nullptr;
            int used = 0;
            // A record must use at least one byte and no more than remain, which keeps pos within
            // length and the unsigned length - pos from wrapping. With length 20 and a first
            // record of 12 bytes, pos becomes 14 and the next record may use at most 6.
            if (!m || m->demarshal(buffer + pos, length - pos, &used) != 0 || used <= 0 ||
                u32(used) > length - pos) {
                if (m)
                    m->releaseMaterial();
                return 1;
            }
            m->updateMaterial();
            const int index = slotOfName(m->name());
            if (index >= 0) {
                s->setMaterial(index, m);
            } else {
                ZLOG(sLog, 2, u"tag=6ad678b8 Mis-matched material override found: name %s not found in model %s\n",
                     m->name(), name().chars());
                m->releaseMaterial();
            }
            pos += u32(used);
        }
        return 0;
    }
    int applyMaterialOverridesFromScriptValue(const ScriptValue& value) override
    {
        ZLOG(sLog, 5, u"Som1::applyMaterialOverridesFromScriptValue() 0x%x %s\n", unsigned(uintptr_t(this)),
             name().chars());
        if (!set_)
            return 1;
        ScriptValue table = value;
        if (!table.isTable()) {
            ZLOG(sLog, 4, u"Error reading material from script value: %s\n", u"not a table");
            return 1;
        }
        PixMaterialSet* s = set_->materialSet();
        const int count = table.getTableLength();
        // Script tables count from 1. As with the buffer, names decide the place, and an entry
        // that cannot be read ends the call with 1 while earlier ones stay applied; an unknown
        // name is dropped without a log line.
        for (int i = 1; i <= count; ++i) {
            WChar error[256] = {};
            PixMaterial* m = MakeMaterialFromScriptValue(table[unsigned(i)], s->factory(), error, 256, name());
            if (!m) {
                ZLOG(sLog, 4, u"Error reading material from script value: %s\n", error);
                return 1;
            }
            const int index = slotOfName(m->name());
            if (index >= 0)
                s->setMaterial(index, m);
            else
                m->releaseMaterial();
        }
        return 0;
    }
    bool readyToDraw() override
    {
        PixSomGeometry* g = asset_->loadedGeometry();
        return asset_->isComplete() && g && g->materialsLoaded();
    }
    bool isComplete() override { return asset_->isComplete(); }
    u32 numGeometriesPerGeometryFamily() override
    {
        PixSomGeometry* g = asset_->loadedGeometry();
        return g ? g->numGeometriesPerGeometryFamily() : 0;
    }
    PixMaterialSet* overrides() override { return set_ ? set_->materialSet() : nullptr; }
    bool takeMaterialChanges() override { return set_ && set_->takeDirty(); }
    // Nothing is drawn beyond the last level's distance: with levels at 10, 50 and 200, a distance
    // of 200 still draws and 201 gives 0. Otherwise selectLod names the family, and the components
    // it has are packed into the list, absent ones skipped, up to capacity.
    u32 componentsToDraw(double distance, bool visible, u32* components, u32 capacity) override
    {
        PixSomGeometry* g = asset_->loadedGeometry();
        if (!visible || !g || g->lodCount() == 0 || g->lodSet()[g->lodCount() - 1].lodDistance < distance)
            return 0;
        const s32 family = asset_->selectLod(distance);
        u32 n = 0;
        for (u32 k = 0; k < g->numGeometriesPerGeometryFamily(); ++k) {
            const s32 c = g->geometryIndex(u32(family), k);
            if (c >= 0 && n < capacity)
                components[n++] = u32(c);
        }
        return n;
    }

    PixSomRenderable* renderable() override { return asset_->isComplete() ? this : nullptr; }

    // PixSomRenderable: the buffers of the record's geometry (a component of the loaded model).
    u32 listDrawItems(const GlobDrawRecord& record, PixMaterial* const* materials, u32 materialCount,
                      SomDrawItem* out, u32 max) override
    {
        PixSomGeometry* g = geometryOf(record);
        if (!g)
            return 0;
        const u32 component = u32(record.geometry);
        u32 n = 0;
        for (u32 p = 0; p < g->numVbufIbufs(component) && n < max; ++p) {
            const SomVbufIbufDesc1* d = g->vbufIbuf(component, p);
            // Pairs without both buffers are left out and the list is packed, so an item's index
            // need not be its pair's index; describeComponent keeps the two equal instead.
            if (!d || !d->vbuf || !d->ibuf)
                continue;
            SomDrawItem& item = out[n++];
            item.vertices = RenGagVertices{d->vbuf->data(), d->vbuf->numVertices(), d->vbuf->format()};
            item.indices = RenGagIndices{d->ibuf->numIndexes(), d->ibuf->indexes(), d->ibuf->primitiveType()};
            item.material = materialOf(*d, record, materials, materialCount);
            if (!item.material && d->materialIndex < 0)
                item.material = ownPropertiesMaterial(d);
        }
        return n;
    }
    void drawBlock(PixRenderer* renderer, PixMaterial* const* materials, u32 materialCount, const Mat4Float& transform1,
                   const Mat4Float&, const GlobDrawRecord& record, int) override
    {
        PixSomGeometry* g = geometryOf(record);
        if (!g || !renderer)
            return;
        FidGuardedCall(this, [&] {
            const u32 component = u32(record.geometry);
            RenMatrixHolder saved;
            renderer->getMatrix(&saved);
            // Multiplied onto the renderer's current transform, so the block is placed relative to
            // it; renderComponents replaces the transform instead.
            renderer->multiplyMatrix(transform1);
            for (u32 p = 0; p < g->numVbufIbufs(component); ++p)
                if (const SomVbufIbufDesc1* d = g->vbufIbuf(component, p))
                    drawBuffer(renderer, *d, nullptr, record, materials, materialCount);
            renderer->setMatrix(&saved);
        });
    }

    bool materialsLoaded() override
    {
        PixSomGeometry* g = asset_->loadedGeometry();
        return g && g->materialsLoaded();
    }
    const RenLodEntry* lodSet(u32* count) override
    {
        PixSomGeometry* g = asset_->loadedGeometry();
        *count = g ? g->lodCount() : 0;
        return g ? g->lodSet() : nullptr;
    }
    void describe(SomModelDescription* out) override
    {
        u32 count = 0;
        const RenLodEntry* lods = lodSet(&count);
        PixSomGeometry* g = asset_->loadedGeometry();
        out->numLevels = u8(count);
        out->boundingRadius = g ? g->boundingRadius() : 0.0;
        out->large = isLarge() ? 1 : 0;
        out->lastLevelVertices = count ? lods[count - 1].numVertices : 0;
    }
    // Judged by the first level alone: 1000 vertices are not large, 1001 are. Without graphics the
    // answer is false.
    bool isLarge() override
    {
        u32 count = 0;
        const RenLodEntry* lods = lodSet(&count);
        PixSomGeometry* g = asset_->loadedGeometry();
        return g && g->graphicsEnabled() && count > 0 && lods[0].numVertices > 1000;
    }
    void render(PixRenderer* renderer, const SomDrawParams& params) override
    {
        renderWithMaterial(renderer, params, nullptr);
    }
    void renderWithMaterial(PixRenderer* renderer, const SomDrawParams& params, PixMaterial* material) override
    {
        if (renderer)
            FidGuardedCall(this, [&] { drawLevel(renderer, params, material); });
    }
    void renderPosed(PixRenderer* renderer, const SomDrawParams& params, const Triple* jointPositions,
                     const FastOri* jointOrientations) override
    {
        PixSomGeometry* g = asset_->loadedGeometry();
        if (!renderer || !g)
            return;
        withSavedState(renderer, [&](const RenMatrixHolder& saved) {
            const Triple* roots = g->rootPositions();
            forEachBufferOfLevel(params, [&](const SomVbufIbufDesc1& d) {
                // Each buffer starts again from the saved transform, otherwise the joint movement
                // of the buffer before it would add up.
                renderer->setMatrix(&saved);
                if (d.numJointIndexes == 1) {
                    // A joint the model does not have leaves the buffer undrawn.
                    const u32 j = d.jointIndex[0];
                    if (j >= g->numJoints() || !roots)
                        return;
                    // Together these steps take a vertex relative to the joint's root position,
                    // turn it and set it at the posed joint. Unturned, with the root at height 1
                    // and the joint now at height 3, a vertex at height 1.5 ends at 3.5.
                    renderer->translate(jointPositions[j]);
                    renderer->rotate(jointOrientations[j]);
                    Triple back = roots[j];
                    back.negate();
                    renderer->translate(back);
                } else if (d.numJointIndexes > 1) {
                    // Buffers shared by several joints are not drawn here; this return leaves only
                    // the current buffer, and the loop goes on with the next.
                    return;
                }
                drawBuffer(renderer, d, nullptr);
            });
        });
    }
    u32 vertexCountForComponents(const SomComponentEntry* entries, u32 count) override
    {
        PixSomGeometry* g = asset_->loadedGeometry();
        u32 sum = 0;
        for (u32 i = 0; g && i < count; ++i)
            sum += g->componentVertexCount(entries[i].component);
        return sum;
    }
    void renderComponents(PixRenderer* renderer, PixMaterial* const* blendMaterials, const Mat4Float* matrices,
                          const SomComponentEntry* entries, u32 count) override
    {
        PixSomGeometry* g = asset_->isComplete() ? asset_->loadedGeometry() : nullptr;
        if (!renderer || !g)
            return;
        withSavedState(renderer, [&](const RenMatrixHolder& saved) {
            for (u32 i = 0; i < count; ++i) {
                const GlobDrawRecord record = blendRecord(entries[i]);
                for (u32 p = 0; p < g->numVbufIbufs(entries[i].component); ++p) {
                    const SomVbufIbufDesc1* d = g->vbufIbuf(entries[i].component, p);
                    if (!d)
                        continue;
                    // Copying the saved holder keeps whatever else it carries; only the matrix is
                    // exchanged for the entry's own.
                    RenMatrixHolder at = saved;
                    at.matrix = matrices[i];
                    renderer->setMatrix(&at);
                    drawBuffer(renderer, *d, nullptr, record, blendMaterials, SlotCount);
                }
            }
        });
    }
    int describeComponent(PixMaterial* const* blendMaterials, const SomComponentEntry& entry, u32* bufferCount,
                          SomDrawItem* items, u32 capacity) override
    {
        PixSomGeometry* g = asset_->isComplete() ? asset_->loadedGeometry() : nullptr;
        *bufferCount = g ? g->numVbufIbufs(entry.component) : 0;
        // bufferCount is already set when this fails, so the caller can come back with enough
        // room. Without a complete model the count is 0 and the call succeeds with no items.
        if (*bufferCount > capacity)
            return 1;
        const GlobDrawRecord record = blendRecord(entry);
        for (u32 p = 0; p < *bufferCount; ++p) {
            const SomVbufIbufDesc1* d = g->vbufIbuf(entry.component, p);
            SomDrawItem& item = items[p];
            // Cleared first, so a pair without buffers leaves an empty item and items[p] still
            // stands for pair p.
            item = SomDrawItem{};
            if (!d || !d->vbuf || !d->ibuf)
                continue;
            item.vertices = RenGagVertices{d->vbuf->data(), d->vbuf->numVertices(), d->vbuf->format()};
            item.indices = RenGagIndices{d->ibuf->numIndexes(), d->ibuf->indexes(), d->ibuf->primitiveType()};
            item.material = materialOf(*d, record, blendMaterials, SlotCount);
        }
        return 0;
    }
    void renderInstances(PixRenderer* renderer, const SomDrawParams* params, const Mat4Float* matrices,
                         u32 count) override
    {
        if (!renderer)
            return;
        FidGuardedCall(this, [&] {
            for (u32 i = 0; i < count; ++i) {
                // Tested before requestDetail, so an instance that is hidden or too far away does
                // not ask the asset for detail.
                if (!levelDrawn(params[i]))
                    continue;
                requestDetail(params[i].distance, 1);
                RenMatrixHolder at{};
                at.matrix = matrices[i];
                renderer->setMatrix(&at);
                drawLevel(renderer, params[i], nullptr);
            }
        });
    }
    u32 materialCount() override { return set_ ? u32(set_->materialSet()->numMaterials()) : 0; }
    // Gives only the override; null means that none is set at this index or that the index is out
    // of range, not that the model lacks a material there.
    PixMaterial* material(u32 index) override
    {
        return index < materialCount() ? set_->materialSet()->material(int(index)) : nullptr;
    }
    void setMaterial(u32 index, PixMaterial* m) override
    {
        if (index < materialCount())
            set_->materialSet()->setMaterial(int(index), m);
    }
    PixMaterial* materialByName(const WChar* name) override
    {
        if (!set_ || !name)
            return nullptr;
        // Overrides are searched first, because an override may carry a name of its own; only then
        // do the model's names decide the index.
        int index = set_->materialSet()->indexOfName(name);
        if (index < 0)
            index = slotOfName(name);
        return index < 0 ? nullptr : editableMaterial(u32(index));
    }
    // Returns the existing override, or else makes an editable copy, but only while obstaclettes()
    // allows it. Null therefore also means that no copy was permitted.
    PixMaterial* editableMaterial(u32 index) override
    {
        PixMaterial* m = material(index);
        if (!m && index < materialCount() && obstaclettes())
            m = set_->materialSet()->editableCopy(int(index));
        return m;
    }
    PixMaterial* mainMaterial() override
    {
        PixSomGeometry* g = asset_->loadedGeometry();
        if (!g || g->numGeometryFamilies() == 0)
            return nullptr;
        const SomVbufIbufDesc1* d = g->vbufIbuf(g->numGeometryFamilies() - 1, 0);
        // Without a materials table the record's slots are not consulted, so the answer is the
        // override or the model's own material.
        return d ? materialOf(*d, GlobDrawRecord{}, nullptr, 0) : nullptr;
    }

private:
    // Blend maps index a caller's table of at most 255 materials.
    static constexpr u32 SlotCount = 255;
    // The entry's blend map as a draw record's material slots (none unless its flags ask).
    static GlobDrawRecord blendRecord(const SomComponentEntry& entry)
    {
        GlobDrawRecord record;
        record.geometry = s16(entry.component);
        // With a blend map of 3, 255, 0, 7, a buffer of slot 0 takes entry 3 of the caller's table
        // if that is set, while a buffer of slot 1 keeps the model's material, since 255 means
        // none.
        if (entry.flags & 2u)
            for (int k = 0; k < 4; ++k)
                record.materialSlots[k] = entry.blendMap[k];
        return record;
    }
    // Inside the instance's domain, with the renderer's transform and state (pushed with 0) put
    // back afterwards; f gets the saved transform.
    template <class F>
    void withSavedState(PixRenderer* renderer, F f)
    {
        FidGuardedCall(this, [&] {
            RenMatrixHolder saved;
            renderer->getMatrix(&saved);
            RenStateSlot* state = renderer->pushState(0);
            f(static_cast<const RenMatrixHolder&>(saved));
            renderer->popState(state);
            renderer->setMatrix(&saved);
        });
    }
    bool levelDrawn(const SomDrawParams& params)
    {
        PixSomGeometry* g = asset_->loadedGeometry();
        // The same limit as in componentsToDraw, so keep the two alike. lodCount is tested first
        // because lodCount - 1 would wrap on an empty table.
        return params.visible && g && g->lodCount() > 0 && g->lodSet()[g->lodCount() - 1].lodDistance >= params.distance;
    }
    // Every buffer of the components of the level the params choose, in order.
    template <class F>
    void forEachBufferOfLevel(const SomDrawParams& params, F f)
    {
        PixSomGeometry* g = asset_->isComplete() ? asset_->loadedGeometry() : nullptr;
        if (!g)
            return;
        // Sized to one family's full count, the most componentsToDraw can return, so no component
        // is cut off.
        std::vector<u32> components(g->numGeometriesPerGeometryFamily());
        const u32 n = componentsToDraw(params.distance, params.visible, components.data(), u32(components.size()));
        for (u32 k = 0; k < n; ++k)
            for (u32 p = 0; p < g->numVbufIbufs(components[k]); ++p)
                if (const SomVbufIbufDesc1* d = g->vbufIbuf(components[k], p))
                    f(*d);
    }
    void drawLevel(PixRenderer* renderer, const SomDrawParams& params, PixMaterial* material)
    {
        forEachBufferOfLevel(params, [&](const SomVbufIbufDesc1& d) { drawBuffer(renderer, d, material); });
    }
    // One buffer with the given material, else its own (a block's custom material where the record
    // names one for the buffer's slot).
    void drawBuffer(PixRenderer* renderer, const SomVbufIbufDesc1& d, PixMaterial* given,
                    const GlobDrawRecord& record = GlobDrawRecord{}, PixMaterial* const* materials = nullptr,
                    u32 materialCount = 0)
    {
        PixRenBbuf* bundle = bundleOf(&d);
        if (!bundle)
            return;
        // These two states go straight to the renderer because no material index exists to bring
        // them. A given material skips this step and is used for the draw. Any lighting mode other
        // than 1 is passed on as 0.
        if (d.materialIndex < 0 && !given) {
            // The buffer carries its own material properties.
            renderer->setCullBackFaces(d.oneSided);
            renderer->setLightingMode(d.lightingMode == 1 ? 1 : 0);
        }
        if (PixMaterial* m = given ? given : materialOf(d, record, materials, materialCount))
            renderer->drawBbuf(bundle, m);
        else
            renderer->drawBbuf(bundle);
    }

    // The loaded geometry when the record names one of its components.
    PixSomGeometry* geometryOf(const GlobDrawRecord& record)
    {
        PixSomGeometry* g = asset_->isComplete() ? asset_->loadedGeometry() : nullptr;
        return g && record.geometry >= 0 && u32(record.geometry) < g->numComponents() ? g : nullptr;
    }
    // The model's material of the buffer (the override, else the model's own); a block's custom
    // material replaces it where the record names one for the buffer's slot.
    PixMaterial* materialOf(const SomVbufIbufDesc1& d, const GlobDrawRecord& record, PixMaterial* const* materials,
                            u32 materialCount)
    {
        if (!set_)
            return nullptr;
        // A buffer without a material index falls back to its first texture index: with -1 and a
        // first texture of 5, place 5 is used. The override there wins over the model's own
        // material. With neither index the result is null, and a block's material is not
        // considered.
        int index = d.materialIndex;
        if (index < 0 && d.numTextureIndexes > 0)
            index = d.textureIndex[0];
        if (index < 0)
            return nullptr;
        PixMaterial* m = set_->materialSet()->material(index);
        if (!m)
            m = baseMaterial(index);
        // Slot 4 is the default and means that the buffer cannot be replaced. A slot value of 255,
        // one past the table or an empty entry leaves the material found above.
        if (d.materialSlot < 4 && materials) {
            const u8 slot = record.materialSlots[d.materialSlot];
            if (slot != 255 && slot < materialCount && materials[slot])
                m = materials[slot];
        }
        return m;
    }
    // A batch resets the renderer's states before each of its materials, so a buffer that carries
    // its own properties goes into it with a material holding them (made on first use).
    PixMaterial* ownPropertiesMaterial(const SomVbufIbufDesc1* d)
    {
        // Keyed by the pair's address and kept until the last releaseSom, so later calls get the
        // same material. A failed creation is not stored and is tried again next time. Two-sided
        // is the reverse of oneSided, and only lighting mode 1 counts as lit, as in drawBuffer.
        if (const auto it = ownMaterials_.find(d); it != ownMaterials_.end())
            return it->second;
        PixMaterialFactory* factory = asset_->materials() ? asset_->materials()->factory() : nullptr;
        PixMaterial* m = factory ? factory->newMaterial(u"$load$", name()) : nullptr;
        if (!m)
            return nullptr;
        m->setBoolProp(MaterialLit, d->lightingMode == 1);
        m->setBoolProp(MaterialTwoSided, !d->oneSided);
        m->updateMaterial();
        ownMaterials_.emplace(d, m);
        return m;
    }
    // The buffer's draw bundle, made on first use.
    PixRenBbuf* bundleOf(const SomVbufIbufDesc1* d)
    {
        if (const auto it = bundles_.find(d); it != bundles_.end())
            return it->second;
        // A pair without buffers or factory has no bundle, and drawBuffer then draws nothing.
        // Failures are not remembered, so a later draw tries again.
        if (!d->factory || !d->vbuf || !d->ibuf)
            return nullptr;
        PixRenBbuf* bundle = d->factory->newBbufCopy(d->vbuf, d->ibuf, __FILE__, __LINE__);
        if (bundle)
            bundles_.emplace(d, bundle);
        return bundle;
    }

    PixSomAsset* asset_;
    // The keys are addresses of pairs inside the loaded geometry, so both maps rely on those pairs
    // staying in place for as long as this object lives.
    std::unordered_map<const SomVbufIbufDesc1*, PixRenBbuf*> bundles_;
    std::unordered_map<const SomVbufIbufDesc1*, PixMaterial*> ownMaterials_;
    // Null until the asset has loaded with materials; destroyed in the last releaseSom.
    PoxMaterialSet* set_ = nullptr;
    PixSomReadyListener* listener_ = nullptr;
    u32 argument_ = 0;
    // Starts at 1 for whoever called NewSom1, so that caller owes one releaseSom without calling
    // holdSom.
    int count_ = 1;
};

} // namespace

// Null for a null asset. No hold on the asset is added here, yet the last releaseSom gives one
// back, so the asset must arrive with a hold meant for the new object.
PixSom* NewSom1(PixSomAsset* asset)
{
    if (!asset)
        return nullptr;
    auto* som = new Som1(asset);
    som->start();
    return som;
}
