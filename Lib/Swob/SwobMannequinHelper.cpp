#include "Swob/SwobMannequinHelper.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"

namespace {

LogFacilityHandle sLog(u"Mannequin");

bool HasWebScheme(const std::u16string& url)
{
    auto starts = [&](const char16_t* scheme) {
        size_t i = 0;
        for (; scheme[i] != 0; ++i) {
            if (i >= url.size())
                return false;
            char16_t c = url[i];
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
            if (c != scheme[i])
                return false;
        }
        return true;
    };
    return starts(u"http://") || starts(u"https://");
}

}  // namespace

bool SwobMannequinField(const WChar* text, int k, std::u16string* field, bool* cut)
{
    if (cut != nullptr)
        *cut = false;
    if (text == nullptr || k < 1 || k > SwobMannequinFieldsScanned)
        return false;
    const std::u16string_view t(text);
    size_t start = 0;
    for (int i = 1; i <= k; ++i) {
        if (start >= t.size())
            return false;
        const size_t end = t.find(u',', start + 1);
        if (end == std::u16string_view::npos)
            return false;
        if (i == k) {
            const std::u16string_view f = t.substr(start, end - start);
            if (f == u",")
                return false;
            *field = std::u16string(f.substr(0, SwobMannequinFieldCapacity));
            if (cut != nullptr)
                *cut = f.size() > SwobMannequinFieldCapacity;
            return true;
        }
        start = end + 1;
    }
    return false;
}

StringId SwobMannequinHelper::nthInteractionName(StringId* out, int, u64, bool* shown, const StringId& entry)
{
    *out = StringIdNull;
    s64 active = 0;
    if (user_ != nullptr)
        FidGuardedCall(user_, [&] { active = user_->activeStepNumber(); });
    std::u16string mode, label;
    if (active == 0 || entry.isNull() || (SwobMannequinField(entry.chars(), 2, &mode) && mode == u"0") ||
        !SwobMannequinField(entry.chars(), 1, &label)) {
        *shown = false;
        return *out;
    }
    *out = GetStringId(label.c_str());
    return *out;
}

void SwobMannequinHelper::executeNthInteraction(int, u64, const StringId& entry)
{
    s64 active = 0;
    if (user_ != nullptr)
        FidGuardedCall(user_, [&] { active = user_->activeStepNumber(); });
    std::u16string mode, url;
    bool cut = false;
    if (active == 0 || entry.isNull() || !SwobMannequinField(entry.chars(), 2, &mode) || mode != u"1" ||
        !SwobMannequinField(entry.chars(), 3, &url, &cut))
        return;
    // Only web pages, and never an address cut to the field's capacity.
    if (cut || !HasWebScheme(url)) {
        ZLOG(sLog, 4, u"Mannequin %llu: not opening the address %s\n", static_cast<unsigned long long>(doid_),
             url.c_str());
        return;
    }
    auto* spawner = env_ != nullptr ? static_cast<PixOutZamtaWindowSpawner*>(
                                          env_->variable(StringId(OutZamtaWindowSpawnerEnvName)))
                                    : nullptr;
    auto* transitions = env_ != nullptr ? static_cast<PixOutZamtaTransitionManager*>(
                                              env_->variable(StringId(OutZamtaTransitionManagerEnvName)))
                                        : nullptr;
    if (spawner == nullptr) {
        ZLOG(sLog, 3, u"Mannequin %llu: no browser window spawner\n", static_cast<unsigned long long>(doid_));
        return;
    }
    if (transitions != nullptr)
        transitions->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
    const std::u16string id = [&] {
        std::string digits = std::to_string(doid_);
        return std::u16string(digits.begin(), digits.end());
    }();
    FidSystemScope system;
    spawner->createOrReuseOutZamtaWindowWithId(id.c_str(), u"Zamta_Sign", url.c_str(), true);
}

void SwobMannequinHelper::clearConfiguredState()
{
    env_ = nullptr;
    contentVp_ = nullptr;
    doid_ = 0;
    codeBase_ = 0;
}

SwobMannequinHelper* NewSwobMannequinHelper()
{
    FidSystemScope system;
    return new SwobMannequinHelper();
}
