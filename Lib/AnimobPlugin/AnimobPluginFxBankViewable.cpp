/*
 * Builds a set of visual effects from a script table and drives them from the host's body each
 * frame. Starting the bank leads to build(), which needs the host set beforehand and fills one
 * FxDesc per definition. prerender() then hands the effects their drawing nodes, and render()
 * places and steps them. Callers turn a name into an index with findEffect(), and
 * setEffectActive() marks that slot for the next render() to act on. FxBankHandle wraps a bank for
 * outside callers, and a maker registered during static initialisation creates these handles.
 */
#include "AnimobPlugin/AnimobPluginFxBankViewable.h"

#include "Animob/AnimobFxBank.h"
#include "Animob/AnimobViewableHelper.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/PoxSubthobMan.h"
#include "Fx/PiFxFlames.h"
#include "Fx/PiFxSmokeTrail2.h"
#include "Math/FastOri.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptValue.h"
#include "Viewer/ViewableHelper1.h"

#include <cmath>
#include <string_view>

namespace {

const StringId& PixViewableName()
{
    static const StringId name(u"PixViewable");
    return name;
}

// Leaves *out untouched when the key is missing or holds another type, as do Text() and Vector().
// Callers rely on this: they preset a default and may ignore the result.
bool Number(const ScriptValue& table, const char* key, double* out)
{
    const ScriptValue v = table[key];
    if (!v.isNumber())
        return false;
    *out = static_cast<double>(v);
    return true;
}

bool Text(const ScriptValue& table, const char* key, StringId* out)
{
    const ScriptValue v = table[key];
    if (!v.isString())
        return false;
    *out = GetStringId(static_cast<const WChar*>(v));
    return true;
}

bool Vector(const ScriptValue& table, const char* key, Triple* out)
{
    const ScriptValue v = table[key];
    if (!v.isTable())
        return false;
    // Script lists count from 1. A component that is missing or not a number becomes 0, so {1, 2}
    // gives (1, 2, 0).
    const ScriptValue x = v[1u], y = v[2u], z = v[3u];
    *out = Triple(x.isNumber() ? double(x) : 0.0, y.isNumber() ? double(y) : 0.0, z.isNumber() ? double(z) : 0.0);
    return true;
}

}  // namespace

ScriptValue AnimobPluginAnnotateTableWithName(const ScriptValue& value)
{
    PixScriptEngine* engine = value.engine();
    if (engine == nullptr)
        return ScriptValue();
    const ScriptValue annotate = engine->getGlobal("AnnotateTableWithName");
    if (!annotate.isFunction())
        return ScriptValue();
    return engine->callValue(annotate, value);
}

namespace {

// The offset is in the body's own frame, so it is turned before the position is added. For an
// unturned body at (10, 0, 0), the offset (0, 0.5, 2) gives (10, 0.5, 2).
Triple WorldPoint(const Triple& position, const FastOri& orientation, const Triple& offset)
{
    Triple turned;
    FastOri::apply(offset, orientation, &turned);
    return Triple(position.x() + turned.x(), position.y() + turned.y(), position.z() + turned.z());
}

}  // namespace

AnimobPluginFxBankViewable* NewAnimobPluginFxBankViewable() { return new AnimobPluginFxBankViewable(); }

namespace {

// The bank as product viewables reach it: operating on its host from the start, stopped and
// freed with its effects at release.
class FxBankHandle final : public PixAnimobFxBank
{
public:
    explicit FxBankHandle(ViewableHelper* host)
    {
        // The host has to come before the run mode, since startOperating() builds nothing without
        // one.
        bank_->setHost(host);
        bank_->setRunMode(RunModeOperating);
    }
    int findEffect(const StringId& name) override { return bank_->findEffect(name); }
    void setEffectActive(int index, bool on) override { bank_->setEffectActive(index, on); }
    bool isEffectActive(int index) override { return bank_->isEffectActive(index); }
    void setShown(bool on) override { bank_->setShown(on); }
    void updateShown() override { bank_->updateShown(); }
    // Ends the handle as well as the bank, so the pointer must not be used after this call. The
    // private destructor keeps callers from deleting the handle directly.
    void release() override
    {
        bank_->setRunMode(RunModeFrozen);
        bank_->deleteMe();
        delete this;
    }

private:
    ~FxBankHandle() = default;
    AnimobPluginFxBankViewable* bank_ = NewAnimobPluginFxBankViewable();
};

class FxBankMaker final : public PixAnimobFxBankMaker
{
public:
    PixAnimobFxBank* newFxBank(ViewableHelper* host) override
    {
        return host != nullptr ? new FxBankHandle(host) : nullptr;
    }
};

// Made once for the process and never destroyed; registered before any object can ask.
struct FxBankMakerRegistration
{
    FxBankMakerRegistration() { RegisterAnimobFxBankMaker(new FxBankMaker); }
} sFxBankMakerRegistration;

}  // namespace

AnimobPluginFxBankViewable::~AnimobPluginFxBankViewable() { releaseEffects(); }

// Forgets the pointers without freeing what they point to, so releaseEffects() must have run
// before this.
void AnimobPluginFxBankViewable::clearConfiguredState()
{
    content_ = nullptr;
    viewableHelper_ = nullptr;
    host_ = nullptr;
    fxDescs_ = nullptr;
    numFxDescs_ = 0;
    shown_ = false;
}

void AnimobPluginFxBankViewable::startOperating()
{
    if (host_ != nullptr)
        build();
}

void AnimobPluginFxBankViewable::stopOperating() { releaseEffects(); }

// Runs at stop and again from the destructor. The pointers and the count are reset on the way, so
// a second call finds nothing to free. The effects go first, while the helper and the content they
// were given still exist.
void AnimobPluginFxBankViewable::releaseEffects()
{
    // The effects go with the bank: nothing else holds them.
    for (u32 i = 0; i < numFxDescs_; ++i)
        if (fxDescs_[i].effect != nullptr)
            fxDescs_[i].effect->deleteMe();
    delete[] fxDescs_;
    fxDescs_ = nullptr;
    numFxDescs_ = 0;
    if (viewableHelper_ != nullptr)
        viewableHelper_->subthob()->releaseSubthob();
    viewableHelper_ = nullptr;
    if (content_ != nullptr)
        content_->deleteMe();
    content_ = nullptr;
}

void AnimobPluginFxBankViewable::build()
{
    defaultVelSource_ = host_->ballByName(u"root");
    // The script function turns the configured list into the table read below. If it yields no
    // table, or an empty one, build() returns before making a helper or content, so the other
    // methods must cope with both being null.
    const ScriptValue defs = AnimobPluginAnnotateTableWithName(host_->configScriptValue("fxDefs", ScriptValue()));
    if (!defs.isTable())
        return;
    PixScriptEngine* engine = defs.engine();
    const int count = engine != nullptr ? engine->tableLength(defs) : 0;
    if (count <= 0)
        return;
    numFxDescs_ = static_cast<u32>(count);
    // Each definition gets a slot, even one that turns out unusable. Index i therefore means the
    // same entry in fxDescs_, in the helper's subviewables and in the result of findEffect().
    fxDescs_ = new FxDesc[numFxDescs_];

    PixEnvironment* env = host_->environment();
    content_ = NewContentVp1();
    content_->setEnvironment(env);
    viewableHelper_ = NewPoxViewableHelper1();
    viewableHelper_->setName(u"AnimobPluginFxBank");
    viewableHelper_->setNumSubviewables(numFxDescs_);
    viewableHelper_->subthob()->setEnvironment(env);
    viewableHelper_->setViewable(this);
    viewableHelper_->subthob()->setRunMode(RunModeOperating);
    // A new bank starts hidden, until setShown() or the first effect switched on shows it.
    viewableHelper_->setShown(false, 0.0);
    RenderSettingsBlock settings{};
    viewableHelper_->renderSettings(&settings);

    for (u32 i = 0; i < numFxDescs_; ++i) {
        FxDesc& d = fxDescs_[i];
        // Slot 0 comes from script entry 1.
        const ScriptValue entry = defs[i + 1];
        if (!entry.isTable()) {
            viewableHelper_->setSubviewableEnabled(i, 0);
            continue;
        }
        Text(entry, "name", &d.name);
        StringId joint;
        int jointIndex = -1;
        if (Text(entry, "joint", &joint))
            jointIndex = host_->jointIndex(joint.chars());
        // A joint's rest offset takes precedence. The "offset" table is read only when no joint is
        // named, the host doesn't know it, or it has no rest offset.
        if (jointIndex < 0 || !host_->jointRestOffset(jointIndex, &d.offset))
            Vector(entry, "offset", &d.offset);
        if (Vector(entry, "direction", &d.direction)) {
            // Scaled to length 1: {3, 0, 4} has length 5 and becomes (0.6, 0, 0.8). A zero vector
            // can't be scaled and falls back to (0, 0, 1), which is also the default when the key
            // is absent.
            const double length = d.direction.length();
            d.direction = length > 0 ? Triple(d.direction.x() / length, d.direction.y() / length,
                                              d.direction.z() / length)
                                     : Triple(0, 0, 1);
        }
        StringId ball;
        d.velSource = defaultVelSource_;
        if (Text(entry, "velSource", &ball))
            d.velSource = host_->ballByName(ball.chars());
        Number(entry, "velSourceInfluence", &d.velSourceInfluence);

        StringId type;
        Text(entry, "type", &type);
        // A missing type becomes empty text, which matches none of the kinds below and leaves the
        // slot without an effect.
        const std::u16string_view kind(type.isNull() ? u"" : type.chars());
        double n = 0;
        StringId name;
        if (kind == u"Flame") {
            PiFxFlames* fx = NewFxFlames();
            d.kind = AnimobFxFlames;
            d.effect = fx;
            fx->setRenderSettings(settings);
            // Setters run only for keys that are present, so the effect's own defaults hold for
            // the rest. The variables n and name are scratch space, reused from key to key.
            if (Number(entry, "flameAngle", &n)) fx->setFlameAngle(n);
            if (Number(entry, "particleStartWidth", &n)) fx->setParticleStartWidth(n);
            if (Number(entry, "flameHeight", &n)) fx->setFlameHeight(n);
            if (Number(entry, "flameSpeed", &n)) fx->setFlameSpeed(n);
            // The fraction is dropped, so 2.7 becomes 2.
            if (Number(entry, "particlePerFrame", &n)) fx->setParticlePerFrame(float(s64(n)));
            if (Text(entry, "flameTexture", &name)) fx->setFlameTexture(name);
        } else if (kind == u"TerrainKickUp") {
            PiFxTerrainKickUp* fx = NewFxTerrainKickUp();
            d.kind = AnimobFxTerrainKickUp;
            d.effect = fx;
            fx->setRenderSettings(settings);
            fx->setContentProvider(this);
            if (Number(entry, "kickUpCone", &n)) fx->setKickUpCone(n);
            // One setter takes both values, so each needs a default here in case only the other is
            // configured.
            double perSecond = 1.0, speed = 1.0;
            Number(entry, "particlePerSecond", &perSecond);
            Number(entry, "speed", &speed);
            fx->setParticlePerSecondAndSpeed(perSecond, speed);
        } else if (kind == u"SmokeTrail2") {
            PiFxSmokeTrail2* fx = NewFxSmokeTrail2();
            d.kind = AnimobFxSmokeTrail;
            d.effect = fx;
            fx->setEnvironment(content_->environment());
            fx->setRenderSettings(settings);
            if (Number(entry, "puffInitialRadius", &n)) fx->setPuffInitialRadius(n);
            if (Number(entry, "puffRadiusGrowthRate", &n)) fx->setPuffRadiusGrowthRate(n);
            // Going through s64 keeps the conversion defined for negative numbers: -1 wraps to
            // 4294967295, whereas a direct cast from double to u32 would be undefined.
            if (Number(entry, "color", &n)) fx->setColor(u32(s64(n)));
            if (Number(entry, "density", &n)) fx->setDensity(n);
            if (Number(entry, "puffLifespan", &n)) fx->setPuffLifespan(n);
            if (Number(entry, "trailRandomSeed", &n)) fx->setTrailRandomSeed(u32(s64(n)));
            if (Text(entry, "puffTexture", &name)) fx->setPuffTexture(name);
            if (Text(entry, "streakTexture", &name)) fx->setStreakTexture(name);
        }
        // An unknown type keeps its slot but has a null effect and the kind AnimobFxUnknown.
        // prerender() and render() choose by kind and so never touch that null pointer.
        if (d.effect == nullptr) {
            viewableHelper_->setSubviewableEnabled(i, 0);
            continue;
        }
        d.effect->setRunMode(RunModeOperating);
        viewableHelper_->setSubviewableEnabled(i, 1);
    }
}

// --- Switching ---------------------------------------------------------------------------------

int AnimobPluginFxBankViewable::findEffect(const StringId& name) const
{
    if (name.isNull())
        return -1;
    // Compares the text and stops at the first match. With two effects named "jet" in slots 0 and
    // 3 the result is 0, and the later one can be reached only by its index.
    for (u32 i = 0; i < numFxDescs_; ++i)
        if (!fxDescs_[i].name.isNull() && std::u16string_view(fxDescs_[i].name.chars()) == name.chars())
            return static_cast<int>(i);
    return -1;
}

void AnimobPluginFxBankViewable::setEffectActive(int index, bool on)
{
    // Switching an effect off leaves the bank shown, so the other effects go on drawing.
    if (on)
        setShown(true);
    if (index >= 0 && static_cast<u32>(index) < numFxDescs_)
        fxDescs_[index].active = on;
}

bool AnimobPluginFxBankViewable::isEffectActive(int index) const
{
    return index >= 0 && static_cast<u32>(index) < numFxDescs_ && fxDescs_[index].active;
}

void AnimobPluginFxBankViewable::setShown(bool on)
{
    // shown_ records what was asked for, even while no helper exists. render() may hide the helper
    // without changing it, and updateShown() later restores the helper from it.
    shown_ = on;
    if (viewableHelper_ != nullptr)
        viewableHelper_->setShown(on, 0.0);
}

void AnimobPluginFxBankViewable::updateShown()
{
    if (host_ == nullptr || host_->attachmentStatus() == AnimobAttachmentHidden)
        return;
    if (viewableHelper_ != nullptr && viewableHelper_->shown() != shown_)
        viewableHelper_->setShown(shown_, 0.0);
}

// --- Drawing -----------------------------------------------------------------------------------

void* AnimobPluginFxBankViewable::getInterface(const StringId& name, int index)
{
    // The cast matters because the class has several bases: a caller reading the void* as a
    // PixViewable needs the address of that base, not of the whole object.
    if (index <= 0 && std::u16string_view(name.isNull() ? u"" : name.chars()) == PixViewableName().chars())
        return static_cast<PixViewable*>(this);
    return nullptr;
}

void AnimobPluginFxBankViewable::prerender(const Triple&)
{
    // The casts rely on build() setting kind and effect together, so a known kind means a non-null
    // effect of the matching class.
    for (u32 i = 0; i < numFxDescs_; ++i) {
        FxDesc& d = fxDescs_[i];
        ViewerSubviewableDescNode* node = viewableHelper_->subviewable(i);
        if (d.kind == AnimobFxFlames)
            static_cast<PiFxFlames*>(d.effect)->setSubviewableDesc(node);
        else if (d.kind == AnimobFxSmokeTrail)
            static_cast<PiFxSmokeTrail2*>(d.effect)->setSubviewableDesc(node);
        else if (d.kind == AnimobFxTerrainKickUp)
            static_cast<PiFxTerrainKickUp*>(d.effect)->setSubviewableDesc(node);
    }
}

void AnimobPluginFxBankViewable::render(u8*)
{
    if (host_ == nullptr)
        return;
    // Hides the helper but leaves shown_ alone, so that updateShown() can bring it back. Returning
    // here also means that no effect is stepped while the host is hidden.
    if (host_->attachmentStatus() == AnimobAttachmentHidden) {
        if (viewableHelper_ != nullptr && viewableHelper_->shown())
            viewableHelper_->setShown(false, 0.0);
        return;
    }
    if (numFxDescs_ == 0)
        return;
    FastOri orientation = FastOri::identity();
    Triple position(0, 0, 0);
    host_->orientation(&orientation);
    host_->position(&position);
    // A body exactly at the origin skips the whole frame, steps included. All three coordinates
    // must be zero: (0, 0, 0.001) is drawn.
    if (position.x() == 0.0 && position.y() == 0.0 && position.z() == 0.0)
        return;
    Triple up(0, 1, 0);
    host_->upAtPosition(position, &up);
    for (u32 i = 0; i < numFxDescs_; ++i) {
        FxDesc& d = fxDescs_[i];
        const Triple world = WorldPoint(position, orientation, d.offset);
        Triple velocity(0, 0, 0);
        switch (d.kind) {
        case AnimobFxFlames: {
            auto* fx = static_cast<PiFxFlames*>(d.effect);
            // The flame is switched here, not in setEffectActive(), and on() or off() is called
            // only when its state differs from the flag.
            if (d.active) {
                if (!fx->isOn())
                    fx->on();
                Triple direction;
                FastOri::apply(d.direction, orientation, &direction);
                fx->setUpDirection(up);
                fx->setEmitterPosition(world);
                fx->setEmitterDirection(direction);
            } else if (fx->isOn()) {
                fx->off();
            }
            // From here on the code runs for inactive flames too, so a flame is still stepped and
            // rendered after off(). The ball's velocity is scaled by the influence: (2, 0, 0) at
            // 0.5 gives (1, 0, 0), and the default of 0 gives no velocity.
            host_->ballPositionVelocity(d.velSource, nullptr, &velocity);
            if (d.velSourceInfluence != 1.0)
                velocity = Triple(velocity.x() * d.velSourceInfluence, velocity.y() * d.velSourceInfluence,
                                  velocity.z() * d.velSourceInfluence);
            fx->setVelocity(velocity);
            fx->step();
            fx->render();
            break;
        }
        case AnimobFxTerrainKickUp: {
            auto* fx = static_cast<PiFxTerrainKickUp*>(d.effect);
            fx->setPosition(world);
            // An inactive kick-up is still moved and stepped, but with zero velocity and without
            // asking the host for the ball's.
            if (d.active) {
                fx->setUpDirection(up);
                host_->ballPositionVelocity(d.velSource, nullptr, &velocity);
            }
            fx->setVelocity(velocity);
            fx->step();
            break;
        }
        case AnimobFxSmokeTrail: {
            auto* fx = static_cast<PiFxSmokeTrail2*>(d.effect);
            // The flag controls only the adding of new puffs. Stepping and rendering go on, so
            // puffs already laid are still handled after the trail is switched off.
            if (d.active)
                fx->addPuff(world);
            fx->step();
            fx->render();
            break;
        }
        default:
            break;
        }
    }
}

// Kick-ups reach this and currentStep() through the provider set in build(). Both forward to the
// bank's content and give null or 0 while there is none.
PixWobPresenceDirectory* AnimobPluginFxBankViewable::presenceDirectory()
{
    return content_ != nullptr ? content_->wobPresenceDirectory() : nullptr;
}

s64 AnimobPluginFxBankViewable::currentStep() { return content_ != nullptr ? content_->currentStepNumber() : 0; }
