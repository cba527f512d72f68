// The database's admin pages: its oids, an oid's loads, subscriptions and subtrees, a subtree's
// node tree, and requests sent by hand.
#include "Oidprop/OidpropDbInternal.h"

#include "AvManSession/AvManSessionMixIn.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "HttpQuery/PixStringMap.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/StringId.h"

#include <cstdlib>

namespace {

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

std::u16string Esc(const StringId& s)
{
    return HtmlEscape(s.isNull() ? u"" : s.chars());
}

class OidpropDbAvManSession final : public AvManSessionMixIn
{
public:
    explicit OidpropDbAvManSession(OidpropDb* db) : db_(db) {}
    void startRequest() override;

private:
    const WChar* value(const WChar* key) const { return query_ != nullptr ? query_->value(key) : nullptr; }
    bool flag(const WChar* key) const
    {
        const WChar* v = value(key);
        return v != nullptr && v[0] != 0 && !(v[0] == u'0' && v[1] == 0) && std::u16string(v) != u"false";
    }
    // The value of a key the command needs, or "you must specify the <key>" answered and false.
    bool required(const WChar* key, const WChar** out)
    {
        *out = value(key);
        if (*out != nullptr)
            return true;
        sendRequestError(StaticBufPrintfU(u"you must specify the %s", key));
        return false;
    }
    // The oid, or an error answered and false.
    bool oid(u64* out);
    StringId subtreeName() const
    {
        const WChar* v = value(u"subtree");
        return GetStringId(v != nullptr && v[0] != 0 ? v : u"/");
    }
    void appendMainPage(std::u16string& page);
    void appendOidTable(std::u16string& page);
    void appendNode(std::u16string& page, OidpropDbSubtree* subtree, OidpropDbNode* node);

    void mainPage();
    // "<p>what sent</p>" and the main page.
    void sendSentAndMainPage(const WChar* what)
    {
        std::u16string page;
        AppendPage(page, u"<p>%s sent</p>\n", what);
        appendMainPage(page);
        sendAnswer(page, AvManResultText);
    }
    // Answers the error and returns false when the database has no local store.
    bool needStore()
    {
        if (db_->store_ != nullptr)
            return true;
        sendRequestError(u"OidpropDbAvManSession: this oidpropDb has no local store");
        return false;
    }
    void setFlagsOrNewSubtree();
    void setOrUpdateValue();
    void subscribe();
    void printOids();
    void printOidInfo();
    void printSubtree();

    static const Command<OidpropDbAvManSession> sCommands[];

    OidpropDb* db_;
};

const AvManSessionMixIn::Command<OidpropDbAvManSession> OidpropDbAvManSession::sCommands[] = {
    {u"setFlagsOrNewSubtree", &OidpropDbAvManSession::setFlagsOrNewSubtree},
    {u"setOrUpdateValue", &OidpropDbAvManSession::setOrUpdateValue},
    {u"subscribe", &OidpropDbAvManSession::subscribe},
    {u"printOids", &OidpropDbAvManSession::printOids},
    {u"printOidInfo", &OidpropDbAvManSession::printOidInfo},
    {u"printSubtree", &OidpropDbAvManSession::printSubtree},
    {nullptr, nullptr},
};

void OidpropDbAvManSession::startRequest()
{
    dispatchAdminCommand(this, sCommands, &OidpropDbAvManSession::mainPage, u"OidpropDbAvManSession");
}

bool OidpropDbAvManSession::oid(u64* out)
{
    const WChar* v = value(u"oid");
    if (v == nullptr || v[0] == 0) {
        sendRequestError(u"you must specify the oid");
        return false;
    }
    u64 n = 0;
    for (const WChar* c = v; *c != 0; ++c) {
        if (*c < u'0' || *c > u'9') {
            sendRequestError(u"you must specify the oid");
            return false;
        }
        n = n * 10 + static_cast<u64>(*c - u'0');
    }
    *out = n;
    return true;
}

void OidpropDbAvManSession::appendOidTable(std::u16string& page)
{
    page += u"<p>Oids:</p>\n<table border=\"1\">\n";
    page += u"<tr><th>oid</th><th>pending loads</th><th>pending subscriptions</th><th>subtrees</th></tr>\n";
    for (unsigned i = 0; i < db_->oids_.members(); ++i) {
        OidpropDbOidInfo* info = db_->oids_.nthMember(i)->value;
        page += u"<tr>\n";
        AppendPage(page, u" <td><A HREF=printOidInfo?oid=%llu>%llu</A></td>\n", Ull(info->oid_), Ull(info->oid_));
        AppendPage(page, u" <td>%d</td>\n", int(info->loads_.size()));
        AppendPage(page, u" <td>%d</td>\n", int(info->subscriptions_.size()));
        AppendPage(page, u" <td>%d</td>\n", int(info->subtrees_.size()));
        page += u"</tr>\n";
    }
    page += u"</table>\n";
}

void OidpropDbAvManSession::appendMainPage(std::u16string& page)
{
    page += u"<HTML>\n";
    AppendPage(page, u"<p>This oidpropDb is %s</p>", db_->isLocal() ? u"local" : u"remote");
    appendOidTable(page);
}

void OidpropDbAvManSession::mainPage()
{
    std::u16string page;
    appendMainPage(page);
    sendAnswer(page, AvManResultText);
}

void OidpropDbAvManSession::setFlagsOrNewSubtree()
{
    u64 id;
    if (!oid(&id))
        return;
    if (!needStore())
        return;
    const u32 flags = (flag(u"writeByOwner") ? OidpropFlagWriteByOwner : 0) |
                      (flag(u"writeByAll") ? OidpropFlagWriteByAll : 0) |
                      (flag(u"readByOwner") ? OidpropFlagReadByOwner : 0) |
                      (flag(u"readByAll") ? OidpropFlagReadByAll : 0);
    db_->store_->newSubtree(nullptr, id, subtreeName(), 0, flags);
    sendSentAndMainPage(u"newSubtree");
}

void OidpropDbAvManSession::setOrUpdateValue()
{
    u64 id;
    if (!oid(&id))
        return;
    const WChar* path = nullptr;
    if (!required(u"path", &path))
        return;
    const WChar* text = nullptr;
    if (!required(u"value", &text))
        return;
    if (!needStore())
        return;
    db_->store_->setValue(nullptr, id, subtreeName(), GetStringId(path), GetStringId(text), 0, flag(u"update"));
    sendSentAndMainPage(u"setValue");
}

void OidpropDbAvManSession::subscribe()
{
    u64 id;
    if (!oid(&id))
        return;
    const WChar* path = nullptr;
    if (!required(u"path", &path))
        return;
    if (db_->source_ != nullptr)
        db_->source_->oidpropSubscribe(id, GetStringId(path), flag(u"makeIfNecessary"));
    sendSentAndMainPage(u"subscription");
}

void OidpropDbAvManSession::printOids()
{
    std::u16string page;
    appendOidTable(page);
    sendAnswer(page, AvManResultText);
}

void OidpropDbAvManSession::printOidInfo()
{
    u64 id;
    if (!oid(&id))
        return;
    std::u16string page = u"<A HREF=.>Up</A>\n<p></p>\n";
    OidpropDbOidInfo* info = db_->findOid(id);
    if (info == nullptr) {
        AppendPage(page, u"<h3>error, I don't know anything about oid %llu</h3>", Ull(id));
        sendAnswer(page, AvManResultText);
        return;
    }
    AppendPage(page, u"<h2>Information about oid %llu</h2>\n", Ull(id));
    page += u"<p>Pending load requests:</p>\n<table border=\"1\">\n<tr><th>name</th><th>File and Line</th></tr>\n";
    for (OidpropDbGetSubtreeRequest* load : info->loads_) {
        if (load == nullptr)
            continue;
        page += u"<tr>\n";
        AppendPage(page, u" <td>%s</td>\n", Esc(load->name_).c_str());
        AppendPage(page, u" <td>%s</td>\n", Esc(load->extra_).c_str());
        page += u"</tr>\n";
    }
    page += u"</table>\n<p>Pending subscriptions:</p>\n<table border=\"1\">\n<tr><th>name</th></tr>\n";
    for (const OidpropDbOidInfoSubscription& subscription : info->subscriptions_) {
        page += u"<tr>\n";
        AppendPage(page, u" <td>%s</td>\n", Esc(subscription.name).c_str());
        page += u"</tr>\n";
    }
    page += u"</table>\n<p>Subtrees:</p>\n<table border=\"1\">\n";
    page += u"<tr><th>name</th><th>refCount</th><th>delete event is active</th><th>synced</th><th>flags</th>"
            u"<th>version</th><th>numUsers</th><th>numUpdateRequests</th></tr>\n";
    for (OidpropDbSubtree* subtree : info->subtrees_) {
        const std::u16string name = Esc(subtree->name_);
        page += u"<tr>\n";
        AppendPage(page, u" <td><A HREF=printSubtree?oid=%llu&subtree=%s>%s</A></td>\n", Ull(id), name.c_str(),
                   name.c_str());
        AppendPage(page, u" <td>%d</td>\n", subtree->refCount_);
        AppendPage(page, u" <td>%s</td>\n", subtree->deleteTimer_.active() ? u"yes" : u"no");
        AppendPage(page, u" <td>%d</td>\n", int(subtree->synced_));
        AppendPage(page, u" <td>%d</td>\n", int(subtree->flags_));
        AppendPage(page, u" <td>%d</td>\n", int(subtree->version_));
        AppendPage(page, u" <td>%d</td>\n", int(subtree->users_.size()));
        AppendPage(page, u" <td>%d</td>\n", int(subtree->updateRequests_.size()));
        page += u"</tr>\n";
    }
    page += u"</table>\n";
    sendAnswer(page, AvManResultText);
}

void OidpropDbAvManSession::appendNode(std::u16string& page, OidpropDbSubtree* subtree, OidpropDbNode* node)
{
    const bool root = node == &subtree->root_;
    page += u"<table cellspacing=0 cellpadding=5 border=0>\n<tr>\n";
    page += root ? u"<td height=1 width=10 BGCOLOR=#aaaaee>\n" : u"<td height=1 width=10 BGCOLOR=#ffccaa>\n";
    AppendPage(page, u"%s", Esc(node->name_).c_str());
    page += u"</td>\n";
    if (root)
        AppendPage(page, u"<td height=1 width=10 BGCOLOR=#cccccc>\n0x%x</td>\n", subtree->flags_);
    AppendPage(page, u"<td height=1 width=10 BGCOLOR=#ccbbee>\n%d\n</td>\n", int(node->version_));
    page += u"<td>\n";
    if (node->value_.isNull())
        page += u"\"<font COLOR=\"#FF0000\">unset</font>\"\n";
    else
        AppendPage(page, u"\"%s\"\n", Esc(node->value_).c_str());
    page += u"</td>\n";
    if (root && !subtree->synced_)
        page += u"<td BGCOLOR=#ffcc00>\nnot synced, partial tree shown</td>\n";
    page += u"</tr>\n</table>\n<ul type=disc>\n";
    for (auto& [name, child] : node->children_) {
        page += u"<li>\n";
        appendNode(page, subtree, child);
        page += u"</li>\n";
    }
    page += u"</ul>\n";
}

void OidpropDbAvManSession::printSubtree()
{
    u64 id;
    if (!oid(&id))
        return;
    OidpropDbOidInfo* info = db_->findOid(id);
    if (info == nullptr) {
        sendRequestError(u"unable to find this oid");
        return;
    }
    OidpropDbSubtree* subtree = info->findSubtree(subtreeName());
    if (subtree == nullptr) {
        sendRequestError(u"this subtree isn't loaded");
        return;
    }
    std::u16string page = u"<A HREF=.>Up</A>\n";
    AppendPage(page, u"<p>Oid %llu, subtree %s</p>\n", Ull(id), Esc(subtree->name_).c_str());
    appendNode(page, subtree, &subtree->root_);
    sendAnswer(page, AvManResultText);
}

} // namespace

void OidpropDbAvManSessionFactory::registerWithHost(PixAvManServiceHost* host)
{
    host->registerAvManService(u"oidpropDbRemote", this);
}

PixAvManSession* OidpropDbAvManSessionFactory::newAvManSession()
{
    return new OidpropDbAvManSession(db_);
}
