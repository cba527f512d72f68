#include "EnvService/EnvService.h"

#include "AvMan/AvManPageSession.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvDumpService.h"
#include "Env/PixEnvironment.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "Http/HttpText.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "Unicode/UniString.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/StringId.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

namespace {

LogFacilityHandle sLog(u"EnvService");

using Text = std::u16string;

constexpr const WChar* Masked = u"******";

Text Esc(const Text& text)
{
    return HtmlEscape(text.c_str());
}

Text KindName(EnvVarPresence kind)
{
    const StringId name = EnvVarPresenceTypeToString(kind);
    return name.isNull() ? Text() : Text(name.chars());
}

std::string Ascii(const Text& text, bool* ok)
{
    std::string out;
    *ok = true;
    for (WChar c : text) {
        if (c >= 128) {
            *ok = false;
            return out;
        }
        out += static_cast<char>(c);
    }
    return out;
}

// The whole text as an unsigned 64-bit number: decimal, "0x" hexadecimal or octal with a leading 0.
bool ReadsAsInteger(const Text& text, u64* value)
{
    bool ok = false;
    const std::string s = Ascii(text, &ok);
    if (!ok || s.empty() || s[0] < '0' || s[0] > '9')
        return false;
    int base = 10;
    size_t at = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        at = 2;
    } else if (s.size() > 1 && s[0] == '0') {
        base = 8;
        at = 1;
    }
    u64 v = 0;
    const auto r = std::from_chars(s.data() + at, s.data() + s.size(), v, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    *value = v;
    return true;
}

// The whole text as a decimal floating-point number (no infinities or NaNs).
bool ReadsAsDouble(const Text& text, double* value)
{
    bool ok = false;
    const std::string s = Ascii(text, &ok);
    if (!ok || s.empty() || s.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return false;
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    double v = 0;
    const auto r = std::from_chars(begin, s.data() + s.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    *value = v;
    return true;
}

// "pointer: 0x" followed by hexadecimal digits only.
bool IsPointerText(const Text& text)
{
    const Text prefix = u"pointer: 0x";
    if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < text.size(); ++i)
        if (HexDigitValueU(text[i]) < 0)
            return false;
    return true;
}

bool SameKind(EnvVarPresence a, EnvVarPresence b)
{
    auto number = [](EnvVarPresence k) { return k == EnvVarInteger || k == EnvVarDouble; };
    return a == b || (number(a) && number(b));
}

// Prints the dump service's tables as HTML; the value beside a secret's name is masked.
class TableWriter final : public PixEnvDumpWriter
{
public:
    explicit TableWriter(Text* page) : page_(page) {}
    void header(const WChar* const* cells, int count) override
    {
        if (open_)
            *page_ += u"</table>\n";
        open_ = true;
        *page_ += u"<table bgcolor=#a0a0a0 cellpadding=1 cellspacing=1><tr>";
        for (int i = 0; i < count; ++i)
            *page_ += u"<th bgcolor=#eeeeee>" + Esc(cells[i] ? cells[i] : u"") + u"</th>";
        *page_ += u"</tr>\n";
    }
    void row(const WChar* const* cells, int count) override
    {
        *page_ += u"<tr>";
        const Text first = count > 0 && cells[0] ? cells[0] : u"";
        const bool secret = EnvServiceIsSecretName(first);
        for (int i = 0; i < count; ++i) {
            const Text cell = Esc(cells[i] ? cells[i] : u"");
            if (i == 0)
                *page_ += u"<td bgcolor=#ffffff><a href=\"/environment/top?variable=" + cell + u"\">" + cell +
                          u"</a></td>";
            else if (i == 1 && secret)
                *page_ += Text(u"<td bgcolor=#ffffff>") + Masked + u"</td>";
            else
                *page_ += u"<td bgcolor=#ffffff>" + cell + u"</td>";
        }
        *page_ += u"</tr>";
    }
    void close()
    {
        if (open_)
            *page_ += u"\n</table>\n";
        open_ = false;
    }

private:
    Text* page_;
    bool open_ = false;
};

class EnvService final : public AvManPageSession
{
public:
    explicit EnvService(EnvServiceFactory* factory) : factory_(factory) {}
    void startRequest() override;

private:
    void answer(const Text& page) { answerChain(HttpChainFromBytes(page.data(), page.size() * 2), AvManResultText); }
    const WChar* value(const WChar* key) const { return queryValue(key); }
    void top();
    void dump();
    static Text editorPage(const Text& variable, const Text& valueText, EnvVarPresence kind);

    EnvServiceFactory* factory_;
};

Text EnvService::editorPage(const Text& variable, const Text& valueText, EnvVarPresence kind)
{
    const Text name = variable.empty() ? Text(u"\"\"") : Esc(variable);
    const Text value = Esc(valueText);
    const Text kindLine = kind != EnvVarUnset ? u"    Type: " + Esc(KindName(kind)) + u"<br>\n" : Text();
    Text page = u"<HTML>\n<head><title>Environment Variables</title></head><body>\n"
                u"<h3>Zamta Environment Variable Editor</h3>\n";
    page += u"  <FORM METHOD=GET ACTION=/environment/top>\n";
    page += u"    Variable: <INPUT NAME=variable SIZE=20 VALUE=\"" + name + u"\"><br>\n";
    page += kindLine;
    page += u"    <INPUT TYPE=SUBMIT VALUE=query>\n  </FORM>\n";
    page += u"  <FORM METHOD=GET ACTION=/environment/top>\n";
    page += u"    Variable: <INPUT NAME=variable VALUE=\"" + name + u"\" SIZE=20><br>\n";
    page += u"    Value: <INPUT NAME=value SIZE=20 VALUE=\"" + value + u"\"><br>\n";
    page += kindLine;
    page += u"    Override the type? <INPUT NAME=override type=checkbox value=\"1\" default=\"0\"><BR>\n"
            u"    <INPUT TYPE=hidden NAME=modify><br>\n"
            u"    <INPUT TYPE=SUBMIT VALUE=modify>\n"
            u"  </FORM>\n";
    page += u"<a href=/environment/dump>dump all variables</a>\n</HTML>\n";
    return page;
}

void EnvService::startRequest()
{
    ZLOG(sLog, 6, u"EnvService::startRequest: method %d, command %s\n", method_, command_.c_str());
    if (command_.empty()) {
        answer(editorPage(Text(), Text(), EnvVarUnset));
    } else if (method_ != 1) {
        fail(u"bad method: only GET is supported");
    } else if (command_ == u"top") {
        top();
    } else if (command_ == u"dump") {
        dump();
    } else {
        fail(u"bad command");
    }
}

void EnvService::top()
{
    PixEnvironment* env = factory_->environment();
    if (!queryHasKeys()) {
        answer(editorPage(Text(), Text(), EnvVarUnset));
        return;
    }
    const WChar* variableText = value(u"variable");
    if (!variableText) {
        fail(u"no variable was specified");
        return;
    }
    if (!env) {
        fail(u"no environment");
        return;
    }
    const Text variable = variableText;
    const StringId name(variableText);
    const WChar* overrideText = value(u"override");
    const bool override = overrideText && StringBoolValue(overrideText);
    EnvVarPresence present = env->variablePresence(name);
    if (value(u"modify")) {
        const WChar* newText = value(u"value");
        if (!newText) {
            fail(u"no value was specified");
            return;
        }
        const Text text = newText;
        if (text != u"(not set)") {
            EnvVarPresence wanted = EnvVarString;
            u64 integer = 0;
            double number = 0;
            if (text.empty())
                wanted = EnvVarString;
            else if (IsPointerText(text))
                wanted = EnvVarPointer;
            else if (ReadsAsInteger(text, &integer))
                wanted = EnvVarInteger;
            else if (ReadsAsDouble(text, &number))
                wanted = EnvVarDouble;
            const bool passes = override || present == EnvVarUnset || SameKind(wanted, present);
            if (!passes) {
                Text page = u"<HTML>\nError: I expected " + Esc(variable) + u" to be of type " +
                            Esc(KindName(wanted)) + u", but is is really of type " + Esc(KindName(present)) +
                            u", ignoring set.\n</HTML>\n";
                answer(page);
                return;
            }
            switch (wanted) {
            case EnvVarPointer:
                fail(u"not allowed to set/change pointer values in final mode");
                return;
            case EnvVarInteger:
                env->setIntegerVariable(name, integer, override);
                break;
            case EnvVarDouble:
                env->setDoubleVariable(name, number, override);
                break;
            default:
                env->setStringVariable(name, StringId(text.c_str()), override);
                break;
            }
        }
        present = env->variablePresence(name);
    }
    Text shown;
    switch (present) {
    case EnvVarUnset:
        shown = u"(not set)";
        break;
    case EnvVarPointer:
        shown = StaticBufPrintfU(u"pointer: 0x%llx",
                                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(env->variable(name))));
        break;
    case EnvVarDouble:
        shown = StaticBufPrintfU(u"%f", env->doubleVariable(name));
        break;
    case EnvVarInteger:
        shown = StaticBufPrintfU(u"%llu", static_cast<unsigned long long>(env->integerVariable(name)));
        break;
    case EnvVarString: {
        const StringId s = env->stringVariable(name);
        shown = s.isNull() ? Text() : Text(s.chars());
        if (shown.size() > 99)
            shown.resize(99);
        break;
    }
    default:
        fail(u"unknown variable type");
        return;
    }
    if (present != EnvVarUnset && EnvServiceIsSecretName(variable))
        shown = Masked;
    answer(editorPage(variable, shown, present));
}

void EnvService::dump()
{
    PixEnvironment* env = factory_->environment();
    Text page = u"<html><head><title>Environment Variable Dump</title></head>\n<body>\n";
    PixEnvDumpService* service =
        env ? static_cast<PixEnvDumpService*>(env->variable(StringId(u"envSelfDumpService"))) : nullptr;
    if (!service) {
        page += u"<p>The dump service is not available.</p>\n";
    } else {
        const WChar* collect = value(u"collect");
        if (collect)
            service->setQueryTracking(collect[0] >= u'1' && collect[0] <= u'9');
        const bool collecting = service->queryTracking();
        page += StaticBufPrintfU(u"<p>The dump service is %scollecting query data.<br>\n", collecting ? u"" : u"not ");
        page += StaticBufPrintfU(u"<a href=/environment/dump?collect=%d>Turn %s</a></p>\n", collecting ? 0 : 1,
                                 collecting ? u"off" : u"on");
        TableWriter writer(&page);
        if (collect) {
            page += u"<p>Collection changed. <a href=/environment/dump>Click</a> to dump variables again.</p>\n";
        } else if (collecting) {
            page += u"<h3>Queries:</h3>\n";
            service->dumpQueries(&writer);
            writer.close();
        } else {
            page += u"<h3>Integers:</h3>\n";
            service->dumpIntegers(&writer);
            writer.close();
            page += u"<h3>Strings:</h3>\n";
            service->dumpStrings(&writer);
            writer.close();
            page += u"<h3>Doubles:</h3>\n";
            service->dumpDoubles(&writer);
            writer.close();
        }
    }
    page += u"</body>\n</html>\n";
    answer(page);
}

}  // namespace

bool EnvServiceIsSecretName(const std::u16string& name)
{
    std::u16string lower;
    for (WChar c : name)
        lower += (c >= u'A' && c <= u'Z') ? static_cast<WChar>(c + 32) : c;
    for (const WChar* word : {u"password", u"ticket", u"sessionkey", u"secret"})
        if (lower.find(word) != std::u16string::npos)
            return true;
    return false;
}

PixAvManSession* EnvServiceFactory::newAvManSession()
{
    return new EnvService(this);
}

EnvServiceFactory* NewEnvServiceFactory()
{
    return new EnvServiceFactory();
}
