// An effects bank for an animob's viewable part: named flames, smoke trails and terrain kick-ups
// built from the object's configuration table "fxDefs", kept on the object's body every frame and
// switched on or off by name. It draws through a viewable helper of its own, one subviewable per
// effect.
#pragma once

#include "Fx/PiFxTerrainKickUp.h"
#include "Math/Triple.h"
#include "Script/ScriptValue.h"
#include "Viewer/PixViewer.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

class ContentVp1;
class PoxViewableHelper1;
class ViewableHelper;

enum AnimobFxKind : u32
{
    AnimobFxUnknown = 0,
    AnimobFxFlames = 1,
    AnimobFxSmokeTrail = 2,
    AnimobFxTerrainKickUp = 3,
};

struct FxDesc
{
    u32 kind = AnimobFxUnknown;
    RunModeMixIn* effect = nullptr;
    StringId name;
    Triple offset{0, 0, 0};
    Triple direction{0, 0, 1};
    bool active = false;
    u32 velSource = 0;
    double velSourceInfluence = 0.0;
};

class AnimobPluginFxBankViewable final : public RunModeMixIn, public PixViewable, private PixFxKickUpContent
{
public:
    AnimobPluginFxBankViewable() = default;
    ~AnimobPluginFxBankViewable() override;

    // Unless the host's attachment status is 2, the helper's shown state follows `shown`.
    void updateShown();
    void setHost(ViewableHelper* host) { host_ = host; }
    // The first effect of that name, or -1.
    int findEffect(const StringId& name) const;
    // Switching an effect on shows the bank; an index out of range is ignored.
    void setEffectActive(int index, bool on);
    bool isEffectActive(int index) const;
    void setShown(bool on);

    u32 numEffects() const { return numFxDescs_; }
    const FxDesc* effect(u32 index) const { return index < numFxDescs_ ? &fxDescs_[index] : nullptr; }
    PoxViewableHelper1* viewableHelper() const { return viewableHelper_; }

    // --- RunModeMixIn: building at start, releasing at stop ---
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    // --- PixViewable ---
    void* getInterface(const StringId& name, int index) override;
    void prerender(const Triple& viewPosition) override;
    void render(u8* visible) override;
    void onShownNotified() override {}

private:
    // --- PixFxKickUpContent, from the bank's content provider ---
    PixWobPresenceDirectory* presenceDirectory() override;
    s64 currentStep() override;

    void build();
    void releaseEffects();

    ContentVp1* content_ = nullptr;
    PoxViewableHelper1* viewableHelper_ = nullptr;
    ViewableHelper* host_ = nullptr;
    FxDesc* fxDescs_ = nullptr;
    u32 numFxDescs_ = 0;
    u32 defaultVelSource_ = 0;
    bool shown_ = false;
};

// A new bank, Frozen.
AnimobPluginFxBankViewable* NewAnimobPluginFxBankViewable();

// The value passed through the object scripts' "AnnotateTableWithName" (of the value's own
// engine); nil without that function or an engine.
ScriptValue AnimobPluginAnnotateTableWithName(const ScriptValue& value);
