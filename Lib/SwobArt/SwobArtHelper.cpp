/*
 * Turns three records (header, skin header, skin component) into a drawable model or skin, and
 * carries material overrides through a large dasp manager. Script settings, edits and received
 * records all store into a record and set its flags. dispatchChanges then reacts to the notify
 * flags, and sendPending sends what was changed locally when this side is the source of truth.
 * Changing a skin record drops the skin, and step() calls buildSkin until settled_ is true. The
 * model may load later and then reports through somReady. Drawing uses the skin once it is built
 * and the plain model until then.
 */
#include "SwobArt/SwobArtHelper.h"

#include "Broadcast/PoxBroadcaster1.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "Editor/EdpropFunctions.h"
#include "Editor/PixEditableObject.h"
#include "Edprop/EdpropTypeDesc.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Math/FastOri.h"
#include "Math/Mat4Float.h"
#include "Math/Triple.h"
#include "Ren/PixRenderer.h"
#include "Skel/Skeleton.h"
#include "Som/PixSkeletonAssetQuery.h"
#include "Som/SomAssetManager.h"
#include "Som/SomRenderable.h"
#include "Swob/SwobEdprops.h"
#include "Skute/SkuteAggregateSkinHelperDasp.h"
#include "SkuteNames/ImpSkuteAssetNameInfoUserHelper1.h"
#include "SkuteNames/SkuteAssetNames.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/WobClock.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

const WChar* const SwobArtSkinFactoryEnvName = u"swobArtSkinFactory";

namespace {

LogFacilityHandle sLog(u"Graphics");

// These arms are the low byte of a record's code, with codeBase_ a multiple of 256 above it. With
// a base of 768, the skin header goes out as 801, and 801 & 0xff gives 33 again.
constexpr u32 ArmHeader = 32;
constexpr u32 ArmSkinHeader = 33;
constexpr u32 ArmSkinComponent = 34;
constexpr u32 ArmLargeDaspMan = 128;
// How many names and weights the component record is filled with. The edprops show only the first
// EdSlots of each.
constexpr u32 MaxTextureNames = 7;
constexpr u32 MaxPhenomorphWeights = 31;
constexpr u32 FeatureColorSlots = 16;

// A null id reads as empty text, so callers can compare, join and print names without checking for
// null.
const WChar* Chars(const StringIdLeaky& id) { return id.isNull() ? u"" : id.chars(); }
const WChar* Chars(const StringId& id) { return id.isNull() ? u"" : id.chars(); }
bool Empty(const WChar* text) { return text == nullptr || text[0] == 0; }

StringIdLeaky Leaky(const WChar* text) { return StringIdToStringIdLeaky(GetStringId(text)); }

// Compares the text because the two id types differ. A null name therefore equals an empty one.
bool SameName(const StringId& a, const StringIdLeaky& b)
{
    return std::u16string_view(Chars(a)) == std::u16string_view(Chars(b));
}

// Writes text into a name buffer of SkuteAssetNameUnits units, cut to fit.
int PutName(WChar* out, const std::u16string& text)
{
    // The result is always 0, so a name that was cut is not reported to the caller. out must have
    // room for SkuteAssetNameUnits units.
    const size_t n = std::min<size_t>(text.size(), SkuteAssetNameUnits - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
    return 0;
}

}  // namespace



// --- Edprops -----------------------------------------------------------------------------------

namespace {

// Positions in the edprop table, which must stay without gaps or overlaps: colors fill 4 to 19,
// textures 21 to 24 and weights 26 to 29. Changing EdColors or EdSlots means renumbering whatever
// follows.
constexpr u32 EdModel = 0;
constexpr u32 EdDirectory = 1;
constexpr u32 EdSkute = 2;
constexpr u32 EdNumColors = 3;
constexpr u32 EdColor0 = 4;
constexpr u32 EdNumTextures = 20;
constexpr u32 EdTexture0 = 21;
constexpr u32 EdNumWeights = 25;
constexpr u32 EdWeight0 = 26;
constexpr u32 EdColors = 16;
constexpr u32 EdSlots = 4;

// A weight on the 1/64 grid from -2 that the records carry.
float QuantizedWeight(double w)
{
    // For 0.3, (0.3 + 2) * 64 + 0.5 is 147.7, floored to 147, and 147 / 64 - 2 gives 0.296875. The
    // highest allowed weight, 1.984375, is step 255, so a weight is one of 256 steps. Multiples of
    // 1/64 are exact in float, so quantizing twice changes nothing.
    const double n = std::floor((w + 2.0) * 64.0 + 0.5);
    return static_cast<float>(n / 64.0 - 2.0);
}

EdpropValue NameValue(const StringIdLeaky& name)
{
    EdpropValue v;
    v.type = EdpropTypeFilename;
    // A null name becomes an id of empty text, so the value holds a real id.
    v.filename = name.isNull() ? Leaky(u"") : name;
    return v;
}

EdpropValue IntegerValue(s32 n)
{
    EdpropValue v;
    v.type = EdpropTypeIntegerRange;
    v.integerRange = n;
    return v;
}

EdpropValue ColorValue(u32 rgb)
{
    EdpropValue v;
    v.type = EdpropTypeRgb8BitColor;
    v.rgb8BitColor = {u8(rgb >> 16), u8(rgb >> 8), u8(rgb)};
    return v;
}

EdpropValue WeightValue(float w)
{
    EdpropValue v;
    v.type = EdpropTypeFloatRange;
    v.floatRange = w;
    return v;
}

// The inverse of ColorValue for the low 24 bits: 0x4080C0 becomes 64, 128, 192 and back. Bits
// above those are not carried.
u32 Rgb(const EdpropValue& v)
{
    return (u32(v.rgb8BitColor.red) << 16) | (u32(v.rgb8BitColor.green) << 8) | v.rgb8BitColor.blue;
}

}  // namespace

// Holds the edited values in values_, apart from the helper's records. Setting or resetting an
// edprop changes only values_. The records follow when updateCustomTransferEdprops calls
// updateEdprops, which also fills values_ from the records in the other direction.
class SwobArtHelper::Editable final : public PixEditableObject
{
public:
    explicit Editable(SwobArtHelper* h) : h_(h)
    {
        keys_[EdModel] = u"modelName";
        keys_[EdDirectory] = u"directoryName";
        keys_[EdSkute] = u"skuteName";
        keys_[EdNumColors] = u"numFeatureColors";
        keys_[EdNumTextures] = u"skinNumTextures";
        keys_[EdNumWeights] = u"skinNumPhenomorphWeights";
        for (u32 i = 0; i < EdColors; ++i)
            keys_[EdColor0 + i] = u"featureColors" + Number(i);
        for (u32 i = 0; i < EdSlots; ++i) {
            keys_[EdTexture0 + i] = u"skinTextureNames" + Number(i);
            keys_[EdWeight0 + i] = u"skinPhenomorphWeights" + Number(i);
        }
        for (u32 i = 0; i < SwobArtEdpropCount; ++i) {
            EdpropTypeDesc& d = descs_[i];
            // The chain leaves indices 3, 20 and 25, the three counts, for the last branch, where
            // the color count may go to 16 and the other two to 4. The weight test has no upper
            // bound, so a new edprop after the weights needs its own test before it.
            if (i == EdModel)
                InitSwobModelFilenameEdpropTypeDesc(&d);
            else if (i == EdDirectory)
                InitSkuteModelFileNameEdpropTypeDesc(&d);
            else if (i == EdSkute)
                InitSkuteSkuteFileNameEdpropTypeDesc(&d);
            else if (i >= EdTexture0 && i < EdTexture0 + EdSlots)
                InitSkuteTextureFileNameEdpropTypeDesc(&d);
            else if (i >= EdColor0 && i < EdColor0 + EdColors)
                InitSwobColorEdpropTypeDesc(&d);
            else if (i >= EdWeight0)
                InitSkuteSkinWeightEdpropTypeDesc(&d);
            else
                SetIntegerRange(&d, 0, i == EdNumColors ? s32(EdColors) : s32(EdSlots));
            // The descriptors point into keys_, so the keys are all set before this loop and must
            // not change afterwards. Copying the object would leave the copy's descriptors
            // pointing at the first one's strings.
            d.editableId = keys_[i].c_str();
            d.name = i == EdModel ? u"model" : keys_[i].c_str();
            d.category = i == EdModel ? u"Art" : u"Skin";
        }
        // Has to come after the descriptors, because defaultEdpropValue picks the default by their
        // type.
        for (u32 i = 0; i < SwobArtEdpropCount; ++i)
            defaultEdpropValue(i, &values_[i]);
    }

    WChar* kindText(WChar* buffer) override
    {
        // 14 units are the 13 letters and the terminating zero, so the buffer must hold at least
        // that many.
        std::copy_n(u"SwobArtHelper", 14, buffer);
        return buffer;
    }
    u64 doid() override { return h_->doid_; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override { return h_->runMode(); }
    const WChar* name() override { return h_->name_; }
    u32 numEdprops() override { return SwobArtEdpropCount; }
    const EdpropTypeDesc* edpropTypeDescs() override { return descs_.data(); }
    bool getEdpropValue(u32 index, EdpropValue* out) override
    {
        if (index >= SwobArtEdpropCount)
            return false;
        *out = values_[index];
        return true;
    }
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override
    {
        if (index >= SwobArtEdpropCount)
            return EdpropSetResultUnidentifiableEdprop;
        const EdpropTypeDesc& d = descs_[index];
        if (value.type != d.type)
            return EdpropSetResultUnusableValue;
        // A copy, so that a weight can be stored on the grid: setting 0.3 reads back as 0.296875.
        // A value that fails its check returns before values_ is touched.
        EdpropValue stored = value;
        switch (d.type) {
        case EdpropTypeFilename:
            if (std::u16string_view(Chars(value.filename)).size() >= SwobArtEdpropNameLimit)
                return EdpropSetResultUnusableValue;
            break;
        case EdpropTypeIntegerRange:
            if (value.integerRange < d.integerRange.minimum || value.integerRange > d.integerRange.maximum)
                return EdpropSetResultUnusableValue;
            break;
        case EdpropTypeFloatRange:
            if (!EdpropFloatInRange(value, -2.0, 1.984375))
                return EdpropSetResultUnusableValue;
            stored.floatRange = QuantizedWeight(value.floatRange);
            break;
        default:
            break;
        }
        values_[index] = stored;
        return EdpropSetResultOk;
    }
    u32 numChildren() override { return 1; }
    PixEditableObject* child(u32 index) override
    {
        // numChildren stays 1 after releaseResources has cleared the manager, so a caller must
        // expect null for child 0.
        return index == 0 && h_->largeDaspMan_ != nullptr ? h_->largeDaspMan_->editableObject() : nullptr;
    }
    const WChar* childDescription(u32 index) override { return index == 0 ? u"Override Data" : nullptr; }
    const WChar* childEditableName(u32 index) override { return index == 0 ? u"Override Data" : nullptr; }
    void resetToDefaults(EdpropPosOrDel*) override
    {
        for (u32 i = 0; i < SwobArtEdpropCount; ++i)
            defaultEdpropValue(i, &values_[i]);
    }
    // The texture count starts at 1 and the other integers at 0. Names are empty, colors black and
    // weights 0.0, which lies exactly on the grid.
    bool defaultEdpropValue(u32 index, EdpropValue* out) override
    {
        if (index >= SwobArtEdpropCount)
            return false;
        const EdpropTypeDesc& d = descs_[index];
        if (d.type == EdpropTypeFilename)
            *out = NameValue(StringIdLeaky());
        else if (d.type == EdpropTypeRgb8BitColor)
            *out = ColorValue(0);
        else if (d.type == EdpropTypeFloatRange)
            *out = WeightValue(QuantizedWeight(0.0));
        else
            *out = IntegerValue(index == EdNumTextures ? 1 : 0);
        return true;
    }
    int objectWord() override { return 0; }
    const WChar* category(u32 index) override { return index < SwobArtEdpropCount ? descs_[index].category : nullptr; }
    // Edprops applied from a document reach the records (and so the model); exports read the records.
    void updateCustomTransferEdprops(EdpropUpdateDirection direction) override
    {
        h_->updateEdprops(direction == EdpropUpdateDirectionBufferToMember);
    }

    std::array<EdpropValue, SwobArtEdpropCount> values_;

private:
    // 0 to 19 in decimal.
    static std::u16string Number(u32 i)
    {
        const char16_t last = char16_t(u'0' + i % 10);
        return i >= 10 ? std::u16string{u'1', last} : std::u16string(1, last);
    }
    static void SetIntegerRange(EdpropTypeDesc* d, s32 minimum, s32 maximum)
    {
        d->type = EdpropTypeIntegerRange;
        d->integerRange = {minimum, maximum, 1, {0, 0}};
    }

    SwobArtHelper* h_;
    std::array<std::u16string, SwobArtEdpropCount> keys_;
    std::array<EdpropTypeDesc, SwobArtEdpropCount> descs_{};
};

PixEditableObject* SwobArtHelper::editableObject() { return editable_; }

// With toRecords false it copies the records into the edit values. With true it goes back the
// other way, but writes and marks a record only when something in it differs, so applying
// unchanged values sends nothing and does not drop the skin.
void SwobArtHelper::updateEdprops(bool toRecords)
{
    auto& v = editable_->values_;
    if (!toRecords) {
        v[EdModel] = NameValue(header_.model.filename);
        v[EdDirectory] = NameValue(skinHeader_.skeletonName.filename);
        v[EdSkute] = NameValue(skinComponent_.skuteName.filename);
        // Each count is cut to what the edprops can show: a component with 6 texture names appears
        // with 4.
        v[EdNumColors] = IntegerValue(s32(std::min(skinHeader_.numFeatureColors, EdColors)));
        for (u32 i = 0; i < EdColors; ++i)
            v[EdColor0 + i] = ColorValue(skinHeader_.featureColors[i]);
        v[EdNumTextures] = IntegerValue(s32(std::min(skinComponent_.numTextureNames, EdSlots)));
        v[EdNumWeights] = IntegerValue(s32(std::min(skinComponent_.numPhenomorphWeights, EdSlots)));
        for (u32 i = 0; i < EdSlots; ++i) {
            v[EdTexture0 + i] = NameValue(skinComponent_.textureNames[i].filename);
            v[EdWeight0 + i] = WeightValue(skinComponent_.phenomorphWeights[i]);
        }
        return;
    }
    auto same = [](const StringIdLeaky& a, const EdpropValue& b) {
        return std::u16string_view(Chars(a)) == Chars(b.filename);
    };
    if (!same(header_.model.filename, v[EdModel])) {
        header_.model.filename = Leaky(Chars(v[EdModel].filename));
        localChange(headerFlags_);
    }
    // Changes are made on a copy, so the old record is still there to compare with, and fields
    // without an edprop keep their values.
    SwobArtHelperSkinHeader skin = skinHeader_;
    skin.skeletonName.filename = Leaky(Chars(v[EdDirectory].filename));
    skin.numFeatureColors = u32(v[EdNumColors].integerRange);
    // The count cannot pass the 16 slots: setEdpropValue refuses more, and the copy from the
    // records cuts it.
    for (u32 i = 0; i < skin.numFeatureColors; ++i)
        skin.featureColors[i] = Rgb(v[EdColor0 + i]);
    if (!same(skinHeader_.skeletonName.filename, v[EdDirectory]) ||
        skin.numFeatureColors != skinHeader_.numFeatureColors ||
        !std::equal(skin.featureColors, skin.featureColors + skin.numFeatureColors, skinHeader_.featureColors)) {
        skinHeader_ = skin;
        localChange(skinHeaderFlags_);
    }
    SwobArtHelperSkinComponent component = skinComponent_;
    component.skuteName.filename = Leaky(Chars(v[EdSkute].filename));
    component.numTextureNames = u32(v[EdNumTextures].integerRange);
    component.numPhenomorphWeights = u32(v[EdNumWeights].integerRange);
    bool changed = !same(skinComponent_.skuteName.filename, v[EdSkute]) ||
                   component.numTextureNames != skinComponent_.numTextureNames ||
                   component.numPhenomorphWeights != skinComponent_.numPhenomorphWeights;
    for (u32 i = 0; i < component.numTextureNames; ++i) {
        changed = changed || !same(skinComponent_.textureNames[i].filename, v[EdTexture0 + i]);
        component.textureNames[i].filename = Leaky(Chars(v[EdTexture0 + i].filename));
    }
    for (u32 i = 0; i < component.numPhenomorphWeights; ++i) {
        // An exact float comparison works here because the other direction copies weights
        // unchanged, so an untouched weight compares equal.
        changed = changed || skinComponent_.phenomorphWeights[i] != v[EdWeight0 + i].floatRange;
        component.phenomorphWeights[i] = v[EdWeight0 + i].floatRange;
    }
    if (changed) {
        skinComponent_ = component;
        localChange(skinComponentFlags_);
    }
}

// Ties the two collaborators back to this object: nameUsers_ gets its asset names here, and
// largeDaspMan_ reports override data to receiveLargeDasp. Both are given up in releaseResources,
// not in the destructor, which deletes only the editable object.
SwobArtHelper::SwobArtHelper()
{
    editable_ = new Editable(this);
    nameUsers_ = NewImpSkuteAssetNameInfoUserHelper1();
    nameUsers_->setAssetNameInfo(this);
    largeDaspMan_ = NewSwobLargeDaspMan();
    largeDaspMan_->setUseFileCache(true);
    largeDaspMan_->setSwobLargeDaspManUser(this);
    largeDaspMan_->useLargeDaspCode(SwobArtMaterialOverrideCode);
    clearConfiguredState();
}

SwobArtHelper::~SwobArtHelper() { delete editable_; }

SwobArtHelper* NewSwobArtHelper() { return new SwobArtHelper(); }

// Can be called twice, since each pointer is cleared. startOperating, stopOperating and step use
// these pointers without checking them, so they must not run afterwards.
void SwobArtHelper::releaseResources()
{
    if (nameUsers_ != nullptr)
        nameUsers_->deleteMe();
    nameUsers_ = nullptr;
    if (largeDaspMan_ != nullptr)
        largeDaspMan_->subthob()->releaseSubthob();
    largeDaspMan_ = nullptr;
}

// Returns the helper to its unconfigured state but keeps the collaborators and the editable
// object. localOnly_ goes back to false, so a local-only user has to set it again after this call.
void SwobArtHelper::clearConfiguredState()
{
    doid_ = 0;
    diraType_ = 0;
    codeBase_ = 0;
    env_ = nullptr;
    name_[0] = 0;
    releaseModel();
    dropSkin();
    observer_ = nullptr;
    skeleton_ = nullptr;
    skinned_ = false;
    settled_ = false;
    skinRetry_ = 0;
    lastMaterialCheck_ = 0;
    header_ = {};
    skinHeader_ = {};
    skinComponent_ = {};
    headerFlags_ = {};
    skinHeaderFlags_ = {};
    skinComponentFlags_ = {};
    directory_ = StringId();
    pendingOverrides_.clear();
    overridesPending_ = false;
    pendingModelSettings_ = ScriptValue();
    localOnly_ = false;
}

void SwobArtHelper::startOperating()
{
    nameUsers_->setRunMode(RunModeOperating);
    broadcaster_ = NewBroadcaster1();
    // The node is kept because stopOperating needs it to unsubscribe. Messages arrive in
    // onBroadcastMessage.
    broadcastNode_ = broadcaster_->addListener(this);
    if (!localOnly_)
        largeDaspMan_->subthob()->setRunMode(RunModeOperating);
    // Covers a model that was loaded before this point. One that loads later is set operating in
    // somReady.
    if (model_ != nullptr)
        model_->setOperating(true);
}

void SwobArtHelper::stopOperating()
{
    if (model_ != nullptr)
        model_->setOperating(false);
    // Override data not yet applied is discarded here, while pendingModelSettings_ from a script
    // stays and is applied when the model is ready.
    pendingOverrides_.clear();
    overridesPending_ = false;
    if (!localOnly_)
        largeDaspMan_->subthob()->setRunMode(RunModeReboot);
    // Also clears settled_, so a step after the next start builds the skin again.
    dropSkin();
    nameUsers_->setRunMode(RunModeFrozen);
    if (broadcastNode_ != nullptr)
        broadcaster_->removeListener(broadcastNode_);
    broadcastNode_ = nullptr;
}

// --- Configuration -----------------------------------------------------------------------------

void SwobArtHelper::setArtName(const WChar* name)
{
    const std::u16string_view text(name != nullptr ? name : u"");
    const size_t n = std::min<size_t>(text.size(), SwobArtNameUnits - 1);
    std::copy_n(text.data(), n, name_);
    name_[n] = 0;
}

void SwobArtHelper::setDaspCodeBase(u32 value)
{
    // Multiplying by 256 leaves the low byte free for the arm. A value of 3 gives base 768, and
    // the large dasp manager gets 768 + 128 = 896.
    codeBase_ = value * 256;
    largeDaspMan_->setDaspCodePrefix(value * 256 + ArmLargeDaspMan);
}

// Marks a record changed on this side. receiveDasp sets only valid and notify, so a received
// record is never sent back out.
void SwobArtHelper::localChange(ArmFlags& flags)
{
    flags.valid = true;
    flags.notify = true;
    flags.send = true;
}

void SwobArtHelper::setModelName(const StringId& name)
{
    // Without authority over the object the call does nothing, unless the helper is local only.
    // The header is not dispatched here: the model changes at the next step.
    if (!sourceOfTruth() && !localOnly_)
        return;
    header_.model.filename = StringIdToStringIdLeaky(name);
    localChange(headerFlags_);
}

void SwobArtHelper::configureFromScript(const ScriptValue& settings, const WChar* directory)
{
    const std::u16string dir(directory != nullptr ? directory : u"");
    const ScriptValue model = settings.isTable() ? settings["modelName"] : ScriptValue();
    // With directory "art/cat" and modelName "cat.som" this is "art/cat/cat.som". If modelName is
    // missing, the name ends at the slash.
    const std::u16string modelName = dir + u"/" + (model.isString() ? static_cast<const WChar*>(model) : u"");
    header_.model.filename = Leaky(modelName.c_str());
    // These two fields tell readyToGoOperating which records to wait for. The component is
    // promised only when a skuteSettings table is there to fill it, or the helper would wait for a
    // record that nobody marks valid.
    header_.hasSkinHeader = 1;
    header_.hasSkinComponent = settings.isTable() && settings["skuteSettings"].isTable() ? 1 : 0;
    localChange(headerFlags_);
    skinHeader_.skeletonName.filename = StringIdToStringIdLeaky(AssetBaseNameStringId(GetStringId(dir.c_str()), true));
    localChange(skinHeaderFlags_);
    if (!settings.isTable())
        return;
    const ScriptValue skute = settings["skuteSettings"];
    if (skute.isTable()) {
        const ScriptValue name = skute["skuteName"];
        skinComponent_.skuteName.filename = StringIdToStringIdLeaky(
            AssetBaseNameStringId(GetStringId(name.isString() ? static_cast<const WChar*>(name) : u""), true));
        const ScriptValue textures = skute["skinTextureNames"];
        u32 count = 0;
        for (; textures.isTable() && count < MaxTextureNames; ++count) {
            // Script arrays start at 1, hence the + 1. The first entry that is not a string ends
            // the list, so {"a", nil, "c"} gives one texture.
            const ScriptValue t = textures[count + 1];
            if (!t.isString())
                break;
            skinComponent_.textureNames[count].filename =
                StringIdToStringIdLeaky(AssetBaseNameStringId(GetStringId(static_cast<const WChar*>(t)), false));
        }
        skinComponent_.numTextureNames = count;
        const ScriptValue weights = skute["phenomorphWeights"];
        count = 0;
        for (; weights.isTable() && count < MaxPhenomorphWeights; ++count) {
            const ScriptValue w = weights[count + 1];
            if (!w.isNumber())
                break;
            skinComponent_.phenomorphWeights[count] = static_cast<float>(static_cast<double>(w));
        }
        skinComponent_.numPhenomorphWeights = count;
        localChange(skinComponentFlags_);
    }
    const ScriptValue modelSettings = settings["modelSettings"];
    if (!modelSettings.isNil()) {
        // The model is usually not loaded yet at this point. The settings are kept and applied
        // either by the next call or later by somReady.
        pendingModelSettings_ = modelSettings;
        applyPendingOverrides();
    }
}

void SwobArtHelper::receiveDasp(const SwobArtHelperDasp& record)
{
    // Only the low byte selects the arm; the part above it is not compared with codeBase_.
    switch (record.code & 0xff) {
    case ArmHeader:
        header_ = record.header;
        headerFlags_.valid = headerFlags_.notify = true;
        break;
    case ArmSkinHeader:
        skinHeader_ = record.skinHeader;
        skinHeaderFlags_.valid = skinHeaderFlags_.notify = true;
        break;
    case ArmSkinComponent:
        skinComponent_ = record.skinComponent;
        skinComponentFlags_.valid = skinComponentFlags_.notify = true;
        break;
    case ArmLargeDaspMan:
        // The manager handles its own records and answers through receiveLargeDasp, so there is no
        // flag to set and nothing to dispatch.
        largeDaspMan_->receiveDasp(record.largeDaspMan);
        return;
    default:
        ZLOG(sLog, 3, u"Art helper %llu: record %u for no arm\n", static_cast<unsigned long long>(doid_),
             record.code);
        return;
    }
    // Before the helper is operating the notify flags simply stay set, and the first step() acts
    // on them.
    if (runMode() == RunModeOperating)
        dispatchChanges();
}

// --- Subthob face ------------------------------------------------------------------------------

void* SwobArtHelper::Subthob::queryInterface(const StringId& name, s32)
{
    // Each pointer is cast to the interface asked for before it becomes void*, since the caller
    // casts it back to that type. The second interface belongs to the helper itself, not to this
    // face.
    if (SameName(name, Leaky(u"PixSubthob")))
        return static_cast<PixSubthob*>(this);
    if (SameName(name, Leaky(u"PixSwobLargeDaspManUser")))
        return static_cast<PixSwobLargeDaspManUser*>(h_);
    return nullptr;
}

// localOnly_ is read at the moment of each call, here and in the next two setters. It must be set
// before them, or the manager receives settings it is not meant to have.
void SwobArtHelper::Subthob::setEnvironment(PixEnvironment* env)
{
    h_->env_ = env;
    if (!h_->localOnly_)
        h_->largeDaspMan_->subthob()->setEnvironment(env);
}

void SwobArtHelper::Subthob::setDoid(u64 doid)
{
    h_->doid_ = doid;
    if (!h_->localOnly_)
        h_->largeDaspMan_->subthob()->setDoid(doid);
}

void SwobArtHelper::Subthob::setDiraType(u32 type)
{
    h_->diraType_ = type;
    if (!h_->localOnly_)
        h_->largeDaspMan_->subthob()->setDiraType(type);
}

bool SwobArtHelper::Subthob::readyToGoOperating()
{
    if (h_->localOnly_)
        return true;
    // The header is checked first because it says which other records to expect. With
    // hasSkinHeader 1 and hasSkinComponent 0, two records are enough.
    if (!h_->headerFlags_.valid)
        return false;
    if (h_->header_.hasSkinHeader && !h_->skinHeaderFlags_.valid)
        return false;
    return !(h_->header_.hasSkinComponent && !h_->skinComponentFlags_.valid);
}

int SwobArtHelper::Subthob::step() { return h_->step(); }

// --- Stepping ----------------------------------------------------------------------------------

int SwobArtHelper::step()
{
    // The order matters. Changes are dispatched before sendPending, so what the handlers fill in,
    // such as placeholder texture names, goes out with the record. Dispatching also comes before
    // buildSkin, so a build starts from current records. The result is at least 1 for each step
    // that tried to settle the skin.
    int managerResult = 0;
    if (!localOnly_)
        managerResult = largeDaspMan_->subthob()->step();
    dispatchChanges();
    if (!localOnly_)
        checkMaterialOverrides();
    int result = 0;
    if (!settled_) {
        buildSkin();
        result = 1;
    }
    if (sourceOfTruth() && !localOnly_)
        sendPending();
    return std::max(result, managerResult);
}

void SwobArtHelper::dispatchChanges()
{
    // exchange clears the flag before the handler runs, so a change marked during the handler is
    // kept for the next dispatch.
    if (std::exchange(headerFlags_.notify, false))
        onHeaderChanged();
    if (std::exchange(skinHeaderFlags_.notify, false))
        onSkinHeaderChanged();
    if (std::exchange(skinComponentFlags_.notify, false))
        onSkinComponentChanged();
}

void SwobArtHelper::sendPending()
{
    // Without a sink the send flags stay set, and the records go out at a later step.
    PiDobDaspSink* sink = content_ != nullptr ? content_->daspSender() : nullptr;
    if (sink == nullptr)
        return;
    auto send = [&](ArmFlags& flags, u32 arm, auto fill) {
        if (!flags.send)
            return;
        SwobArtHelperDasp record{};
        record.code = codeBase_ + arm;
        fill(record);
        // A sink that accepts the buffer owns it; when it refuses, the buffer is still ours to
        // delete. The flag is cleared in both cases, so a refused record goes out again only after
        // another local change.
        if (PoTbuf* tbuf = SwobArtHelperDaspMarshal(record))
            if (!sink->takeDasp(tbuf, 0, tbuf->length()))
                tbuf->deleteMe(TBUF_HERE);
        flags.send = false;
    };
    send(headerFlags_, ArmHeader, [&](SwobArtHelperDasp& r) { r.header = header_; });
    send(skinHeaderFlags_, ArmSkinHeader, [&](SwobArtHelperDasp& r) { r.skinHeader = skinHeader_; });
    send(skinComponentFlags_, ArmSkinComponent, [&](SwobArtHelperDasp& r) { r.skinComponent = skinComponent_; });
}

void SwobArtHelper::checkMaterialOverrides()
{
    WobClock* clock = content_ != nullptr ? content_->wobClock() : nullptr;
    if (clock == nullptr)
        return;
    const s64 now = clock->currentStepNumber;
    // Passes when more than SwobArtMaterialCheckSteps steps have gone by, and also when the step
    // number is lower than at the last check, so a clock that starts over does not block the
    // check.
    if (now >= lastMaterialCheck_ && now - lastMaterialCheck_ <= SwobArtMaterialCheckSteps)
        return;
    lastMaterialCheck_ = now;
    if (model_ == nullptr || !model_->takeMaterialChanges())
        return;
    std::vector<u8> buffer(SwobArtMaterialOverrideCapacity);
    u32 length = 0;
    if (model_->extractMaterialOverrides(buffer.data(), u32(buffer.size()), &length) != 0) {
        ZLOG(sLog, 3, u"Could not extract material overrides for '%s'\n", Chars(model_->name()));
        return;
    }
    largeDaspMan_->writeLargeDasp(SwobArtMaterialOverrideCode, buffer.data(), length);
}

// --- The model ---------------------------------------------------------------------------------

void SwobArtHelper::notifyObserver()
{
    if (observer_ != nullptr)
        observer_->onArtReady(this);
}

void SwobArtHelper::releaseModel()
{
    if (model_ == nullptr)
        return;
    // The callback is taken off before the release, so a load that finishes later cannot call into
    // this helper.
    model_->setReadyCallback(nullptr, 0);
    model_->releaseSom();
    model_ = nullptr;
}

void SwobArtHelper::onHeaderChanged()
{
    const StringId wanted = GetStringId(Chars(header_.model.filename));
    // An unchanged name keeps the loaded model, so a header that differs only in its other fields
    // does not cause a reload.
    if (model_ != nullptr && SameName(model_->name(), header_.model.filename))
        return;
    releaseModel();
    // The skin was built against the old model, which has just been released.
    if (skinned_)
        dropSkin();
    auto* factory = content_ != nullptr ? static_cast<PixSomFactory*>(content_->somAssetManager()) : nullptr;
    if (factory != nullptr)
        model_ = factory->makeSom(wanted);
    // Called even if no model could be made, so the observer learns that the old one is gone. It
    // is called again once the model is ready.
    notifyObserver();
    if (model_ != nullptr) {
        model_->setReadyCallback(this, 0);
        // A model that is loaded already gets its ready handling here at once instead of depending
        // on the callback.
        if (model_->isLoaded())
            somReady(model_, 0);
    }
    updateSkinnedState();
}

PixSkeletonAssetQuery* SwobArtHelper::modelSkeleton() const
{
    if (model_ == nullptr || !model_->isLoaded())
        return nullptr;
    // A skeleton without joints is treated as none, so a caller that gets a pointer can count on
    // at least one joint.
    PixSkeletonAssetQuery* skeleton = model_->skeleton(0);
    return skeleton != nullptr && skeleton->jointCount() > 0 ? skeleton : nullptr;
}

void SwobArtHelper::somReady(PixSom* som, u32)
{
    // Ignores a report from a model that has since been replaced.
    if (som != model_)
        return;
    model_->setOperating(runMode() == RunModeOperating);
    applyPendingOverrides();
    notifyObserver();
}

// Called whenever overrides arrive and when the model becomes ready; until it is loaded they stay
// pending. Both sources clear what is on the model first, so if both wait, the script settings are
// applied last and win. Each is applied once.
void SwobArtHelper::applyPendingOverrides()
{
    if (model_ == nullptr || !model_->isLoaded())
        return;
    if (overridesPending_) {
        model_->clearMaterialOverrides();
        model_->applyMaterialOverridesFromBuffer(pendingOverrides_.data(), u32(pendingOverrides_.size()));
        pendingOverrides_.clear();
        overridesPending_ = false;
    }
    if (!pendingModelSettings_.isNil()) {
        model_->clearMaterialOverrides();
        model_->applyMaterialOverridesFromScriptValue(pendingModelSettings_);
        pendingModelSettings_ = ScriptValue();
    }
}

void SwobArtHelper::receiveLargeDasp(PixSwobLargeDaspMan* manager, u32 code)
{
    // The data is copied out because the manager's own copy is released below. If copying fails,
    // the buffer is empty but still marked pending, so the model's overrides are cleared and empty
    // data is applied. That is why overridesPending_ is separate from the buffer's size.
    pendingOverrides_.assign(manager->largeDaspSize(code), 0);
    if (!manager->copyLargeDasp(code, 0, pendingOverrides_.data(), u32(pendingOverrides_.size())))
        pendingOverrides_.clear();
    manager->releaseLargeDasp(code);
    overridesPending_ = true;
    applyPendingOverrides();
}

bool SwobArtHelper::drawModel(PixRenderer* renderer, const Triple& position, const FastOri& orientation,
                              const Triple& scale, double distance, const SkeletonPoseResult* pose, u64 frame)
{
    SwobArtInstance instance;
    instance.distance = distance;
    instance.position = position;
    instance.orientation = orientation;
    instance.scale = scale;
    instance.pose = pose;
    instance.frame = frame;
    return renderInstances(renderer, &instance, 1, nullptr, 0);
}

bool SwobArtHelper::renderInstances(PixRenderer* renderer, const SwobArtInstance* instances, u32 count,
                                    const double* thresholds, u32 numThresholds)
{
    // False means nothing was drawn. The thresholds apply only to the plain model further down,
    // not to the skin.
    if (renderer == nullptr || count == 0 || hidden_)
        return false;
    if (skinned_ && skin_ != nullptr) {
        // The skin draws each visible instance itself.
        bool drew = false;
        for (u32 i = 0; i < count; ++i) {
            SwobArtInstance in = instances[i];
            if (!in.visible)
                continue;
            // A larger object needs its detail at a greater distance, so the distance is divided
            // by the largest scale: 100 at scale 2 counts as 50. The limit avoids dividing by
            // zero.
            const double largest = std::max({in.scale.x(), in.scale.y(), in.scale.z()});
            if (largest > 1e-12)
                in.distance /= largest;
            RenStateSlot* saved = renderer->pushState(0);
            // drawSkin stands on the left of the || so that it runs for every visible instance.
            // The other way round, the first one drawn would stop the rest.
            drew = skin_->drawSkin(renderer, in) || drew;
            renderer->popState(saved);
        }
        return drew;
    }
    if (model_ == nullptr || !model_->isLoaded())
        return false;
    PixSomRenderable* renderable = model_->renderable();
    if (renderable == nullptr)
        return false;
    auto drawParams = [&](const SwobArtInstance& in) {
        const double largest = std::max({in.scale.x(), in.scale.y(), in.scale.z()});
        SomDrawParams params;
        params.distance = largest > 1e-12 ? in.distance / largest : in.distance;
        for (u32 k = 0; k < numThresholds; ++k) {
            // Moves the distance to just inside the first threshold at or beyond it: with
            // thresholds 30 and 80, a distance of 50 becomes 79.5. The thresholds must be in
            // ascending order for that to be the nearest one. A distance past the last threshold
            // is left as it is.
            if (thresholds[k] >= params.distance) {
                params.distance = thresholds[k] - 0.5;
                break;
            }
        }
        // Unlike in the skin path, a hidden instance is not skipped here but passed on with
        // visible false, so parameters and matrices keep the same index.
        params.visible = in.visible;
        return params;
    };
    if (count == 1) {
        const SwobArtInstance& in = instances[0];
        RenStateSlot* saved = renderer->pushState(0);
        renderer->setTransform(in.position, in.orientation, in.scale.x(), in.scale.y(), in.scale.z());
        renderable->render(renderer, drawParams(in));
        renderer->popState(saved);
        return true;
    }
    std::vector<SomDrawParams> params(count);
    std::vector<Mat4Float> matrices(count);
    // The renderer places each instance as it places one: relative to the camera in double, only
    // then in float, so instances far from the world's centre keep their precision.
    RenStateSlot* saved = renderer->pushState(0);
    for (u32 i = 0; i < count; ++i) {
        const SwobArtInstance& in = instances[i];
        params[i] = drawParams(in);
        renderer->setTransform(in.position, in.orientation, in.scale.x(), in.scale.y(), in.scale.z());
        RenMatrixHolder placed{};
        // The transform is set on the renderer only to read back the matrix it makes from it.
        // popState below undoes the last of these transforms.
        renderer->getMatrix(&placed);
        matrices[i] = placed.matrix;
    }
    renderable->renderInstances(renderer, params.data(), matrices.data(), count);
    renderer->popState(saved);
    return true;
}

// --- The skin ----------------------------------------------------------------------------------

void SwobArtHelper::onSkinHeaderChanged()
{
    skinHeader_.numSkins = 1;
    // dropSkin empties directory_, so refreshDerivedNames has to follow it, or the file names
    // would have no directory.
    dropSkin();
    refreshDerivedNames();
    updateSkinnedState();
}

void SwobArtHelper::onSkinComponentChanged()
{
    // This also empties directory_, and nothing here fills it again. buildSkin does so before it
    // asks for a skin.
    dropSkin();
    refillSlots();
    updateSkinnedState();
}

void SwobArtHelper::updateSkinnedState()
{
    // Until all promised records are valid, an empty skute name may only mean that the component
    // has not arrived, so nothing is decided yet.
    if (!subthob_.readyToGoOperating())
        return;
    // A skute name is what makes the art skinned. Without one there is nothing to build and the
    // helper is settled; with one it is unsettled only if no skin exists and no build is running.
    skinned_ = !Empty(Chars(skinComponent_.skuteName.filename));
    if (!skinned_)
        settled_ = true;
    else if (skin_ == nullptr && skinBuild_ == nullptr)
        settled_ = false;
}

// Cancels a running build as well as releasing a finished skin, so that neither old result is used
// after a record changes. Clearing settled_ makes the next step call buildSkin.
void SwobArtHelper::dropSkin()
{
    if (skinBuild_ != nullptr)
        skinBuild_->cancelSkinBuild();
    skinBuild_ = nullptr;
    if (skin_ != nullptr)
        skin_->releaseSkin();
    skin_ = nullptr;
    settled_ = false;
    directory_ = StringId();
}

void SwobArtHelper::refreshDerivedNames()
{
    directory_ = GetStringId(Chars(skinHeader_.skeletonName.filename));
    skinHeader_.numSiblingWeights = 0;
    // Slots past the count are set to black, so colors from a longer list do not linger in the
    // record.
    for (u32 i = skinHeader_.numFeatureColors; i < FeatureColorSlots; ++i)
        skinHeader_.featureColors[i] = 0;
}

void SwobArtHelper::refillSlots()
{
    const u32 count = std::min(skinComponent_.numTextureNames, MaxTextureNames);
    const bool hasSkute = !Empty(Chars(skinComponent_.skuteName.filename));
    for (u32 i = 0; i < count; ++i) {
        // An empty name is replaced only within the count and only if there is a skute to dress.
        // For doid 4242 the placeholder is "doid4242.undef", which makes the object easy to find
        // from the missing texture.
        if (!hasSkute || !Empty(Chars(skinComponent_.textureNames[i].filename)))
            continue;
        WChar text[64];
        SnprintfU(text, 64, u"doid%lld.undef", static_cast<long long>(doid_));
        skinComponent_.textureNames[i].filename = Leaky(text);
        ZLOG(sLog, 2, u"tag=b52890df Call an artist: Doid %lld seems to have an unconfigured texture\n",
             static_cast<long long>(doid_));
    }
    for (u32 i = count; i < MaxTextureNames; ++i)
        skinComponent_.textureNames[i].filename = Leaky(u"");
    for (u32 i = std::min(skinComponent_.numPhenomorphWeights, MaxPhenomorphWeights); i < MaxPhenomorphWeights; ++i)
        skinComponent_.phenomorphWeights[i] = 0.0f;
}

// Called at every step until settled_ is true. Each return that leaves settled_ false means "try
// again at the next step", which is how it waits for the model, the skin configuration and the
// skeleton.
void SwobArtHelper::buildSkin()
{
    auto* factory = env_ != nullptr ? static_cast<PixSwobArtSkinFactory*>(env_->variable(GetStringId(
                                          SwobArtSkinFactoryEnvName)))
                                    : nullptr;
    const bool hasViewer = content_ != nullptr && content_->viewer() != nullptr;
    // Nothing to build (no records yet, a model only, or no viewer): settled until a record asks
    // for a skin.
    if (!skinned_ || !hasViewer || factory == nullptr) {
        settled_ = true;
        return;
    }
    WChar configName[SkuteAssetNameUnits];
    const bool haveConfigName = aggregateSkinConfigName(configName) == 0;
    // Counts down one step at a time after a failed build, so that a skin that cannot be built is
    // not tried at every step.
    if (skinRetry_ > 0) {
        --skinRetry_;
        return;
    }
    if (skinBuild_ != nullptr || skin_ != nullptr || skinHeader_.numSkins == 0 || !haveConfigName ||
        !factory->skinConfigLoaded(configName) || model_ == nullptr || !model_->isLoaded())
        return;
    refreshDerivedNames();
    if (Empty(Chars(directory_))) {
        ZLOG(sLog, 2, u"tag=4f515931 You need to fill in skeleton name in skin edprop\n");
        return;
    }
    u32 joints = 0;
    // A skeleton without joints has to be built before the skin can use it. Having no skeleton at
    // all does not hold the build back.
    if (skeleton_ != nullptr && (skeleton_->joints(&joints) == nullptr || joints == 0) && !skeleton_->ensureBuilt())
        return;
    SwobArtSkinRequest request;
    request.names = this;
    request.env = env_;
    request.doid = doid_;
    // From here on the request carries pointers to this helper's model and records, not copies of
    // them.
    request.model = model_;
    request.header = &skinHeader_;
    request.component = &skinComponent_;
    request.skeleton = skeleton_;
    // Set before the call because onSkinFailed clears it. Setting it afterwards would undo that if
    // the failure were reported during the call.
    settled_ = true;
    skinBuild_ = factory->buildSkin(request, this);
    nameUsers_->notifyUsers();
}

void SwobArtHelper::onSkinBuilt(PixSwobArtSkin* skin)
{
    skinBuild_ = nullptr;
    // The helper holds the skin from here on and releases it in dropSkin. settled_ is already true
    // from buildSkin.
    skin_ = skin;
    notifyObserver();
}

void SwobArtHelper::onSkinFailed()
{
    // Cleared first so that dropSkin does not cancel a build that has already ended. dropSkin also
    // clears settled_, so the steps go on and the retry count runs down.
    skinBuild_ = nullptr;
    dropSkin();
    skinRetry_ = SwobArtSkinRetrySteps;
}

void SwobArtHelper::onBroadcastMessage(u32 a, u32)
{
    if (a != BroadcastTextWord(u"reloadAssets"))
        return;
    // The skin is rebuilt by the following steps, because settled_ is now false and skinned_ is
    // unchanged. The model is kept.
    dropSkin();
}

// --- File names --------------------------------------------------------------------------------

int SwobArtHelper::directoryFile(const WChar* library, const WChar* file, const WChar* suffix, WChar* out)
{
    // An empty directory_ gives 3 even if the caller names a library, so no names are handed out
    // until the skin header is known. Otherwise library replaces directory_: with directory "cat"
    // and file "walk" an animation is "cat/walk.animation", and with no file it is
    // "cat/missing_resource.animation".
    if (Empty(Chars(directory_)))
        return 3;
    const WChar* dir = Empty(library) ? Chars(directory_) : library;
    const WChar* base = Empty(file) ? u"missing_resource" : file;
    return PutName(out, std::u16string(dir) + u"/" + base + suffix);
}

// 2 is the answer for names this helper does not compose, here and in the skeleton, texture and
// script methods. The output buffer is left untouched.
int SwobArtHelper::composeAssetName(const WChar*, const WChar*, WChar*, int) { return 2; }

void SwobArtHelper::addSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key)
{
    nameUsers_->addUser(user, key);
}

void SwobArtHelper::removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user) { nameUsers_->removeUser(user); }

void SwobArtHelper::removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key)
{
    nameUsers_->removeUser(user, key);
}

int SwobArtHelper::skuteFileName(const WChar* library, int, const WChar* skinName, WChar* name)
{
    if (Empty(Chars(directory_)))
        return 3;
    const WChar* dir = Empty(library) ? Chars(directory_) : library;
    const WChar* base = Empty(skinName) ? u"missing_resource" : skinName;
    // Adds the "/Resources/" root, which names made by directoryFile do not have:
    // "/Resources/cat/body.skute".
    return PutName(name, std::u16string(u"/Resources/") + dir + u"/" + base + u".skute");
}

int SwobArtHelper::skeletonFileName(const WChar*, WChar*) { return 2; }

int SwobArtHelper::aggregateSkinConfigName(WChar* name)
{
    std::u16string model(Chars(header_.model.filename));
    if (model.empty())
        return 3;
    const size_t slash = model.find_last_of(u'/');
    const size_t dot = model.find_last_of(u'.');
    // The dot counts only after the last slash, so a dot in a directory name is kept:
    // "art.v2/cat.som" and "art.v2/cat" both give "art.v2/cat.agsc". This name needs only the
    // header, so buildSkin can ask for it before directory_ is filled.
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
        model.resize(dot);
    return PutName(name, model + u".agsc");
}

int SwobArtHelper::morphFileName(const WChar* library, int, WChar* name)
{
    // The morph file takes its base name from the skute, so the two share a name and differ in
    // suffix.
    return directoryFile(library, Chars(skinComponent_.skuteName.filename), u".morph", name);
}

int SwobArtHelper::animationFileName(const WChar* library, const WChar* format, WChar* name, bool)
{
    return directoryFile(library, format, u".animation", name);
}

int SwobArtHelper::emotionFileName(const WChar* library, const WChar* emotion, WChar* name)
{
    return emotionFileName(library, emotion, nullptr, name);
}

int SwobArtHelper::emotionFileName(const WChar* library, const WChar* emotion, const SkuteVariantPair* variant,
                                   WChar* name)
{
    // Keeps the same rule as directoryFile, but the path itself comes from MakeEmotionAssetPath
    // because of the variant.
    if (Empty(Chars(directory_)))
        return 3;
    return MakeEmotionAssetPath(Empty(library) ? Chars(directory_) : library, emotion, variant, name);
}

int SwobArtHelper::emoticonFileName(const WChar* library, const WChar* format, WChar* name)
{
    return directoryFile(library, format, u".smi", name);
}

int SwobArtHelper::expressionFileName(const WChar* library, const WChar* expression, WChar* name)
{
    return directoryFile(library, expression, u".expression", name);
}

int SwobArtHelper::libraryFileName(const WChar* library, const WChar* file, WChar* name)
{
    // No suffix is added, so the file name must bring its own extension.
    return directoryFile(library, file, u"", name);
}

int SwobArtHelper::textureFileName(const WChar*, int, int, const WChar*, WChar*) { return 2; }

int SwobArtHelper::scriptFileName(const WChar*, u64, WChar*) { return 2; }
