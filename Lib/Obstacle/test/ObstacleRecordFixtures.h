// Shared pieces of the obstacle record tests: the expected bytes of obstacle_record_model.py,
// interned texts, and the records of the model's cases.
#pragma once

#include "Math/Triple.h"
#include "Obstacle/ObstacleDasp.h"

#include "RecordWireFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Builds obstacle records arm by arm and reads the bytes they are expected to have on the wire.
// Arm() returns a zeroed record with its code set, and the other builders fill in the member which
// that code selects. ObstacleDaspCases() lists such records under the names of the model's cases,
// and ObstacleWire() looks up expected bytes by name. A new case therefore needs the same name on
// both sides. The codecs are inline constants, so each test file including this shares one
// definition.
inline const RecordCodec<ObstacleDasp> kObstacleDasp = ZAMTA_RECORD_CODEC(ObstacleDasp);
inline const RecordCodec<ObstacleDeve> kObstacleDeve = ZAMTA_RECORD_CODEC(ObstacleDeve);
inline const RecordCodec<ObstacleDanim> kObstacleDanim = ZAMTA_RECORD_CODEC(ObstacleDanim);

// Eight different bytes, so a swapped or dropped byte shows in the encoded record.
constexpr u64 kObstacleDoid = 0x0102030405060708ull;

// The data directory is a string literal supplied by the build; name picks one entry of the file.
inline std::vector<u8> ObstacleWire(const std::string& name)
{
    return RecordWire(std::string(ZAMTA_TEST_DATA_DIR) + "/ObstacleWire.txt", name);
}

// Interns the text first, then converts the id to the form the records hold.
inline StringIdLeaky Leaky(const char16_t* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// Zeroing comes first: whatever a case does not set is 0, which keeps its bytes predictable.
inline ObstacleDasp Arm(u32 code)
{
    ObstacleDasp r{};
    r.code = code;
    return r;
}

// The event of a successful pick-up or drop from one place to another, in its wire bytes.
inline std::vector<u8> CarriableSuccessDanim(const Triple& from, const Triple& to)
{
    ObstacleDanim d{};
    // Selects the carriableSuccess member filled below; the two have to agree.
    d.code = 33;
    d.carriableSuccess.from = {from.x(), from.y(), from.z()};
    d.carriableSuccess.to = {to.x(), to.y(), to.z()};
    u8 bytes[128];
    const unsigned n = ObstacleDanimMarshal(d, bytes, sizeof bytes);
    // Only the n bytes actually written are returned, not the whole buffer.
    return std::vector<u8>(bytes, bytes + n);
}

// The zone helper's square record of a zone type, 20 x 20 m on the world's surface.
inline ObstacleDasp ZoneOfType(u32 type)
{
    // Code 128 carries the zone helper's records.
    ObstacleDasp r = Arm(128);
    // A second code, inside the helper's record, selects the arm there; the outer 128 only leads
    // to the helper.
    r.zone.code = 34;
    r.zone.common.zoneType = type;
    r.zone.common.width = 20.0;
    r.zone.common.length = 20.0;
    r.zone.common.pos.yPos = 6000000.0;
    return r;
}

// An empty configuration: every flag 0, no offsets, no activity zone, a single stock obstacle.
inline ObstacleDasp ConfigEmpty()
{
    return Arm(42);
}

// A stock group of count instances of one type, 30 x 30 m, with the kill list and mode given.
inline ObstacleDasp StockGroupConfig(u32 count, u32 seed, std::vector<u8> kills, bool killMode)
{
    ObstacleDasp config = ConfigEmpty();
    // Chooses which group member counts: 1 goes with singleCustom, 2 with groupStock and 3 with
    // groupCustom in these records.
    config.config.groupStatus = 2;
    ObstacleDaspStockGroup& g = config.config.groupStock;
    g.numTypes = 1;
    g.numObstacles = count;
    g.rndSeed = seed;
    g.groupWidthX = 30;
    g.groupWidthZ = 30;
    g.inKillMode = killMode ? 1 : 0;
    // The count and the bytes must agree, and the list must fit the record's fixed array, as the
    // copy does not check. Each instance has a bit, starting from the lowest: the byte 0x01 kills
    // instance 0.
    g.killList.count = static_cast<u32>(kills.size());
    std::copy(kills.begin(), kills.end(), g.killList.bytes);
    return config;
}

// Overwrites the whole group, kill list included, so it has to run before any single field is
// changed. It serves both the stock arm and the stock group nested in the custom one.
inline void Stock(ObstacleDaspStockGroup* g, std::vector<u8> kills)
{
    *g = ObstacleDaspStockGroup{4, 128, 32000, 200, 17, 1, 0, 1, {}, 1};
    g->killList.count = static_cast<u32>(kills.size());
    // An empty vector may return a null data(), which memcpy must not be given even for 0 bytes.
    if (!kills.empty())
        std::memcpy(g->killList.bytes, kills.data(), kills.size());
}

// Sets nearly every part of a configuration at once, many of them to large or boundary-like
// values, as the counterpart of ConfigEmpty().
inline ObstacleDasp ConfigFull()
{
    ObstacleDasp r = Arm(42);
    ObstacleDaspConfig& c = r.config;
    // flags[i] goes into *fields[i]. The mix of 0 and 1 makes many mix-ups of two flags visible. A
    // further flag needs an entry in both arrays and a higher loop bound.
    const u32 flags[] = {1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1};
    u32* fields[] = {&c.useOriginForSink, &c.stickToFloor,   &c.useFloorNormal, &c.carriable,
                     &c.isCarriableByAnyone, &c.useDefaultCounting, &c.useExperienceFramework, &c.useActivob,
                     &c.useGameKit,       &c.useMusicHelper, &c.useCoordPoly};
    for (int i = 0; i < 11; ++i)
        *fields[i] = flags[i];
    c.yOffsets.valid = 1;
    // Marks the offsets as present; numObstacles then matches the three relative offsets set
    // below.
    c.yOffsets.yes.numObstacles = 3;
    c.yOffsets.yes.minYOffset = -10000.0;
    c.yOffsets.yes.maxYOffset = 10000.0;
    c.yOffsets.yes.relativeOffset[0] = 0.1;
    c.yOffsets.yes.relativeOffset[1] = 0.2;
    c.yOffsets.yes.relativeOffset[2] = 1.023;
    c.viewUrlText = Leaky(u"http://x");
    ObstacleDaspConfigActivobExtras& a = c.activobExtras;
    a.dropMinutesLimit = 600;
    a.zoneBoundaryType = 2;
    a.square.sideLength = 65535;
    a.square.cornerModel.filename = Leaky(u"corner.som");
    a.square.ropeHeight = 0.5;
    a.square.ropeThickness = 1.27;
    a.square.ropeUvScale = 0;
    a.square.ropeTexture.filename = Leaky(u"rope.tga");
    a.square.visibilityRadius = 300;
    a.realEstateStatus = 255;
    // The outer values are -2^23 and 2^23 - 1/64, the two ends of a signed range counted in steps
    // of 1/64.
    a.customEntryInfo.local = {-8388608.0, 0.0, 8388607.984375};
    a.customEntryInfo.heading = -181;
    a.customEntryInfo.isSet = 1;
    c.groupStatus = 3;
    Stock(&c.groupCustom.stockGroup, {4, 9});
    c.groupCustom.minSpace = 25;
    c.groupCustom.scaleMin = 0.1;
    c.groupCustom.scaleMax = 10;
    c.groupCustom.minSinkPercent = 10;
    c.groupCustom.maxSinkPercent = 100;
    c.groupCustom.maxSpinDegrees = 180;
    c.groupCustom.maxTiltDegrees = 90;
    c.groupCustom.numTiltIterations = 7;
    c.isMannequin = 1;
    c.useTeleportGeneric = 1;
    return r;
}

// A record together with the name its expected bytes go by.
struct ObstacleCase
{
    std::string name;
    ObstacleDasp record;
};

// The state arms of the model's cases, the helpers' arms included.
inline std::vector<ObstacleCase> ObstacleDaspCases()
{
    std::vector<ObstacleCase> cases;
    // The record is copied into the list, so r can be reused at once. Assigning Arm() clears the
    // previous case; where that is left out, as for "inertiaHigh", only the one value changes.
    auto add = [&](const char* name, const ObstacleDasp& r) { cases.push_back({name, r}); };
    ObstacleDasp r = Arm(0);
    r.dStatic.clide = Leaky(u"abc");
    const u8 address[] = {10, 0, 0, 1};
    // Copied byte by byte, so the order in memory is the same whatever the host's byte order.
    std::memcpy(&r.dStatic.zivozInetAddr, address, 4);
    r.dStatic.zivozPort = 8080;
    r.dStatic.visible = 1;
    r.dStatic.uuVersion = 3;
    r.dStatic.visClass = 5;
    r.dStatic.productId = 77;
    r.dStatic.ownerDoid = kObstacleDoid;
    r.dStatic.isUuDob = 1;
    // Says how many of the host entries are in use, here the two set below.
    r.dStatic.path.count = 2;
    r.dStatic.path.host[0] = 4;
    r.dStatic.path.host[1] = 9;
    add("dStatic", r);
    r = Arm(1);
    r.global.globalPos = {0.0, 180.0, -45.0};
    r.global.globalParity = 1;
    r.global.globalLayer = 7;
    add("global", r);
    const char* locals[] = {"localOut", "localHidden", "localCarried", "localCarriedHidden"};
    // The mode selects which member holds the data: modes 0 and 1 take a position, 2 and 3 the
    // carrier's doid. Mode 2, for example, sets carriedAndOut and is added as "localCarried". The
    // names above must stay in mode order.
    for (u32 mode = 0; mode < 4; ++mode) {
        r = Arm(2);
        r.local.local.globalParity = 1;
        r.local.local.posMode = mode;
        const ObstacleDaspLocalOut pos{{0.0, -1024.0, 1024.0}};
        if (mode == 0)
            r.local.local.outAndAbout = pos;
        else if (mode == 1)
            r.local.local.hidden = pos;
        else if (mode == 2)
            r.local.local.carriedAndOut = kObstacleDoid;
        else
            r.local.local.carriedAndHidden = kObstacleDoid;
        r.local.heading = 180.0;
        add(locals[mode], r);
    }
    r = Arm(5);
    // The letter outside ASCII checks the text's encoding, not just its length.
    r.name.name = Leaky(u"B\u00e4nk");
    add("name", r);
    r = Arm(9);
    r.retrieve = {0x1122334455667788ull, 1, 42};
    add("retrieve", r);
    r = Arm(16);
    r.serverSecretActivobExtras.layoutOwner = kObstacleDoid;
    add("serverSecret", r);
    r = Arm(32);
    r.carriableData = {kObstacleDoid, 4095};
    add("carriableData", r);
    r = Arm(33);
    r.animationMode = 7;
    add("animationMode", r);
    r = Arm(34);
    r.inertia = 0.1;
    add("inertiaLow", r);
    r.inertia = 20.0;
    add("inertiaHigh", r);
    r = Arm(35);
    r.friction = 1.0;
    add("frictionOne", r);
    r = Arm(36);
    r.constantRotation = -10.0;
    add("rotationLow", r);
    r.constantRotation = 10.0;
    add("rotationHigh", r);
    r = Arm(37);
    // (1 << 30) - 1 = 1073741823 is the largest value that fits in 30 bits.
    r.activobExtras = {99, (1u << 30) - 1, 1};
    add("activobExtras", r);
    r = Arm(38);
    r.animationLod = 1;
    add("animationLod", r);
    r = Arm(39);
    r.zamtaDoc = {10000, 1, 0};
    add("zamtaDoc", r);
    r = Arm(40);
    r.activityFlag = {5, kObstacleDoid, 1000.0, 10000.0};
    add("activityFlag", r);
    r = Arm(41);
    r.lod = {1, 1, 100, 2000, 4095};
    add("lod", r);
    add("configEmpty", ConfigEmpty());
    add("configFull", ConfigFull());
    r = Arm(42);
    r.config.groupStatus = 1;
    r.config.singleCustom = {1.0, 1, 0, 1, 0, 90, 45, kObstacleDoid};
    add("configSingle", r);
    r = Arm(42);
    r.config.groupStatus = 2;
    // The same group as in "configFull" but with nothing killed, which covers the empty list.
    Stock(&r.config.groupStock, {});
    add("configGroupStock", r);
    r = Arm(43);
    r.torch.width = 10.0;
    r.torch.height = 12.7;
    r.torch.speed = 3.0;
    r.torch.particleScript.filename = Leaky(u"fire.lua");
    add("torch", r);
    r = Arm(44);
    r.animationScript.filename = Leaky(u"anim.lua");
    add("animationScript", r);
    add("icon", Arm(45));
    r = Arm(46);
    r.signScript.filename = Leaky(u"sign.lua");
    add("signScript", r);
    r = Arm(47);
    r.glob.filename = Leaky(u"tree.glob");
    add("glob", r);
    r = Arm(48);
    r.label.priority = 10;
    r.label.text = Leaky(u"Hello");
    add("label", r);
    r = Arm(49);
    r.lightSourceData = {1, 2, 3, 4, 5, 6, 7, 8, 9, 127};
    add("light", r);
    r = Arm(50);
    r.textSlot.text = Leaky(u"Welcome");
    add("textSlot0", r);
    r = Arm(73);
    // All text slots share one member and differ by code alone: the slot is code - 50, so 73 is
    // slot 23 and 99 is slot 49.
    r.textSlot.text = Leaky(u"\u00fcn\u00ef");
    add("textSlot23", r);
    add("textSlot49", Arm(99));
    r = Arm(100);
    r.lastLocal.local = {0.0, 1000.0, -0.5};
    r.lastLocal.heading = 0.0;
    add("lastLocal", r);

    // From here on the arms belong to helpers, whose records carry a code of their own; both codes
    // must be set for the right member to be used.
    r = Arm(128);
    r.zone.code = 33;
    r.zone.properlyConfigured = 1;
    add("zoneConfigured", r);
    r = Arm(129);
    r.artHelper.code = 32;
    r.artHelper.header.model.filename = Leaky(u"m.som");
    r.artHelper.header.hasSkinHeader = 1;
    add("artHeader", r);
    r = Arm(130);
    r.artHelper.code = 33;
    // Refers into r itself, so the fields must be filled before add() copies the record.
    SwobArtHelperSkinHeader& h = r.artHelper.skinHeader;
    h.step = 4095;
    h.version = 2;
    h.skeletonName.filename = Leaky(u"skel");
    h.numSiblingWeights = 2;
    h.siblingWeights[0] = -2.0f;
    // 1.984375 is 2 - 1/64, just below the positive counterpart of the -2.0 above.
    h.siblingWeights[1] = 1.984375f;
    h.numFeatureColors = 1;
    h.featureColors[0] = 0xFF8000;
    h.numSkins = 3;
    add("artSkinHeader", r);
    r = Arm(131);
    r.artHelper.code = 34;
    SwobArtHelperSkinComponent& s = r.artHelper.skinComponent;
    s.step = 1;
    s.skuteName.filename = Leaky(u"body");
    // Two names are counted but only the first is given; the second keeps its zeroed id.
    s.numTextureNames = 2;
    s.textureNames[0].filename = Leaky(u"a.tga");
    s.numPhenomorphWeights = 1;
    s.phenomorphWeights[0] = 0.0f;
    add("artSkinComponent", r);
    r = Arm(132);
    r.artHelper.code = 128;
    // A third level of code: 132 leads to the art helper, 128 to its large record, and 5 to the
    // time set below.
    r.artHelper.largeDaspMan.code = 5;
    r.artHelper.largeDaspMan.largeDaspTime = kObstacleDoid;
    add("artLargeDasp", r);
    r = Arm(133);
    r.activob.code = 32;
    r.activob.userCapacity = 100;
    add("activobCapacity", r);
    r = Arm(136);
    r.musicHelper.code = 34;
    r.musicHelper.volume = 5;
    add("musicVolume", r);
    r = Arm(137);
    r.movieHelper.code = 38;
    r.movieHelper.screenRating = Leaky(u"PG");
    add("movieRating", r);
    r = Arm(143);
    r.largeDasp.code = 18;
    r.largeDasp.largeDaspTime = kObstacleDoid;
    add("largeDasp", r);
    r = Arm(144);
    r.experience.code = 17;
    r.experience.isAutoChatGroup = 1;
    add("experienceAutoChat", r);
    return cases;
}
