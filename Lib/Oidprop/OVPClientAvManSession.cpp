// The OVP client's admin pages: its home lookups, its connections, a connection's subscriptions
// and its item tables.
#include "Oidprop/OVPClientInternal.h"

#include "AvManSession/AvManSessionMixIn.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "HttpQuery/PixStringMap.h"
#include "Inet/InetAddr.h"
#include "Tbuf/PoTbufChain.h"

namespace {

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

// Names can hold characters that mean something in HTML, so they are escaped for the page; a null
// id gives an empty cell.
std::u16string Esc(const StringId& s)
{
    return HtmlEscape(s.isNull() ? u"" : s.chars());
}

// Serves one admin request: startRequest picks a page method, which builds the whole page as a
// string and answers once. The pages read the client's live lists and tables directly and change
// nothing in them.
class OVPClientAvManSession final : public AvManSessionMixIn
{
public:
    explicit OVPClientAvManSession(OVPClient* client) : client_(client) {}
    void startRequest() override;

private:
    // The connection named by "hostaddr"; the page gets the form (and the error line for an
    // unknown address) when there is none.
    OVPClientConnection* connection(std::u16string& page, const WChar* action, const WChar* title);
    // The page without a command name; it links to printConn, which in turn links to the two table
    // pages.
    void mainPage();
    void printConn();
    template <class Table, class Item, class Cell>
    void showTable(const WChar* action, const WChar* title, const WChar* what, const WChar* column,
                   std::unique_ptr<Table> OVPClientConnection::*member, Cell cell);
    void showOids();
    void showStrings();

    static const Command<OVPClientAvManSession> sCommands[];

    OVPClient* client_;
};

// The names are also written out in the links and form actions of the pages, so renaming one means
// changing both. The null entry ends the table.
const AvManSessionMixIn::Command<OVPClientAvManSession> OVPClientAvManSession::sCommands[] = {
    {u"printConn", &OVPClientAvManSession::printConn},
    {u"showOids", &OVPClientAvManSession::showOids},
    {u"showStrings", &OVPClientAvManSession::showStrings},
    {nullptr, nullptr},
};

void OVPClientAvManSession::startRequest()
{
    dispatchAdminCommand(this, sCommands, &OVPClientAvManSession::mainPage, u"OVPClientAvManSession");
}

void OVPClientAvManSession::mainPage()
{
    std::u16string page = u"<HTML>\n<p>Home Lookup Requests:</p>\n<table border=\"1\">\n";
    page += u"<tr><th>oid</th><th>name</th></tr>\n";
    // A lookup is in this list from its start until its result, error or cancel, so the rows are
    // the subscribes still waiting for a home host.
    for (OVPClientHomeLookupRequest* lookup : client_->lookups_) {
        page += u"<tr>\n";
        AppendPage(page, u" <td>%llu</td>\n", Ull(lookup->oid_));
        AppendPage(page, u" <td>%s</td>\n", Esc(lookup->name_).c_str());
        page += u"</tr>\n";
    }
    page += u"</table>\n<p>Active OVPClientConnections:</p>\n<table border=\"1\">\n";
    page += u"<tr><th>name</th><th>subscriptions</th><th>hasEndpoint</th></tr>\n";
    for (unsigned i = 0; i < client_->connections_.members(); ++i) {
        OVPClientConnection* c = client_->connections_.nthMember(i)->value;
        // A record without a list has no subscriptions and is left out, even if its endpoint is
        // attached. printConn can still show it when given its address.
        if (!c->subscriptions_)
            continue;
        page += u"<tr>\n";
        // The address text goes into the link's query, where connection() turns it back into a
        // number with ParseHostAddr.
        const std::u16string host = HostAddrString(c->hostAddr_, true);
        AppendPage(page, u" <td><A HREF=printConn?hostaddr=%s>%s</A></td>\n", host.c_str(), c->name_.c_str());
        AppendPage(page, u" <td>%d</td>\n", int(c->subscriptions_->size()));
        AppendPage(page, u" <td>%s</td>\n", c->endpoint_ != nullptr ? u"yes" : u"no");
        page += u"</tr>\n";
    }
    page += u"</table>\n</HTML>\n";
    sendAnswer(page, AvManResultText);
}

// Without an address, or with an empty one, the page gets the form alone; with an unknown address
// it gets an error line and the form. When the connection is found nothing is added, and the
// caller writes the page. The action has to be a name from sCommands, since the form submits to
// it.
OVPClientConnection* OVPClientAvManSession::connection(std::u16string& page, const WChar* action, const WChar* title)
{
    const WChar* text = query_ != nullptr ? query_->value(u"hostaddr") : nullptr;
    OVPClientConnection* found = nullptr;
    if (text != nullptr && text[0] != 0) {
        found = client_->findConnection(ParseHostAddr(text));
        // The address is echoed from the request, so it is escaped first.
        if (found == nullptr)
            AppendPage(page, u"<p>Unable to find OVPClientConnection for hostaddr %s</p>\n",
                       HtmlEscape(text).c_str());
    }
    if (found == nullptr) {
        AppendPage(page, u"  <FORM METHOD=GET ACTION=%s>\n", action);
        AppendPage(page, u"    %s:<BR>\n", title);
        page += u"    HostAddr: <INPUT NAME=hostaddr><BR>\n    <INPUT TYPE=SUBMIT VALUE=submit>\n  </FORM>\n";
    }
    return found;
}

// When no connection is found the page already holds the form, and it is sent as it is.
void OVPClientAvManSession::printConn()
{
    std::u16string page;
    OVPClientConnection* c = connection(page, u"printConn", u"Print OVPClientConnection Information");
    if (c != nullptr) {
        const std::u16string host = HostAddrString(c->hostAddr_, true);
        AppendPage(page, u"<h2>OVPClientConnection Information for %s:</h2>\n", c->name_.c_str());
        page += c->endpoint_ != nullptr ? u"<p>The etpEndpoint is present</p>\n"
                                        : u"<p>The etpEndpoint is NOT present</p>\n";
        // Both tables are missing until the first message after an endpoint is attached, because
        // attachEndpoint drops them and receiveTbufChain creates them.
        if (c->strings_)
            AppendPage(page,
                       u"<p>There are %d strings in the string table. <A HREF=showStrings?hostaddr=%s>show</A></p>\n",
                       int(c->strings_->count(nullptr)), host.c_str());
        else
            page += u"<p>No string table has been created.</p>\n";
        if (c->oids_)
            AppendPage(page, u"<p>There are %d oids in the oid table. <A HREF=showOids?hostaddr=%s>show</A></p>\n",
                       int(c->oids_->count(nullptr)), host.c_str());
        else
            page += u"<p>No oid table has been created.</p>\n";
        if (c->subscriptions_) {
            page += u"<p>Active Subscriptions:</p>\n<table border=\"1\">\n";
            page += u"<tr><th>oid</th><th>subscriptionName</th><th>associated subtree</th></tr>\n";
            for (OVPClientSubscription* s : *c->subscriptions_) {
                page += u"<tr>\n";
                AppendPage(page, u" <td>%llu</td>\n", Ull(s->oid_));
                AppendPage(page, u" <td>%s</td>\n", Esc(s->subscriptionName_).c_str());
                // Empty until the subscription has synced, and again after an unsubscribe has been
                // sent.
                AppendPage(page, u" <td>%s</td>\n", Esc(s->associatedSubtree_).c_str());
                page += u"</tr>\n";
            }
            page += u"</table>\n";
        } else {
            page += u"<p>No active subscriptions.</p>\n";
        }
    }
    sendAnswer(page, AvManResultText);
}

// One body for both table pages: the member pointer picks the table in the connection, Item is
// what its get fills in, and cell turns an item into text ready for HTML. The word in what also
// steers the headings by its first letter, so it has to be "string" or "oid"; plurals are made by
// adding an s.
template <class Table, class Item, class Cell>
void OVPClientAvManSession::showTable(const WChar* action, const WChar* title, const WChar* what,
                                      const WChar* column, std::unique_ptr<Table> OVPClientConnection::*member,
                                      Cell cell)
{
    std::u16string page;
    OVPClientConnection* c = connection(page, action, title);
    if (c != nullptr) {
        AppendPage(page, u"<h2>OVPClientConnection %s Table for %s:</h2>\n", what[0] == u's' ? u"String" : u"Oid",
                   c->name_.c_str());
        Table* table = (c->*member).get();
        if (table != nullptr) {
            // The table need not start at index 0: count also reports the first index it holds.
            // With base 100 and count 3 the rows are 100, 101 and 102.
            u32 base = 0;
            const u32 count = table->count(&base);
            AppendPage(page, u"<p>There are %d %ss in the %s table.</p>\n", int(count), what, what);
            AppendPage(page, u"<p>%s:</p>\n<table border=\"1\">\n<tr><th>index</th><th>%s</th></tr>\n",
                       what[0] == u's' ? u"Strings" : u"Oids", column);
            for (u32 i = base; i < base + count; ++i) {
                // Starts out empty for each row, so a value from the row before cannot show up
                // again.
                Item item{};
                table->get(i, &item);
                AppendPage(page, u"<tr>\n <td>%u</td>\n <td>%s</td>\n</tr>\n", i, cell(item).c_str());
            }
            page += u"</table>\n";
        } else {
            AppendPage(page, u"<p>No %s table has been created.</p>\n", what);
        }
    }
    sendAnswer(page, AvManResultText);
}

void OVPClientAvManSession::showOids()
{
    // The formatted number is copied into a string of its own at once, so the cell does not depend
    // on the formatter's buffer.
    showTable<OVPOidTable, u64>(u"showOids", u"Show OVPClientConnection's Oid Table", u"oid", u"oid",
                                &OVPClientConnection::oids_,
                                [](u64 oid) { return std::u16string(StaticBufPrintfU(u"%llu", Ull(oid))); });
}

// Differs from showOids in that its cells are names, which go through Esc, so a null entry shows
// as an empty cell.
void OVPClientAvManSession::showStrings()
{
    showTable<OVPStringTable, StringId>(u"showStrings", u"Show OVPClientConnection's String Table", u"string",
                                        u"string", &OVPClientConnection::strings_,
                                        [](const StringId& s) { return Esc(s); });
}

} // namespace

// The host is given a pointer to this factory, which therefore has to outlive its registration.
void OVPClientAvManSessionFactory::registerWithHost(PixAvManServiceHost* host)
{
    host->registerAvManService(u"ovpClient", this);
}

// Makes a new session for each call. The session keeps a plain pointer to the client, so the
// client must outlive it.
PixAvManSession* OVPClientAvManSessionFactory::newAvManSession()
{
    return new OVPClientAvManSession(client_);
}
