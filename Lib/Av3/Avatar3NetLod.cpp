// What a stand-in shows for the avatar at the lowest network level of detail: its type, its object
// state, its heading and five palette colours (skins 1 to 4 by the average colour of their first
// texture, and feature colour 0), kept in the netLod member.
#include "Av3/Avatar3.h"

#include "Av3/PixHumanoidPoseAdvisor.h"
#include "DummyDira/AveAssetManager.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"

static LogFacilityHandle sLog(u"Avatar3");

namespace {

constexpr u32 NetLodSlots = 5;
// The slot that holds a colour rather than a skin's asset.
constexpr u32 ColourSlot = 1;
// The skin of each slot (the colour slot has none).
constexpr int SlotSkin[NetLodSlots] = {1, -1, 2, 3, 4};
constexpr u32 NoStandIn = 63;

// Gives null without an environment, so callers test the result before asking for an asset or a
// palette index.
PixAveAssetManager* Aves(PixEnvironment* environment)
{
    // Interned once: the reload runs at every looks member change.
    static const StringId name(AveAssetManagerEnvName);
    return environment != nullptr ? static_cast<PixAveAssetManager*>(environment->variable(name)) : nullptr;
}

}  // namespace

// Gives back each held asset and nulls its slot, so that a second call releases nothing twice.
// Clearing the made flag causes the next netLodReady to build the member again.
void Avatar3::releaseNetLod()
{
    for (AveAsset*& asset : netLodAssets_) {
        if (asset != nullptr)
            asset->release();
        asset = nullptr;
    }
    netLodMade_ = false;
}

// Requests an asset for the first texture of skins 1 to 4. It does not wait for the loads:
// makeNetLod asks each asset later whether it has arrived.
void Avatar3::reloadNetLod()
{
    FidInnerScope inside(this);
    // The old references go first, since the requests below overwrite the slots and would lose
    // them.
    releaseNetLod();
    PixAveAssetManager* aves = Aves(environment_);
    if (aves == nullptr)
        return;
    for (u32 slot = 0; slot < NetLodSlots; ++slot) {
        const int skin = SlotSkin[slot];
        if (skin < 0)
            continue;
        const Avatar3DaspSkin& record = table_.skin[skin];
        const WChar* texture = record.numTextureNames > 0 && record.textureNames[0].filename.chars() != nullptr
                                   ? record.textureNames[0].filename.chars()
                                   : u"";
        WChar name[SkuteAssetNameUnits];
        // A slot without a usable name stays null, which makeNetLod counts as not loaded.
        if (assetNames_.textureFileName(u"av", skin, 0, texture, name) != 0)
            continue;
        FidGuardedCall(aves, [&] { netLodAssets_[slot] = aves->requestAveAsset(name); });
    }
}

// The skeleton picks the type, then a pose advisor, if a controller offers one, may withdraw it.
// For example "ft0" gives type 1 and the advisor's state, but type 63 and state 0 once the advisor
// refuses.
void Avatar3::netLodTypeAndState(u32* typeIndex, u32* objectState)
{
    const WChar* skeleton = assetSkeletonName();
    const std::u16string name = skeleton != nullptr ? skeleton : u"";
    u32 type = name == u"mt0" ? 0 : name == u"ft0" ? 1 : NoStandIn;
    u32 state = 0;
    const s64 p = static_cast<s64>(physicsStep());
    if (auto* advisor = static_cast<PixHumanoidPoseAdvisor*>(
            controllerInterface(InterfaceStringId<PixHumanoidPoseAdvisor>(), 0))) {
        // Starts as true, so a guarded call that ends before assigning it leaves the avatar
        // accepted.
        bool accepts = true;
        FidGuardedCall(advisor, [&] {
            accepts = advisor->acceptsAvatar(p);
            state = accepts ? advisor->objectState(p) : 0;
        });
        if (!accepts)
            type = NoStandIn;
    }
    *typeIndex = type;
    *objectState = type == NoStandIn ? 0 : state;
}

// Fills the member from what is loaded now and posts it even when incomplete. The made flag is set
// only if all four skin assets are loaded; until then each netLodReady call comes back here and
// tries again.
void Avatar3::makeNetLod()
{
    Avatar3DaspNetLod& lod = table_.netLod;
    // Only an absent member is cleared. One that is present keeps its heading, which this method
    // does not compute and stepDummyUpdate maintains.
    if (!table_.netLodPresent)
        lod = Avatar3DaspNetLod{};
    netLodTypeAndState(&lod.typeIndex, &lod.objectState);
    lod.numColors = NetLodSlots;
    PixAveAssetManager* aves = Aves(environment_);
    bool made = true;
    for (u32 slot = 0; slot < NetLodSlots; ++slot) {
        u32 value = 0;
        if (slot == ColourSlot) {
            const Avatar3DaspSkinHeader& header = table_.skinHeader;
            const u32 colour = table_.skinHeaderPresent && header.numFeatureColors > 0 ? header.featureColors[0].color : 0;
            if (aves != nullptr)
                FidGuardedCall(aves, [&] { value = static_cast<u32>(aves->nearestPaletteIndex(colour)); });
        } else {
            AveAsset* asset = netLodAssets_[slot];
            bool loaded = false;
            bool failed = false;
            if (asset != nullptr) {
                loaded = asset->isLoaded();
                // A failed load is told apart from one still under way only for the log; both
                // leave the slot's colour at 0 and the member unfinished.
                failed = !loaded && asset->hasFailed();
            }
            if (loaded) {
                value = static_cast<u32>(asset->paletteIndex());
            } else {
                made = false;
                if (failed)
                    ZLOG(sLog, 3, u"Avatar %llu couldn't get .ave file for net lod index %u.\n",
                         static_cast<unsigned long long>(doid_), slot);
            }
        }
        // Keeps the low byte, so an index of -1 would be stored as 255.
        lod.colors[slot] = value & 0xFF;
    }
    table_.postNetLod(tableUser_, 1);
    netLodMade_ = made;
}

// Asking may itself build and post the member, so this is more than a plain query.
bool Avatar3::netLodReady()
{
    if (!netLodMade_)
        makeNetLod();
    return netLodMade_ && table_.netLodPresent;
}

// Posts the member only when the whole-degree heading, the type or the state differs from what it
// holds. A turn from 45.2 to 45.9 degrees posts nothing, as both truncate to 45.
void Avatar3::stepDummyUpdate(s64 h)
{
    if (!netLodReady()) {
        ZLOG(sLog, 5, u"Can't send a dummythob update since net lod isn't initialized.\n");
        return;
    }
    Avatar3DaspNetLod& lod = table_.netLod;
    // Truncated toward zero (a heading lies within -180 to 180; anything else counts as 0).
    const double raw = orientation_.headingAt(h);
    // The range test comes before the cast because converting a huge value or a NaN to an integer
    // is undefined; a NaN fails both comparisons and gives 0.
    const double heading = raw >= -360.0 && raw <= 360.0 ? static_cast<double>(static_cast<s64>(raw)) : 0.0;
    u32 type = 0;
    u32 state = 0;
    netLodTypeAndState(&type, &state);
    if (heading != lod.heading || type != lod.typeIndex || state != lod.objectState) {
        lod.heading = heading;
        lod.typeIndex = type;
        lod.objectState = state;
        table_.postNetLod(tableUser_, 1);
    }
}

// The hide flag decides first; after that an avatar without a pose advisor is always wanted, and
// one with an advisor only if it accepts the current physics step.
bool Avatar3::DummyFace::wantsDummy()
{
    FidInnerScope inside(a);
    if (a->hideDummyDira_)
        return false;
    auto* advisor = static_cast<PixHumanoidPoseAdvisor*>(
        a->controllerInterface(InterfaceStringId<PixHumanoidPoseAdvisor>(), 0));
    bool accepts = true;
    if (advisor != nullptr) {
        const s64 p = static_cast<s64>(a->physicsStep());
        FidGuardedCall(advisor, [&] { accepts = advisor->acceptsAvatar(p); });
    }
    return accepts;
}

// Returns 3 and leaves the visual untouched when it is null or the member is not ready, otherwise
// copies the member and returns 0. The readiness test may build the member first.
int Avatar3::DummyFace::fillDummyVisual(DummyDiraVisual* visual)
{
    FidInnerScope inside(a);
    if (visual == nullptr || !a->netLodReady())
        return 3;
    const Avatar3DaspNetLod& lod = a->table_.netLod;
    visual->typeIndex = lod.typeIndex;
    visual->objectState = lod.objectState;
    visual->numColors = NetLodSlots;
    for (u32 i = 0; i < NetLodSlots; ++i)
        visual->colors[i] = lod.colors[i];
    return 0;
}
