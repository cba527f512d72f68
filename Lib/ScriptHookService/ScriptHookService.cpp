#include "ScriptHookService/ScriptHookService.h"

#include "Html/PoxHtmlPageBuilder.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "ScriptHook/PixScriptHookNode.h"
#include "ScriptHook/ScriptHookContainerMixInBase.h"
#include "ScriptHook/ScriptHookMethodResult.h"
#include "ScriptHook/ScriptHookTree.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"ScriptHookService");

using Text = std::u16string;

constexpr int ErrorNoVersioning = 4400000;
constexpr int ErrorNoNode = 4400001;
constexpr int ErrorSetFailed = 4400002;
constexpr int ErrorNotValue = 4400003;
constexpr int ErrorInvoke = 4400004;
constexpr int ErrorNotMethod = 4400005;
constexpr int ErrorWait = 4400006;

Text Esc(const WChar* text)
{
    return HtmlEscape(text ? text : u"");
}

// A path or query text inside a link: characters that would end the attribute, the query pair or
// the URL are percent-encoded; "/" and "\" stay readable.
Text LinkPart(const Text& text)
{
    static const char hex[] = "0123456789ABCDEF";
    Text out;
    for (char16_t c : text) {
        if (c < 0x21 || c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'&' || c == u'#' ||
            c == u'%' || c == u'+' || c == u'?' || c >= 0x7F) {
            if (c >= 0x80) {
                // UTF-8 of the character.
                char buffer[4];
                int n = 0;
                if (c < 0x800) {
                    buffer[n++] = static_cast<char>(0xC0 | (c >> 6));
                } else {
                    buffer[n++] = static_cast<char>(0xE0 | (c >> 12));
                    buffer[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                }
                buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
                for (int i = 0; i < n; ++i) {
                    const unsigned char b = static_cast<unsigned char>(buffer[i]);
                    out += u'%';
                    out += static_cast<char16_t>(hex[b >> 4]);
                    out += static_cast<char16_t>(hex[b & 15]);
                }
                continue;
            }
            out += u'%';
            out += static_cast<char16_t>(hex[c >> 4]);
            out += static_cast<char16_t>(hex[c & 15]);
        } else {
            out += c;
        }
    }
    return HtmlEscape(out.c_str());
}

const WChar* TypeName(ScriptHookNodeType type)
{
    const WChar* name = ScriptHookNodeTypeToString(type);
    return name ? name : u"";
}

const WChar* TypeSuffix(ScriptHookNodeType type)
{
    switch (type) {
    case ScriptHookNodeTypeNull: return u"!";
    case ScriptHookNodeTypeContainer: return u"/";
    case ScriptHookNodeTypeMethod: return u"*";
    default: return u"";
    }
}

// Releases the node when the command ends.
struct NodeRef
{
    explicit NodeRef(PixScriptHookNode* n) : node(n) {}
    ~NodeRef()
    {
        if (node)
            node->releaseScriptHookNodeRef();
    }
    NodeRef(const NodeRef&) = delete;
    NodeRef& operator=(const NodeRef&) = delete;
    PixScriptHookNode* node;
};

void PrintResult(PoPrintableTbufChain* out, int result)
{
    out->print(u"<%s>%d</%s>\n", u"Result", result, u"Result");
}

void PrintError(PixAvManSyncSession* session, int code, const Text& text)
{
    PoPrintableTbufChain* out = session->outputText(AvManResultXml);
    out->appendString(u"<Answer>\n");
    PrintResult(out, 0);
    out->print(u"<%s>%d</%s>\n", u"ErrorCode", code, u"ErrorCode");
    out->printEscapedXmlStringWithTag(text.c_str(), u"ErrorDetails");
    out->appendString(u"</Answer>\n");
}

void PrintNode(PoPrintableTbufChain* out, PixScriptHookNode* node)
{
    out->appendString(u"<Node>\n");
    out->print(u"<Version>%u</Version>", node->version());
    out->print(u"<Type>%s</Type>", TypeName(node->type()));
    if (PixScriptHookContainer* container = node->myScriptHookContainer()) {
        out->appendString(u"<Children>\n");
        if (PixScriptHookContainerIterator* it = container->children()) {
            it->reset(ScriptHookNodeTypeNull);
            const ScriptHookChildInfo* info = nullptr;
            ScriptHookNodeType type = ScriptHookNodeTypeNull;
            while (it->next(&info, &type) == 0)
                out->print(u"<Child>\n<Name>%s</Name><Type>%s</Type></Child>\n", Esc(info->name).c_str(),
                           TypeName(type));
            it->deleteMe();
        }
        out->appendString(u"</Children>\n");
    } else if (PixScriptHookValue* value = node->myScriptHookValue()) {
        const WChar* text = value->value();
        out->printEscapedXmlStringWithTag(text ? text : u"", u"Value");
    } else if (PixScriptHookMethod* method = node->myScriptHookMethod()) {
        out->printEscapedXmlStringWithTag(method->description(), u"MethodDesc");
        out->appendString(u"<Args>\n");
        for (unsigned i = 0; i < method->numArgs(); ++i) {
            const ScriptHookMethodArgInfo* arg = method->nthArg(i);
            if (!arg)
                continue;
            out->appendString(u"<Arg>");
            out->printEscapedXmlStringWithTag(arg->name.chars(), u"Name");
            out->printEscapedXmlStringWithTag(arg->description.chars(), u"Desc");
            out->printEscapedXmlStringWithTag(arg->optional ? u"1" : u"0", u"Optional");
            out->appendString(u"</Arg>");
        }
        out->appendString(u"</Args>\n");
    }
    out->appendString(u"</Node>\n");
}

void PrintSuccessNode(PixAvManSyncSession* session, PixScriptHookNode* node, bool literalHead)
{
    PoPrintableTbufChain* out = session->outputText(AvManResultXml);
    if (literalHead) {
        out->appendString(u"<Answer>\n<Result>1</Result>\n");
    } else {
        out->appendString(u"<Answer>\n");
        PrintResult(out, 1);
    }
    PrintNode(out, node);
    out->appendString(u"</Answer>\n");
}

struct FormSpec
{
    const WChar* heading;
    const WChar* opening;
    std::vector<const WChar*> inputs;  // each with one %s: the input's name
    std::vector<const WChar*> names;
    const WChar* submit;
};

bool NoKeys(PixAvManSyncSession* session)
{
    PoxHttpQuery* q = session->httpQuery();
    return !q || q->numKeys() == 0;
}

void PrintForm(PixAvManSyncSession* session, const WChar* command, const FormSpec& form)
{
    PoPrintableTbufChain* out = session->outputText(AvManResultText);
    out->appendString(u"<HTML>\n");
    out->appendString(form.heading);
    out->print(form.opening, u"ScriptHook", command);
    for (size_t i = 0; i < form.inputs.size(); ++i)
        out->print(form.inputs[i], form.names[i]);
    out->appendString(form.submit);
    out->appendString(u"  </FORM>\n");
    out->appendString(u"</HTML>\n");
}

void PrintNoNode(PixAvManSyncSession* session, const WChar* path)
{
    PrintError(session, ErrorNoNode, StaticBufPrintfU(u"No node exists at path '%s'", path));
}

const WChar* const SetPathLine = u"    Path <INPUT NAME=%s LENGTH=\"60\"><BR>\n";

PixScriptHookNode* Lookup(PixEnvironment* environment, const WChar* path)
{
    PixScriptHookNode* root = GetScriptHookRootNode(environment);
    return root ? ScriptHookNodeAtPath(root, path) : nullptr;
}

}  // namespace

ScriptHookService::ScriptHookService() : AvManSynchronousMixInBase(u"ScriptHook", nullptr, false)
{
    addSyncCommand(u"Get Node", u"Get", &ScriptHookService::get);
    addSyncCommand(u"Browse", u"Browse", &ScriptHookService::browse);
    addSyncCommand(u"Set Node Value", u"Set", &ScriptHookService::set);
    addSyncCommand(u"Invoke Method Node", u"Invoke", &ScriptHookService::invoke);
    addSyncCommand(u"Wait For Node To Change", u"Wait", &ScriptHookService::wait);
}

void ScriptHookService::ensureRoot()
{
    if (GetScriptHookRootNode(environment_))
        return;
    ScriptHookContainerMixInBase* root = NewScriptHookContainerNode();
    // The environment keeps the new node's reference.
    SetScriptHookRootNode(environment_, root);
}

void ScriptHookService::get(PixFiber* fiber, PixAvManSyncSession* session)
{
    if (NoKeys(session)) {
        PrintForm(session, u"Get",
                  {u"  <H2>Get Node</H2>\n", u"  <FORM METHOD=GET ACTION=/%s/%s>\n", {u"    Path <INPUT NAME=%s><BR>\n"},
                   {u"Path"}, u"    <INPUT TYPE=SUBMIT VALUE=Submit>\n"});
        return;
    }
    const WChar* path = nullptr;
    if (!session->inputValue(u"Path", &path, fiber))
        return;
    NodeRef node(Lookup(environment_, path));
    if (!node.node) {
        PrintNoNode(session, path);
        return;
    }
    PrintSuccessNode(session, node.node, true);
}

void ScriptHookService::set(PixFiber* fiber, PixAvManSyncSession* session)
{
    if (NoKeys(session)) {
        PrintForm(session, u"Set",
                  {u"  <H2>Set Node Value</H2>\n", u"  <FORM METHOD=GET ACTION=/%s/%s>\n",
                   {SetPathLine, u"    Value <INPUT NAME=%s LENGTH=\"60\"><BR>\n"}, {u"Path", u"Value"},
                   u"    <INPUT TYPE=SUBMIT VALUE=\"Set Value\">\n"});
        return;
    }
    const WChar* path = nullptr;
    const WChar* value = nullptr;
    if (!session->inputValue(u"Path", &path, fiber) || !session->inputValue(u"Value", &value, fiber))
        return;
    NodeRef node(Lookup(environment_, path));
    if (!node.node) {
        PrintNoNode(session, path);
        return;
    }
    PixScriptHookValue* target = node.node->myScriptHookValue();
    if (!target) {
        PrintError(session, ErrorNotValue, u"Attempt to set value of a non-value node");
        return;
    }
    if (target->setValue(value) == 1) {
        PrintError(session, ErrorSetFailed, u"Attempting to set the value of the specified node failed");
        return;
    }
    PrintSuccessNode(session, node.node, false);
}

void ScriptHookService::invoke(PixFiber* fiber, PixAvManSyncSession* session)
{
    if (NoKeys(session)) {
        PrintForm(session, u"Invoke",
                  {u"  <H2>Invoke Method Node</H2>\n", u"  <FORM METHOD=GET ACTION=/%s/%s>\n",
                   {SetPathLine, u"    Args <INPUT NAME=%s LENGTH=\"60\"> (arg1=val1&arg2=val2&...<BR>\n"},
                   {u"Path", u"Args"}, u"    <INPUT TYPE=SUBMIT VALUE=\"Invoke\">\n"});
        return;
    }
    const WChar* path = nullptr;
    if (!session->inputValue(u"Path", &path, fiber))
        return;
    NodeRef node(Lookup(environment_, path));
    if (!node.node) {
        PrintNoNode(session, path);
        return;
    }
    PixScriptHookMethod* method = node.node->myScriptHookMethod();
    if (!method) {
        PrintError(session, ErrorNotMethod, u"Attempt to invoke a non-method node");
        return;
    }
    const WChar* argsText = session->httpQuery()->value(u"Args");
    PoxHttpQuery args;
    args.setUnescapedQueryString(argsText ? argsText : u"");
    ScriptHookMethodResult result;
    const WaitResult waited = fiber->wait(method->invoke(&result, &args));
    if (waited == WaitResultFailed) {
        int code = 0;
        const Name error = fiber->lastError(&code);
        PrintError(session, ErrorInvoke, StaticBufPrintfU(u"Error invoking method: %s", error.text()));
        fiber->clearError();
        return;
    }
    if (waited != WaitResultCompleted)
        return;
    PoPrintableTbufChain* out = session->outputText(AvManResultXml);
    out->appendString(u"<Answer>\n");
    PrintResult(out, 1);
    out->print(u"<%s>%d</%s>\n", u"ReturnCode", static_cast<int>(result.errorCode()), u"ReturnCode");
    out->printEscapedXmlStringWithTag(result.value() ? result.value() : u"", u"Value");
    out->appendString(u"</Answer>\n");
}

void ScriptHookService::wait(PixFiber* fiber, PixAvManSyncSession* session)
{
    if (NoKeys(session)) {
        PrintForm(session, u"Wait",
                  {u"  <H2>Wait For Node To Change</H2>\n", u"  <FORM METHOD=GET ACTION=\"/%s/%s\">\n",
                   {SetPathLine, u"    Version <INPUT NAME=%s> (the version that you have)<BR>\n"},
                   {u"Path", u"Version"}, u"    <INPUT TYPE=SUBMIT VALUE=\"Wait\">\n"});
        return;
    }
    const WChar* path = nullptr;
    u64 version = 0;
    if (!session->inputValue(u"Path", &path, fiber) || !session->inputValue(u"Version", &version, fiber))
        return;
    NodeRef node(Lookup(environment_, path));
    if (!node.node) {
        PrintNoNode(session, path);
        return;
    }
    if (node.node->version() == ScriptHookVersionUnsupported) {
        PrintError(session, ErrorNoVersioning, u"Attempt to wait on a node that doesn't support versioning");
        return;
    }
    ScriptHookWaitInfo info;
    const WaitResult waited =
        fiber->wait(node.node->newWaitForChangesRequest(&info, static_cast<unsigned>(version)));
    if (waited == WaitResultFailed) {
        int code = 0;
        const Name error = fiber->lastError(&code);
        PrintError(session, ErrorWait,
                   StaticBufPrintfU(u"Error encountered while waiting for node to change: %s", error.text()));
        fiber->clearError();
        return;
    }
    if (waited != WaitResultCompleted)
        return;
    PrintSuccessNode(session, node.node, false);
}

void ScriptHookService::browse(PixFiber* fiber, PixAvManSyncSession* session)
{
    if (NoKeys(session)) {
        PrintForm(session, u"Browse",
                  {u"  <H2>Browse</H2>\n", u"  <FORM METHOD=GET ACTION=/%s/%s>\n",
                   {u"    Path <INPUT NAME=%s VALUE=\"/\" LENGTH=\"60\"><BR>\n"}, {u"Path"},
                   u"    <INPUT TYPE=SUBMIT VALUE=\"Browse\">\n"});
        return;
    }
    const WChar* given = nullptr;
    if (!session->inputValue(u"Path", &given, fiber))
        return;
    PoPrintableTbufChain* out = session->outputText(AvManResultText);
    const Text shown = Esc(given);
    out->print(u"<HTML>\n<HEAD><TITLE>ScriptHook Browser: %s</TITLE></HEAD>\n", shown.c_str());
    out->print(u"<BODY>\n<H2>ScriptHook Browser: %s</H2>\n", shown.c_str());
    NodeRef node(Lookup(environment_, given));
    if (!node.node) {
        out->print(u"<P><B>No node exists at path '%s'</B>\n", shown.c_str());
        out->appendString(u"</BODY></HTML>\n");
        return;
    }
    Text path = given;
    if (!path.empty() && path[0] == u'/')
        path.erase(0, 1);
    const WChar* const link = u"<A HREF=\"%s?%s=/%s\">%s</A>";

    // The trail.
    out->print(link, u"Browse", u"Path", u"", u"/");
    out->appendString(u" ");
    size_t start = 0;
    bool first = true;
    for (size_t i = 0; i <= path.size(); ++i) {
        const bool end = i == path.size();
        if (!end && !(path[i] == u'/' && (i == 0 || path[i - 1] != u'\\')))
            continue;
        if (i > start) {
            Text name = path.substr(start, i - start);
            std::vector<WChar> buffer(name.begin(), name.end());
            buffer.push_back(0);
            RemoveEscapingFromString(buffer.data(), u'\\');
            Text plain = buffer.data();
            if (plain.size() > 65)
                plain.resize(65);
            if (!first)
                out->appendString(u" / ");
            first = false;
            out->print(link, u"Browse", u"Path", LinkPart(path.substr(0, i)).c_str(), Esc(plain.c_str()).c_str());
        }
        start = i + 1;
    }

    // The details.
    PixScriptHookNode* n = node.node;
    out->print(u"<P/>Node type: <B>%s</B>\n", TypeName(n->type()));
    out->print(u"<BR/>Node version: <B>%u</B>\n", n->version());
    const Text pathLink = LinkPart(path);
    const Text pathValue = Esc(path.c_str());
    const WChar* const hiddenPath = u"<INPUT NAME=\"%s\" TYPE=\"hidden\" VALUE=\"/%s\">\n";
    if (PixScriptHookContainer* container = n->myScriptHookContainer()) {
        out->appendString(u"<P/>Children:\n<UL>\n");
        struct Entry
        {
            Text name;
            ScriptHookNodeType type;
        };
        std::vector<Entry> entries;
        if (PixScriptHookContainerIterator* it = container->children()) {
            it->reset(ScriptHookNodeTypeNull);
            const ScriptHookChildInfo* info = nullptr;
            ScriptHookNodeType type = ScriptHookNodeTypeNull;
            while (it->next(&info, &type) == 0) {
                Text name = info->name;
                if (name.size() > ScriptHookNameMax)
                    name.resize(ScriptHookNameMax);
                entries.push_back({name, type});
            }
            it->deleteMe();
        }
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.type != b.type)
                return a.type < b.type;
            return WcsnicmpU(a.name.c_str(), b.name.c_str(), ScriptHookNameMax) < 0;
        });
        for (const Entry& e : entries) {
            WChar escaped[2 * ScriptHookNameMax + 1];
            Text copy = e.name;
            std::copy(copy.begin(), copy.end(), escaped);
            escaped[copy.size()] = 0;
            AddEscapingToString(escaped, 2 * ScriptHookNameMax + 1, u'\\', u'/');
            Text childPath = path.empty() ? Text(escaped) : path + u"/" + escaped;
            if (childPath.size() > 384)
                childPath.resize(384);
            const Text text = Esc(e.name.c_str()) + TypeSuffix(e.type);
            out->appendString(u"<LI>");
            out->print(link, u"Browse", u"Path", LinkPart(childPath).c_str(), text.c_str());
            if (e.type == ScriptHookNodeTypeValue) {
                NodeRef child(container->child(e.name.c_str()));
                PixScriptHookValue* value = child.node ? child.node->myScriptHookValue() : nullptr;
                if (value && value->value())
                    out->print(u" - %s", Esc(value->value()).c_str());
            }
            out->appendString(u"</LI>\n");
        }
        out->appendString(u"</UL>\n");
    } else if (PixScriptHookValue* value = n->myScriptHookValue()) {
        out->print(u"<P/>Node value: <B>%s</B>\n", Esc(value->value()).c_str());
        out->print(u"<FORM ACTION=\"/%s/%s\">\n", u"ScriptHook", u"Set");
        out->print(hiddenPath, u"Path", pathValue.c_str());
        out->print(u"<INPUT TYPE=\"text\" NAME=\"%s\">\n", u"Value");
        out->appendString(u"<INPUT TYPE=\"submit\" VALUE=\"Set Value\">\n");
        out->appendString(u"</FORM>\n");
    } else if (PixScriptHookMethod* method = n->myScriptHookMethod()) {
        out->print(u"<P/>Description: %s", Esc(method->description()).c_str());
        out->print(u"<FORM ACTION=\"/%s/%s\">\n", u"ScriptHook", u"Invoke");
        out->print(hiddenPath, u"Path", pathValue.c_str());
        if (method->numArgs() > 0) {
            out->appendString(u"Arguments:<BR/>\n");
            out->appendString(u"<TABLE BORDER=1>\n");
            out->appendString(u"<TR><TH>Name</TH><TH>Description</TH><TH>Optional?</TH></TR>\n");
            Text sample;
            for (unsigned i = 0; i < method->numArgs(); ++i) {
                const ScriptHookMethodArgInfo* arg = method->nthArg(i);
                if (!arg)
                    continue;
                out->print(u"<TR><TD>%s</TD><TD>%s</TD><TD ALIGN=\"center\">%s</TD></TR>\n",
                           Esc(arg->name.chars()).c_str(), Esc(arg->description.chars()).c_str(),
                           arg->optional ? u"Yes" : u"No");
                if (!sample.empty())
                    sample += u"&";
                sample += Text(arg->name.chars() ? arg->name.chars() : u"") + u"=value";
            }
            out->appendString(u"</TABLE>\n");
            out->appendString(u"Arguments to pass to the method (query-string format, eg. "
                              u"name1=value1&name2=value2)<BR/>\n");
            out->print(u"<INPUT TYPE=\"text\" NAME=\"%s\" VALUE=\"%s\" SIZE=\"60\"><BR/>\n", u"Args",
                       Esc(sample.c_str()).c_str());
        } else {
            out->appendString(u"No arguments required<BR/>\n");
        }
        out->appendString(u"<INPUT TYPE=\"submit\" VALUE=\"Invoke\">\n");
        out->appendString(u"</FORM>\n");
    }
    out->print(u"<FORM ACTION=\"/%s/%s\">\n", u"ScriptHook", u"Wait");
    out->print(hiddenPath, u"Path", pathValue.c_str());
    out->print(u"<INPUT NAME=\"%s\" TYPE=\"hidden\" VALUE=\"%u\">\n", u"Version", n->version());
    out->appendString(u"<INPUT TYPE=\"submit\" VALUE=\"Wait For Changes\">\n");
    out->appendString(u"</FORM>\n");
    out->appendString(u"<P/>");
    out->print(link, u"Get", u"Path", pathLink.c_str(), u"View node as XML");
    out->appendString(u"\n");
    out->appendString(u"</BODY></HTML>\n");
    (void)sLog;
}
