#include "Oidprop/OidpropBrowserService.h"

#include "AvManClient/PoxAvMan.h"

#include "Html/PoxHtmlPageBuilder.h"
#include "HttpQuery/PixStringMap.h"
#include "OidpropCommon/OidpropCommon.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Text = std::u16string;

template <typename... A>
Text F(const WChar* format, const A&... args)
{
    Text out(8192, u'\0');
    const int n = SnprintfU(out.data(), out.size(), format, args...);
    out.resize(n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), out.size() - 1));
    return out;
}

Text Esc(const StringId& s) { return HtmlEscape(s.chars() != nullptr ? s.chars() : u""); }
Text Esc(const WChar* s) { return HtmlEscape(s != nullptr ? s : u""); }
bool Same(const StringId& a, const StringId& b)
{
    return a.chars() != nullptr && b.chars() != nullptr && Text(a.chars()) == Text(b.chars());
}
unsigned long long Ull(u64 v) { return static_cast<unsigned long long>(v); }

class Service;
class Session;

// One watched oid: its loaded subtrees in load order and at most one load.
struct OidRecord final : PixRequester
{
    u64 oid = 0;
    std::vector<PixOidpropSubtree*> subtrees;
    StringId pendingName;
    PixTaskRequest* pending = nullptr;
    PixOidpropSubtree* out = nullptr;
    Session* waiting = nullptr;

    ~OidRecord()
    {
        if (pending != nullptr)
            pending->cancelRequest();
        for (PixOidpropSubtree* s : subtrees)
            s->release();
    }
    PixOidpropSubtree* loaded(const StringId& name) const
    {
        for (PixOidpropSubtree* s : subtrees)
            if (Same(s->name(), name))
                return s;
        return nullptr;
    }
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;
};

class Service final : public OidpropBrowserService, public PixAvManSessionFactory
{
public:
    ~Service()
    {
        for (auto& r : order_)
            delete r;
    }
    void setOidpropManager(PixOidpropManager* manager) override { manager_ = manager; }
    PixAvManSessionFactory* asAvManSessionFactory() override { return this; }
    void deleteMe() override { delete this; }
    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(u"oidpropBrowser", this); }
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return u"OidpropBrowserService"; }

    OidRecord* find(u64 oid) const
    {
        for (OidRecord* r : order_)
            if (r->oid == oid)
                return r;
        return nullptr;
    }
    void add(u64 oid)
    {
        auto* r = new OidRecord();
        r->oid = oid;
        order_.push_back(r);
    }

    PixOidpropManager* manager_ = nullptr;
    bool showFlags_ = false;
    std::vector<OidRecord*> order_;
};

class Session final : public PixAvManSession, private PixRequester
{
public:
    explicit Session(Service* service) : service_(service) {}
    void setAuthDoid(u64) override {}
    void setMethod(int) override {}
    void setCommand(const WChar* command) override { command_ = command != nullptr ? command : u""; }
    void setQuery(PixStringMap* query) override { query_ = query; }
    void setTbufChain(PoTbufChain* body) override
    {
        if (body != nullptr)
            body->deleteMe(TBUF_HERE);
    }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    void releaseSession() override { finish(); }
    void startRequest() override;

    // Answers of a load the session waits for.
    void loadDone() { mainPage(nullptr, false); }
    void loadFailed(const WChar* text) { mainPage(F(u"%s: %s", command_.c_str(), text != nullptr ? text : u"").c_str(), true); }
    void detach() { record_ = nullptr; }

private:
    const WChar* text(const WChar* key) const { return query_ != nullptr ? query_->value(key) : nullptr; }
    bool hasQuery() const { return query_ != nullptr && query_->numKeys() > 0; }
    bool oid(u64* out) const
    {
        const WChar* v = text(u"oid");
        if (v == nullptr || *v == 0)
            return false;
        WChar* end = nullptr;
        *out = StrtoullU(v, &end, 0);
        return end != v && *end == 0;
    }
    bool boolean(const WChar* key) const
    {
        const WChar* v = text(key);
        return v != nullptr && (Text(v) == u"1" || Text(v) == u"true");
    }

    void answer(const Text& page)
    {
        PixAvManRequester* r = requester_;
        requester_ = nullptr;
        if (r != nullptr) {
            PoPrintableTbufChain chain(TBUF_HERE);
            chain.appendString(page.c_str());
            r->onAvManResult(chain.getTbufChain(), AvManResultText);
        }
        finish();
    }
    void mainPage(const WChar* message, bool error)
    {
        Text page = u"<HTML>\n<A HREF=.>refresh</A>";
        if (message != nullptr)
            page += F(error ? u"<h3>error: %s</h3>\n" : u"<h3>%s</h3>\n", Esc(message).c_str());
        page += commandList() + oidTrees() + u"</HTML>\n";
        answer(page);
    }
    void errorPage(const Text& message) { mainPage(message.c_str(), true); }
    void formPage(const Text& form) { answer(u"<HTML>\n<A HREF=.>refresh</A>" + form + u"</HTML>\n"); }

    Text commandList() const
    {
        Text o = u"<p>Commands:</p>\n<ul type=disc>\n";
        o += u"<li>\n  <FORM METHOD=GET ACTION=/oidpropBrowser/addOid>\n    <INPUT TYPE=SUBMIT VALUE=\"add oid\"><INPUT "
             u"NAME=oid>\n  </FORM>\n</li>\n";
        o += u"<li>\n  <A HREF=/oidpropBrowser/setValue>set value</A> - or just click on the value in the tree display</li>\n";
        o += u"<li>\n  <A HREF=/oidpropBrowser/newSubtree>new subtree</A> - or just click on newSubtree next to the node</li>\n";
        o += u"<li>\n  <A HREF=/oidpropBrowser/getOrMakeSubtree>get or make subtree</A> - or just click on "
             u"getOrMakeSubtree next to the oid</li>\n";
        o += u"<li>\n  <A HREF=/oidpropBrowser/getOrMakeAndSet>get or make and set subtree</A></li>\n";
        o += F(u"<li>\n  <A HREF=/oidpropBrowser/showFlags?setting=%d>%s</A></li>\n", service_->showFlags_ ? 0 : 1,
               service_->showFlags_ ? u"hide flags" : u"show flags");
        return o + u"</ul>\n";
    }
    Text oidTrees() const
    {
        Text o = u"<p>Oids:</p>\n<ul type=disc>\n";
        for (OidRecord* r : service_->order_) {
            o += F(u"<li>\n%llu <A HREF=/oidpropBrowser/getOrMakeSubtree?oid=%llu&subtreeName=>getOrMakeSubtree</A>",
                   Ull(r->oid), Ull(r->oid));
            o += u"<ul type=disc>\n<li>\n" + subtreeByName(r, GetStringId(u"/")) + u"</li>\n</ul>\n</li>\n";
        }
        return o + u"</ul>\n";
    }
    Text subtreeByName(OidRecord* r, const StringId& name) const
    {
        if (PixOidpropSubtree* s = r->loaded(name))
            return node(r, s, s->rootNode(), true);
        StringId parent, base;
        OidpropSplitPathIntoPathAndBase(name, &parent, &base);
        const Text last = Text(name.chars()) == u"/" || base.isNull() ? Text(u"/") : Text(base.chars());
        Text o = u"<table cellspacing=0 cellpadding=5 border=0>\n<tr>\n<td height=1 width=10 BGCOLOR=#aaaaee>\n";
        o += HtmlEscape(last.c_str()) + u"</td>\n<td>\n";
        if (r->pending != nullptr && Same(r->pendingName, name))
            o += u"loading";
        else
            o += F(u"<A HREF=/oidpropBrowser/loadOidNode?oid=%llu&nodeToLoad=%s>load</A>", Ull(r->oid),
                   Esc(name).c_str());
        return o + u"</td>\n</tr>\n</table>\n";
    }
    Text node(OidRecord* r, PixOidpropSubtree* s, PixOidpropNode* n, bool rootRow) const;

    void dispatch();
    void addOid();
    void loadOidNode();
    void setValue();
    void deleteNode();
    void releaseSubtree();
    void setFlags();
    void newSubtree();
    void getOrMakeSubtree();
    void getOrMakeAndSet();
    // The oid input of the forms.
    static Text oidLine(u64 formOid)
    {
        return formOid != 0 ? F(u"    Oid: <INPUT NAME=oid VALUE=\"%llu\"><BR>\n", Ull(formOid))
                            : Text(u"    Oid: <INPUT NAME=oid><BR>\n");
    }
    // Starts a load of the subtree name of the record, which answers this session when it ends.
    void startLoad(OidRecord* r, const StringId& name, bool getOrMake);
    void sendUpdates(PixOidpropSubtree* s, const OidpropUpdate* u, int count)
    {
        PixTaskRequest* r = s->newUpdateRequest(u, count);
        if (r == nullptr) {
            errorPage(u"update request could not be made");
            return;
        }
        update_ = r;
        r->setRequester(this);
        r->startRequest();
    }
    void onRequestComplete() override
    {
        if (made_ != nullptr) {
            // The subtree of getOrMakeAndSet is there: both values go in one update request.
            made_ = nullptr;
            if (madeSubtree_ == nullptr)
                return errorPage(u"getOrMakeAndSet: no subtree");
            OidpropUpdate u[2];
            for (int i = 0; i < 2; ++i) {
                u[i].type = 2;
                u[i].path = GetStringId(setNodes_[i].c_str());
                u[i].value = GetStringId(setValues_[i].c_str());
            }
            return sendUpdates(madeSubtree_, u, 2);
        }
        update_ = nullptr;
        mainPage(u"update complete", false);
    }
    void onRequestError(int, const WChar* text) override
    {
        made_ = nullptr;
        update_ = nullptr;
        errorPage(text != nullptr ? text : u"");
    }
    void finish()
    {
        if (update_ != nullptr) {
            PixTaskRequest* r = update_;
            update_ = nullptr;
            r->cancelRequest();
        }
        if (made_ != nullptr) {
            PixTaskRequest* r = made_;
            made_ = nullptr;
            r->cancelRequest();
        }
        // The subtree getOrMakeAndSet made is not kept by the browser.
        if (madeSubtree_ != nullptr)
            madeSubtree_->release();
        madeSubtree_ = nullptr;
        if (record_ != nullptr && record_->waiting == this)
            record_->waiting = nullptr;
        delete this;
    }

    Service* service_;
    Text command_;
    PixStringMap* query_ = nullptr;
    PixAvManRequester* requester_ = nullptr;
    PixTaskRequest* update_ = nullptr;
    OidRecord* record_ = nullptr;
    PixTaskRequest* made_ = nullptr;
    PixOidpropSubtree* madeSubtree_ = nullptr;
    Text setNodes_[2];
    Text setValues_[2];

    friend struct OidRecord;
};

Text Session::node(OidRecord* r, PixOidpropSubtree* s, PixOidpropNode* n, bool rootRow) const
{
    const unsigned long long oid = Ull(r->oid);
    const Text subtree = Esc(s->name());
    const Text relative = Esc(n->nameRelativeToSubtree());
    const StringId nameId = n->name();
    Text o = u"<table cellspacing=0 cellpadding=5 border=0>\n<tr>\n";
    o += rootRow ? u"<td height=1 width=10 BGCOLOR=#aaaaee>\n" : u"<td height=1 width=10 BGCOLOR=#ffccaa>\n";
    o += rootRow ? subtree : Esc(nameId);
    o += u"</td>\n";
    if (rootRow && service_->showFlags_)
        o += F(u"<td height=1 width=10 BGCOLOR=#cccccc>\n<A HREF=/oidpropBrowser/setFlags?oid=%llu&subtreeName=%s>0x%x</A>"
               u"</td>\n",
               oid, subtree.c_str(), s->flags());
    const StringId value = n->value();
    const Text shown = value.isNull() ? Text(u"<font COLOR=\"#FF0000\">unset</font>") : Esc(value);
    o += F(u"<td>\n<A HREF=/oidpropBrowser/setValue?oid=%llu&subtreeName=%s&nodeName=%s>\"%s\"</A>\n</td>\n", oid,
           subtree.c_str(), relative.c_str(), shown.c_str());
    o += F(u"<td>\n<A HREF=/oidpropBrowser/deleteNode?oid=%llu&oidpropName=%s>delete</A>\n</td>\n", oid,
           Esc(n->fullName()).c_str());
    o += F(u"<td>\n<A HREF=/oidpropBrowser/newSubtree?oid=%llu&subtree=%s&node=%s>newSubtree</A>\n</td>\n", oid,
           subtree.c_str(), relative.c_str());
    if (rootRow)
        o += F(u"<td>\n<A HREF=/oidpropBrowser/releaseSubtree?oid=%llu&subtreeName=%s>release</A></td>\n", oid,
               subtree.c_str());
    o += u"</tr>\n</table>\n<ul type=disc>\n";
    for (u32 i = 0; i < n->numChildren(); ++i) {
        StringId name;
        PixOidpropNode* child = nullptr;
        if (!n->getChild(i, &name, &child) || name.isNull())
            continue;
        o += u"<li>\n";
        o += child != nullptr ? node(r, s, child, false) : subtreeByName(r, OidpropConcatenateNames(n->fullName(), name));
        o += u"</li>\n";
    }
    return o + u"</ul>\n";
}

void Session::startRequest()
{
    if (command_.empty()) {
        mainPage(nullptr, false);
        return;
    }
    dispatch();
}

void Session::dispatch()
{
    const Text& c = command_;
    if (c == u"addOid")
        addOid();
    else if (c == u"loadOidNode")
        loadOidNode();
    else if (c == u"setValue")
        setValue();
    else if (c == u"deleteNode")
        deleteNode();
    else if (c == u"releaseSubtree")
        releaseSubtree();
    else if (c == u"showFlags") {
        service_->showFlags_ = boolean(u"setting");
        mainPage(nullptr, false);
    } else if (c == u"setFlags")
        setFlags();
    else if (c == u"newSubtree")
        newSubtree();
    else if (c == u"getOrMakeSubtree")
        getOrMakeSubtree();
    else if (c == u"getOrMakeAndSet")
        getOrMakeAndSet();
    else {
        PixAvManRequester* r = requester_;
        requester_ = nullptr;
        const Text error = F(u"OidpropBrowserServiceSession: bad command, %s", c.c_str());
        finish();
        if (r != nullptr)
            r->onAvManRequestError(error.c_str(), -1, 0);
    }
}

void Session::addOid()
{
    u64 id = 0;
    if (!oid(&id))
        return errorPage(u"addOid: you must specify the oid");
    if (service_->find(id) != nullptr)
        return errorPage(u"addOid: I already know about this oid");
    service_->add(id);
    mainPage(nullptr, false);
}

void Session::loadOidNode()
{
    u64 id = 0;
    if (!oid(&id))
        return errorPage(u"loadOidNode: you must specify the oid");
    const WChar* nameText = text(u"nodeToLoad");
    if (nameText == nullptr)
        return errorPage(u"loadOidNode: you must specify the nodeToLoad");
    OidRecord* r = service_->find(id);
    if (r == nullptr)
        return errorPage(u"loadOidNode: I don't know about this oid yet, add it first");
    const StringId name = GetStringId(nameText);
    if (r->pending != nullptr)
        return errorPage(F(u"load request already in progress for subtree \"%s\"", r->pendingName.chars()));
    if (r->loaded(name) != nullptr)
        return errorPage(F(u"subtree \"%s\" already loaded", nameText));
    bool networked = false;
    if (!OidpropNameIsSubtreeRoot(name, &networked))
        return errorPage(F(u"\"%s\" isn't a valid subtree name", nameText));
    if (Text(nameText) != u"/" && r->loaded(GetStringId(u"/")) == nullptr)
        return errorPage(u"you must load the root before you load any other subtree for this oid");
    startLoad(r, name, false);
}

void Session::startLoad(OidRecord* r, const StringId& name, bool getOrMake)
{
    if (service_->manager_ == nullptr)
        return errorPage(F(u"%s: no oidprop database", command_.c_str()));
    PixTaskRequest* request = getOrMake ? service_->manager_->newGetOrMakeSubtreeRequest(r->oid, name, StringIdNull, &r->out)
                                        : service_->manager_->newGetSubtreeRequest(r->oid, name, StringIdNull, &r->out);
    if (request == nullptr)
        return errorPage(F(u"%s: no request", command_.c_str()));
    r->pending = request;
    r->pendingName = name;
    r->waiting = this;
    record_ = r;
    request->setRequester(r);
    request->startRequest();
}

void OidRecord::onRequestComplete()
{
    pending = nullptr;
    pendingName = StringIdNull;
    if (out != nullptr)
        subtrees.push_back(out);
    out = nullptr;
    Session* s = waiting;
    waiting = nullptr;
    if (s != nullptr) {
        s->detach();
        s->loadDone();
    }
}

void OidRecord::onRequestError(int, const WChar* text)
{
    pending = nullptr;
    pendingName = StringIdNull;
    out = nullptr;
    Session* s = waiting;
    waiting = nullptr;
    if (s != nullptr) {
        s->detach();
        s->loadFailed(text);
    }
}

void Session::setValue()
{
    const WChar* subtreeText = text(u"subtreeName");
    const WChar* nodeText = text(u"nodeName");
    const WChar* valueText = text(u"value");
    u64 id = 0;
    auto form = [&](u64 formOid, const WChar* value) {
        Text o = u"  <FORM METHOD=GET ACTION=/oidpropBrowser/setValue>\n    Set Value<BR>\n" + oidLine(formOid);
        o += F(u"    Subtree name: <INPUT NAME=subtreeName VALUE=\"%s\"><BR>\n", Esc(subtreeText).c_str());
        o += F(u"    Node name: <INPUT NAME=nodeName VALUE=\"%s\"><BR>\n", Esc(nodeText).c_str());
        o += F(u"    Value: <INPUT NAME=value VALUE=\"%s\"><BR>\n", Esc(value).c_str());
        o += u"    <INPUT TYPE=SUBMIT VALUE=\"set value\">\n  </FORM>\n";
        formPage(o);
    };
    if (!hasQuery())
        return form(0, nullptr);
    if (!oid(&id))
        return errorPage(u"setValue: you must specify the oid\n");
    const StringId nodeName = GetStringId(nodeText != nullptr ? nodeText : u"");
    if (OidpropContainsADoubleSlash(nodeName))
        return errorPage(F(u"setValue: nodeName %s is invalid", nodeText));
    OidRecord* r = service_->find(id);
    if (r == nullptr)
        return errorPage(F(u"setValue: oid %llu hasn't been added", Ull(id)));
    PixOidpropSubtree* s = r->loaded(GetStringId(subtreeText != nullptr ? subtreeText : u""));
    if (s == nullptr)
        return errorPage(F(u"setValue: oid %llu, subtree %s hasn't been loaded", Ull(id), subtreeText != nullptr ? subtreeText : u""));
    if (valueText != nullptr) {
        OidpropUpdate u;
        u.type = 2;
        u.path = nodeName;
        u.value = GetStringId(valueText);
        return sendUpdates(s, &u, 1);
    }
    PixOidpropNode* n = s->rootNode() != nullptr ? s->rootNode()->child(nodeName) : nullptr;
    const StringId current = n != nullptr ? n->value() : StringIdNull;
    form(id, current.chars());
}

void Session::deleteNode()
{
    if (!hasQuery())
        return formPage(u"  <FORM METHOD=GET ACTION=/oidpropBrowser/deleteNode>\n    Delete Node<BR>\n    Oid: <INPUT "
                        u"NAME=oid><BR>\n    Oidprop name: <INPUT NAME=oidpropName><BR>\n    <INPUT TYPE=SUBMIT "
                        u"VALUE=\"set value\">\n  </FORM>\n");
    u64 id = 0;
    if (!oid(&id))
        return errorPage(u"deleteNode: you must specify the oid\n");
    const WChar* nameText = text(u"oidpropName");
    const StringId name = GetStringId(nameText != nullptr ? nameText : u"");
    if (OidpropContainsADoubleSlash(name))
        return errorPage(F(u"deleteNode: oidpropName %s is invalid", nameText));
    OidRecord* r = service_->find(id);
    if (r == nullptr)
        return errorPage(F(u"deleteNode: oid %llu hasn't been added", Ull(id)));
    // Only absolute names have an enclosing subtree.
    if (nameText == nullptr || nameText[0] != u'/')
        return errorPage(F(u"deleteNode: oidpropName %s is invalid", nameText != nullptr ? nameText : u""));
    StringId subtreeName, nodePath;
    if (Text(nameText) == u"/") {
        subtreeName = GetStringId(u"/");
        nodePath = GetStringId(u"");
    } else {
        OidpropSplitOidpropNameIntoSubtreeAndNode(name, &subtreeName, &nodePath);
    }
    PixOidpropSubtree* s = r->loaded(subtreeName);
    if (s == nullptr)
        return errorPage(F(u"deleteNode: oid %llu, subtree %s hasn't been loaded", Ull(id),
                           subtreeName.chars() != nullptr ? subtreeName.chars() : u""));
    OidpropUpdate u;
    u.type = 2;
    u.path = nodePath;
    u.value = StringIdNull;
    u.recursive = 1;
    sendUpdates(s, &u, 1);
}

void Session::releaseSubtree()
{
    u64 id = 0;
    if (!oid(&id))
        return errorPage(u"releaseSubtree: you must specify the oid\n");
    OidRecord* r = service_->find(id);
    if (r == nullptr)
        return errorPage(F(u"releaseSubtree: oid %llu hasn't been added", Ull(id)));
    const WChar* nameText = text(u"subtreeName");
    if (nameText == nullptr)
        return errorPage(u"releaseSubtree: you must specify the subtreeName");
    PixOidpropSubtree* s = r->loaded(GetStringId(nameText));
    if (s == nullptr)
        return errorPage(F(u"releaseSubtree: oid %llu, subtree %s hasn't been loaded", Ull(id), nameText));
    if (text(u"really") != nullptr) {
        r->subtrees.erase(std::find(r->subtrees.begin(), r->subtrees.end(), s));
        s->release();
        return mainPage(F(u"oid %llu, subtree %s released", Ull(id), nameText).c_str(), false);
    }
    Text o = u"  <FORM METHOD=GET ACTION=/oidpropBrowser/releaseSubtree>\n    Release Subtree<BR>\n";
    o += F(u"    Oid: <INPUT NAME=oid VALUE=\"%llu\"><BR>\n", Ull(id));
    o += F(u"    Subtree: <INPUT NAME=subtreeName VALUE=\"%s\"><BR>\n", Esc(nameText).c_str());
    o += u"    <INPUT NAME=really VALUE=1 type=hidden><BR>\n    <INPUT TYPE=SUBMIT VALUE=\"release subtree\">\n  "
         u"</FORM>\n";
    formPage(o);
}

void Session::setFlags()
{
    u64 id = 0;
    if (!oid(&id))
        return errorPage(u"setFlags: you must specify the oid\n");
    const WChar* nameText = text(u"subtreeName");
    OidRecord* r = service_->find(id);
    if (r == nullptr)
        return errorPage(F(u"setFlags: oid %llu hasn't been added", Ull(id)));
    PixOidpropSubtree* s = r->loaded(GetStringId(nameText != nullptr ? nameText : u""));
    if (s == nullptr)
        return errorPage(F(u"setFlags: oid %llu, subtree %s hasn't been loaded", Ull(id), nameText != nullptr ? nameText : u""));
    if (boolean(u"reallySet")) {
        OidpropUpdate u;
        u.type = 4;
        u.flags = (boolean(u"writeByOwner") ? 1u : 0u) | (boolean(u"writeByAll") ? 2u : 0u) |
                  (boolean(u"readByOwner") ? 4u : 0u) | (boolean(u"readByAll") ? 8u : 0u);
        return sendUpdates(s, &u, 1);
    }
    const u32 f = s->flags();
    auto checked = [&](u32 bit) { return (f & bit) != 0 ? u"CHECKED" : u""; };
    Text o = u"  <FORM METHOD=GET ACTION=/oidpropBrowser/setFlags>\n    Set Flags<BR>\n";
    o += F(u"    Oid: <INPUT NAME=oid VALUE=\"%llu\"><BR>\n", Ull(id));
    o += F(u"    Subtree name: <INPUT NAME=subtreeName VALUE=\"%s\"><BR>\n", Esc(nameText).c_str());
    o += u"    Flags:<BR>\n";
    o += F(u"    Write by Owner: <INPUT NAME=writeByOwner TYPE=\"checkbox\" %s VALUE=\"1\"><BR>\n", checked(1));
    o += F(u"    Write by All:   <INPUT NAME=writeByAll TYPE=\"checkbox\" %s VALUE=\"1\"><BR>\n", checked(2));
    o += F(u"    Read by Owner:  <INPUT NAME=readByOwner TYPE=\"checkbox\" %s VALUE=\"1\"><BR>\n", checked(4));
    o += F(u"    Read by All:    <INPUT NAME=readByAll TYPE=\"checkbox\" %s VALUE=\"1\"><BR>\n", checked(8));
    o += u"    <INPUT NAME=reallySet VALUE=1 type=hidden><BR>\n    <INPUT TYPE=SUBMIT VALUE=\"set flags\">\n  </FORM>\n";
    formPage(o);
}

void Session::newSubtree()
{
    const WChar* subtreeText = text(u"subtree");
    const WChar* nodeText = text(u"node");
    const WChar* relText = text(u"relSubtreeName");
    u64 id = 0;
    if (hasQuery() && !oid(&id))
        return errorPage(u"newSubtree: you must specify the oid\n");
    if (!hasQuery() || relText == nullptr) {
        Text o = u"  <FORM METHOD=GET ACTION=/oidpropBrowser/newSubtree>\n    New Subtree<BR>\n" + oidLine(id);
        o += F(u"    Subtree: <INPUT NAME=subtree VALUE=\"%s\"><BR>\n", Esc(subtreeText).c_str());
        o += F(u"    Node path: <INPUT NAME=node VALUE=\"%s\"><BR>\n", Esc(nodeText).c_str());
        o += u"    Relative name of new subtree: <INPUT NAME=relSubtreeName VALUE=\"\"><BR>\n";
        o += u"    <INPUT TYPE=SUBMIT VALUE=\"new subtree\">\n  </FORM>\n";
        return formPage(o);
    }
    const WChar* subtree = subtreeText != nullptr ? subtreeText : u"";
    const WChar* nodePath = nodeText != nullptr ? nodeText : u"";
    OidRecord* r = service_->find(id);
    if (r == nullptr)
        return errorPage(F(u"newSubtree: oid %llu hasn't been added", Ull(id)));
    PixOidpropSubtree* s = r->loaded(GetStringId(subtree));
    if (s == nullptr)
        return errorPage(F(u"newSubtree: oid %llu, subtree %s hasn't been loaded", Ull(id), subtree));
    const StringId nodeName = GetStringId(nodePath);
    if (OidpropContainsADoubleSlash(nodeName))
        return errorPage(F(u"newSubtree: oid %llu, node %s is invalid", Ull(id), nodePath));
    PixOidpropNode* n = s->rootNode();
    if (n != nullptr && *nodePath != 0)
        n = n->child(nodeName);
    if (n == nullptr)
        return errorPage(F(u"newSubtree: oid %llu, subtree %s, node %s doesn't seem valid", Ull(id), subtree, nodePath));
    const StringId rel = GetStringId(relText);
    if (*relText == 0 || OidpropContainsADoubleSlash(rel))
        return errorPage(F(u"newSubtree: oid %llu, new subtreename %s is invalid", Ull(id), relText));
    OidpropUpdate u;
    u.type = 5;
    u.path = OidpropConcatenateNames(n->nameRelativeToSubtree(), rel);
    u.flags = s->flags();
    sendUpdates(s, &u, 1);
}

void Session::getOrMakeSubtree()
{
    const WChar* nameText = text(u"subtreeName");
    u64 id = 0;
    const bool known = oid(&id);
    if (hasQuery()) {
        if (!known)
            return errorPage(u"getOrMakeSubtree: you must specify the oid");
        if (nameText == nullptr)
            return errorPage(u"getOrMakeSubtree: you must specify the subtreeName");
        OidRecord* r = service_->find(id);
        if (r == nullptr)
            return errorPage(u"getOrMakeSubtree: I don't know about this oid yet, add it first");
        const StringId name = GetStringId(nameText);
        if (r->loaded(name) != nullptr)
            return errorPage(F(u"subtree \"%s\" already loaded", nameText));
        if (r->pending != nullptr)
            return errorPage(F(u"load request already in progress for \"%s\"", r->pendingName.chars()));
        if (boolean(u"really")) {
            bool networked = false;
            if (!OidpropNameIsSubtreeRoot(name, &networked))
                return errorPage(u"getOrMakeSubtree: you did not specify a valid subtree name");
            if (!OidpropPathContainsSubpath(name, GetStringId(u"/"), nullptr))
                return errorPage(u"getOrMakeSubtree: you did not specify a valid subtree name, the path must be absolute");
            return startLoad(r, name, true);
        }
    }
    Text o = u"  <FORM METHOD=GET ACTION=/oidpropBrowser/getOrMakeSubtree>\n    Get or Make Subtree<BR>\n" + oidLine(id);
    o += F(u"    Subtree name: <INPUT NAME=subtreeName VALUE=\"%s\"><BR>\n", Esc(nameText).c_str());
    o += u"    <INPUT NAME=really VALUE=1 type=hidden><BR>\n    <INPUT TYPE=SUBMIT VALUE=\"set value\">\n  </FORM>\n";
    formPage(o);
}

void Session::getOrMakeAndSet()
{
    u64 id = 0;
    const WChar* nameText = text(u"subtreeName");
    const WChar* keys[4] = {u"nodeName1", u"value1", u"nodeName2", u"value2"};
    const WChar* given[4];
    for (int i = 0; i < 4; ++i)
        given[i] = text(keys[i]);
    if (hasQuery()) {
        if (!oid(&id))
            return errorPage(u"getOrMakeAndSet: you must specify the oid");
        if (nameText == nullptr)
            return errorPage(u"getOrMakeAndSet: you must specify the subtreeName");
        if (given[0] == nullptr || given[2] == nullptr)
            return errorPage(u"getOrMakeAndSet: you must specify the nodeName");
        if (given[1] == nullptr)
            return errorPage(u"getOrMakeAndSet: you must specify the value1");
        if (given[3] == nullptr)
            return errorPage(u"getOrMakeAndSet: you must specify the value2");
        if (boolean(u"really")) {
            const StringId name = GetStringId(nameText);
            bool networked = false;
            if (!OidpropNameIsSubtreeRoot(name, &networked))
                return errorPage(u"getOrMakeAndSet: you did not specify a valid subtree name");
            if (OidpropContainsADoubleSlash(GetStringId(given[0])))
                return errorPage(u"getOrMakeAndSet: you did not specify a valid name for node 1");
            if (OidpropContainsADoubleSlash(GetStringId(given[2])))
                return errorPage(u"getOrMakeAndSet: you did not specify a valid name for node 2");
            if (service_->manager_ == nullptr)
                return errorPage(u"getOrMakeAndSet: no oidprop database");
            setNodes_[0] = given[0];
            setValues_[0] = given[1];
            setNodes_[1] = given[2];
            setValues_[1] = given[3];
            PixTaskRequest* request = service_->manager_->newGetOrMakeSubtreeRequest(id, name, StringIdNull, &madeSubtree_);
            if (request == nullptr)
                return errorPage(u"getOrMakeAndSet: no request");
            made_ = request;
            request->setRequester(this);
            request->startRequest();
            return;
        }
    }
    Text o = u"  <FORM METHOD=GET ACTION=/oidpropBrowser/getOrMakeAndSet>\n    Get or make subtree and set a node value<BR>\n" +
             oidLine(id);
    o += F(u"    Subtree name: <INPUT NAME=subtreeName VALUE=\"%s\"><BR>\n", Esc(nameText).c_str());
    o += F(u"    Node1 To Set: <INPUT NAME=nodeName1 VALUE=\"%s\"><BR>\n", Esc(given[0]).c_str());
    o += F(u"    Value1: <INPUT NAME=value1 VALUE=\"%s\"><BR>\n", Esc(given[1]).c_str());
    o += F(u"    Node2 To Set: <INPUT NAME=nodeName2 VALUE=\"%s\"><BR>\n", Esc(given[2]).c_str());
    o += F(u"    Value2: <INPUT NAME=value2 VALUE=\"%s\"><BR>\n", Esc(given[3]).c_str());
    o += u"    <INPUT NAME=really VALUE=1 type=hidden><BR>\n    <INPUT TYPE=SUBMIT VALUE=\"set value\">\n  </FORM>\n";
    formPage(o);
}

PixAvManSession* Service::newAvManSession() { return new Session(this); }

}  // namespace

OidpropBrowserService* NewOidpropBrowserService() { return new Service(); }

OidpropBrowserService* RegisterOidpropBrowserService(PoxAvMan* serviceHost, PixOidpropManager* manager)
{
    OidpropBrowserService* browser = NewOidpropBrowserService();
    browser->setOidpropManager(manager);
    serviceHost->setAvManSessionFactory(u"oidpropBrowser", browser->asAvManSessionFactory());
    return browser;
}
