// The piece's two indicators: a named state looked up in the class table gives a texture and a
// colour; the quad lies on four model nodes and may turn at a yaw rate.
#include "Env/PixEnvironment.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "GamePiece/GamePiece1.h"
#include "GamePiece/GamePieceScript.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Ren/PixRenderer.h"
#include "Script/PixScriptEngine.h"
#include "Tex/PixTexAsset.h"
#include "Tex/TexAssetManager.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"

#include <cstdio>
#include <string>

// Keeps the state, texture, colour, yaw rate and corners of a piece's two indicators and draws
// them. Setting a state resolves it through the class table and refills the indicator's texture,
// colour and yaw rate; the corners come separately from the model's nodes. Drawing combines both
// and skips an indicator that lacks a state, a pose, corners or a loaded texture. Textures are
// held by reference, so replacing or dropping one goes through release.
static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr int kIndicatorTextureSize = 64;

bool Refused(u32 indicator)
{
    if (indicator < 2)
        return false;
    ZLOG(sLog, 3, u"GamePiece: indicator %u refused; a piece has indicators 0 and 1\n", indicator);
    return true;
}

bool IsNullOrEmpty(const StringId& s)
{
    return s.isNull() || s.chars()[0] == 0;
}

// The state as the class table's key: its units as bytes, at most 16.
std::string StateKey(const StringId& state)
{
    // Each unit keeps only its low byte, so U+0141 becomes 0x41, 'A'. States that agree in their
    // first 16 units read the same table entry.
    std::string key;
    for (const WChar* c = state.chars(); *c && key.size() < 16; ++c)
        key.push_back(static_cast<char>(*c & 0xFF));
    return key;
}

}  // namespace

StringId GamePiece1::indicatorState(u32 indicator)
{
    if (Refused(indicator))
        return StringId();
    return indicators_[indicator].state;
}

// Does nothing until the piece is configured and has its obstaclette. The state is stored before
// the table is read, so asking for the same state again returns early and does not fetch the
// texture anew.
void GamePiece1::setIndicatorState(u32 indicator, const StringId& requested)
{
    if (Refused(indicator) || !obstaclette_ || !configured_)
        return;
    Indicator& ind = indicators_[indicator];
    const StringId defaultName(u"default");
    StringId state = requested;
    // Once the class's default has been looked up, "default" is replaced by the remembered name,
    // which also lets the comparison below see that nothing changes.
    if (state == defaultName && !ind.defaultState.isNull())
        state = ind.defaultState;
    if (state == ind.state)
        return;
    ind.state = state;
    if (IsNullOrEmpty(state))
        return;
    const ScriptValue classTable = pieceClassTable(pieceClass_.chars());
    char key[32];
    // Reached with "default" only while no default name is remembered. For indicator 0 the key is
    // "indicator1default"; if it holds "idle", the entry is then read from the "indicator1" table
    // under "idle". Without a string there, the state becomes null and drawIndicators skips the
    // indicator.
    if (state == defaultName) {
        std::snprintf(key, sizeof key, "indicator%udefault", indicator + 1);
        const ScriptValue d = GamePieceField(classTable, key);
        if (!d.isString()) {
            ind.defaultState = StringId();
            ind.state = StringId();
            return;
        }
        ind.defaultState = StringId(static_cast<const WChar*>(d));
        ind.state = ind.defaultState;
    }
    std::snprintf(key, sizeof key, "indicator%uyaw", indicator + 1);
    const ScriptValue yaw = GamePieceField(classTable, key);
    ind.yawRate = yaw.isNumber() ? double(yaw) : 0;
    std::snprintf(key, sizeof key, "indicator%u", indicator + 1);
    const ScriptValue states = GamePieceField(classTable, key);
    const ScriptValue entry = GamePieceField(states, StateKey(ind.state).c_str());
    // A state without an entry keeps the texture and colour set before; only the state and the yaw
    // rate have changed by now.
    if (!entry.isTable())
        return;
    const ScriptValue textureName = entry.getTableIndex(1);
    const WChar* name = textureName.isString() ? static_cast<const WChar*>(textureName) : nullptr;
    if (name && name[0]) {
        // The old reference is given back and the pointer cleared first, so without a texture
        // manager the indicator is left with no texture and not with a released one.
        if (ind.texture)
            ind.texture->release();
        ind.texture = nullptr;
        PixEnvironment* env = kit_->environment();
        auto* textures = env ? static_cast<PixTexAssetManager*>(env->variable(StringId(TexAssetManagerEnvVariable)))
                             : nullptr;
        if (textures) {
            TexSettings settings = *textures->presetSettings0();
            settings.width = kIndicatorTextureSize;
            settings.height = kIndicatorTextureSize;
            ind.texture = textures->getOrMakeTexAsset(name, &settings);
        }
    }
    ind.colour = 0;
    const ScriptValue rgb = entry.getTableIndex(2);
    if (rgb.isTable()) {
        const ScriptValue r = rgb.getTableIndex(1), g = rgb.getTableIndex(2), b = rgb.getTableIndex(3);
        // Packed as 0xRRGGBB: 255, 128, 0 gives 0xFF8000. Values outside a byte wrap, so 256
        // counts as 0 and -1 as 255. If one of the three is not a number, the colour stays 0.
        if (r.isNumber() && g.isNumber() && b.isNumber())
            ind.colour = u32(GamePieceLowByte(double(r))) << 16 | u32(GamePieceLowByte(double(g))) << 8 |
                         GamePieceLowByte(double(b));
    }
}

void GamePiece1::readIndicatorCorners(GamePieceNodes* nodes)
{
    for (u32 i = 0; i < 2; ++i) {
        Indicator& ind = indicators_[i];
        ind.hasCorners = true;
        for (u32 c = 0; c < 4; ++c) {
            WChar name[16];
            SnprintfU(name, 16, u"Indicator%d_%d", int(i + 1), int(c + 1));
            // The fallback is tried corner by corner, so one quad may mix both kinds of node. A
            // single corner with neither name clears hasCorners and ends the search for that
            // indicator.
            if (nodes->nodePose(name, &ind.corners[c], nullptr))
                continue;
            SnprintfU(name, 16, u"CollPoly%d_%d", int(i + 1), int(c + 1));
            if (nodes->nodePose(name, &ind.corners[c], nullptr))
                continue;
            ind.hasCorners = false;
            break;
        }
    }
}

void GamePiece1::releaseIndicatorTextures()
{
    for (Indicator& ind : indicators_) {
        if (ind.texture)
            ind.texture->release();
        ind.texture = nullptr;
    }
}

void GamePiece1::drawIndicators(GamePieceDrawContext* context, PixRenderer* renderer)
{
    for (Indicator& ind : indicators_) {
        if (ind.state.isNull())
            continue;
        Triple position;
        FastOri orientation;
        if (context->drawnPose(&position, &orientation) != 0)
            continue;
        // The turn is applied to copies: the angle comes from the absolute time, so turning the
        // stored corners would add up from frame to frame.
        Triple corners[4] = {ind.corners[0], ind.corners[1], ind.corners[2], ind.corners[3]};
        if (ind.yawRate != 0) {
            PiTimeClock* clock = indicatorClock_ ? indicatorClock_ : PlatformDefaultTimeClock();
            // Time 50 at yaw rate 10 gives 500, wrapped to 140 degrees. The turn happens in model
            // space, before the piece's pose is applied by setTransform.
            const double angle = MathFmod(clock->time() * ind.yawRate, 360.0);
            for (Triple& c : corners)
                c.rotateY(angle);
        }
        if (!ind.texture || !ind.hasCorners || !ind.texture->isLoaded())
            continue;
        renderer->setColor(ind.colour);
        renderer->setTransform(position, orientation, 1.0);
        renderer->setTexture(ind.texture->renTexture());
        renderer->drawQuad(corners[1], corners[0], corners[3], corners[2]);
    }
    inParticles([](PixGamePieceParticles* p) { p->draw(); });
}
