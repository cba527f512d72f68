/*
 * Answers an incoming system message at once, runs the GUI command it carries, or shows it through
 * the message manager. A message that needs an answer waits in a list under the id the message
 * manager gave it. The callbacks for that id meet in one routine, which takes the entry off the
 * list, runs the chosen answer's command and hands a reply to the reply sender. The environment
 * has to be set before operation starts, because the avatar clients and buddy groups are looked up
 * at that moment; the other helpers are looked up when they are needed.
 */
#include "SysMesgClient/SysMesgStandardProcessor1.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "AppApi/PixGuiManMessageManager.h"
#include "AvCust/PixAvCustManager.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "CallClient/PixCallManager.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UnicodeApi/StdlibU.h"
#include "Url/PoxUrlGenerator.h"

#include <memory>
#include <string>

namespace {

LogFacilityHandle sLog(u"Trade");

constexpr int kLogWarning = 4;

bool Same(const WChar* text, const WChar* expected)
{
    // A null text equals nothing, so a message without text or label cannot match. The characters
    // are compared, not the pointers.
    return text != nullptr && std::u16string_view(text) == std::u16string_view(expected);
}

bool RunsHiddenCommands(u32 type)
{
    // An instant message is not in this list, so the text "guiCmd" in one is never taken as a
    // hidden command.
    switch (type) {
    case SysMesgMessageTypeInformation:
    case SysMesgMessageTypeInformationFromMktg:
    case SysMesgMessageTypeUpsell:
    case SysMesgMessageTypeInformationOnEvents:
    case SysMesgMessageTypeInformationForZoneOwner:
    case SysMesgMessageTypeInformationForZoneParticipant:
    case SysMesgMessageTypeInformationMailNotice:
        return true;
    default:
        return false;
    }
}

// A shown message waiting for its answer. The list owns its entries and an entry owns its message,
// whose responses and commands are needed when the answer comes.
struct OutstandingMessage
{
    bool notifyAfterRead = false;
    // The low 32 bits of the id from showMessage; 0 until that call has returned.
    u32 id = 0;
    // Null while showMessage is still running; answer() passes over an entry in that state.
    std::unique_ptr<SysMesgMessage> message;
    OutstandingMessage* next = nullptr;
};

class SysMesgStandardProcessor1 final : public PoxSysMesgStandardProcessor1,
                                        public PixSysMesgHandler,
                                        public PixGuiManMessageUser
{
public:
    ~SysMesgStandardProcessor1() override { freeList(); }

    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setSysMesgReplySender(PixSysMesgReplySender* sender) override { replies_ = sender; }
    void setHomeAvManDoid(u64 doid) override { homeAvMan_ = doid; }
    PixSysMesgHandler* asSysMesgHandler() override { return this; }

    void startOperating() override
    {
        // Without an environment both pointers stay null, and the code that uses them tests for
        // that.
        if (environment_ == nullptr)
            return;
        avManClients_ = GetAvManClientFactory(environment_);
        groups_ = static_cast<PixAvCustGroups*>(environment_->variable(AvCustGroupsEnvName));
    }
    void clearConfiguredState() override
    {
        // Waiting messages are dropped without a reply. A callback that arrives later finds no
        // entry for its id and does nothing.
        freeList();
        environment_ = nullptr;
        replies_ = nullptr;
        homeAvMan_ = 0;
        avManClients_ = nullptr;
        groups_ = nullptr;
        messages_ = nullptr;
        calls_ = nullptr;
    }

    // PixSysMesgHandler
    void onNewSysMesgMessage(SysMesgMessage* message) override;

    // PixGuiManMessageUser
    void onMessageShown(u64 id) override { answer(id, SysMesgMessageMessageRead); }
    // The button number is the index into the message's response arrays. A negative one becomes a
    // huge unsigned value, -1 turning into 4294967295, and so runs no command.
    void onMessageResponse(u64 id, int button) override { answer(id, static_cast<u32>(button)); }
    void onMessageTimedOut(u64 id) override { answer(id, SysMesgMessageNoResponseRequested); }

private:
    // Looked up at each use: the GUI and the browser windows may come and go after this starts.
    PixOutZamtaTransitionManager* transitionManager()
    {
        return environment_ != nullptr ? static_cast<PixOutZamtaTransitionManager*>(
                                             environment_->variable(OutZamtaTransitionManagerEnvName))
                                       : nullptr;
    }
    PixOutZamtaWindowSpawner* windowSpawner()
    {
        return environment_ != nullptr
                   ? static_cast<PixOutZamtaWindowSpawner*>(environment_->variable(OutZamtaWindowSpawnerEnvName))
                   : nullptr;
    }
    PixGuiManActionFacilitator* guiCommands()
    {
        return environment_ != nullptr ? GetGuiManActionFacilitator(environment_) : nullptr;
    }
    PixGuiManMessageManager* messageManager()
    {
        // A manager once found is kept. A null result is not, so the next call looks again.
        if (messages_ == nullptr && environment_ != nullptr)
            messages_ = GetGuiManMessageManager(environment_);
        return messages_;
    }
    PixCallManager* callManager()
    {
        if (calls_ == nullptr && environment_ != nullptr)
            calls_ = GetCallManager(environment_);
        return calls_;
    }
    void sendReply(SysMesgMessage* reply)
    {
        // The reply is owned here until the sender takes it; with no sender it has to be deleted.
        if (replies_ != nullptr)
            replies_->sendSysMesgReply(reply);
        else
            delete reply;
    }
    bool autoAccepts(const SysMesgMessage* message);
    void runGuiCommand(const WChar* command, bool wholeQuery);
    void runCommand(SysMesgResponseCommandType type, const WChar* command);
    void answer(u64 id, u32 value);
    void freeList()
    {
        while (list_ != nullptr) {
            OutstandingMessage* next = list_->next;
            delete list_;
            list_ = next;
        }
    }

    PixEnvironment* environment_ = nullptr;
    PixSysMesgReplySender* replies_ = nullptr;
    // Only compared with 0, to hold back avatar manager requests while nobody is logged in.
    u64 homeAvMan_ = 0;
    PoxAvManClientFactory* avManClients_ = nullptr;
    PixAvCustGroups* groups_ = nullptr;
    PixGuiManMessageManager* messages_ = nullptr;
    PixCallManager* calls_ = nullptr;
    OutstandingMessage* list_ = nullptr;
};

bool SysMesgStandardProcessor1::autoAccepts(const SysMesgMessage* message)
{
    // Without a call manager the preference is unknown, so the invitation is shown to the user
    // instead.
    PixCallManager* calls = callManager();
    if (calls == nullptr)
        return false;
    const int pref = calls->autoAcceptPref();
    if (pref == CallAutoAcceptAll)
        return true;
    // Until the groups are ready, a buddy's invitation is shown like a stranger's.
    return pref == CallAutoAcceptBuddies && groups_ != nullptr && groups_->ready() &&
           groups_->isMember(AvCustGroupTypeBuddy, message->initiatorDoid);
}

void SysMesgStandardProcessor1::onNewSysMesgMessage(SysMesgMessage* incoming)
{
    FidInnerScope scope(this);
    // Ownership is taken before the first check, so the early returns below free the message.
    std::unique_ptr<SysMesgMessage> message(incoming);
    if (message == nullptr)
        return;
    if (message->type_ == SysMesgMessageTypeAnswerFromUser) {
        ZLOG(sLog, kLogWarning,
             u"SysMesgStandardProcessor1::onNewSysMesgMessage - error - got an answer from user, but I am user!\n");
        return;
    }
    if (message->type_ == SysMesgMessageTypeNull) {
        ZLOG(sLog, kLogWarning, u"SysMesgStandardProcessor1::onNewSysMesgMessage - got a null message from AvMan\n");
        return;
    }
    const bool required = SysMesgResponseRequired(message.get());
    // Counted only when an answer is required. A type that needs none is shown with 0 buttons even
    // if its response slots are filled.
    int labels = 0;
    if (required)
        for (const WChar* response : message->possibleResponses)
            if (response != nullptr)
                ++labels;

    // Accepting means choosing answer 0, the first label, so there must be at least one. The
    // command attached to that answer is not run on this path.
    if (required && message->type_ == SysMesgMessageTypeInstantMessage && labels >= 1 && autoAccepts(message.get())) {
        // Copied because the message is already freed when addAutoAccepted needs its type.
        const u32 type = message->type_;
        SysMesgMessage* reply = NewSysMesgReply(message.get(), 0, message->notifyAfterRead);
        message.reset();
        sendReply(reply);
        if (PixGuiManMessageManager* m = messageManager())
            m->addAutoAccepted(type);
        return;
    }

    // With a second label, another text or another command type the message is shown normally.
    // When it does match, no reply is sent and nothing joins the list.
    if (required && labels == 1 && RunsHiddenCommands(message->type_) && Same(message->text, u"guiCmd") &&
        Same(message->possibleResponses[0], u"guiCmd") &&
        (message->possibleResponseCommandTypes[0] == SysMesgResponseCommandTypeGuiCommand ||
         message->possibleResponseCommandTypes[0] == SysMesgResponseCommandTypeGuiCommandFullQuery)) {
        const WChar* command = message->possibleResponseCommands[0];
        PoxHttpQuery query;
        // The plain type makes the command the value of "action", so "teleport" gives
        // action=teleport. The full-query type supplies the whole query itself.
        if (message->possibleResponseCommandTypes[0] == SysMesgResponseCommandTypeGuiCommand)
            query.setValue(u"action", command != nullptr ? command : u"", true);
        else
            query.setQueryString(command != nullptr ? command : u"");
        if (PixGuiManActionFacilitator* actions = guiCommands())
            actions->performQueryFrom(&query, GuiCommandOriginOutside);
        return;
    }

    OutstandingMessage* node = nullptr;
    if (required) {
        node = new OutstandingMessage();
        node->notifyAfterRead = message->notifyAfterRead;
        node->next = list_;
        list_ = node;
    }
    // This points into the message, so the message may move to its list entry only after
    // showMessage has returned.
    const WChar* const* buttons = message->possibleResponses;
    u64 id = 0;
    // Only a message that needs an answer names this object for callbacks; for the others no list
    // entry exists.
    if (PixGuiManMessageManager* m = messageManager())
        id = m->showMessage(message->type_, message->text != nullptr ? message->text : u"", buttons, labels,
                            static_cast<double>(message->timeoutSeconds), required ? this : nullptr);
    if (node != nullptr) {
        // Cut to 32 bits here and again in answer(), so the two still match: 0x100000005 is stored
        // and searched as 5.
        node->id = static_cast<u32>(id);
        node->message = std::move(message);
    }
}

void SysMesgStandardProcessor1::runGuiCommand(const WChar* command, bool wholeQuery)
{
    PoxHttpQuery query;
    if (wholeQuery)
        query.setQueryString(command);
    else
        query.setValue(u"action", command, true);
    if (PixGuiManActionFacilitator* actions = guiCommands())
        actions->performQueryFrom(&query, GuiCommandOriginOutside);
}

void SysMesgStandardProcessor1::runCommand(SysMesgResponseCommandType type, const WChar* command)
{
    // A missing command becomes empty text, which keeps the look at its first character below
    // valid.
    const WChar* text = command != nullptr ? command : u"";
    switch (type) {
    case SysMesgResponseCommandTypeWebUrl: {
        if (PixOutZamtaTransitionManager* transitions = transitionManager())
            transitions->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
        std::u16string url;
        if (text[0] == u'/') {
            const StringId root = GenerateGenericUrl(u"DerArevRoot");
            const std::u16string host = root.isNull() ? std::u16string() : std::u16string(root.chars());
            url = u"http://" + host + text;
        } else {
            url = text;
        }
        // The spawner refuses addresses other than http, https and about:blank.
        if (PixOutZamtaWindowSpawner* spawner = windowSpawner())
            spawner->spawnWindow(url.c_str(), SysMesgStandardProcessorWindowName, true);
        break;
    }
    case SysMesgResponseCommandTypeHomeAvManService:
        if (homeAvMan_ != 0 && avManClients_ != nullptr) {
            PixAvManClient* client = avManClients_->newAvManClient(__FILE__, __LINE__);
            if (client != nullptr) {
                client->setCommand(text);
                // No receiver is set for the XML result; the request is started and then left
                // alone.
                client->setXmlUser(nullptr);
                client->avManClientRequest()->startRequest();
            }
        }
        break;
    case SysMesgResponseCommandTypeGuiCommand:
        // An "&" shows that the text is already a query: "action=go&x=1" is used whole, while "go"
        // becomes action=go.
        runGuiCommand(text, std::u16string_view(text).find(u'&') != std::u16string_view::npos);
        break;
    case SysMesgResponseCommandTypeGuiCommandFullQuery:
        runGuiCommand(text, true);
        break;
    default:
        break;
    }
}

void SysMesgStandardProcessor1::answer(u64 id, u32 value)
{
    FidInnerScope scope(this);
    // Walking the links rather than the entries lets the first entry be unhooked in the same way
    // as a later one.
    OutstandingMessage** link = &list_;
    while (*link != nullptr && (*link)->id != static_cast<u32>(id))
        link = &(*link)->next;
    OutstandingMessage* node = *link;
    if (node == nullptr || node->message == nullptr)
        return;
    *link = node->next;
    // The entry is off the list before its command runs, so a second callback for the same id
    // cannot answer twice.
    std::unique_ptr<OutstandingMessage> owned(node);
    SysMesgMessage* reply = NewSysMesgReply(node->message.get(), value, node->notifyAfterRead);
    // The values for "read" and "no response" are not button numbers, so this bound keeps them
    // from indexing the command arrays.
    if (value < SysMesgMaxResponses)
        runCommand(node->message->possibleResponseCommandTypes[value], node->message->possibleResponseCommands[value]);
    // The reply was built while the message was alive, so the entry can go first. Sending may lead
    // straight back to onNewSysMesgMessage with a local notice when there is no connection.
    owned.reset();
    sendReply(reply);
}

}  // namespace

PoxSysMesgStandardProcessor1* NewSysMesgStandardProcessor1() { return new SysMesgStandardProcessor1(); }
