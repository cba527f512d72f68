#include "DummyDira/DummyDiraManager.h"

#include "DummyDira/AveAssetManager.h"

#include "Din/PixAnimatableSkeleton.h"
#include "Dira/PiDira.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "LogApi/Log.h"
#include "Perf/PixPerfKnobManager.h"
#include "Ren/PixRenderer.h"
#include "Roviv/RovivSingleBall.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <cstdint>

namespace {

LogFacilityHandle sLog(u"DummyDira");

using ULL = unsigned long long;

// An address as the 32-bit word the log lines show.
unsigned AddressWord(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

const StringId& ProviderFaceName()
{
    static const StringId name = InterfaceStringIdFromTypeInfo(typeid(PixOptimisticDummyDiraProvider));
    return name;
}

const StringId& JointFaceName()
{
    static const StringId name = InterfaceStringIdFromTypeInfo(typeid(PixSkeletonJointPlacement));
    return name;
}

const StringId& DiraFaceName()
{
    static const StringId name = InterfaceStringIdFromTypeInfo(typeid(PiDira));
    return name;
}

// The heap asked for the tables' domain: both tables with their entries, colour rows and
// billboard vertices, and a reserve.
constexpr unsigned RenderDataHeap =
    DummyDiraTypeIndexNumIndices *
        (sizeof(DummyDiraTypeRenderData) + DummyDiraRenderCapacity * (sizeof(DummyDiraData) + 64) +
         DummyDiraColorColumns * DummyDiraRenderCapacity * 4 + DummyDiraBillboardVertices * sizeof(DummyDiraBillboardVertex)) +
    0x20000;

// An update offset must lie strictly inside this range on every axis.
constexpr double OffsetLow = -256.0;
constexpr double OffsetHigh = 255.0;

}  // namespace

// ---- Trampoline

DummyDiraManagerUserTrampoline::DummyDiraManagerUserTrampoline(DummyDiraManager* manager, PixVisTvpDoidMap* tvpDoids,
                                                               u32 cookie)
    : manager_(manager), tvpDoids_(tvpDoids), cookie_(cookie), slots_(DummyDiraSlotCount)
{
}

void DummyDiraManagerUserTrampoline::receiveDup(DobDup dup)
{
    receive(dup.dupType == 1 ? 1 : 2, dup.recordCode, dup.payload);
}

void DummyDiraManagerUserTrampoline::receive(int kind, u32 code, PiTbufBlock* block)
{
    (void)code;
    if (block != nullptr && block->rawData() != nullptr) {
        if (kind == 1)
            receiveLook(code, block->roData(), block->length());
        else
            receivePositions(block->roData(), block->length());
    }
    if (block != nullptr)
        block->release(__FILE__, __LINE__);
}

void DummyDiraManagerUserTrampoline::receiveLook(u32, const u8* data, u32 length)
{
    DummyDiraDasp r{};
    unsigned used = 0;
    if (DummyDiraDaspDemarshal(data, length, &r, &used) != Ok || r.code == 0)
        return;
    const int s = static_cast<int>(r.dummies.code - DummyDiraSlotCodeBase);
    const DummyDiraVisual& v = r.dummies.visual;
    ZLOG(sLog, 5, u"0x%x Received dasp for slot %u, %s, tvpdoid %u, typeIndex %u.\n", AddressWord(this),
         static_cast<unsigned>(s), v.visible ? u"visible" : u"not visible", v.tvpDoid & 0x7FFFu, v.typeIndex);
    if (v.typeIndex >= static_cast<u32>(DummyDiraTypeIndexNumIndices))
        return;
    DummyDiraSlot& sl = slot(s);
    if (!v.visible || v.tvpDoid != sl.visual.tvpDoid || v.typeIndex != sl.visual.typeIndex)
        releaseRenderIndex(s);
    sl.visual = v;
    if (!v.visible)
        return;
    if (sl.renderIndex >= 0 && manager_->renderData_[v.typeIndex] != nullptr) {
        DummyDiraData& e = manager_->renderData_[v.typeIndex]->entry(sl.renderIndex);
        manager_->inRenderData([&] {
            e.colorsUploaded = e.colorsUploaded && e.visual.numColors == v.numColors &&
                               std::equal(v.colors, v.colors + 7, e.visual.colors);
            e.visual = v;
            if (v.objectState == 0)
                e.leaveSeat();
        });
    }
    takeRenderIndex(s);
    if (sl.renderIndex >= 0)
        feedPosition(s);
}

void DummyDiraManagerUserTrampoline::releaseRenderIndex(int s)
{
    DummyDiraSlot& sl = slot(s);
    if (sl.renderIndex < 0)
        return;
    if (DummyDiraTypeRenderData* t = sl.visual.typeIndex < 2 ? manager_->renderData_[sl.visual.typeIndex] : nullptr) {
        DummyDiraData& e = t->entry(sl.renderIndex);
        if (e.visReferences > 0)
            --e.visReferences;
    }
    ZLOG(sLog, 5, u"Released render index %u for tvpDoid %u, type %u\n", static_cast<unsigned>(sl.renderIndex),
         sl.visual.tvpDoid & 0x7FFFu, sl.visual.typeIndex);
    sl.renderIndex = -1;
}

void DummyDiraManagerUserTrampoline::takeRenderIndex(int s)
{
    DummyDiraSlot& sl = slot(s);
    if (sl.renderIndex >= 0)
        return;
    const u64 doid = tvpDoids_ != nullptr ? tvpDoids_->doidForTvpDoid(static_cast<u16>(sl.visual.tvpDoid & 0x7FFFu)) : 0;
    DummyDiraTypeRenderData* t = sl.visual.typeIndex < 2 ? manager_->renderData_[sl.visual.typeIndex] : nullptr;
    if (doid != 0 && t != nullptr) {
        const double at = manager_->now();
        PixAveAssetManager* aves = manager_->aves();
        int index = -1;
        manager_->inRenderData([&] {
            index = t->allocateRenderIndex(doid, sl.visual, true, at, manager_);
            if (index >= 0)
                t->uploadColors(index, aves);
        });
        // A fault there ended the tables and the index with them.
        sl.renderIndex = manager_->hasRenderData() ? index : -1;
    }
    if (sl.renderIndex >= 0)
        ZLOG(sLog, 5, u"Allocated render index %u for tvpDoid %u, doid %llu, type %u\n",
             static_cast<unsigned>(sl.renderIndex), sl.visual.tvpDoid & 0x7FFFu, static_cast<ULL>(doid),
             sl.visual.typeIndex);
    else
        ZLOG(sLog, 4, u"Failed to allocate render index for doid %llu, type %u\n", static_cast<ULL>(doid),
             sl.visual.typeIndex);
}

void DummyDiraManagerUserTrampoline::feedPosition(int s)
{
    DummyDiraSlot& sl = slot(s);
    if (static_cast<int>(sl.visual.tvpDoid >> 15) != sl.parity)
        return;
    if (!manager_->hasRenderData())
        manager_->allocateRenderData();
    if (sl.renderIndex < 0 || sl.visual.typeIndex >= 2)
        return;
    DummyDiraData& e = manager_->renderData_[sl.visual.typeIndex]->entry(sl.renderIndex);
    const double at = manager_->now();
    manager_->inRenderData([&] { e.onPositionUpdate(at, sl.lastPosition, sl.orientation); });
}

void DummyDiraManagerUserTrampoline::receivePositions(const u8* data, u32 length)
{
    DummyDiraDanim r{};
    unsigned used = 0;
    if (DummyDiraDanimDemarshal(data, length, &r, &used) != Ok || r.code != DummyDiraPositionsCode)
        return;
    const DummyDiraPosUpdateArm& p = r.posUpdate;
    ZLOG(sLog, 6, u"0x%x Received batch of %u chunks centered on (%.1f, %.1f, %.1f).\n", AddressWord(this),
         p.numChunks, p.basePos.x, p.basePos.y, p.basePos.z);
    for (u32 i = 0; i < p.numChunks; ++i) {
        const DummyDiraChunk& chunk = p.chunkArray[i];
        for (u32 j = 0; j < chunk.numUpdates; ++j) {
            u32 index = chunk.baseIndex + j;
            if (index >= static_cast<u32>(DummyDiraSlotCount))
                index -= DummyDiraSlotCount;
            if (index >= static_cast<u32>(DummyDiraSlotCount))
                continue;
            const int s = static_cast<int>(index);
            DummyDiraSlot& sl = slot(s);
            const DummyDiraPosUpdate& u = chunk.updateArray[j];
            const u64 doid =
                tvpDoids_ != nullptr ? tvpDoids_->doidForTvpDoid(static_cast<u16>(sl.visual.tvpDoid & 0x7FFFu)) : 0;
            const double o[3] = {u.pos.x, u.pos.y, u.pos.z};
            if (!std::all_of(o, o + 3, [](double v) { return v > OffsetLow && v < OffsetHigh; })) {
                ZLOG(sLog, 5, u"0x%x chunk %u danim %u for doid %llu which is too far.\n", AddressWord(this), i, j,
                     static_cast<ULL>(doid));
                if (sl.visual.visible && sl.renderIndex >= 0 && sl.visual.typeIndex < 2 &&
                    manager_->renderData_[sl.visual.typeIndex] != nullptr) {
                    DummyDiraData& e = manager_->renderData_[sl.visual.typeIndex]->entry(sl.renderIndex);
                    manager_->inRenderData([&] { e.hasPosition = false; });
                    ZLOG(sLog, 5, u"Making Doid %llu invisible since pos is no longer valid.\n", static_cast<ULL>(e.doid));
                }
                continue;
            }
            sl.lastPosition = Triple(p.basePos.x + o[0], p.basePos.y + o[1], p.basePos.z + o[2]);
            FastOri local = FastOri::identity();
            if (manager_->compass_ != nullptr)
                manager_->compass_->orientationAt(sl.lastPosition, &local);
            FastOri heading;
            heading.setAxisAngle(Triple(0, 1, 0), u.heading);
            local.preApply(heading);
            sl.orientation = local;
            sl.parity = static_cast<int>(u.parity);
            ZLOG(sLog, 6, u"0x%x chunk %u danim %u for doid %llu at (%.1lf, %.1lf, %.1lf).\n", AddressWord(this), i, j,
                 static_cast<ULL>(doid), sl.lastPosition.x(), sl.lastPosition.y(), sl.lastPosition.z());
            if (sl.visual.visible)
                feedPosition(s);
        }
    }
}

// ---- Manager

DummyDiraManager::DummyDiraManager() = default;

DummyDiraManager::~DummyDiraManager()
{
    trampolines_.clear();
    dropRenderData();
}

template <class F>
bool DummyDiraManager::inRenderData(F&& code)
{
    const unsigned fid = renderFid_;
    if (fid == 0) {
        code();
        return true;
    }
    const bool done = FidGuardedCall(nullptr, [&] {
        void* token = FidPushEntry(fid);
        code();
        FidPopEntry(token);
    });
    if (!done && renderFid_ == fid)
        forgetRenderData();
    return done;
}

void DummyDiraManager::fidTerminated(unsigned fidId, void*)
{
    if (fidId != renderFid_)
        return;
    renderWatch_ = nullptr;
    ZLOG(sLog, 3, u"DummyDiraManager: the render data's domain ended; the dummies are made anew at the next use\n");
    forgetRenderData();
}

void DummyDiraManager::forgetRenderData()
{
    // The tables' memory went with their domain: nothing of them is touched.
    if (renderWatch_ != nullptr) {
        DefaultFidTerminationNotifier()->removeNotify(renderWatch_);
        renderWatch_ = nullptr;
    }
    for (auto& t : renderData_)
        t = nullptr;
    renderFid_ = 0;
    for (PixRequest* r : std::vector<PixRequest*>(registrations_.begin(), registrations_.end()))
        r->cancelRequest();
    registrations_.clear();
    for (auto& t : trampolines_)
        for (int s = 0; s < DummyDiraSlotCount; ++s)
            t->slot(s).renderIndex = -1;
}

double DummyDiraManager::now()
{
    PiTimeClock* c = clock_ != nullptr ? clock_ : PlatformDefaultTimeClock();
    return c->time();
}

double DummyDiraManager::nextUnit()
{
    // A 64-bit linear congruential generator; the top 53 bits make the fraction.
    random_ = random_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(random_ >> 11) * (1.0 / 9007199254740992.0);
}

void DummyDiraManager::startOperating()
{
    if (env_ == nullptr)
        return;
    compass_ = static_cast<PixRovivCompass*>(env_->variable(StringId(RovivCompassEnvName)));
    knobs_ = static_cast<PixPerfKnobManager*>(env_->variable(StringId(u"PerfKnobManager")));
}

void DummyDiraManager::stopOperating()
{
    renderer_ = nullptr;
    while (!trampolines_.empty())
        releaseRegistration(trampolines_.front()->cookie());
}

void DummyDiraManager::clearConfiguredState()
{
    env_ = nullptr;
    renderer_ = nullptr;
    renderSystem_ = nullptr;
    doidDiraMap_ = nullptr;
    compass_ = nullptr;
    knobs_ = nullptr;
    focusDoid_ = 0;
    dropRenderData();
}

PixDoidDiraMap* DummyDiraManager::doidDiraMap()
{
    if (doidDiraMap_ == nullptr && env_ != nullptr)
        doidDiraMap_ = static_cast<PixDoidDiraMap*>(env_->variable(StringId(DoidDiraMapEnvName)));
    return doidDiraMap_;
}

PixAveAssetManager* DummyDiraManager::aves()
{
    return env_ != nullptr ? static_cast<PixAveAssetManager*>(env_->variable(StringId(AveAssetManagerEnvName)))
                           : nullptr;
}

void* DummyDiraManager::objectFace(u64 doid, const StringId& name)
{
    PixDoidDiraMap* map = doidDiraMap();
    return map != nullptr && doid != 0 ? map->interfaceOfDoid(doid, name, -1) : nullptr;
}

DummyDiraManagerUserTrampoline* DummyDiraManager::trampoline(u32 cookie)
{
    for (auto& t : trampolines_)
        if (t->cookie() == cookie)
            return t.get();
    return nullptr;
}

u32 DummyDiraManager::registerTvpDoidMap(PixVisTvpDoidMap* map)
{
    const u32 cookie = nextCookie_++;
    trampolines_.insert(trampolines_.begin(), std::make_unique<DummyDiraManagerUserTrampoline>(this, map, cookie));
    return cookie;
}

void DummyDiraManager::releaseRegistration(u32 cookie)
{
    for (auto it = trampolines_.begin(); it != trampolines_.end(); ++it) {
        if ((*it)->cookie() != cookie)
            continue;
        for (int s = DummyDiraSlotCount - 1; s >= 0; --s)
            (*it)->releaseRenderIndex(s);
        trampolines_.erase(it);
        return;
    }
}

void DummyDiraManager::forgetObjects(u32 cookie)
{
    if (DummyDiraManagerUserTrampoline* t = trampoline(cookie))
        for (int s = 0; s < DummyDiraSlotCount; ++s) {
            t->releaseRenderIndex(s);
            t->slot(s) = DummyDiraSlot();
        }
}

PixDobDupSink* DummyDiraManager::dupSink(u32 cookie)
{
    return trampoline(cookie);
}

void DummyDiraManager::objectInvisible(u32, u64)
{
    // The vis session's own notice; the dummy server's looks say what the slots show.
}

DummyDiraTypeRenderData* DummyDiraManager::typeData(int typeIndex)
{
    if (typeIndex < 0 || typeIndex >= DummyDiraTypeIndexNumIndices)
        return nullptr;
    if (renderData_[typeIndex] == nullptr)
        allocateRenderData();
    return renderData_[typeIndex];
}

void DummyDiraManager::allocateRenderData()
{
    ZLOG(sLog, 5, u"DummyDiraManager::allocateRenderDataFid()\n");
    dropRenderData();
    unsigned fid = 0;
    if (DefaultFidManager_ != nullptr && FidThreadHasFids()) {
        FidSystemScope system;
        fid = DefaultFidManager_->newFid(RenderDataHeap);
        if (fid != 0)
            DefaultFidManager_->setFidName(fid, u"DummyDiraTypeRenderData");
    }
    if (fid != 0) {
        renderFid_ = fid;
        {
            FidSystemScope system;
            renderWatch_ = DefaultFidTerminationNotifier()->addFidNotify(fid, this);
        }
        const bool made = inRenderData([&] {
            for (int i = 0; i < DummyDiraTypeIndexNumIndices; ++i) {
                void* at = FidProcessManager()->allocateIn(fid, sizeof(DummyDiraTypeRenderData));
                renderData_[i] = new (at) DummyDiraTypeRenderData(i);
            }
        });
        if (!made)
            return;
    } else {
        // Without domains (a thread that has not enabled them) the tables live on the heap.
        for (int i = 0; i < DummyDiraTypeIndexNumIndices; ++i)
            renderData_[i] = new DummyDiraTypeRenderData(i);
    }
    for (auto& t : trampolines_)
        for (int s = 0; s < DummyDiraSlotCount; ++s)
            if (t->slot(s).visual.visible)
                t->takeRenderIndex(s);
}

void DummyDiraManager::dropRenderData()
{
    const unsigned fid = renderFid_;
    if (fid != 0) {
        // The tables end inside their domain, then the domain itself.
        if (renderWatch_ != nullptr) {
            DefaultFidTerminationNotifier()->removeNotify(renderWatch_);
            renderWatch_ = nullptr;
        }
        inRenderData([&] {
            for (auto& t : renderData_)
                if (t != nullptr)
                    t->~DummyDiraTypeRenderData();
        });
        registrations_.clear();
        forgetRenderData();
        FidSystemScope system;
        DefaultFidManager_->terminateFid(fid);
        return;
    }
    for (auto& t : renderData_) {
        delete t;
        t = nullptr;
    }
    registrations_.clear();
    forgetRenderData();
}

void DummyDiraManager::releaseEntry(DummyDiraData& dummy)
{
    registrations_.erase(dummy.registration);
    dummy.owner->release(dummy.renderIndex);
}

bool DummyDiraManager::readyToDraw(DummyDiraData& dummy)
{
    const bool registered = dummy.registration != nullptr;
    if (registered && dummy.hasPosition) {
        if (dummy.colorsUploaded)
            return true;
        dummy.owner->uploadColors(dummy.renderIndex, aves());
        return false;
    }
    if (!dummy.colorsUploaded) {
        dummy.owner->uploadColors(dummy.renderIndex, aves());
        return false;
    }
    if (!registered) {
        // The registration is the manager's (kept on the system heap, past the tables' domain).
        FidSystemScope system;
        PixDoidDiraMap* map = doidDiraMap();
        PixRequest* r = map != nullptr ? map->interfaceOf(dummy.doid, DiraFaceName(), this) : nullptr;
        if (r == nullptr)
            return false;
        dummy.registration = r;
        registrations_.insert(r);
        r->startRequest();
    }
    return dummy.hasPosition && dummy.colorsUploaded;
}

void DummyDiraManager::onDoidInterface(u64 doid, void* face)
{
    ZLOG(sLog, 5, u"DummyDiraData::onDoidDiraMappingChanged doid %llu 0x%x.\n", static_cast<ULL>(doid),
         AddressWord(face));
    if (face == nullptr)
        return;
    inRenderData([&] {
        for (DummyDiraTypeRenderData* t : renderData_) {
            DummyDiraData* d = t != nullptr ? t->find(doid) : nullptr;
            if (d == nullptr)
                continue;
            d->hasPosition = false;
            ZLOG(sLog, 5, u"Making Doid %llu invisible since we have a real dira.\n", static_cast<ULL>(doid));
            // Without vis references it goes at once (cancelling the registration that answers
            // here, which the map defers until the answer returns).
            if (d->inUse && d->visReferences == 0)
                releaseEntry(*d);
        }
    });
}

bool DummyDiraManager::hasActiveObject(u64 doid)
{
    static const StringId animatable = InterfaceStringIdFromTypeInfo(typeid(PixAnimatableSkeleton));
    return objectFace(doid, animatable) != nullptr || objectFace(doid, JointFaceName()) != nullptr;
}

void DummyDiraManager::updateOptimisticDummy(u64 doid)
{
    auto* provider = static_cast<PixOptimisticDummyDiraProvider*>(objectFace(doid, ProviderFaceName()));
    if (provider == nullptr)
        return;
    bool wants = false;
    FidGuardedCall(provider, [&] { wants = provider->wantsDummy(); });
    if (!hasRenderData())
        allocateRenderData();
    if (!hasRenderData())
        return;
    DummyDiraData* entry = nullptr;
    inRenderData([&] {
        entry = renderData_[0]->find(doid);
        if (entry == nullptr)
            entry = renderData_[1]->find(doid);
    });
    if (!hasRenderData())
        return;
    if (wants && entry == nullptr) {
        DummyDiraVisual visual{};
        int filled = 1;
        FidGuardedCall(provider, [&] { filled = provider->fillDummyVisual(&visual); });
        if (filled == 0 && visual.typeIndex < static_cast<u32>(DummyDiraTypeIndexNumIndices)) {
            visual.tvpDoid = 0;
            visual.visible = 1;
            visual.numColors = std::min<u32>(visual.numColors, 7);
            DummyDiraTypeRenderData* t = renderData_[visual.typeIndex];
            const double at = now();
            PixAveAssetManager* palette = aves();
            if (t != nullptr)
                inRenderData([&] {
                    const int index = t->allocateRenderIndex(doid, visual, false, at, this);
                    if (index >= 0) {
                        t->uploadColors(index, palette);
                        entry = t->find(doid);
                    }
                });
        }
    }
    if (!hasRenderData())
        return;
    if (wants && entry != nullptr) {
        auto* joints = static_cast<PixSkeletonJointPlacement*>(objectFace(doid, JointFaceName()));
        Triple position;
        FastOri orientation;
        bool placed = false;
        if (joints != nullptr)
            FidGuardedCall(joints, [&] { placed = joints->jointPlacement(DummyDiraFocusJoint, &position, &orientation); });
        const double at = now();
        if (placed && hasRenderData())
            inRenderData([&] {
                entry->onPositionUpdate(at, position, orientation);
                entry->visual.visible = 1;
                if (entry->visual.objectState == DummyDiraObjectStateSeated) {
                    entry->seatState = DummyDiraSeatSeated;
                    entry->seatBlend = 1.0f;
                }
            });
    } else if (!wants && entry != nullptr && entry->inUse && entry->visReferences == 0) {
        ZLOG(sLog, 5, u"Releasing Doid %llu since we don't want a dummythob.\n", static_cast<ULL>(doid));
        inRenderData([&] { releaseEntry(*entry); });
    }
}

bool DummyDiraManager::releaseIfStale(DummyDiraData& dummy, double at)
{
    if (dummy.visReferences != 0)
        return false;
    const bool hadPosition = dummy.hasPosition;
    if (hadPosition && at - dummy.lastUpdateTime <= DummyDiraOrphanTimeout)
        return false;
    ZLOG(sLog, 5, u"Releasing Doid %llu since %s\n", static_cast<ULL>(dummy.doid),
         hadPosition ? u"we timed out waiting for a vis." : u"we no longer have a valid pos.");
    releaseEntry(dummy);
    return true;
}

bool DummyDiraWantsFullModel(double distanceSquared, double scale, int typeIndex)
{
    return distanceSquared < scale * scale * scale * scale * DummyDiraTypeInfoOf(typeIndex).fullModelDistanceSquared;
}

void DummyDiraManager::render(const Triple& cameraPosition, const FastOri& cameraOrientation,
                              const RenViewVolume& volume)
{
    auto* focus = static_cast<PixSkeletonJointPlacement*>(objectFace(focusDoid_, JointFaceName()));
    Triple focusPosition;
    FastOri focusOrientation;
    bool placed = false;
    if (focus != nullptr)
        FidGuardedCall(focus, [&] { placed = focus->jointPlacement(DummyDiraFocusJoint, &focusPosition, &focusOrientation); });
    if (!placed || renderer_ == nullptr)
        return;
    if (!hasRenderData())
        allocateRenderData();
    const double at = now();
    const double scale = knobs_ != nullptr ? knobs_->dummyDiraBillboardDistScale() : 1.0;
    for (int type = 0; type < DummyDiraTypeIndexNumIndices; ++type) {
        DummyDiraTypeRenderData* t = renderData_[type];
        if (t == nullptr)
            return;
        // A fault while drawing ends the tables' domain; the next use makes them anew.
        if (!inRenderData([&] { renderType(t, cameraPosition, cameraOrientation, volume, focusPosition, focusOrientation, at, scale); }))
            return;
    }
}

void DummyDiraManager::renderType(DummyDiraTypeRenderData* t, const Triple& cameraPosition,
                                  const FastOri& cameraOrientation, const RenViewVolume& volume,
                                  const Triple& focusPosition, const FastOri& focusOrientation, double at, double scale)
{
    const int type = t->typeIndex();
    // Without buffers (no render system) the dummies still move and go by the rules.
    const bool drawing =
        renderSystem_ != nullptr && t->openDrawing(renderSystem_->vbufFactory(), renderSystem_->textureFactory());
    t->beginBillboards(cameraPosition, cameraOrientation);
    for (int i = 0; i < DummyDiraRenderCapacity; ++i) {
        DummyDiraData& d = t->entry(i);
        if (!d.inUse || releaseIfStale(d, at))
            continue;
        if (hasActiveObject(d.doid)) {
            ZLOG(sLog, 6, u"Not rendering doid %llu since we have an active dob.\n", static_cast<ULL>(d.doid));
            continue;
        }
        if (!d.visual.visible || !readyToDraw(d))
            continue;
        d.advance(at, focusPosition, focusOrientation, compass_, this);
        if (!d.hasPosition)
            continue;
        // Near dummies would show the full body, which needs the skins: they keep their
        // billboard until then.
        (void)DummyDiraWantsFullModel(Triple::distanceSquared(d.currentPosition, focusPosition), scale, type);
        const bool hadRoom = t->verticesLeft() >= 4;
        t->appendBillboard(d, volume);
        if (!hadRoom || t->verticesLeft() == 0)
            ZLOG(sLog, 4, u"We ran out of vertices attempting to render dummythobs of type %d.\n", type);
    }
    if (drawing && t->bindColorTexture())
        t->drawBillboards(renderer_);
}

int DummyDiraManager::listVisibleDummies(int n, VisibleDummy* out, const RenViewVolume& volume, double distanceSquared)
{
    if (renderer_ == nullptr)
        return 0;
    if (!hasRenderData())
        allocateRenderData();
    int count = 0;
    bool full = false;
    for (DummyDiraTypeRenderData* t : renderData_) {
        if (t == nullptr || full)
            break;
        const bool done = inRenderData([&] {
            for (int i = 0; i < DummyDiraRenderCapacity; ++i) {
                DummyDiraData& d = t->entry(i);
                if (!d.inUse || !d.hasPosition || !d.visual.visible || !readyToDraw(d))
                    continue;
                if (count == n) {
                    full = true;
                    return;
                }
                if (ViewFrustumTouchesSphere(d.currentPosition, DummyDiraCullRadius, volume) &&
                    Triple::distanceSquared(d.currentPosition, volume.position) < distanceSquared)
                    out[count++] = {d.doid, d.currentPosition};
            }
        });
        if (!done)
            break;
    }
    return count;
}

DummyDiraManager* NewDummyDiraManager()
{
    FidSystemScope system;
    return new DummyDiraManager();
}
