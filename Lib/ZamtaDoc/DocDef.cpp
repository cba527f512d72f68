#include "ZamtaDoc/PixDocDef.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Script/PixScriptEngine.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaDoc/PixZamtaDocElement.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"ZamtaDoc");

// A text computed once from a script function.
struct CachedText
{
    bool computed = false;
    std::u16string text;
};

class DocDef final : public PoxDocDef, public PixDocDef, public PixScriptEngineUser
{
public:
    ~DocDef() override { releaseElements(); }

    // --- PoxDocDef ---
    PixDocDef* pixDocDef() override { return this; }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void setScriptEngine(PixScriptEngine* engine) override { engine_ = engine; }
    void setScriptName(const WChar* name) override { scriptName_ = name != nullptr ? name : u""; }
    void startOperating() override;
    void stopOperating() override;

    // --- PixDocDef ---
    void addUser(PixDocDefUser* user) override
    {
        if (user != nullptr && std::find(users_.begin(), users_.end(), user) == users_.end())
            users_.push_back(user);
    }
    void removeUser(PixDocDefUser* user) override { std::erase(users_, user); }
    int loadState() override { return loadState_; }
    void setKeptRunMode(RunMode mode) override
    {
        keptRunMode_ = mode;
        if (runMode() != RunModeOperating)
            setRunMode(RunModeOperating);
    }
    RunMode keptRunMode() override { return keptRunMode_; }
    void release() override { deleteMe(); }
    const WChar* scriptName() override { return scriptName_.c_str(); }
    const WChar* name() override { return cachedText(name_, "nameFunc", DocDefShortTextLength, false); }
    const WChar* zamtaDocType() override
    {
        return cachedText(type_, "zamtaDocTypeFunc", DocDefShortTextLength, false);
    }
    const WChar* icon() override { return cachedText(icon_, "iconFunc", DocDefLongTextLength, false); }
    const WChar* assetName() override { return cachedText(asset_, "assetNameFunc", DocDefLongTextLength, true); }
    int signSlot(int kind) override
    {
        static const char* const functions[] = {"titleSignSlotFunc", "headerSignSlotFunc", "textSignSlotFunc"};
        if (kind < 0 || kind > 2)
            return -1;
        const ScriptValue slot = call(functions[kind]);
        return slot.isNumber() ? static_cast<int>(slot) : -1;
    }
    ScriptValue status(u64 poid) override { return call("statusFunc", poidTable(poid)); }
    ScriptValue buildMenu(u64 poid) override { return call("buildMenuFunc", poidTable(poid)); }
    void onMenuItemSelected(u64 poid, const ScriptValue& item) override
    {
        call("onMenuItemSelected", poidTable(poid), item);
    }
    bool editable() override { return call("editableFunc").isTrue(); }
    bool editableOnce() override { return call("editableOnceFunc").isTrue(); }
    bool couldBeListed() override { return call("couldBeListedFunc").isTrue(); }
    bool hasLinks() override { return call("hasLinksFunc").isTrue(); }
    int totalLinks() override
    {
        const ScriptValue links = call("totalLinksFunc");
        return links.isNumber() ? static_cast<int>(links) : 0;
    }
    bool copyLimited() override
    {
        if (engine_ == nullptr || !result_.isTable())
            return false;
        FidInnerScope scope(this);
        return engine_->getTableValue(result_, ScriptValue("CopyLimited")).isTrue();
    }
    int numAppearanceNames() override { return static_cast<int>(appearanceNames_.size()); }
    const WChar* appearanceName(int i) override
    {
        return i >= 0 && i < numAppearanceNames() ? appearanceNames_[static_cast<size_t>(i)].c_str() : nullptr;
    }
    int numElements() override { return static_cast<int>(elements_.size()); }
    PixZamtaDocElement* element(int i) override
    {
        return i >= 0 && i < numElements() ? elements_[static_cast<size_t>(i)] : nullptr;
    }

    // --- PixScriptEngineUser ---
    void onGetAndExecuteScriptComplete(StringId, void*, ScriptValue result) override { loaded(result); }
    void onGetAndExecuteScriptError(StringId, void*, int, const WChar* text) override;
    void onScriptReload(StringId, void*, ScriptValue result) override { loaded(result); }

private:
    void loaded(const ScriptValue& result);
    void buildElements();
    void buildAppearanceNames();
    void releaseElements()
    {
        for (PixZamtaDocElement* e : elements_)
            e->release();
        elements_.clear();
    }
    // The script table's function called with a new table (and the further arguments); nil when
    // the script defines no such function.
    ScriptValue call(const char* function, const ScriptValue& first = ScriptValue::invalid(),
                     const ScriptValue& second = ScriptValue::invalid());
    ScriptValue poidTable(u64 poid)
    {
        if (engine_ == nullptr)
            return ScriptValue::invalid();
        FidInnerScope scope(this);
        ScriptValue table = engine_->newTable();
        engine_->setTableValue(table, ScriptValue("poid"), ScriptValue(poid));
        return table;
    }
    const WChar* cachedText(CachedText& cache, const char* function, size_t limit, bool lower);
    std::vector<PixDocDefUser*> users() const { return users_; }

    int loadState_ = DocDefLoadStateNew;
    RunMode keptRunMode_ = RunModeFrozen;
    PixEnvironment* env_ = nullptr;
    PixScriptEngine* engine_ = nullptr;
    PixTaskRequest* request_ = nullptr;
    ScriptValue result_;
    CachedText name_, type_, icon_, asset_;
    std::u16string scriptName_;
    std::vector<std::u16string> appearanceNames_;
    std::vector<PixZamtaDocElement*> elements_;
    std::vector<PixDocDefUser*> users_;
};

void DocDef::startOperating()
{
    if (engine_ == nullptr) {
        loadState_ = DocDefLoadStateFailed;
        return;
    }
    loadState_ = DocDefLoadStateLoading;
    // The engine's asset manager checks the name: one that leaves the script root fails to load.
    request_ = engine_->newGetAndExecuteScriptRequest(StringId(scriptName_.c_str()), this, nullptr);
    if (request_ != nullptr)
        request_->startRequest();
}

void DocDef::stopOperating()
{
    for (PixDocDefUser* user : users())
        user->onDocDefGoingAway(this);
    users_.clear();
    if (request_ != nullptr) {
        PixTaskRequest* request = request_;
        request_ = nullptr;
        request->cancelRequest();
    }
    result_ = ScriptValue();
    name_ = type_ = icon_ = asset_ = CachedText();
    appearanceNames_.clear();
    releaseElements();
}

void DocDef::loaded(const ScriptValue& result)
{
    ZLOG(sLog, 3, u"Succesfully loaded script %s\n", scriptName_.c_str());
    result_ = result;
    loadState_ = DocDefLoadStateLoaded;
    buildElements();
    buildAppearanceNames();
    for (PixDocDefUser* user : users())
        user->onDocDefLoaded(this);
}

void DocDef::onGetAndExecuteScriptError(StringId, void*, int, const WChar* text)
{
    ZLOG(sLog, 3, u"Error executing script %s\n", scriptName_.c_str());
    loadState_ = DocDefLoadStateFailed;
    for (PixDocDefUser* user : users())
        user->onDocDefError(this, text != nullptr ? text : u"");
}

ScriptValue DocDef::call(const char* function, const ScriptValue& first, const ScriptValue& second)
{
    if (engine_ == nullptr || !result_.isTable())
        return ScriptValue();
    FidInnerScope scope(this);
    const ScriptValue fn = engine_->getTableValue(result_, ScriptValue(function));
    if (!fn.isFunction())
        return ScriptValue();
    const ScriptValue table = first.isValid() ? first : engine_->newTable();
    return engine_->callValue(fn, table, second);
}

const WChar* DocDef::cachedText(CachedText& cache, const char* function, size_t limit, bool lower)
{
    if (!cache.computed && result_.isTable()) {
        cache.computed = true;
        const ScriptValue value = call(function);
        const WChar* text = value.isString() || value.isNumber() ? static_cast<const WChar*>(value) : nullptr;
        cache.text = text != nullptr ? text : u"";
        if (cache.text.size() > limit)
            cache.text.resize(limit);
        if (lower)
            for (WChar& c : cache.text)
                c = towlowerU(c);
    }
    return cache.text.c_str();
}

void DocDef::buildElements()
{
    FidInnerScope scope(this);
    const ScriptValue fn = engine_->getTableValue(result_, ScriptValue("elementsFunc"));
    if (!fn.isFunction())
        return;
    const ScriptValue list = engine_->callValue(fn, result_, engine_->newTable());
    if (!list.isTable())
        return;
    releaseElements();
    const int n = engine_->tableLength(list);
    for (int i = 1; i <= n; ++i) {
        const ScriptValue d = engine_->getTableIndex(list, static_cast<unsigned>(i));
        auto field = [&](const char* key) {
            return d.isTable() ? engine_->getTableValue(d, ScriptValue(key)) : ScriptValue();
        };
        PoxZamtaDocElement* made = NewZamtaDocElement();
        PixZamtaDocElement* e = made->pixZamtaDocElement();
        const ScriptValue name = field("Name"), type = field("Type"), prompt = field("Prompt");
        made->setName(name.isNil() ? nullptr : static_cast<const WChar*>(name));
        made->setTypeFlag(type.isNumber() ? static_cast<int>(type) : 0);
        made->setPrompt(prompt.isNil() ? nullptr : static_cast<const WChar*>(prompt));
        const ScriptValue limits = field("Limits");
        const ScriptValue maxText =
            limits.isTable() ? engine_->getTableValue(limits, ScriptValue("MaxTextLength")) : ScriptValue();
        const ScriptValue value = field("Value");
        if (!maxText.isNil()) {
            made->setMaxTextLength(static_cast<int>(maxText));
            if (value.isString() || value.isNumber())
                e->setTextValue(static_cast<const WChar*>(value));
        } else {
            auto limit = [&](const char* key) {
                const ScriptValue v =
                    limits.isTable() ? engine_->getTableValue(limits, ScriptValue(key)) : ScriptValue();
                return v.isNumber() ? static_cast<int>(v) : 0;
            };
            made->setNumericLimits(limit("NumericValueMin"), limit("NumericValueMax"));
            if (value.isNumber())
                e->setNumericValue(static_cast<int>(value));
        }
        e->setEditable(field("Editable").isTrue());
        e->setOwnerOnly(field("OwnerOnly").isTrue());
        const ScriptValue slot = field("SignSlot");
        if (slot.isNumber())
            e->setSignSlot(static_cast<int>(slot));
        made->setRunMode(RunModeOperating);
        elements_.push_back(e);
    }
}

void DocDef::buildAppearanceNames()
{
    FidInnerScope scope(this);
    const ScriptValue fn = engine_->getTableValue(result_, ScriptValue("appearanceNameFunc"));
    if (!fn.isFunction())
        return;
    const ScriptValue list = engine_->callValue(fn, result_, engine_->newTable());
    if (!list.isTable())
        return;
    appearanceNames_.clear();
    const int n = std::min(engine_->tableLength(list), DocDefMaxAppearanceNames);
    for (int i = 1; i <= n; ++i) {
        const ScriptValue entry = engine_->getTableIndex(list, static_cast<unsigned>(i));
        const ScriptValue name = entry.isTable() ? engine_->getTableValue(entry, ScriptValue("name")) : ScriptValue();
        const WChar* text = name.isString() ? static_cast<const WChar*>(name) : nullptr;
        appearanceNames_.emplace_back(text != nullptr ? text : u"");
    }
}

}  // namespace

PoxDocDef* NewDocDef()
{
    return ZAMTA_NEW(DocDef);
}
