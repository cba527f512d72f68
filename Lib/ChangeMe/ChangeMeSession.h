// One request to the change-me service: checks the query, runs its command as a stack of steps
// that each send one request to another service (or several in parallel) or act on the last
// answer, and answers once in XML (or with an HTML form or index page for manual use).
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "AvManSession/AvManSessionMixIn.h"
#include "ZamtaRequestApi/Request.h"

#include <string>
#include <vector>

class ChangeMeProductDef;
class ChangeMeServiceFactory;
class PixAvManClient;
class PoXmlElement;

// Longest item name kept (characters), and most item ids a new outfit names.
constexpr size_t ChangeMeNameMax = 199;
constexpr size_t ChangeMeGivenPoidsMax = 15;

// Reads a query value as a whole unsigned decimal number (no sign, no spaces, no overflow).
ZAMTA_NETCLIENT_API bool ChangeMeParseNumber(const WChar* text, u64* out);
// The item name a query value gives: leading white space skipped, the characters < > & ' "
// dropped, at most 199 characters. False when nothing but white space is left.
ZAMTA_NETCLIENT_API bool ChangeMeParseName(const WChar* text, std::u16string* out);
// A comma-separated list of up to 15 item ids; false when a value is not a number or the list is
// empty.
ZAMTA_NETCLIENT_API bool ChangeMeParsePoidList(const WChar* text, std::vector<u64>* out);

class ZAMTA_NETCLIENT_API ChangeMeSession final : public AvManSessionMixIn,
                                                  public PixRequest,
                                                  public PixAvManClientXmlUser
{
public:
    explicit ChangeMeSession(ChangeMeServiceFactory* factory) : factory_(factory) {}

    // --- Session and request faces ---
    PixRequest* request() override { return this; }
    void startRequest() override;
    void cancelRequest() override;

    // --- Answers of the session's own requests ---
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    using Handler = void (ChangeMeSession::*)();
    struct Step
    {
        Handler success;
        Handler failure;
        std::u16string errorText;
    };
    static constexpr size_t MaxSteps = 20;

private:
    friend struct ChangeMeCommands;
    ~ChangeMeSession() override;

    // Commands.
    void doGetLooksetPricing();
    void doBuyConfigureNewLookset();
    void doReconfigureOldLookset();
    void doPutOnLookset();
    void doPutOnSafeLookset();
    void doRenameLookset();
    void doBuyConfigureNewOutfit();
    void doGetRealizedOutfit();
    void doGiveCompleteOutfit();
    void doRenameOutfit();
    bool formAnswered(const int* fields);
    bool checkAvatar();
    bool checkPoid();
    bool checkName();
    bool checkOldName();
    bool checkReceiver();
    bool checkProduct(int n);
    bool checkGenderProduct(int female, int male);
    void sendIndexPage();

    // The step machine.
    bool push(Handler success, Handler failure = &ChangeMeSession::failStep);
    bool pushSequence(std::initializer_list<Handler> steps);
    void pop();
    void advance(bool success);
    void next();
    void failStep();
    void screamAndDie(int code, const WChar* text);
    void beginActivity(const WChar* name);
    // Answers that end the command when the check fails.
    bool storeCheck();
    bool pobmanCheck();

    // Requests.
    PixAvManClient* newClient(const WChar* service, const WChar* command, u64 target = 0, u64 auth = DoidRoot);
    void send(PixAvManClient* client, bool parallel = false);
    void dropRequest(PixRequest* request);
    void takeAnswer(PoXmlElement* answer);
    void deleteAnswer();
    void setWorkingXml(PoXmlElement* xml);

    // Steps.
    void sendSuccessAnswer();
    void readSkeletonName();
    void onSkeletonName();
    void buyLookset();
    void buyOutfit();
    void buyProduct();
    void onBuyProductResult();
    void makeLastAppliedEdprops();
    void setAvatarEdprops();
    void onStoreResult();
    void dropWorkingXml();
    void getProductEdprops();
    void onGetProductEdpropsResult();
    void setWorkingName();
    void setWorkingPoid();
    void updatePob();
    void onUpdatePobResult();
    void getPob();
    void getPobXmlExtrasSuccess();
    void takeNameFromExtras();
    void readLastAppliedLookset();
    void onLastAppliedLookset();
    void putOnLooksetThroughService();
    void onPutOnLooksetResult();
    void findOwnedLookset();
    void onFindOwnedLookset();
    void tryCreateNewFreeLookset();
    void allocateLooksetPob();
    void onAllocateLooksetPob();
    void reportFreeLooksetFact();
    void getItemPids();
    void translatePoidsToPidsSuccess();
    void doPoidsForPidsBegin();
    void onPoidsForPidsResult();
    void nameMissingItems();
    void onMissingItemName();
    void sendWorkingXmlAnswer();
    void givePobs();
    void onGivePobResult();
    void sendLooksetPricing();
    void countDown();
    void setChildText(const WChar* tag, const std::u16string& text);

    ChangeMeServiceFactory* factory_;
    bool activity_ = false;
    u64 avoid_ = 0;
    u64 avoid2_ = 0;
    u64 poid_ = 0;
    ChangeMeProductDef* product_ = nullptr;
    int gender_ = 0;  // 0 unknown, 1 female, 2 male
    PoXmlElement* working_ = nullptr;
    PoXmlElement* answer_ = nullptr;
    bool noteToHost_ = false;
    std::vector<u64> missingPids_;
    int countdown_ = 0;
    bool retried_ = false;
    PixRequest* current_ = nullptr;
    std::vector<PixRequest*> parallel_;
    std::u16string name_;
    bool haveName_ = false;
    std::vector<u64> givenPoids_;
    bool givenList_ = false;
    const WChar* lastAppliedName_ = u"lastAppliedLookset";
    std::vector<Step> steps_;
};
