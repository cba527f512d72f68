// HTML status pages of service hosts: a page frame with the system's name, domain, build mode,
// version and time, a title line, and rows of command links that call the page script. Texts put
// into the page are HTML-escaped (and escaped for the script's string literals where they go
// there).
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaProcessApi/ZamtaVersion.h"
#include "PrintfArg/PrintfArg.h"

#include <string>

class PiTimeClock;
class PixEnvironment;
class PoPrintableTbufChain;
class PoTbufChain;

enum HtmlCommandKind
{
    HtmlCommandSafe = 1,
    HtmlCommandStateChanging = 2,
    HtmlCommandDangerous = 3,
};

class PoxHtmlPageBuilder
{
public:
    virtual void deleteMe() = 0;
    // The page so far; the caller takes the chain over.
    virtual PoTbufChain* getTbufChain() = 0;
    virtual PoPrintableTbufChain* printableChain() = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void appendTbufChain(PoTbufChain* chain) = 0;
    template <PrintfArgument... A>
    void print(const WChar* format, const A&... args)
    {
        const auto pack = MakePrintfArgPack(args...);
        vprint(format, pack.list());
    }
    virtual void vprint(const WChar* format, PrintfArgList args) = 0;
    virtual void appendString(const WChar* text) = 0;
    virtual void appendData(const void* bytes, u32 length) = 0;
    virtual void beginPage(const WChar* title) = 0;
    virtual void endPage() = 0;
    virtual void addCommandLink(int kind, const WChar* name, const WChar* prefix, const WChar* command) = 0;
    virtual void addCommandRow(int kind, const WChar* description, const WChar* prefix, const WChar* command) = 0;
    virtual void addBracketedCommandLink(int kind, const WChar* name, const WChar* prefix,
                                         const WChar* command) = 0;
    // Reads a file below the installation root (name up to 99 characters); empty when missing.
    virtual std::string loadResourceFile(const char* name) = 0;
    // For tests and tools: the build mode and clock the page shows (defaults: this build's mode
    // and the platform's clock).
    virtual void setBuildMode(BuildMode mode) = 0;
    virtual void setTimeClock(PiTimeClock* clock) = 0;

protected:
    ~PoxHtmlPageBuilder() = default;
};

ZAMTA_NETCLIENT_API PoxHtmlPageBuilder* NewHtmlPageBuilder(const char* file, int line);
// Text made safe for HTML text and attribute values.
ZAMTA_NETCLIENT_API std::u16string HtmlEscape(const WChar* text);
// Text made safe inside a single-quoted script string within an HTML attribute.
ZAMTA_NETCLIENT_API std::u16string HtmlScriptStringEscape(const WChar* text);
