// The pilot's side of a trade: records on the channel, the trade window, the trade subtree.
#include "TradeClient/PixTradeClientManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EtpConnection/PixEtpConnection.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "Tbuf/PoTbufChain.h"
#include "TradeCommon/TradeCommonFunctions.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "Url/PoxUrlGenerator.h"
#include "VersionedXmlService/VersionedXmlService.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"

#include <string>
#include <unordered_set>

namespace {

// Log channel named TradeClient; the tests capture this name to check which refusals were logged.
LogFacilityHandle sLog(u"TradeClient");


// Gives the printf-style calls the exact type that %llu expects, whatever integer type u64 is
// defined as.
unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

// The function-local static registers the message once, on the first call. Later calls return the
// same handle, so the constructor can call this just to have the message known before any failure
// needs it.
_dataDrivenSysMesgHandle* CannotCommunicateMessage()
{
    static _dataDrivenSysMesgHandle* handle = RegisterDataDrivenSysMesg(
        u"TradeCannotCommunicateWithAvMan",
        u"Trade Message: Trade cannot communicate with there server, please try again soon", u"");
    return handle;
}

// Unsigned decimal digits at the start of text; 0 when there are none or they overflow.
u64 LeadingDecimal(const WChar* text)
{
    if (text == nullptr)
        return 0;
    u64 value = 0;
    const WChar* p = text;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        const u64 digit = static_cast<u64>(*p - u'0');
        // Checked before multiplying, because unsigned arithmetic would wrap silently. With value
        // 1844674407370955161 a next digit 5 still fits, since (max - 5) / 10 equals value; a next
        // digit 6 lowers the limit by one and the result is 0.
        if (value > (~u64{0} - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return p == text ? 0 : value;
}

// Runs one trade at a time for one pilot. Requests leave through send() as trade messages, and the
// service's BeginTrade answer sets tradeOid_, opens the window and requests the trade subtree.
// From then on the subtree, not the channel, reports what is offered: its callbacks update
// offered_ and announce a new version of the XML document, which requestXmlData builds from the
// tree on demand. Failures and lost connections go through cancelTrade(), while an EndTrade from
// the service only closes and clears.
class TradeClientManager final : public PoxTradeClientManager,
                                 public PixTradeClientManager,
                                 public PixEtpService,
                                 public PixEtpSession,
                                 public PixPluginMessageReceiver,
                                 public PixOidpropSubtreeUser,
                                 public PixRequester,
                                 public PixVersionedXmlUser
{
public:
    TradeClientManager() { CannotCommunicateMessage(); }
    ~TradeClientManager() override { leave(); }

    // PoxTradeClientManager
    void setEtpServiceManager(PixEtpServiceManager* services) override { services_ = services; }
    void setOidpropManager(PixOidpropManager* oidprops) override { oidprops_ = oidprops; }
    void setSysMesgSender(PixSysMesgSender* sender) override { sender_ = sender; }
    void setPluginWindowMaker(PixPluginWindowMaker* windows) override { windows_ = windows; }
    void setVersionedXmlServiceMan(PixVersionedXmlServiceMan* xml) override { xml_ = xml; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    // The cancel message carries pilot_ as its sender, so an open trade is cancelled before the
    // new doid is stored. Setting the same doid again leaves a running trade untouched.
    void setPilotDoid(u64 doid) override
    {
        if (doid == pilot_)
            return;
        if (pilot_ != 0)
            cancelTrade();
        pilot_ = doid;
        reset();
    }
    PixTradeClientManager* tradeClientManager() override { return this; }

    void startOperating() override
    {
        // command_ is what dataChanged() needs to announce a version; while it is null, changes go
        // unannounced.
        if (xml_ != nullptr)
            command_ = xml_->registerCommand(this, true, GetStringId(TradeVerCommandName), 0);
        if (services_ != nullptr)
            services_->addEtpService(this);
    }
    void stopOperating() override { leave(); }
    void clearConfiguredState() override
    {
        // Must come first: leave() still needs services_ and xml_ to take this object off their
        // lists before the pointers are cleared.
        leave();
        services_ = nullptr;
        oidprops_ = nullptr;
        sender_ = nullptr;
        windows_ = nullptr;
        xml_ = nullptr;
        environment_ = nullptr;
        pilot_ = 0;
    }

    // PixTradeClientManager
    bool isInTrade() override { return tradeOid_ != 0; }
    // Only asks for a trade. tradeOid_ stays 0 until the service sends BeginTrade, and the first
    // object and amount wait in their fields for beginTrade(). Until then a further call sends
    // another request and replaces the waiting offers.
    void createNewTrade(u64 other, u64 firstObject, u64 zamtabucks) override
    {
        if (pilot_ == 0) {
            ZLOG(sLog, 2, u"TradeClientManager::createNewTrade - no pilot doid!\n");
            return;
        }
        if (tradeOid_ != 0) {
            ZLOG(sLog, 2, u"TradeClientManager::createNewTrade - avatar is already in trade!\n");
            return;
        }
        send(NewTradeMessageBeginTrade(pilot_, other));
        firstObject_ = firstObject;
        zamtabucks_ = zamtabucks;
    }
    // Answers from the subtree's reports, so an item that was sent but not yet reported still
    // counts as absent.
    bool isPoidInTrade(u64 poid) override { return offered_.count(poid) != 0; }
    void addPoidToTrade(u64 poid) override
    {
        if (tradeOid_ == 0) {
            ZLOG(sLog, 2, u"TradeClientManager::addPoidToTrade - pilot is not in a trade!\n");
            return;
        }
        if (isPoidInTrade(poid)) {
            ZLOG(sLog, 3, u"TradeClientManager::addPoidToTrade - Poid: %llu already in trade.\n", Ull(poid));
            return;
        }
        // offered_ is not touched here; onNodeValueChanged() adds the poid once the tree shows it.
        // An add repeated before that is sent again.
        send(NewTradeMessageAddItem(tradeOid_, pilot_, poid));
    }
    void removePoidFromTrade(u64 poid) override
    {
        if (tradeOid_ == 0) {
            ZLOG(sLog, 2, u"TradeClientManager::removePoidFromTrade - pilot is not in a trade!\n");
            return;
        }
        if (!isPoidInTrade(poid)) {
            ZLOG(sLog, 3, u"TradeClientManager::removePoidFromTrade - Poid: %llu not in trade.\n", Ull(poid));
            return;
        }
        send(NewTradeMessageRemoveItem(tradeOid_, pilot_, poid));
    }
    // Needs an open trade but makes no comparison with an earlier amount. Zero is sent like any
    // other number, whereas beginTrade() takes a waiting zero to mean that there is nothing to
    // send.
    void setZamtabucksToTrade(u64 amount) override
    {
        if (tradeOid_ == 0) {
            ZLOG(sLog, 2, u"TradeClientManager::setZamtabucksToTrade - pilot is not in a trade!\n");
            return;
        }
        send(NewTradeMessageSetZamtabucks(tradeOid_, pilot_, amount));
    }

    // PixEtpService
    void onEtpConnectionOpened(PixEtpConnection* connection) override
    {
        // A new connection replaces the old one, so the previous endpoint is released before its
        // pointer is overwritten.
        dropEndpoint();
        endpoint_ = connection->newEtpEndpoint(EtpControlIdTrade, this);
    }

    // PixEtpSession
    void receiveTbufChain(PoTbufChain* chain) override
    {
        TradeMessage* m = NewTradeMessageFromTbufChain(chain);
        // The chain is finished with once it is parsed, so freeing it here covers the malformed
        // case as well as the normal one.
        TbufChainDelete(chain, TBUF_HERE);
        if (m == nullptr) {
            ZLOG(sLog, 2, u"TradeClientManager::receiveTbufChain - malformed trade message dropped\n");
            return;
        }
        switch (m->tradeMessageType) {
        case TradeMessageTypeBeginTrade:
            beginTrade(m->tradeOid);
            break;
        case TradeMessageTypeEndTrade:
            // Does not go through cancelTrade(), which would send a canceled state for a trade the
            // service has just ended.
            closeWindow();
            reset();
            break;
        default:
            ZLOG(sLog, 2, u"TradeClientManager::receiveTbufChain - invalid message from the service: %s\n",
                 TradeMessageTypeToWchar(m->tradeMessageType));
            break;
        }
        delete m;
    }
    void onEtpConnectionClosed() override
    {
        // Cleared before cancelTrade() so that the cancel of an open trade takes the branch of
        // send() that tells the pilot, instead of using an endpoint whose connection is gone.
        endpoint_ = nullptr;
        cancelTrade();
    }

    // PixPluginMessageReceiver
    void onPluginMessage(PixPluginWindow*, const StringId& command, PoxHttpQuery* query) override
    {
        FidGuardedCall(this, [&] { pluginMessage(command, query); });
    }
    // Only the canceled state is sent here. The window stays until closeWindow() runs, for
    // instance when EndTrade arrives.
    bool requestPluginWindowClose(PixPluginWindow*) override
    {
        changeState(TradeAvatarStateCanceledTrade);
        return false;
    }

    // PixOidpropSubtreeUser
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override { dataChanged(); }
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override { dataChanged(); }
    // Keeps offered_ in step with the pilot's own list. A change of Trader1Offers/5/Offered to 1,
    // seen by trader 1, skips the 13 characters of the list name and the slash, reads 5 and
    // inserts it; any other value, null included, erases it. Other leaves and the other trader's
    // list leave the set alone.
    void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode* node) override
    {
        // While trader1_ is 0, because the tree named no first trader, a pilot with a nonzero doid
        // follows Trader2Offers.
        const std::u16string list = trader1_ == pilot_ ? u"Trader1Offers" : u"Trader2Offers";
        const StringId full = node->fullName();
        const std::u16string fullName = full.isNull() ? u"" : full.chars();
        const size_t at = fullName.find(list);
        // The bound keeps the pointer below inside the string. A name that ends right after the
        // list name has no room for a slash and is skipped; one that ends with the slash yields 0
        // and is ignored.
        if (at != std::u16string::npos && at + list.size() + 1 <= fullName.size()) {
            const u64 poid = LeadingDecimal(fullName.c_str() + at + list.size() + 1);
            const StringId name = node->name();
            if (poid != 0 && !name.isNull() && std::u16string(name.chars()) == u"Offered") {
                const StringId value = node->value();
                if (!value.isNull() && std::u16string(value.chars()) == u"1")
                    offered_.insert(poid);
                else
                    offered_.erase(poid);
            }
        }
        // Announced for every node, not just the pilot's offers, because the document is converted
        // from the whole tree.
        dataChanged();
    }
    void onSubtreeReleased(PixOidpropSubtree*) override
    {
        // Both pointers are cleared first; otherwise cancelTrade() would reach dropSubtree() and
        // release the subtree a second time.
        subtree_ = nullptr;
        subtreeUser_ = nullptr;
        cancelTrade();
    }

    // PixRequester (the subtree request)
    void onRequestComplete() override
    {
        // The request is over, so dropSubtree() must not find it and cancel it. The result is
        // already in subtree_, whose address was handed over when the request was made.
        request_ = nullptr;
        if (subtree_ == nullptr)
            return;
        subtreeUser_ = subtree_->addUser(this);
        // Read once per subtree: trader1_ decides which offer list onNodeValueChanged() follows. A
        // missing node or value leaves it 0.
        trader1_ = 0;
        if (PixOidpropNode* root = subtree_->rootNode()) {
            Name path;
            path.sprintf(u"%s/%s", u"Trader1Info", u"AvatarDoid");
            if (PixOidpropNode* node = root->child(GetStringId(path.text()))) {
                const StringId value = node->value();
                trader1_ = value.isNull() ? 0 : LeadingDecimal(value.chars());
            }
        }
        dataChanged();
    }
    void onRequestError(int code, const WChar* text) override
    {
        ZLOG(sLog, 2, u"TradeClientManager::onRequestError - error: %d, ErrorMsg: %s.\n", code,
             text != nullptr ? text : u"");
        request_ = nullptr;
        cancelTrade();
    }

    // PixVersionedXmlUser
    void requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand*, VersionedXmlOpenRequest* request, u64,
                        PoxHttpQuery*) override
    {
        // Each request gets one answer, either unavailable or ready. Between trades, and while the
        // subtree is still on its way, it is unavailable.
        if (tradeOid_ == 0 || subtree_ == nullptr || subtree_->rootNode() == nullptr) {
            manager->onRequestedXmlDataUnavailable(request);
            return;
        }
        PoXmlElement* element = NewXmlElement();
        element->setTag(u"Trade");
        subtree_->rootNode()->convertToXml(element);
        // Set again after the conversion so that the root element is called Trade whatever tag
        // convertToXml leaves on it.
        element->setTag(u"Trade");
        PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
        document->setRootElement(element);
        manager->onRequestedXmlDataReady(request, document);
        document->release();
    }

private:
    // Carries out the commands of the trade page. A command lacking its numeric argument is logged
    // and dropped, so no message is sent with a made-up 0.
    void pluginMessage(const StringId& command, PoxHttpQuery* query)
    {
        const std::u16string name = command.isNull() ? u"" : command.chars();
        u64 value = 0;
        if (name == u"changeState") {
            if (query == nullptr || !query->numericValue(u"AvatarState", &value)) {
                ZLOG(sLog, 2, u"TradeClientManager::onPluginMessage - no AvatarState argument for change state command\n");
                return;
            }
            // Compared while still 64 bits wide, so a huge number cannot shrink into a valid state
            // in the cast. The end marker itself is accepted.
            if (value > TradeAvatarStateEndMarker) {
                ZLOG(sLog, 2, u"TradeClientManager::onPluginMessage - %llu is an invalid TradeAvatarState\n", Ull(value));
                return;
            }
            changeState(static_cast<TradeAvatarState>(value));
        } else if (name == u"removeObject") {
            if (query == nullptr || !query->numericValue(u"Object", &value)) {
                ZLOG(sLog, 2, u"TradeClientManager::onPluginMessage - no Object argument for remove poid command\n");
                return;
            }
            removePoidFromTrade(value);
        } else if (name == u"setZamtabucks") {
            if (query == nullptr || !query->numericValue(u"Amount", &value)) {
                ZLOG(sLog, 2, u"TradeClientManager::onPluginMessage - no Amount argument for setZamtabucks command\n");
                return;
            }
            setZamtabucksToTrade(value);
        } else {
            ZLOG(sLog, 2, u"TradeClientManager::onPluginMessage - unknown command: %s.\n", name.c_str());
        }
    }

    void changeState(TradeAvatarState state) { send(NewTradeMessageChangeState(tradeOid_, pilot_, state)); }

    // Sends and frees the message; without a connection the pilot is told.
    void send(TradeMessage* message)
    {
        // The message is serialized first and deleted next, so only the chain is left to hand
        // over. Callers must not touch the message after send().
        if (endpoint_ != nullptr) {
            PoTbufChain* chain = PoTbufChain::fromTbuf(MakeTbufForTradeMessage(message));
            delete message;
            endpoint_->sendTbufChain(chain);
            return;
        }
        delete message;
        // Without a sender the message is dropped silently; nothing is queued for a later
        // connection.
        if (sender_ != nullptr) {
            _dataDrivenSysMesgHandle* handle = CannotCommunicateMessage();
            DataDrivenFormatter* formatter = sender_->messageBodyFormatter(handle);
            sender_->sendDataDrivenSysMesg(handle, formatter, pilot_, 0, SysMesgMessageTypeInformation);
        }
    }

    void beginTrade(u64 tradeOid)
    {
        // Set before openWindow(), which may cancel: cancelTrade() needs the oid to address its
        // message, then resets it to 0, and the test below detects that.
        tradeOid_ = tradeOid;
        openWindow();
        if (tradeOid_ == 0)
            return;  // cancelled: no trade URL
        if (firstObject_ != 0) {
            const u64 first = firstObject_;
            // The field is cleared before the call, so a waiting offer goes out once at most. With
            // 5 and 300 waiting, the service gets an add for 5 and then an amount of 300.
            firstObject_ = 0;
            addPoidToTrade(first);
        }
        if (zamtabucks_ != 0) {
            const u64 amount = zamtabucks_;
            zamtabucks_ = 0;
            setZamtabucksToTrade(amount);
        }
        requestSubtree();
    }

    // Without a URL the whole trade is cancelled. Without a window maker, or when it returns null,
    // the trade goes on with no window.
    void openWindow()
    {
        const StringId url = GenerateGenericUrl(u"Trade");
        if (url.isNull() || url.chars()[0] == 0) {
            ZLOG(sLog, 2, u"TradeClientManager::openTradeWindow - no trade URL\n");
            cancelTrade();
            return;
        }
        closeWindow();
        if (windows_ == nullptr)
            return;
        window_ = windows_->createNewGuiWindowPlugin();
        if (window_ == nullptr)
            return;
        window_->setPositionClamping(true);
        window_->setGuiWindowVisible(true);
        window_->setUrl(url.chars());
        window_->setPluginMessageReceiver(this);
        window_->setName(u"Zamta_Trade");
    }
    void closeWindow()
    {
        if (window_ != nullptr) {
            PixPluginWindow* w = window_;
            // Cleared before release() so that a call coming back in during the release finds no
            // window. This also makes repeated calls harmless.
            window_ = nullptr;
            w->release();
        }
    }

    void requestSubtree()
    {
        // Comes first because the new request writes into subtree_, and an older subtree would
        // otherwise lose its only pointer.
        dropSubtree();
        if (oidprops_ == nullptr)
            return;
        PixTaskRequest* r = oidprops_->newGetSubtreeRequest(tradeOid_, GetStringId(u"/p_Trade"), StringIdNull, &subtree_);
        if (r == nullptr)
            return;
        PixTaskRequestAdapter* adapter = environment_ != nullptr ? GetAutoCausalityTaskRequestAdapter(environment_) : nullptr;
        if (adapter != nullptr)
            r = adapter->adaptTaskRequest(r);
        // Stores the adapted request, as that is the one to cancel. This and the requester are set
        // before the start, so a completion arriving inside startRequest() clears request_ for
        // good.
        request_ = r;
        r->setRequester(this);
        r->startRequest();
    }
    // Stops a pending request, then leaves the subtree: the user is removed while the subtree is
    // still held, and the release follows. Fields are cleared before the calls that may come back
    // into this object.
    void dropSubtree()
    {
        if (request_ != nullptr) {
            PixTaskRequest* r = request_;
            request_ = nullptr;
            r->cancelRequest();
        }
        if (subtree_ != nullptr) {
            PixOidpropSubtree* s = subtree_;
            subtree_ = nullptr;
            if (subtreeUser_ != nullptr)
                s->removeUser(subtreeUser_);
            subtreeUser_ = nullptr;
            s->release();
        }
    }

    void dataChanged()
    {
        if (xml_ != nullptr && command_ != nullptr)
            xml_->onNewXmlDataAvailable(command_);
    }

    // The state goes out before reset() wipes the oid it is addressed to. With no open trade
    // nothing is sent, so a second call in a row is quiet.
    void cancelTrade()
    {
        if (tradeOid_ != 0)
            changeState(TradeAvatarStateCanceledTrade);
        closeWindow();
        reset();
    }
    // Forgets the trade and the waiting offers but keeps pilot_, the endpoint and the XML command,
    // so another trade can begin on the same connection.
    void reset()
    {
        tradeOid_ = 0;
        offered_.clear();
        trader1_ = 0;
        firstObject_ = 0;
        zamtabucks_ = 0;
        dropSubtree();
    }

    void dropEndpoint()
    {
        if (endpoint_ != nullptr) {
            PixEtpEndpoint* old = endpoint_;
            endpoint_ = nullptr;
            old->releaseEtpEndpoint();
        }
    }
    // Deregisters before tearing down and sends no canceled state. It may run twice, as from
    // stopOperating() and then the destructor; the cleared fields turn most steps into no-ops.
    void leave()
    {
        if (services_ != nullptr)
            services_->removeEtpService(this);
        if (xml_ != nullptr && command_ != nullptr)
            xml_->unregisterCommand(command_);
        command_ = nullptr;
        dropEndpoint();
        closeWindow();
        reset();
    }

    // The pointers from here to environment_ come from the setters and are not deleted by this
    // class. Each is checked for null before use.
    PixEtpServiceManager* services_ = nullptr;
    PixOidpropManager* oidprops_ = nullptr;
    PixSysMesgSender* sender_ = nullptr;
    PixPluginWindowMaker* windows_ = nullptr;
    PixVersionedXmlServiceMan* xml_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixEtpEndpoint* endpoint_ = nullptr;
    VersionedXmlCommand* command_ = nullptr;
    u64 pilot_ = 0;
    // Poids the subtree shows as offered by this pilot, not those merely requested.
    std::unordered_set<u64> offered_ = std::unordered_set<u64>(16);
    // 0 means that no trade is open; the other methods test exactly this.
    u64 tradeOid_ = 0;
    u64 trader1_ = 0;
    u64 firstObject_ = 0;
    u64 zamtabucks_ = 0;
    // Set only while a subtree request is pending.
    PixTaskRequest* request_ = nullptr;
    PixOidpropSubtree* subtree_ = nullptr;
    OidpropUserId subtreeUser_ = nullptr;
    PixPluginWindow* window_ = nullptr;
};

}  // namespace

// The returned interface is used for setup; tradeClientManager() on it gives the interface for
// trading.
PoxTradeClientManager* NewTradeClientManager()
{
    return ZAMTA_NEW(TradeClientManager)();
}

