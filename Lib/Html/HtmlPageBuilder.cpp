/*
 * Builds an HTML status page as wide text in one printable chain. Print calls append to that
 * chain, so the order of calls is the order of the markup: beginPage, then command links or rows,
 * then endPage, and getTbufChain hands out the result. Settings from setEnvironment, setBuildMode
 * and setTimeClock are read while markup is printed, so they count only for what is added after
 * them. Style sheet and script are read once per process and shared by the builders. Caller texts
 * are escaped on their way into the frame and the links.
 */
#include "Html/PoxHtmlPageBuilder.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Html/PoDobCluster.h"
#include "LogApi/Log.h"
#include "Os/OsFile.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace {

LogFacilityHandle sLog(u"Html");

std::string Utf8Path(const WChar* text)
{
    char out[LocalPathMax];
    // An empty result stands for a null path as well as for one that does not convert within
    // LocalPathMax bytes.
    if (text == nullptr || !LocalPathToUtf8(text, std::char_traits<WChar>::length(text), out, sizeof out))
        return std::string();
    return out;
}

std::string ReadRootFile(const char* name)
{
    const std::string relative(name, std::min<size_t>(std::char_traits<char>::length(name), 99));
    const std::string root = Utf8Path(ZamtaRootPath());
    const std::string path = root + "/" + relative;
    std::string data;
    // The name stays below the root: the one rule for names below a root, links included.
    if (std::FILE* f = OsFileOpenBelow(root.c_str(), relative.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        // The loop ends at the first read of zero bytes, be it the end of the file or an error,
        // and what came before is kept. An empty file and a missing one both give an empty string,
        // but only the failed open is logged.
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            data.append(buffer, n);
        std::fclose(f);
    } else {
        ZLOG(sLog, 3, u"HtmlPageBuilder: cannot read %a\n", path.c_str());
    }
    return data;
}

struct SharedTexts
{
    std::string css;
    std::string script;
};

const SharedTexts& Shared()
{
    // C++ runs this initializer once and makes other threads wait for it. The texts are never
    // freed, and later changes to the two files do not show until the process restarts. The root
    // path therefore has to be set before the first builder is made.
    static SharedTexts* texts = [] {
        FidSystemScope system;
        SharedTexts* t = ZAMTA_NEW_LEAKY(SharedTexts);
        t->css = ReadRootFile("resources/cluman.css");
        t->script = ReadRootFile("resources/helpers.js");
        return t;
    }();
    return *texts;
}

const char* LinkClass(int kind)
{
    switch (kind) {
    case HtmlCommandStateChanging: return "stateChanging";
    case HtmlCommandDangerous: return "dangerous";
    default: return "safe";
    }
}

class HtmlPageBuilder final : public PoxHtmlPageBuilder
{
public:
    HtmlPageBuilder(const char* file, int line) : chain_(file, line), mode_(ZamtaVersionBuildMode())
    {
        // Loads the texts at construction, so that the first beginPage does not have to read
        // files.
        Shared();
    }

    void deleteMe() override
    {
        // Deletion runs under the same kind of scope that NewHtmlPageBuilder opens around the
        // allocation. The destructor is private, so outside code can end a builder only through
        // here.
        FidSystemScope system;
        delete this;
    }
    PoTbufChain* getTbufChain() override { return chain_.getTbufChain(); }
    PoPrintableTbufChain* printableChain() override { return &chain_; }
    void setEnvironment(PixEnvironment* environment) override
    {
        PoDobCluster* cluster = GetDobCluster(environment);
        if (cluster == nullptr)
            return;
        // Domain and color are copied, so the cluster is not needed after this call. Without a
        // cluster the former values stay; a null domain becomes empty, and a null or empty color
        // becomes white.
        domain_ = cluster->clusterDomain() != nullptr ? cluster->clusterDomain() : u"";
        const WChar* color = cluster->clusterColor();
        color_ = color != nullptr && color[0] != 0 ? color : u"white";
    }
    void appendTbufChain(PoTbufChain* chain) override { chain_.appendTbufChain(chain); }
    void vprint(const WChar* format, PrintfArgList args) override { chain_.vprint(format, args); }
    void appendString(const WChar* text) override { chain_.appendString(text); }
    void appendData(const void* bytes, u32 length) override { chain_.appendData(bytes, length); }

    void beginPage(const WChar* title) override
    {
        const SharedTexts& shared = Shared();
        chain_.print(u"<html>\n");
        // In these formats %a takes narrow text, %s takes wide text and %% prints one percent
        // sign. Style sheet and script go in unescaped, as the content of their own elements.
        chain_.print(u"<style type=\"text/css\">\n%a\n</style>\n", shared.css.c_str());
        chain_.print(u"<script type=\"text/javascript\">\n%a\n</script>\n", shared.script.c_str());
        chain_.print(u"<META HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\">\n");
        chain_.print(u"\n<body bgcolor=%a>\n", modeColor());
        const std::u16string color = HtmlEscape(color_.c_str());
        chain_.print(u"<table width='100%%' border=2><tr><td bgcolor='%s'>\n", color.c_str());
        chain_.print(u"<big><big>Zamta System Cockpit</big></big>\n");
        chain_.print(u"<br><font color=gray>Domain:</font> <font color=green><b>%s</b></font>\n",
                     HtmlEscape(domain_.c_str()).c_str());
        chain_.print(u"<br><font color=gray>Mode:</font> <font color=green><b>%a</b></font>\n",
                     ZamtaBuildModeName(mode_));
        chain_.print(u"<br><font color=gray>Version:</font> <font color=green><b>%s</b></font>\n",
                     ZamtaVersionString());
        chain_.print(u"<br><font color=gray>Time:</font> <font color=green><b>%a</b></font>\n", timeText().c_str());
        chain_.print(u"</td></tr></table>\n");
        chain_.print(u"<table width='100%%' border=2><tr><td bgcolor='%s'><h2>%s services</h2></td></tr></table>\n",
                     color.c_str(), HtmlEscape(title).c_str());
    }

    void endPage() override
    {
        // Only addCommandRow sets the flag, so the closing tag is printed just when a table was
        // opened. Clearing it lets a later row open a new table.
        if (tableOpen_) {
            chain_.print(u"</table>\n");
            tableOpen_ = false;
        }
        chain_.print(u"</body></html>\n");
    }

    void addCommandLink(int kind, const WChar* name, const WChar* prefix, const WChar* command) override
    {
        if (disabled(kind)) {
            chain_.print(u"<tr><td>%s (disabled)</td><td>%s</td></tr>\n", HtmlEscape(command).c_str(),
                         HtmlEscape(name).c_str());
            return;
        }
        // The address is joined from separate prints without blanks between them: prefix x and
        // command log give /x/log, and a null or empty prefix gives /log.
        chain_.print(u"<a CLASS=%a href=\"/", LinkClass(kind));
        printPrefix(prefix);
        chain_.print(u"%s\" onclick=\"return parent.invoke(this,'%s','%a')\"><b>%s</b></A>\n",
                     HtmlEscape(command).c_str(), confirmation(kind, name).c_str(), "top", HtmlEscape(name).c_str());
    }

    void addBracketedCommandLink(int kind, const WChar* name, const WChar* prefix, const WChar* command) override
    {
        // A bracketed link that is disabled leaves nothing in the page, while the other two link
        // forms print a row marked disabled.
        if (disabled(kind))
            return;
        chain_.print(u"[<a CLASS=%a href=\"/", LinkClass(kind));
        printPrefix(prefix);
        chain_.print(u"%s\" onclick=\"return parent.invoke(this,'%s','%a')\"><b>%s</b></A>] \n",
                     HtmlEscape(command).c_str(), confirmation(kind, name).c_str(), "top", HtmlEscape(name).c_str());
    }

    void addCommandRow(int kind, const WChar* description, const WChar* prefix, const WChar* command) override
    {
        if (disabled(kind)) {
            chain_.print(u"<tr><td>%s (disabled)</td><td>%s</td></tr>\n", HtmlEscape(command).c_str(),
                         HtmlEscape(description).c_str());
            return;
        }
        if (!tableOpen_) {
            chain_.print(u"<table width='100%%' border=0>\n");
            tableOpen_ = true;
        }
        chain_.print(u"<tr><td width=100><a CLASS=%a href=\"/", LinkClass(kind));
        printPrefix(prefix);
        // An empty command links to the prefix itself: prefix svc gives the address /svc/ and the
        // link text svc.
        const WChar* linkText = command != nullptr && command[0] != 0 ? command : prefix;
        chain_.print(u"%s\" onclick=\"return parent.invoke(this,'%s','%a')\"><b>%s</b></A></td>\n",
                     HtmlEscape(command).c_str(), confirmation(kind, description).c_str(), "top",
                     HtmlEscape(linkText).c_str());
        chain_.print(u"<td>%s</td></tr>\n", HtmlEscape(description).c_str());
    }

    std::string loadResourceFile(const char* name) override { return ReadRootFile(name); }
    void setBuildMode(BuildMode mode) override { mode_ = mode; }
    void setTimeClock(PiTimeClock* clock) override { clock_ = clock; }

private:
    ~HtmlPageBuilder() = default;

    bool disabled(int kind) const { return mode_ == BuildMode::Final && kind == HtmlCommandDangerous; }
    void printPrefix(const WChar* prefix)
    {
        if (prefix != nullptr && prefix[0] != 0)
            chain_.print(u"%s/", HtmlEscape(prefix).c_str());
    }
    std::u16string confirmation(int kind, const WChar* text) const
    {
        // The text becomes the second argument of parent.invoke, between single quotes, so it
        // needs the script escaping and not just the HTML one.
        return kind == HtmlCommandSafe ? std::u16string() : HtmlScriptStringEscape(text);
    }
    const char* modeColor() const
    {
        switch (mode_) {
        case BuildMode::Debug: return "white";
        case BuildMode::Release: return "adfb97";
        default: return "#ffbdab";
        }
    }
    std::string timeText() const
    {
        PiTimeClock* clock = clock_ != nullptr ? clock_ : PlatformDefaultTimeClock();
        const std::time_t seconds = static_cast<std::time_t>(clock->time());
        char text[128] = "";
        // The buffer starts empty, so a time that localtime cannot convert yields an empty text.
        // The conversions below belong to strftime, where %a is the weekday and not narrow text as
        // in print.
        if (const std::tm* local = std::localtime(&seconds))
            std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Z %Y", local);
        return text;
    }

    PoPrintableTbufChain chain_;
    std::u16string domain_;
    std::u16string color_ = u"white";
    BuildMode mode_;
    // Not owned. A clock that was set must live until the last beginPage that reads it.
    PiTimeClock* clock_ = nullptr;
    bool tableOpen_ = false;
};

}  // namespace

std::u16string HtmlEscape(const WChar* text)
{
    std::u16string out;
    // One pass over the source, so the ampersands written here are not escaped again. Input that
    // already holds entities would be escaped a second time, so callers pass plain text. Null
    // gives an empty string.
    for (const WChar* p = text; p != nullptr && *p; ++p) {
        switch (*p) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&#39;"; break;
        default: out += *p;
        }
    }
    return out;
}

std::u16string HtmlScriptStringEscape(const WChar* text)
{
    // First for the script's string literal, then for the attribute that holds the script.
    std::u16string literal;
    for (const WChar* p = text; p != nullptr && *p; ++p) {
        const WChar c = *p;
        // The characters listed here lie below 0x80, so two hex digits are enough: an apostrophe,
        // 0x27, has the digits 2 and 7 and becomes \x27. Such an escape holds nothing that
        // HtmlEscape changes, so the second step leaves it as it is.
        if (c == u'\\' || c == u'\'' || c == u'"' || c == u'<' || c == u'>' || c == u'&' || c < 0x20) {
            WChar buffer[8];
            static const char hex[] = "0123456789abcdef";
            buffer[0] = u'\\';
            buffer[1] = u'x';
            buffer[2] = static_cast<WChar>(hex[(c >> 4) & 0xF]);
            buffer[3] = static_cast<WChar>(hex[c & 0xF]);
            literal.append(buffer, 4);
        } else {
            literal += c;
        }
    }
    return HtmlEscape(literal.c_str());
}

PoxHtmlPageBuilder* NewHtmlPageBuilder(const char* file, int line)
{
    FidSystemScope system;
    return new (::AllocTag{file, line, "HtmlPageBuilder", SystemNew, false}) HtmlPageBuilder(file, line);
}
