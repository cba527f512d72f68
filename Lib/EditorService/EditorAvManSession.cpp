#include "EditorService/PoxEditorAvManSessionFactory.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Causality/CausalityScopes.h"
#include "Editor/EditableObjectFunctions.h"
#include "Editor/EdpropFunctions.h"
#include "EditorService/EditorAnswerText.h"
#include "EditorService/HostObjectFaces.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Group/Group.h"
#include "HttpQuery/PixStringMap.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"
#include "ZamtaCore/Heap.h"
#include "Zamta/InterfaceStringId.h"

#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Editor");

constexpr const WChar* ServiceName = u"editor";

// Format arguments of a 64-bit width.
long long Sll(u64 v)
{
    return static_cast<long long>(v);
}
unsigned long long Ull(u64 v)
{
    return v;
}

class EditorFactory;


class EditorAvManSession final : public PixAvManSession, public PixAvManClientXmlUser
{
public:
    explicit EditorAvManSession(EditorFactory* factory) : factory_(factory) {}

    void setAuthDoid(u64 doid) override { userDoid_ = doid; }
    void setMethod(int method) override { method_ = method; }
    void setCommand(const WChar* command) override { command_ = command != nullptr ? command : u""; }
    void setQuery(PixStringMap* query) override
    {
        query_.clear();
        if (query == nullptr)
            return;
        for (u32 i = 0; i < query->numKeys(); ++i) {
            const WChar* key = query->nthKey(i);
            if (key == nullptr)
                continue;
            // Repeated keys keep their own values, in order.
            u32 seen = 0;
            for (u32 j = 0; j < i; ++j)
                if (query->nthKey(j) != nullptr && std::u16string_view(query->nthKey(j)) == key)
                    ++seen;
            std::vector<const WChar*> all(seen + 1);
            u32 count = seen + 1;
            const WChar* value = query->multiValues(key, all.data(), &count) && count > seen ? all[seen] : nullptr;
            query_.setValue(key, value != nullptr ? value : u"", false);
        }
    }
    void setTbufChain(PoTbufChain* body) override
    {
        if (body != nullptr)
            TbufChainDelete(body, TBUF_HERE);
    }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    void startRequest() override;
    void releaseSession() override { end(); }

    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

private:
    ~EditorAvManSession() = default;

    // Answers and ends the session.
    void answer(PoPrintableTbufChain* chain, int type);
    void refuse(const WChar* text);
    // "<Answer><Error>...</Error></Answer>", result type 2. Outside texts are escaped.
    void errorAnswer(const WChar* message, bool escape = false);
    void end();

    void indexPage();
    void form();
    bool readDoid();
    PixEditableObject* editableOf(PiDira* dira);

    void view();
    void getEdprops();
    void setEdprops();
    void finishSetEdprops();

    EditorFactory* factory_;
    u64 userDoid_ = 0;
    int method_ = 0;
    std::u16string command_;
    PoxHttpQuery query_;
    PixAvManRequester* requester_ = nullptr;
    u64 doid_ = 0;
    u64 scompid_ = 0;
    u64 scorse_ = 0;
    PoTbufChain* edprops_ = nullptr;
    PixAvManClient* sceneRequest_ = nullptr;
    std::u16string sclasup_;
    bool haveSclasup_ = false;
    int errors_ = 0;
};

class EditorFactory final : public PoxEditorAvManSessionFactory
{
public:
    void registerWithHost(PixAvManServiceHost* host) override
    {
        host_ = host;
        if (host != nullptr)
            host->registerAvManService(ServiceName, this);
    }
    PixAvManSession* newAvManSession() override
    {
        FidSystemScope system;
        return ZAMTA_NEW_TAG("EditorAvManSession", SystemNew, false) EditorAvManSession(this);
    }
    const WChar* description() override { return u"Editor service"; }
    void setEnvironment(PixEnvironment* environment) override
    {
        environment_ = environment;
        if (environment == nullptr)
            return;
        rovivCompass_ = environment->variable(RovivCompassEnvName, nullptr);
        hostMan_ = static_cast<PixHostMan*>(environment->variable(StringId(HostManEnvName), nullptr));
    }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { clients_ = factory; }
    void deleteMe() override
    {
        setRunMode(RunModeReboot);
        delete this;
    }
    void setRunMode(RunMode mode) override
    {
        if (mode == RunModeOperating) {
            if (state_ == RunModeReboot)
                state_ = RunModeOperating;
            return;
        }
        host_ = nullptr;
        environment_ = nullptr;
        rovivCompass_ = nullptr;
        hostMan_ = nullptr;
        clients_ = nullptr;
        state_ = RunModeReboot;
    }
    RunMode runMode() override { return state_; }

    PixHostMan* hostMan() const { return hostMan_; }
    PoxAvManClientFactory* clients() const { return clients_; }

private:
    PixAvManServiceHost* host_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    void* rovivCompass_ = nullptr;
    PixHostMan* hostMan_ = nullptr;
    PoxAvManClientFactory* clients_ = nullptr;
    RunMode state_ = RunModeReboot;
};

void EditorAvManSession::answer(PoPrintableTbufChain* chain, int type)
{
    PixAvManRequester* requester = requester_;
    PoTbufChain* out = chain->getTbufChain();
    end();
    if (requester != nullptr)
        requester->onAvManResult(out, type);
    else if (out != nullptr)
        TbufChainDelete(out, TBUF_HERE);
}

void EditorAvManSession::refuse(const WChar* text)
{
    PixAvManRequester* requester = requester_;
    std::u16string copy(text);
    end();
    if (requester != nullptr)
        requester->onAvManRequestError(copy.c_str(), -1, 0);
}

void EditorAvManSession::errorAnswer(const WChar* message, bool escape)
{
    PoPrintableTbufChain chain(TBUF_HERE);
    chain.appendString(u"<Answer>\n");
    if (escape) {
        chain.appendString(u"<Error>");
        XmlEntityEscapeStringToTbufChain(&chain, message);
        chain.appendString(u"</Error>\n");
    } else {
        chain.print(u"<Error>%s</Error>\n", message);
    }
    chain.appendString(u"</Answer>\n");
    answer(&chain, AvManResultXml);
}

void EditorAvManSession::end()
{
    if (edprops_ != nullptr) {
        TbufChainDelete(edprops_, TBUF_HERE);
        edprops_ = nullptr;
    }
    if (sceneRequest_ != nullptr) {
        PixAvManClient* request = sceneRequest_;
        sceneRequest_ = nullptr;
        request->avManClientRequest()->cancelRequest();
    }
    FidSystemScope system;
    delete this;
}

void EditorAvManSession::startRequest()
{
    ZLOG(sLog, 4, u"EditorAvManSession::startRequest: method %d, command %s\n", method_, command_.c_str());
    if (!DoidIsAdministrator(userDoid_)) {
        refuse(u"You don't have permission to perform this operation");
        return;
    }
    if (command_.empty()) {
        indexPage();
        return;
    }
    if (method_ != 1) {
        refuse(u"unknown command");
        return;
    }
    if (command_ == u"view" || command_ == u"setedprops" || command_ == u"getedprops") {
        if (query_.numKeys() == 0) {
            form();
            return;
        }
        if (command_ == u"view")
            view();
        else if (command_ == u"getedprops")
            getEdprops();
        else
            setEdprops();
        return;
    }
    errorAnswer(u"Unknown command");
}

void EditorAvManSession::indexPage()
{
    PoPrintableTbufChain chain(TBUF_HERE);
    chain.appendString(u"<HTML><ul>\n");
    for (const WChar* command : {u"view", u"setedprops", u"getedprops"})
        chain.print(u"<li><A HREF=/%s/%s>%s</A>\n", ServiceName, command, command);
    chain.appendString(u"</ul></HTML>\n");
    answer(&chain, AvManResultText);
}

void EditorAvManSession::form()
{
    PoPrintableTbufChain chain(TBUF_HERE);
    auto field = [&](const WChar* prompt, const WChar* name) {
        chain.appendString(prompt);
        chain.print(u"    <INPUT NAME=%s><BR>\n", name);
    };
    chain.appendString(u"<HTML>\n");
    chain.print(u"  <FORM METHOD=GET ACTION=/%s/%s>\n", ServiceName, command_.c_str());
    field(u"    What is the Doid of the object? ", u"doid");
    if (command_ == u"view") {
        field(u"    What is the path of the edprop you'd like to view? ", u"edprop");
    } else if (command_ == u"setedprops") {
        field(u"    What scomp, if any, does this object belong to? ", u"scompid");
        field(u"    Edprops ", u"edprops");
    } else {
        field(u"    Get clide too? ( 0 means no )", u"clideToo");
        field(u"    Include transient edprops? ( 0 means no )", u"edinctrn");
        field(u"    Ignore cluster-specific edprops? ( 0 means no )", u"ignoresc");
        chain.appendString(u"    Get edprops recursively?");
        chain.print(u"    <INPUT NAME=%s TYPE=\"checkbox\" VALUE=\"0\"><BR>\n", u"recursive");
        for (int i = 0; i < static_cast<int>(EditorMaxEdpropPaths); ++i)
            chain.print(u"    <INPUT NAME=%s%d><BR>\n", u"edprop", i);
    }
    chain.appendString(u"    <INPUT TYPE=SUBMIT VALUE=Submit>\n");
    chain.appendString(u"  </FORM>\n");
    chain.appendString(u"</HTML>\n");
    answer(&chain, AvManResultText);
}

bool EditorAvManSession::readDoid()
{
    if (query_.numericValue(u"doid", &doid_))
        return true;
    errorAnswer(u"bad ( or no ) doid for object to edit");
    return false;
}

PixEditableObject* EditorAvManSession::editableOf(PiDira* dira)
{
    PixEditableObject* editable = nullptr;
    const StringId name = InterfaceStringIdFromTypeInfo(typeid(PixEditableObject));
    if (!FidGuardedCall(dira, [&] { editable = static_cast<PixEditableObject*>(dira->getInterface(name, -1)); }))
        return nullptr;
    return editable;
}

void EditorAvManSession::view()
{
    if (!readDoid())
        return;
    const WChar* path = query_.value(u"edprop");
    if (path == nullptr) {
        errorAnswer(u"bad ( or no ) edprop");
        return;
    }
    WChar text[256];
    PixHostMan* hostMan = factory_->hostMan();
    PixDiraAdmin* admin = hostMan != nullptr ? hostMan->findDiraAdmin(doid_) : nullptr;
    if (admin == nullptr) {
        SnprintfU(text, 256, u"EditorAvManSession::startViewRequest - hostMan can't find diraAdmin for doid %lld",
                  Sll(doid_));
        errorAnswer(text);
        return;
    }
    PiDira* dira = admin->dira();
    if (dira == nullptr) {
        SnprintfU(text, 256, u"EditorAvManSession::startViewRequest - hostMan can't find doid %lld",
                  Sll(doid_));
        errorAnswer(text);
        return;
    }
    PixEditableObject* editable = editableOf(dira);
    if (editable == nullptr) {
        SnprintfU(text, 256, u"can't get editable interface on object %lld", Sll(doid_));
        errorAnswer(text);
        return;
    }
    PixEditableObject* owner = nullptr;
    u32 index = ~0u;
    EdpropValue value{};
    bool read = false;
    if (ResolveEdpropPathRecursive(path, editable, &owner, &index) == Ok && owner != nullptr && index != ~0u)
        FidGuardedCall(owner, [&] { read = owner->getEdpropValue(index, &value); });
    if (!read) {
        errorAnswer(u"Couldn't find that property");
        return;
    }
    PoXmlElement* element = NewXmlElement();
    element->setTag(u"answer");
    WriteEdpropValueIntoXmlElement(element, value);
    PoPrintableTbufChain chain(TBUF_HERE);
    element->printToTbufChain(&chain, true, true, false);
    element->deleteMe();
    answer(&chain, AvManResultText);
}

void EditorAvManSession::getEdprops()
{
    if (!readDoid())
        return;
    auto flag = [&](const WChar* key) {
        u64 n = 0;
        return query_.numericValue(key, &n) && n != 0;
    };
    const bool clideToo = flag(u"clideToo");
    const bool includeTransient = flag(u"edinctrn");
    const bool ignoreClusterSpecific = flag(u"ignoresc");
    const bool recursive = flag(u"recursive");

    std::vector<const WChar*> paths;
    u32 requested = 0;
    for (u32 i = 0; i < query_.numKeys(); ++i) {
        const WChar* key = query_.nthKey(i);
        if (key == nullptr || !std::u16string_view(key).starts_with(u"edprop"))
            continue;
        const WChar* value = query_.value(key);
        if (value == nullptr || *value == 0)
            continue;
        ++requested;
        if (paths.size() < EditorMaxEdpropPaths)
            paths.push_back(value);
    }
    if (requested > EditorMaxEdpropPaths)
        ZLOG(sLog, 2, u"EditorAvManSession: received request for %d edprop paths (> %d), only returning first %d",
             static_cast<int>(EditorMaxEdpropPaths), static_cast<int>(EditorMaxEdpropPaths),
             static_cast<int>(EditorMaxEdpropPaths));

    WChar text[320];
    PixHostMan* hostMan = factory_->hostMan();
    PixDiraAdmin* admin = hostMan != nullptr ? hostMan->findDiraAdmin(doid_) : nullptr;
    if (admin == nullptr) {
        SnprintfU(text, 320, u"EditorAvManSession::getEdprops - can't find diraAdmin for doid %lld",
                  Sll(doid_));
        errorAnswer(text);
        return;
    }
    if (admin->kind() != DiraAdminKindSob) {
        SnprintfU(text, 320, u"EditorAvManSession::getEdprops - doid %lld is not a sob, is a %d",
                  Sll(doid_), admin->kind());
        errorAnswer(text);
        return;
    }
    PiDira* dira = admin->dira();
    if (dira == nullptr) {
        SnprintfU(text, 320, u"EditorAvManSession::getEdprops - hostMan can't find PiDira for doid %lld",
                  Sll(doid_));
        errorAnswer(text);
        return;
    }
    StringId clide;
    if (clideToo)
        clide = admin->clide();
    PixEditableObject* editable = editableOf(dira);
    if (editable == nullptr) {
        SnprintfU(text, 320, u"can't get editable interface on object %lld", Sll(doid_));
        errorAnswer(text);
        return;
    }
    RunMode mode = RunModeNull;
    FidGuardedCall(editable, [&] { mode = editable->runMode(); });
    if (mode != RunModeOperating) {
        SnprintfU(text, 320, u"object %lld is not operating, so edprops are not accessible", Sll(doid_));
        errorAnswer(text);
        return;
    }
    PoXmlDocument* document =
        paths.empty()
            ? ExtractAttributesFromEditableObjectAsXmlDocument(editable, includeTransient, ignoreClusterSpecific)
            : ExtractSelectedEdpropsAsXmlDocument(editable, includeTransient, ignoreClusterSpecific,
                                                  static_cast<u32>(paths.size()), paths.data(), recursive);
    PoXmlElement* root = document != nullptr ? document->rootElement() : nullptr;
    if (root == nullptr) {
        if (document != nullptr)
            document->release();
        SnprintfU(text, 320,
                  u"unable to extract edprop(s) from doid %llu; PiEditableObject returned NULL Tbuf chain.  Perhaps "
                  u"the specific edprop you requested does not exist for this object.",
                  Ull(doid_));
        errorAnswer(text);
        return;
    }
    PoPrintableTbufChain printed(TBUF_HERE);
    root->printToTbufChain(&printed, true, true, false);
    document->release();
    if (printed.length() == 0) {
        SnprintfU(text, 320, u"unable to extract edprops from doid %llu (edprop chain is empty)", Ull(doid_));
        errorAnswer(text);
        return;
    }
    PoPrintableTbufChain chain(TBUF_HERE);
    chain.appendString(u"<Answer>\n");
    chain.appendString(u"<Success>success</Success>\n");
    if (clideToo && !clide.isNull())
        chain.print(u"<%s>%s</%s>\n", u"clide", XmlEntityEscapeStatic(clide.chars()), u"clide");
    chain.print(u"<%s>", u"edprops");
    chain.appendTbufChain(printed.getTbufChain());
    chain.print(u"</%s>\n", u"edprops");
    chain.appendString(u"</Answer>\n");
    answer(&chain, AvManResultText);
}

void EditorAvManSession::setEdprops()
{
    if (!readDoid())
        return;
    query_.numericValue(u"scompid", &scompid_);
    query_.numericValue(u"scorse", &scorse_);
    if (scompid_ == 0) {
        finishSetEdprops();
        return;
    }
    PoxAvManClientFactory* clients = factory_->clients();
    if (clients == nullptr) {
        errorAnswer(u"Unknown error");
        return;
    }
    sceneRequest_ = clients->newAvManClient(__FILE__, __LINE__);
    sceneRequest_->setAvManDoid(scompid_);
    sceneRequest_->setService(u"Scene");
    sceneRequest_->setCommand(u"notedoidchanged");
    PoxHttpQuery* query = sceneRequest_->httpQuery();
    query->setNumericValue(u"scompid", scompid_, true);
    if (scorse_ != 0)
        query->setNumericValue(u"scorse", scorse_, true);
    query->setNumericValue(u"doid", doid_, true);
    sceneRequest_->setXmlUser(this);
    sceneRequest_->avManClientRequest()->startRequest();
}

void EditorAvManSession::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    sceneRequest_ = nullptr;
    if (root != nullptr && root->nthTagElement(u"Success", 0) != nullptr) {
        if (PoXmlElement* sclasup = root->nthTagElement(u"sclasup", 0)) {
            sclasup_ = EditorElementText(sclasup);
            haveSclasup_ = true;
        }
        finishSetEdprops();
        return;
    }
    PoXmlElement* error = root != nullptr ? root->nthTagElement(u"Error", 0) : nullptr;
    errorAnswer(error != nullptr ? EditorElementText(error).c_str() : u"Unknown error", true);
}

void EditorAvManSession::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    sceneRequest_ = nullptr;
    std::vector<WChar> message(WcslenU(text != nullptr ? text : u"") + 256);
    SnprintfU(message.data(), message.size(),
              u"Request to edit doid %llu denied: \n\tRequest claimed scomp %llu owned doid, failed to update scomp: "
              u"%s.",
              Ull(doid_), Ull(scompid_), text != nullptr ? text : u"");
    errorAnswer(message.data(), true);
}

void EditorAvManSession::finishSetEdprops()
{
    if (edprops_ == nullptr) {
        const WChar* text = query_.value(u"edprops");
        if (text == nullptr) {
            errorAnswer(u"bad ( or no ) edprops");
            return;
        }
        PoPrintableTbufChain chain(TBUF_HERE);
        chain.appendString(text);
        PoTbufChain* ucs2 = chain.getTbufChain();
        edprops_ = ucs2 != nullptr ? ConvertUcs2ToUtf8(ucs2) : nullptr;
    }
    WChar text[256];
    PixHostMan* hostMan = factory_->hostMan();
    PixDiraAdmin* admin = hostMan != nullptr ? hostMan->findDiraAdmin(doid_) : nullptr;
    if (admin == nullptr) {
        SnprintfU(text, 256, u"EditorAvManSession::finishSetEdprops - hostMan can't find diraAdmin for doid %lld",
                  Sll(doid_));
        errorAnswer(text);
        return;
    }
    PiDira* dira = admin->dira();
    if (dira == nullptr) {
        SnprintfU(text, 256, u"EditorAvManSession::finishSetEdprops - hostMan can't find doid %lld",
                  Sll(doid_));
        errorAnswer(text);
        return;
    }

    enum class Outcome { NoEditable, BadDocument, Applied };
    Outcome outcome = Outcome::BadDocument;
    u32 seen = 0;
    u32 changed = 0;
    bool completed = false;
    // The document is the session's: made and released outside the guard, so that an object
    // that dies while it is applied leaves nothing behind.
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    bool parsed = false;
    {
        SuspendCausalityIf suspend(true);
        completed = FidGuardedCall(dira, [&] {
            PixEditableObject* editable = static_cast<PixEditableObject*>(
                dira->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), -1));
            if (editable == nullptr) {
                outcome = Outcome::NoEditable;
                return;
            }
            {
                FidSystemScope system;
                PoTbufChain* copy = edprops_ != nullptr ? ConvertUtf8ToUcs2(edprops_->newCopy(TBUF_HERE)) : nullptr;
                parsed = copy != nullptr && document->readFromTbufChain(copy);
            }
            PoXmlElement* root = document->rootElement();
            if (!parsed && root == nullptr) {
                ZLOG(sLog, 3, u"EditorAvManSession::setEdpropsInObject: unable to xml parse the edprops tbuf chain\n");
            } else if (root == nullptr) {
                ZLOG(sLog, 3, u"EditorAvManSession::setEdpropsInObject: unable to find root in edprops xml doc\n");
            } else if (!parsed) {
                ZLOG(sLog, 3, u"EditorAvManSession::setEdpropsInObject: unable to xml parse the edprops tbuf chain\n");
            } else if (std::u16string_view(root->tag() != nullptr ? root->tag() : u"") != u"edprops") {
                ZLOG(sLog, 3,
                     u"EditorAvManSession::setEdpropsInObject: root of edprops tbuf chain is not AvManTagEdprops "
                     u"tag.\n");
            } else {
                ApplyAttributesFromXmlDocumenToEditableObject(root, editable, true, &seen, &changed, false);
                if (changed < seen) {
                    ZLOG(sLog, 3,
                         u"EditorAvManSession::setEdpropsInObject: error when calling "
                         u"ApplyAttributesFromXmlDocumenToEditableObject\n");
                    ZLOG(sLog, 3,
                         u"EditorAvManSession::setEdpropsInObject - I was asked to change %d edprops but I could "
                         u"only change %d of them.\n",
                         static_cast<int>(seen), static_cast<int>(changed));
                    ZLOG(sLog, 3, u"EditorAvManSession::setEdpropsInObject - asked to apply the following:\n%X\n",
                         root);
                }
                outcome = Outcome::Applied;
            }
        });
    }
    document->release();
    if (!completed) {
        errorAnswer(u"Object died while trying to modify properties");
        return;
    }
    if (outcome == Outcome::NoEditable) {
        SnprintfU(text, 256, u"can't get editable interface on object %lld", Sll(doid_));
        errorAnswer(text);
        return;
    }
    if (outcome == Outcome::BadDocument) {
        errorAnswer(u"error while trying to set edprops");
        return;
    }
    admin->wakeUp(true, true);
    if (admin->visClass() == 0)
        ZLOG(sLog, 3, u"after finishSetEdprops (%llu), dira still has visClass=0 RED SPIDER", Ull(doid_));
    admin->checkpointSob();
    PoPrintableTbufChain chain(TBUF_HERE);
    chain.appendString(u"<Answer>\n");
    chain.print(u"<%s>\n", u"setedprops");
    chain.appendString(u"<Success>\n");
    chain.print(u"<Pairs>%d</Pairs>\n", static_cast<int>(seen));
    chain.print(u"<Errors>%d</Errors>\n", errors_);
    chain.appendString(u"</Success>\n");
    chain.print(u"</%s>\n", u"setedprops");
    if (haveSclasup_) {
        chain.print(u"<%s>", u"sclasup");
        XmlEntityEscapeStringToTbufChain(&chain, sclasup_.c_str());
        chain.print(u"</%s>", u"sclasup");
    }
    chain.appendString(u"</Answer>\n");
    answer(&chain, AvManResultXml);
}

}  // namespace

PoxEditorAvManSessionFactory* NewEditorAvManSessionFactory()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("EditorAvManSessionFactory", SystemNew, false) EditorFactory;
}
