// The client's sender of give and lend requests.
#include "GiveLend/PixGiveLendManager.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Env/PixEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Naming/PixAvatarDirectory.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"

#include <string>

namespace {

// Sends one give or lend request at a time to the "GiveLend" service and reports the outcome to
// the caller's PixGiveLendUser. The pilot's name must be known first, so setPilotDoid and
// startOperating start a directory lookup, and startGiveLend returns null until its answer has
// filled name_. startGiveLend only builds the request; start() sends it, and the XML callbacks
// turn the answer into complete or failed. A request_ that is not null marks the sender as busy,
// so each way out clears it together with user_.
LogFacilityHandle sLog(u"GiveLend");


// Transaction types of the two sides.
constexpr u64 GiveInitiatorType = 9;
// The service copies these numbers into the debit, the credit and the commerce events of the two
// avatars, so a give must send the pair 9 and 10 and a lend the pair 7 and 8.
constexpr u64 GiveRecipientType = 10;
constexpr u64 LendInitiatorType = 7;
constexpr u64 LendRecipientType = 8;
constexpr u64 ApplicationGiveLend = 2;

class GiveLendProcessorManager1 final : public PoxGiveLendProcessorManager,
                                        public PixGiveLendManager,
                                        public PixGiveLendRequest,
                                        public PixAvatarDirectoryUser,
                                        public PixAvManClientXmlUser
{
public:
    // The class is final, so the virtual cancel() reached through stop() is this class's own even
    // while the object is being destroyed.
    ~GiveLendProcessorManager1() override { stop(); }

    void setAvManClientFactory(PoxAvManClientFactory* factory) override { factory_ = factory; }
    void setAvatarDirectory(PixAvatarDirectory* directory) override { directory_ = directory; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setPilotDoid(u64 doid) override
    {
        pilot_ = doid;
        lookUpName();
    }
    PixGiveLendManager* giveLendManager() override { return this; }

    // Looks the name up again because lookUpName does nothing outside operating mode, so a pilot
    // doid set earlier has not been resolved yet.
    void startOperating() override { lookUpName(); }
    void stopOperating() override { stop(); }
    void clearConfiguredState() override
    {
        stop();
        factory_ = nullptr;
        directory_ = nullptr;
        queue_ = nullptr;
        pilot_ = 0;
        name_.clear();
    }

    // PixGiveLendManager
    PixGiveLendRequest* startGiveLend(int kind, bool isGive, u64 recipient, const WChar* description,
                                      PixGiveLendUser* user, u64 amount, u64 doidToGive, u64 poidToGive, bool noAsk,
                                      bool sendMail, bool manualGift) override
    {
        // Refuses a second request while one is pending. An empty name_ means that the lookup has
        // not been answered, and the service needs the name for the texts it shows to the
        // recipient.
        if (request_ != nullptr || name_.empty() || factory_ == nullptr)
            return nullptr;
        // The service refuses such a lend too; testing here saves the round trip.
        if (!isGive && (kind == GiveLendKindZamtabucks || kind == GiveLendKindPob))
            return nullptr;  // only given
        PixAvManClient* client = factory_->newAvManClient(__FILE__, __LINE__);
        if (client == nullptr)
            return nullptr;
        client->setAuthDoid(pilot_);
        client->setService(u"GiveLend");
        client->setCommand(u"initiategivelend");
        client->setXmlUser(this);
        PoxHttpQuery* q = client->httpQuery();
        q->setNumericValue(u"doid1", pilot_, true);
        q->setNumericValue(u"doid2", recipient, true);
        q->setValue(u"doid1name", name_.c_str(), true);
        q->setValue(u"description", description != nullptr ? description : u"", true);
        q->setNumericValue(u"islend", isGive ? 0 : 1, true);
        q->setNumericValue(u"noask", noAsk ? 1 : 0, true);
        q->setNumericValue(u"sendMail", sendMail ? 1 : 0, true);
        q->setNumericValue(u"manualGift", manualGift ? 1 : 0, true);
        // All ones asks the service to allocate a transaction id itself; other values, 0 included,
        // are used as they stand.
        q->setNumericValue(u"TransactionId", ~u64{0}, true);
        q->setNumericValue(u"initiatorTransactionType", isGive ? GiveInitiatorType : LendInitiatorType, true);
        q->setNumericValue(u"recipientTransactionType", isGive ? GiveRecipientType : LendRecipientType, true);
        q->setNumericValue(u"Application", ApplicationGiveLend, true);
        q->setNumericValue(u"ApplicationReference", 0, true);
        // Sets a single thing to give, since the service refuses a request that names two. A copy
        // is sent as a world object with iscopy added.
        switch (kind) {
        case GiveLendKindZamtabucks:
            q->setNumericValue(u"zamtabucksamount", amount, true);
            break;
        case GiveLendKindPob:
            q->setNumericValue(u"poidtogive", poidToGive, true);
            break;
        case GiveLendKindWorldObjectCopy:
            q->setNumericValue(u"iscopy", 1, true);
            q->setNumericValue(u"doidtogive", doidToGive, true);
            break;
        case GiveLendKindWorldObject:
            q->setNumericValue(u"doidtogive", doidToGive, true);
            break;
        default:
            break;  // the service answers that a thing must be named
        }
        // From here the object counts as busy until an answer, an error or cancel() clears
        // request_, even if start() is not called.
        request_ = client->avManClientRequest();
        user_ = user;
        return this;
    }

    // PixGiveLendRequest
    void start() override
    {
        if (request_ != nullptr)
            request_->startRequest();
    }
    void cancel() override
    {
        // Both members are cleared before cancelRequest, so a callback arriving during the cancel
        // finds no user and reports nothing. The user is not told about a cancel.
        PixRequest* r = request_;
        request_ = nullptr;
        user_ = nullptr;
        if (r != nullptr)
            r->cancelRequest();
    }

    // PixAvManClientXmlUser
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        // Cleared before the user is called, so that the user can start the next give or lend from
        // inside complete or failed.
        request_ = nullptr;
        PixGiveLendUser* user = user_;
        user_ = nullptr;
        if (user == nullptr)
            return;
        u64 success = 0;
        u64 code = 0;
        // A Success of 0 does not count as success and falls through to ErrorCode, which is how
        // the service writes a refusal: Success 0, then ErrorCode and Message.
        if (root != nullptr && root->searchTreeForNumericValue(u"Success", &success, -1) && success != 0) {
            user->complete(this);
        } else if (root != nullptr && root->searchTreeForNumericValue(u"ErrorCode", &code, -1)) {
            const WChar* message = root->searchTreeForStringValue(u"Message", -1);
            user->failed(this, static_cast<int>(code), message != nullptr ? message : u"Unknown Server Error");
        } else {
            user->failed(this, GiveLendErrorBadAnswer,
                         u"GiveLendProcessorManager1::onAvManClientXmlUserResult Bad Server XML, missing ErrorCodeTag");
        }
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        request_ = nullptr;
        PixGiveLendUser* user = user_;
        user_ = nullptr;
        if (user == nullptr)
            return;
        user->failed(this, GiveLendErrorRequestFailed,
                     text != nullptr ? text
                                     : u"GiveLendProcessorManager1::onAvManClientXmlUserError called without errorString param");
    }

    // PixAvatarDirectoryUser
    void nameAndDoidResponse(PixRequest*, const WChar* name, u64 doid) override
    {
        nameRequest_ = nullptr;
        // The doid must match because the pilot may have changed since the question was sent; a
        // name for the former pilot must not be stored.
        if (name != nullptr && name[0] != 0 && doid == pilot_) {
            std::u16string text(name);
            if (text.size() > AvatarNameMaxLength)
                text.resize(AvatarNameMaxLength);
            name_ = text;
            return;
        }
        ZLOG(sLog, 3, u"GiveLendProcessorManager1: name lookup for %llu answered for %llu, asking again\n",
             static_cast<unsigned long long>(pilot_), static_cast<unsigned long long>(doid));
        lookUpName();
    }

private:
    void lookUpName()
    {
        if (runMode() != RunModeOperating || pilot_ == 0)
            return;
        // Drops the older lookup and the old name first, so that startGiveLend refuses to run
        // under the former pilot's name while the new one is on its way.
        cancelNameLookup();
        name_.clear();
        if (directory_ == nullptr)
            return;
        PixRequest* r = directory_->asynchronousGetName(pilot_, this);
        if (r == nullptr)
            return;
        // Stored before startRequest, so an answer that arrives inside that call can clear it
        // again.
        nameRequest_ = r;
        r->startRequest();
    }
    void cancelNameLookup()
    {
        PixRequest* r = nameRequest_;
        nameRequest_ = nullptr;
        if (r != nullptr)
            r->cancelRequest();
    }
    void stop()
    {
        cancelNameLookup();
        cancel();
    }

    PoxAvManClientFactory* factory_ = nullptr;
    PixAvatarDirectory* directory_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    u64 pilot_ = 0;
    std::u16string name_;
    PixRequest* nameRequest_ = nullptr;
    PixRequest* request_ = nullptr;
    PixGiveLendUser* user_ = nullptr;
};

}  // namespace

PoxGiveLendProcessorManager* NewGiveLendProcessorManager1()
{
    return ZAMTA_NEW(GiveLendProcessorManager1)();
}

