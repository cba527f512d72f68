#include "Url/PoxUrlGenerator.h"

#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HttpQuery/HttpQueryFunctions.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/PixClientLoginManager.h"

#include <map>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Url");

constexpr double RetrySeconds = 5.0;
constexpr size_t UrlMaxLength = 1024;
constexpr size_t FileNameMaxLength = 192;
constexpr int MaxConversions = 16;

// Templates the URL functions use with a fixed argument list.
struct KnownTemplate
{
    const WChar* name;
    const WChar* kinds;
};
constexpr KnownTemplate KnownTemplates[] = {
    {u"LocalResourceUrl", u"s"},
    {u"FindPerson", u"ssssssssss"},
};

bool Ends(WChar c)
{
    return c == 0 || c == u' ' || c == u'\t' || c == u',' || c == u'.' || c == u'/';
}

std::u16string Encoded(const WChar* text)
{
    const WChar* src = text != nullptr ? text : u"";
    const size_t n = std::char_traits<WChar>::length(src);
    if (n == 0)
        return std::u16string();
    std::u16string out(UrlEncodedLength(src, n, true) + 1, u'\0');
    const size_t written = UrlQueryEncode(out.data(), out.size(), src, n);
    out.resize(written);
    return out;
}

class UrlGenerator final : public PoxUrlGenerator,
                           public PixUrlGenerate,
                           private PiEventHandler,
                           private PiXmlDocumentUser,
                           private PiClientLoginNotify
{
public:
    void startOperating() override
    {
        if (!isConfigured() && fileSystem_ != nullptr)
            scheduleLoad();
        if (environment_ != nullptr && loginManager_ == nullptr) {
            loginManager_ =
                static_cast<PixClientLoginManager*>(environment_->variable(StringId(ClientLoginManagerEnvName)));
            if (loginManager_ != nullptr)
                loginRegistration_ = loginManager_->addClientLoginNotify(this);
        }
    }
    void stopOperating() override
    {
        if (loginManager_ != nullptr)
            loginManager_->removeClientLoginNotify(loginRegistration_);
        loginManager_ = nullptr;
        loginRegistration_ = 0;
        if (loadEvent_ != 0 && queue_ != nullptr)
            queue_->removeEvent(loadEvent_);
        loadEvent_ = 0;
    }
    void clearConfiguredState() override
    {
        dropDocument();
        templates_.clear();
        vars_.clear();
        fileSystem_ = nullptr;
        fileName_.clear();
        queue_ = nullptr;
        environment_ = nullptr;
        immediate_ = true;
    }

    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setName(const WChar* name) override
    {
        label_ = name != nullptr ? name : u"";
        if (label_.size() > 128)
            label_.resize(128);
    }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixUrlGenerate* urlGenerate() override { return this; }
    bool isConfigured() override { return !templates_.empty(); }

    void setSource(PiTfsFileSystem* fileSystem, const WChar* fileName) override
    {
        fileSystem_ = fileSystem;
        fileName_ = fileName != nullptr ? fileName : u"";
        if (fileName_.size() > FileNameMaxLength) {
            ZLOG(sLog, 2, u"%s::setSource : file name longer than %d characters refused\n", label_.c_str(),
                 static_cast<int>(FileNameMaxLength));
            fileName_.clear();
            fileSystem_ = nullptr;
        }
    }

    void reload() override
    {
        ZLOG(sLog, 4, u"%s::reload restarting UrlGenerator\n", label_.c_str());
        templates_.clear();
        vars_.clear();
        dropDocument();
        immediate_ = true;
        scheduleLoad();
    }

    Result configure(PoXmlElement* root) override
    {
        templates_.clear();
        vars_.clear();
        if (root == nullptr || std::u16string(root->tag()) != u"UrlConfig") {
            ZLOG(sLog, 2, u"%s::configure : No %s tag found at top level of configuration XML.  Failing...\n",
                 label_.c_str(), u"UrlConfig");
            return Error;
        }
        PoXmlElement* mappings = root->nthTagElement(u"UrlMappings", 0);
        if (mappings == nullptr) {
            ZLOG(sLog, 2, u"%s::configure : No %s tag found in configuration XML.  Failing...\n", label_.c_str(),
                 u"UrlMappings");
            return Error;
        }
        for (PoXmlElement* e = mappings->firstChild(); e != nullptr; e = e->nextSibling()) {
            const std::u16string name = e->tag();
            const WChar* text = e->value() != nullptr ? e->value()->stringValue() : nullptr;
            const std::u16string format = text != nullptr ? text : u"";
            std::u16string kinds;
            if (!UrlTemplateConversions(format.c_str(), &kinds) || !fitsKnownUse(name, kinds)) {
                ZLOG(sLog, 2, u"%s::configure : template '%s' has conversions its arguments cannot fill; skipped\n",
                     label_.c_str(), name.c_str());
                continue;
            }
            templates_[name] = format;
        }
        if (PoXmlElement* vars = root->nthTagElement(u"UrlVars", 0)) {
            for (PoXmlElement* e = vars->firstChild(); e != nullptr; e = e->nextSibling()) {
                const WChar* text = e->value() != nullptr ? e->value()->stringValue() : nullptr;
                vars_[e->tag()] = text != nullptr ? text : u"";
            }
        }
        if (templates_.empty()) {
            ZLOG(sLog, 2, u"%s::configure failed -- no URL mappings added\n", label_.c_str());
            vars_.clear();
            return Error;
        }
        ZLOG(sLog, 6, u"%s::configure successful\n", label_.c_str());
        return Ok;
    }

    Result getUrlArgs(StringId* out, const WChar* templateName, PrintfArgList args) override
    {
        *out = StringId();
        const std::u16string name = templateName != nullptr ? templateName : u"";
        ZLOG(sLog, 8, u"UrlGenerator::getUrl urlType %s\n", name.c_str());
        if (!isConfigured()) {
            ZLOG(sLog, 3, u"%s::getUrl called before this object has been configured\n", label_.c_str());
            return Error;
        }
        auto it = templates_.find(name);
        if (it == templates_.end()) {
            ZLOG(sLog, 3, u"%s::getUrl : type '%s' not found in URL map\n", label_.c_str(), name.c_str());
            return Error;
        }
        std::u16string format = substitute(it->second);
        std::u16string kinds;
        if (!UrlTemplateConversions(format.c_str(), &kinds) || !matches(kinds, args)) {
            ZLOG(sLog, 3, u"%s::getUrl : arguments do not fit template '%s'\n", label_.c_str(), name.c_str());
            return Error;
        }
        // Texts go into the URL percent-encoded.
        std::vector<std::u16string> encoded(static_cast<size_t>(args.count));
        std::vector<PrintfArg> packed(args.args, args.args + args.count);
        for (int i = 0; i < args.count; ++i) {
            if (packed[static_cast<size_t>(i)].kind == PrintfArg::Kind::Text16) {
                encoded[static_cast<size_t>(i)] = Encoded(packed[static_cast<size_t>(i)].text16);
                packed[static_cast<size_t>(i)].text16 = encoded[static_cast<size_t>(i)].c_str();
            }
        }
        WChar url[UrlMaxLength];
        VsnprintfU(url, UrlMaxLength, format.c_str(), PrintfArgList{packed.data(), args.count});
        *out = StringId(url);
        ZLOG(sLog, 8, u"UrlGenerator::getUrl Sucessfully generated %s\n", UrlRedactSecrets(url).c_str());
        return Ok;
    }

    Result getUrlVar(StringId* out, const WChar* name) override
    {
        auto it = vars_.find(name != nullptr ? name : u"");
        if (it == vars_.end()) {
            *out = StringId();
            return Error;
        }
        *out = StringId(it->second.c_str());
        return Ok;
    }

private:
    ~UrlGenerator() override { dropDocument(); }

    static bool fitsKnownUse(const std::u16string& name, const std::u16string& kinds)
    {
        for (const KnownTemplate& t : KnownTemplates)
            if (name == t.name)
                return kinds == t.kinds;
        return true;
    }
    static bool matches(const std::u16string& kinds, PrintfArgList args)
    {
        if (static_cast<int>(kinds.size()) != args.count)
            return false;
        for (int i = 0; i < args.count; ++i) {
            const PrintfArg::Kind k = args.args[i].kind;
            const bool text = k == PrintfArg::Kind::Text16;
            const bool integer = k == PrintfArg::Kind::Int32 || k == PrintfArg::Kind::UInt32 ||
                                 k == PrintfArg::Kind::Int64 || k == PrintfArg::Kind::UInt64;
            if ((kinds[static_cast<size_t>(i)] == u's' && !text) || (kinds[static_cast<size_t>(i)] == u'i' && !integer))
                return false;
        }
        return true;
    }

    // Replaces the first variable (by name order) that stands alone in the format.
    std::u16string substitute(const std::u16string& format) const
    {
        for (const auto& [name, value] : vars_) {
            if (name.empty())
                continue;
            const size_t at = format.find(name);
            if (at == std::u16string::npos)
                continue;
            const size_t after = at + name.size();
            if (!Ends(after < format.size() ? format[after] : 0))
                continue;
            std::u16string text = value;
            if (name == u"LocalResourcesHostAndPort" && environment_ != nullptr &&
                environment_->variablePresence(StringId(u"clientAppPort")) == EnvVarInteger) {
                const size_t colon = text.find(u':');
                if (colon != std::u16string::npos) {
                    text.resize(colon + 1);
                    for (const char c : std::to_string(environment_->integerVariable(StringId(u"clientAppPort"))))
                        text += static_cast<WChar>(c);
                }
            }
            return format.substr(0, at) + text + format.substr(after);
        }
        return format;
    }

    void scheduleLoad()
    {
        if (queue_ == nullptr || fileSystem_ == nullptr || loadEvent_ != 0)
            return;
        loadEvent_ = immediate_ ? queue_->addEventWithDelay(this, 0) : queue_->addEventWithDelay(this, RetrySeconds);
        immediate_ = false;
    }
    void retryLoad()
    {
        dropDocument();
        scheduleLoad();
    }
    void dropDocument()
    {
        if (PoXmlDocument* d = document_) {
            document_ = nullptr;
            d->setXmlDocumentUser(nullptr);
            d->release();
        }
    }

    // The load event.
    void onEvent(unsigned) override
    {
        loadEvent_ = 0;
        dropDocument();
        document_ = NewXmlDocument(__FILE__, __LINE__);
        document_->setXmlDocumentUser(this);
        PixRequest* read = document_->newFileReadRequest(fileSystem_, fileName_.c_str());
        if (read != nullptr)
            read->startRequest();
    }
    Name name() override { return Name(u"UrlGenerator"); }

    void onParseComplete(PoXmlDocument*, PoXmlElement* root) override
    {
        const bool ok = configure(root) == Ok;
        dropDocument();
        if (!ok)
            scheduleLoad();
    }
    void onXmlDocumentReadError(const WChar* text) override
    {
        ZLOG(sLog, 3, u"%s::onXmlDocumentReadError (%s): %s\n", label_.c_str(), label_.c_str(), text);
        retryLoad();
    }
    void onParseError(const WChar*, u32 line) override
    {
        ZLOG(sLog, 3, u"%s::onParseError: parse error on line %d of URL generator config file\n", label_.c_str(),
             static_cast<int>(line));
        retryLoad();
    }

    // --- PiClientLoginNotify: the logged-in user is recorded, no URL depends on it -------------
    void onLoginDoidChange(u64 doid, const WChar* name, u64) override
    {
        loginDoid_ = doid;
        loginName_ = name != nullptr ? name : u"";
    }

    std::map<std::u16string, std::u16string> templates_;
    std::map<std::u16string, std::u16string> vars_;
    std::u16string label_ = u"UrlGenerator";
    PiTfsFileSystem* fileSystem_ = nullptr;
    std::u16string fileName_;
    PiEventQueue* queue_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixClientLoginManager* loginManager_ = nullptr;
    unsigned loginRegistration_ = 0;
    u64 loginDoid_ = 0;
    std::u16string loginName_;
    unsigned loadEvent_ = 0;
    PoXmlDocument* document_ = nullptr;
    bool immediate_ = true;
};

// Calls that found the default generator unconfigured, for the functions that log rarely.
unsigned gGenericUnconfigured = 0;
unsigned gLocalUnconfigured = 0;

template <PrintfArgument... A>
StringId Generate(const WChar* function, const WChar* templateName, bool logUnconfigured, unsigned* rareCounter,
                  const A&... args)
{
    PoxUrlGenerator* generator = DefaultUrlGenerator();
    if (!generator->isConfigured()) {
        if (rareCounter != nullptr) {
            if ((++*rareCounter & 1023u) == 1u)
                ZLOG(sLog, 3, u"%s - the DefaultUrlGenerator is not configured.\n", function);
        } else if (logUnconfigured) {
            ZLOG(sLog, 3, u"%s - the DefaultUrlGenerator is not configured.\n", function);
        }
        return StringId();
    }
    StringId url;
    if (generator->urlGenerate()->getUrl(&url, templateName, args...) != Ok) {
        ZLOG(sLog, 3, u"%s - PixUrlGenerate::getUrl returned Error", function);
        return StringId();
    }
    return url;
}

}  // namespace

bool UrlTemplateConversions(const WChar* format, std::u16string* kinds)
{
    kinds->clear();
    for (const WChar* p = format; p != nullptr && *p; ++p) {
        if (*p != u'%')
            continue;
        ++p;
        if (*p == u'%')
            continue;
        while (*p == u'-' || *p == u'0' || *p == u'+' || *p == u' ' || *p == u'#')
            ++p;
        while (*p >= u'0' && *p <= u'9')
            ++p;
        int longs = 0;
        while (*p == u'l') {
            ++longs;
            ++p;
        }
        if (*p == u's' && longs == 0)
            kinds->push_back(u's');
        else if ((*p == u'd' || *p == u'u' || *p == u'i' || *p == u'x' || *p == u'X') && longs != 1)
            kinds->push_back(u'i');
        else
            return false;
        if (kinds->size() > static_cast<size_t>(MaxConversions))
            return false;
    }
    return true;
}

PoxUrlGenerator* NewUrlGenerator()
{
    FidSystemScope system;
    return ZAMTA_NEW(UrlGenerator);
}

PoxUrlGenerator* DefaultUrlGenerator()
{
    static PoxUrlGenerator* generator = NewUrlGenerator();
    return generator;
}

StringId GenerateGenericUrl(const WChar* templateName)
{
    return Generate(u"GenerateGenericUrl", templateName, false, &gGenericUnconfigured);
}

StringId GenerateLocalResourceUrl(const WChar* resource)
{
    return Generate(u"GenerateLocalResourceUrl", u"LocalResourceUrl", false, &gLocalUnconfigured,
                    resource != nullptr ? resource : u"");
}

StringId GenerateUrlWithDoid(const WChar* templateName, u64 doid)
{
    return Generate(u"GenerateUrlWithDoid", templateName, true, nullptr, static_cast<unsigned long long>(doid));
}

StringId GenerateUrlWithString(const WChar* templateName, const WChar* text)
{
    return Generate(u"GenerateUrlWithString", templateName, true, nullptr, text != nullptr ? text : u"");
}

StringId GenerateReturnUrl(const WChar* templateName, u64 doid, const WChar* text)
{
    return Generate(u"GenerateReturnUrl", templateName, true, nullptr, static_cast<unsigned long long>(doid), text != nullptr ? text : u"");
}

StringId GenerateOperationUrl(const WChar* templateName, const WChar* text1, const WChar* text2, u64 doid)
{
    return Generate(u"GenerateOperationUrl", templateName, false, nullptr, text1 != nullptr ? text1 : u"",
                    text2 != nullptr ? text2 : u"", static_cast<unsigned long long>(doid));
}

StringId GenerateFindPersonUrl(const WChar* t1, const WChar* t2, const WChar* t3, const WChar* t4, const WChar* t5,
                               const WChar* t6, const WChar* t7, const WChar* t8, bool flag, const WChar* t9)
{
    auto s = [](const WChar* t) { return t != nullptr ? t : u""; };
    return Generate(u"GenerateFindPersonUrl", u"FindPerson", true, nullptr, s(t1), s(t2), s(t3), s(t4),
                    flag ? u"1" : u"0", s(t5), s(t6), s(t7), s(t8), s(t9));
}
