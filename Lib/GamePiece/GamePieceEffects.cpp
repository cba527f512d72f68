// The piece's effects: its one light at a model node, registered while the pilot is in the kit's
// zone, and the model-surface settings of its class.
#include "Env/PixEnvironment.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "GamePiece/GamePiece1.h"
#include "GamePiece/GamePieceScript.h"
#include "LogApi/Log.h"
#include "Ren/LightManager1.h"
#include "Ren/PixRenderCore.h"

#include <cstring>

static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr int kLightIdBase = 100;

// {red, green, blue} as 0xFFBBGGRR, each the low 8 bits of its value; 0 when not a table.
u32 PackColour(const ScriptValue& table)
{
    if (!table.isTable())
        return 0;
    u32 c[3] = {0, 0, 0};
    for (u32 i = 0; i < 3; ++i) {
        // Script tables count from 1, so index 1 is red and lands in c[0].
        const ScriptValue v = table.getTableIndex(i + 1);
        c[i] = v.isNumber() ? GamePieceLowByte(double(v)) : 0;
    }
    // {255, 128, 0} gives c = FF, 80, 00 and packs to 0xFF0080FF, with red in the lowest byte.
    return 0xFF000000u | c[2] << 16 | c[1] << 8 | c[0];
}

double Number(const ScriptValue& table, const char* key, double fallback)
{
    // A missing field and one of another type are treated alike: both give the fallback.
    const ScriptValue v = GamePieceField(table, key);
    return v.isNumber() ? double(v) : fallback;
}

}  // namespace

int GamePiece1::lightId() const
{
    // Leaves ten ids to each component: 16 gives 260 and 17 gives 270. The id must come out the
    // same at registration and removal, so it depends on componentId_ alone.
    return int(componentId_) * 10 + kLightIdBase;
}

// Besides answering, it fills in the pose. posOri comes last, so the pose is asked for only when
// everything else allows the effects, and kit_ is tested before it is used.
bool GamePiece1::effectsMayShow(Triple* position, FastOri* orientation)
{
    return kit_ && kit_->pilotInZone() && modelLoaded_ && !hasOverride_ && posOri(position, orientation) == 0;
}

void GamePiece1::createEffects()
{
    createLights();
    createParticles();
    createExperience();
}

void GamePiece1::destroyEffects()
{
    destroyLights();
    destroyParticles();
    destroyExperience();
}

void GamePiece1::moveEffects(const Triple& position, const FastOri& orientation)
{
    placeLights(position, orientation);
    placeParticles(position, orientation);
    inExperience([&](PixGamePieceExperience* e) {
        e->setPosition(position);
        e->setOrientation(orientation);
    });
}

void GamePiece1::createLights()
{
    if (lightRegistrar_ || lightsDone_ || !lightSettings_.isTable())
        return;
    Triple position;
    FastOri orientation;
    if (!effectsMayShow(&position, &orientation))
        return;
    // Set only once the effects may show, so a call that came too early can be repeated. From here
    // on it stops further tries, even when there is no environment or registrar.
    lightsDone_ = true;
    PixEnvironment* env = kit_->environment();
    lightRegistrar_ = env ? GetLightRegistrar(env) : nullptr;
    if (lightRegistrar_)
        placeLights(position, orientation);
}

// Serves both the first registration and each later move: the description is rebuilt from the
// settings and registered again under the same doid and light id. Settings without a usable light
// or node leave the registrar uncalled.
void GamePiece1::placeLights(const Triple& position, const FastOri& orientation)
{
    if (!lightRegistrar_)
        return;
    const unsigned long long doid = kit_->kitDoid();
    const WChar* cls = pieceClass_.isNull() ? u"" : pieceClass_.chars();
    const ScriptValue light = GamePieceField(lightSettings_, "light");
    if (!light.isTable()) {
        ZLOG(sLog, 2, u"GamePiece (doid %llu class %s): lightSettings table contains no lights\n", doid, cls);
        return;
    }
    const ScriptValue node = GamePieceField(light, "nodeName");
    if (!node.isString()) {
        ZLOG(sLog, 2, u"GamePiece (doid %llu class %s): light contains no nodeName\n", doid, cls);
        return;
    }
    bool found = false;
    Triple nodePosition;
    FastOri nodeOrientation;
    if (modelNode(static_cast<const WChar*>(node), &found, &nodePosition, &nodeOrientation) != 0 || !found) {
        ZLOG(sLog, 2, u"GamePiece (doid %llu class %s): light contains invalid nodeName\n", doid, cls);
        return;
    }
    Triple at;
    FastOri turn;
    GamePieceNodeWorldPose(position, orientation, nodePosition, nodeOrientation, &at, &turn);
    LightDesc desc;
    desc.enabled = true;
    desc.ambient = PackColour(GamePieceField(light, "ambientColor"));
    desc.diffuse = PackColour(GamePieceField(light, "diffuseColor"));
    desc.specular = PackColour(GamePieceField(light, "specularColor"));
    desc.constantAttenuation = Number(light, "constantAttenuation", 0);
    desc.linearAttenuation = Number(light, "linearAttenuation", 0);
    desc.quadraticAttenuation = Number(light, "quadraticAttenuation", 0);
    desc.spotCutoff = Number(light, "beamWidth", 180);
    desc.positional = true;
    desc.position = at;
    // Used when the settings give no direction table; in a given table a component that is not a
    // number counts as 0.
    Triple direction(0, 1, 0);
    const ScriptValue d = GamePieceField(light, "direction");
    if (d.isTable()) {
        const ScriptValue x = d.getTableIndex(1), y = d.getTableIndex(2), z = d.getTableIndex(3);
        direction = Triple(x.isNumber() ? double(x) : 0, y.isNumber() ? double(y) : 0, z.isNumber() ? double(z) : 0);
    }
    // Turned by the node's world orientation, so the beam follows the piece as it turns.
    FastOri::apply(direction, turn, &desc.direction);
    lightRegistrar_->registerLight(kit_->kitDoid(), kit_, &desc, lightId());
}

void GamePiece1::destroyLights()
{
    if (!lightRegistrar_)
        return;
    // Must name the same doid and light id that placeLights registered, or the light would stay
    // behind.
    lightRegistrar_->unregisterLight(kit_->kitDoid(), lightId());
    lightRegistrar_ = nullptr;
}

void GamePiece1::applyModelSettings()
{
    if (!modelLoaded_ || !modelSettings_.isTable())
        return;
    // With a key set, one field of one surface is replaced before the whole table is applied. If
    // dynamicSurfaceName is "body", dynamicSurfaceKey is "tint" and the settings key is "red",
    // then body.tint becomes values["red"], or the string "red" itself when there is no table of
    // values.
    if (!modelSettingsKey_.isNull()) {
        const auto property = [&](const char16_t* name) -> ScriptValue {
            auto* v = static_cast<ScriptValue*>(kit_->pieceProperty(componentId_, StringId(name)));
            // A property the kit does not have becomes an empty value, which fails the type tests
            // below and leaves the settings unchanged.
            return v ? *v : ScriptValue();
        };
        const ScriptValue name = property(u"dynamicSurfaceName");
        const ScriptValue key = property(u"dynamicSurfaceKey");
        const ScriptValue values = property(u"dynamicSurfaceValues");
        const ScriptValue surface = name.isString() ? modelSettings_.get(name) : ScriptValue();
        if (key.isString() && surface.isTable()) {
            const ScriptValue keyValue(modelSettingsKey_.chars());
            const ScriptValue value = values.isTable() ? values.get(keyValue) : keyValue;
            surface.set(key, value);
        }
    }
    if (som_)
        som_->applyMaterialOverridesFromScriptValue(modelSettings_);
    // Counts every pass that gets this far, also one without a som_ to apply to.
    ++modelSettingsApplied_;
}

void GamePiece1::setModelSettingsKey(const StringId& key)
{
    if (key == modelSettingsKey_)
        return;
    // Stored even when applyModelSettings returns early for lack of a model; the next call after
    // loading then picks it up.
    modelSettingsKey_ = key;
    applyModelSettings();
}
