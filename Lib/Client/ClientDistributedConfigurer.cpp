/*
 * Reads the options once, in the constructor, into members that already hold the defaults, so an
 * option that is missing or unreadable leaves its default standing. The getters then answer from
 * these members. The password is the exception, being overwritten when it is handed out.
 */
#include "Client/ClientDistributedConfigurer.h"

#include "AppApi/PixAppConfig.h"
#include "TimeApi/PoxFrozenTimeClock.h"
#include "Unicode/UniString.h"
#include "ZamtaCore/SecretMemory.h"

namespace {

// The option's text, when given with a value.
bool TextOption(PixAppConfig* config, const WChar* name, std::u16string& out)
{
    // Leaves out untouched on failure, so callers may pass a member that already holds a default.
    UniString value;
    if (config->stringOption(name, &value) != AppOptionRead || value.text() == nullptr)
        return false;
    out = value.text();
    return true;
}

bool FlagOption(PixAppConfig* config, const WChar* name)
{
    // Any nonzero number switches the flag on; a missing option reads as off.
    s32 value = 0;
    return config->intOption(name, &value) == AppOptionRead && value != 0;
}

// At most room - 1 units, terminated.
void CopyText(WChar* out, const std::u16string& text)
{
    // With room for 32, at most 31 units are copied and the terminator lands at index 31 at the
    // latest; a text of 40 units loses its last 9.
    size_t i = 0;
    for (; i < text.size() && i + 1 < ClientAutoLoginTextRoom; ++i)
        out[i] = text[i];
    out[i] = 0;
}

}  // namespace

ClientDistributedConfigurer::ClientDistributedConfigurer(PixEnvironment* environment)
{
    PixAppConfig* config = environment != nullptr ? GetAppConfig(environment) : nullptr;
    if (config == nullptr)
        return;
    u64 doid = 0;
    if (config->uint64Option(u"autoLoginDoid", &doid) == AppOptionRead)
        autoLoginDoid_ = doid;
    std::u16string text;
    if (TextOption(config, u"autoLoginName", text))
        CopyText(autoLoginName_, text);
    if (TextOption(config, u"autoLoginPassword", text)) {
        CopyText(autoLoginPassword_, text);
        // The local string is overwritten as soon as the member has the password; the language
        // option reuses it below.
        SecretWipe(text.data(), text.size() * sizeof(WChar));
    }
    hasLoginPageUrl_ = TextOption(config, u"loginPageUrl", loginPageUrl_) && !loginPageUrl_.empty();
    if (TextOption(config, u"language", text) && !text.empty())
        language_ = text;
    HostAddr dns = 0;
    // The option is read twice, as an address and as text for the name. Address 0 counts as no
    // server.
    if (config->hostAddrOption(u"dnsServer", &dns) == AppOptionRead && dns != 0) {
        hasDnsServer_ = true;
        TextOption(config, u"dnsServer", dnsServer_.name);
        dnsServer_.hostAddr = dns;
    }
    contentIsLocal_ = FlagOption(config, u"contentIsLocal");
    s32 value = 0;
    if (config->intOption(u"screenMode", &value) == AppOptionRead)
        screenMode_ = value;
    if (config->intOption(u"guiChoice", &value) == AppOptionRead)
        guiChoice_ = value;
    skipLoginPage_ = FlagOption(config, u"skipLoginPage");
    screenFlag_ = FlagOption(config, u"screenFlag");
    if (FlagOption(config, u"frozenClock"))
        frozenClock_ = NewFrozenTimeClock();
}

ClientDistributedConfigurer::~ClientDistributedConfigurer()
{
    // Covers the case that autoLoginValues was never called.
    SecretWipe(autoLoginPassword_, sizeof autoLoginPassword_);
    if (frozenClock_ != nullptr)
        frozenClock_->deleteMe();
}

void ClientDistributedConfigurer::autoLoginValues(u64* doid, WChar* name, WChar* password)
{
    *doid = autoLoginDoid_;
    // Copies the whole arrays, so both buffers need room for 32 units even when the texts are
    // short.
    for (size_t i = 0; i < ClientAutoLoginTextRoom; ++i) {
        name[i] = autoLoginName_[i];
        password[i] = autoLoginPassword_[i];
    }
    SecretWipe(autoLoginPassword_, sizeof autoLoginPassword_);
}

// The configurer owns the clock behind this pointer, so it must not be used after the configurer
// is destroyed.
PixFrozenTimeClock* ClientDistributedConfigurer::frozenClock()
{
    return frozenClock_ != nullptr ? frozenClock_->frozenTimeClock() : nullptr;
}
