// The accoutrement script helper: the item's functions run in a fixed order on one self table.
#include "Pob/AccoutrementScriptHelper.h"

#include "Pob/WardrobeCategory.h"
#include "PobMessage/Pob.h"
#include "Script/FidSafeScriptFactory.h"
#include "Script/PixScriptEngine.h"
#include "ZamtaCore/StringId.h"

#include <string>

namespace {

// A text that may be unset.
struct OptionalText
{
    // Kept apart from set so that an empty text and an unset one stay distinct: chars() gives ""
    // for the first and null for the second.
    std::u16string text;
    bool set = false;
    void assign(const WChar* t)
    {
        set = t != nullptr;
        text = t != nullptr ? t : u"";
    }
    const WChar* chars() const { return set ? text.c_str() : nullptr; }
};

// Holds its own copies of the texts, so it does not depend on the script values they came from.
// The initial values are what a caller sees when no script could be evaluated.
class Accoutrement final : public AccoutrementObject
{
public:
    const WChar* name() override { return name_.chars(); }
    const WChar* iconName() override { return icon_.chars(); }
    const WChar* status() override { return status_.chars(); }
    int accoutrementType() override { return type_; }
    bool isWearing() override { return wearing_; }
    bool isUnwearable() override { return unwearable_; }
    // Refills the object's own array on each call. The array and the texts belong to the snapshot
    // and end with destroy(); entries that were never assigned give null.
    const WChar* const* menuItemNames() override
    {
        for (int i = 0; i < AccoutrementMaxMenuItems; ++i) names_[i] = menu_[i].chars();
        return names_;
    }
    int numMenuItems() override { return numMenu_; }
    bool isMenuItemDisabled(int index) override { return index >= 0 && index < numMenu_ && disabled_[index]; }
    void destroy() override { delete this; }

    OptionalText name_, icon_, status_;
    int type_ = AccoutrementTypeUnset;
    bool wearing_ = false;
    bool unwearable_ = false;
    OptionalText menu_[AccoutrementMaxMenuItems];
    bool disabled_[AccoutrementMaxMenuItems] = {};
    const WChar* names_[AccoutrementMaxMenuItems] = {};
    int numMenu_ = 0;

private:
    // Private, so that the object can only live on the heap and end through destroy().
    ~Accoutrement() = default;
};

class Helper final : public AccoutrementScriptHelper
{
public:
    // A null environment also drops the engine, after which new snapshots carry only defaults.
    void setEnvironment(PixEnvironment* environment) override
    {
        environment_ = environment;
        engine_ = environment != nullptr ? MyFidScriptEngine(environment, StringId(u"AccoutrementScriptHelper pob ScriptEngine"))
                                         : nullptr;
        if (engine_ != nullptr) engine_->setGlobalUserType("env", environment, "PixEnvironment");
    }
    void setPilotAvatar(PiWobAvatar* avatar) override { avatar_ = avatar; }
    AccoutrementObject* newAccoutrementObject(const ScriptValue& table, PiPob* pob) override
    {
        return newAccoutrementObjectWithSelf(table, pob, ScriptValue());
    }
    AccoutrementObject* newAccoutrementObjectWithSelf(const ScriptValue& table, PiPob* pob,
                                                      const ScriptValue& given) override;
    PixScriptEngine* scriptEngine() override { return engine_; }
    void destroy() override { delete this; }

private:
    PixEnvironment* environment_ = nullptr;
    PiWobAvatar* avatar_ = nullptr;
    PixScriptEngine* engine_ = nullptr;
};

// Runs the item's functions one after another and copies their answers into the snapshot. They
// share one self table, so a value that an earlier function stores there is visible to later ones;
// changing the order can change the results.
AccoutrementObject* Helper::newAccoutrementObjectWithSelf(const ScriptValue& table, PiPob* pob,
                                                          const ScriptValue& given)
{
    auto* object = new Accoutrement();
    PixScriptEngine* e = engine_;
    // The bare defaults go back here: null texts, type AccoutrementTypeUnset, not worn, no menu.
    if (e == nullptr || !table.isTable()) return object;

    ScriptValue self = given;
    // A table given by the caller is used as it is, without adding the fields below. Otherwise a
    // new one is built for this call, with 0 as poid and details when there is no pob.
    if (!self.isTable()) {
        self = e->newTable();
        e->setTableValue(self, ScriptValue("avatar"), e->makeUserTypeValue(avatar_, "PiWobAvatar"));
        e->setTableValue(self, ScriptValue("env"), e->makeUserTypeValue(environment_, "PixEnvironment"));
        e->setTableValue(self, ScriptValue("poid"), ScriptValue(pob != nullptr ? pob->poid() : u64(0)));
        e->setTableValue(self, ScriptValue("details"), ScriptValue(pob != nullptr ? pob->details() : u64(0)));
        e->setTableValue(self, ScriptValue("piPob"), e->makeUserTypeValue(pob, "PiPob"));
    }

    const auto field = [&](const char* key) { return e->getTableValue(table, ScriptValue(key)); };
    const auto call = [&](const char* key) { return e->callValue(field(key), self); };
    // The pointer comes out of the value, so the value has to outlive its use. Anything but a
    // string gives null.
    const auto textOf = [](const ScriptValue& v) -> const WChar* { return v.isString() ? static_cast<const WChar*>(v) : nullptr; };

    // The icon function is called whatever the value is; a non-function answers nothing.
    object->icon_.assign(textOf(call("iconFunc")));

    const WChar* status = nullptr;
    // Declared outside the if so that it still exists when status, which points to its text, is
    // copied below.
    ScriptValue statusValue;
    if (field("statusFunc").isFunction()) {
        statusValue = call("statusFunc");
        status = textOf(statusValue);
    }
    // Called only for its effects on self or the engine; the answer is dropped.
    if (field("wantFullStatusFunc").isFunction()) call("wantFullStatusFunc");
    // Past this point the status is never null: a missing function or a non-string answer becomes
    // an empty text.
    object->status_.assign(status != nullptr ? status : u"");

    // The default name stands in only for a missing function. A function that answers something
    // other than a string leaves the name null.
    if (field("nameFunc").isFunction())
        object->name_.assign(textOf(call("nameFunc")));
    else
        object->name_.assign(u"Unknown Paper Object");

    if (field("buildMenuFunc").isFunction()) {
        const ScriptValue menu = call("buildMenuFunc");
        if (menu.isTable()) {
            const int n = e->tableLength(menu);
            // Entries past the tenth are left out.
            for (int i = 1; i <= n && object->numMenu_ < AccoutrementMaxMenuItems; ++i) {
                // Script tables count from 1 and the snapshot from 0, so entry 1 lands in slot 0.
                const ScriptValue entry = e->getTableIndex(menu, static_cast<unsigned>(i));
                const ScriptValue name = entry.isTable() ? e->getTableValue(entry, ScriptValue("name")) : ScriptValue();
                const ScriptValue disabled =
                    entry.isTable() ? e->getTableValue(entry, ScriptValue("disabled")) : ScriptValue();
                // The slot is taken even when the entry is not a table or has no string name. It
                // then has a null text but still counts, which keeps later entries at their script
                // positions.
                const int at = object->numMenu_++;
                const WChar* text = textOf(name);
                object->menu_[at].assign(text != nullptr ? StringId(text).chars() : nullptr);
                object->disabled_[at] = disabled.isTrue();
            }
        }
    }

    // Without a type word the category stays unset.
    const ScriptValue type = field("accoutrementType");
    if (type.isString()) {
        std::u16string word(static_cast<const WChar*>(type));
        // Only the first 31 characters take part in the category lookup.
        if (word.size() > 31) word.resize(31);
        object->type_ = WardrobeCategoryForWord(word.c_str());
    }

    // A missing function means false, and the && keeps it from being called.
    object->wearing_ = field("wearingFunc").isFunction() && call("wearingFunc").isTrue();
    object->unwearable_ = field("unwearableFunc").isFunction() && call("unwearableFunc").isTrue();
    return object;
}

}  // namespace

// The caller owns the helper and ends it with destroy(). Snapshots have no link back to it and are
// freed separately.
AccoutrementScriptHelper* NewAccoutrementScriptHelper()
{
    return new Helper();
}
