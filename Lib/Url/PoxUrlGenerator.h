// URLs made from named templates of an XML configuration file:
//
//     <UrlConfig>
//       <UrlMappings><FindItem>Base/find?name=%s</FindItem></UrlMappings>
//       <UrlVars><Base>http://www.example.test</Base></UrlVars>
//     </UrlConfig>
//
// A template is a format whose conversions take the arguments in order: %s a text (percent-
// encoded into the URL), %d, %u, %lld or %llu an object id. Templates whose conversions are of
// other kinds are refused when the configuration loads, and a call whose arguments do not match
// the template's conversions fails. At most one variable name, followed by the end, a blank, ',',
// '.' or '/', is replaced by its text in each URL.
#pragma once

#include "PrintfArg/PrintfArg.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PiEventQueue;
class PiTfsFileSystem;
class PixEnvironment;
class PoXmlElement;

class PixUrlGenerate
{
public:
    // 0 success, 1 failure (out is the null StringId then).
    virtual Result getUrlArgs(StringId* out, const WChar* templateName, PrintfArgList args) = 0;
    template <PrintfArgument... A>
    Result getUrl(StringId* out, const WChar* templateName, const A&... args)
    {
        const auto pack = MakePrintfArgPack(args...);
        return getUrlArgs(out, templateName, pack.list());
    }
    // 0 found, 1 not found.
    virtual Result getUrlVar(StringId* out, const WChar* name) = 0;

protected:
    ~PixUrlGenerate() = default;
};

class PoxUrlGenerator : public RunModeMixIn
{
public:
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setName(const WChar* name) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixUrlGenerate* urlGenerate() = 0;
    // 0 success, 1 failure.
    virtual Result configure(PoXmlElement* root) = 0;
    // The configuration file (name up to 192 characters), read when the generator operates and
    // retried every 5 seconds until it loads.
    virtual void setSource(PiTfsFileSystem* fileSystem, const WChar* fileName) = 0;
    virtual void reload() = 0;
    virtual bool isConfigured() = 0;
};

ZAMTA_NETCLIENT_API PoxUrlGenerator* NewUrlGenerator();
// The process-wide generator of the URL functions, made on first use.
ZAMTA_NETCLIENT_API PoxUrlGenerator* DefaultUrlGenerator();

ZAMTA_NETCLIENT_API StringId GenerateGenericUrl(const WChar* templateName);
ZAMTA_NETCLIENT_API StringId GenerateLocalResourceUrl(const WChar* resource);
ZAMTA_NETCLIENT_API StringId GenerateUrlWithDoid(const WChar* templateName, u64 doid);
ZAMTA_NETCLIENT_API StringId GenerateUrlWithString(const WChar* templateName, const WChar* text);
ZAMTA_NETCLIENT_API StringId GenerateReturnUrl(const WChar* templateName, u64 doid, const WChar* text);
ZAMTA_NETCLIENT_API StringId GenerateOperationUrl(const WChar* templateName, const WChar* text1, const WChar* text2,
                                                  u64 doid);
ZAMTA_NETCLIENT_API StringId GenerateFindPersonUrl(const WChar* t1, const WChar* t2, const WChar* t3,
                                                   const WChar* t4, const WChar* t5, const WChar* t6,
                                                   const WChar* t7, const WChar* t8, bool flag, const WChar* t9);

// The kinds of a template's conversions ('s' text, 'i' integer); false when it has others.
ZAMTA_NETCLIENT_API bool UrlTemplateConversions(const WChar* format, std::u16string* kinds);
