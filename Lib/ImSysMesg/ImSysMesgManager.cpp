/*
 * Takes incoming system messages through receiver() and decides in onNewSysMesgMessage, in a fixed
 * order, whether to drop, auto-answer, show or ask. A question lives on as a heap-allocated
 * trampoline that owns the message, waits for the response handler or a timeout, sends the reply
 * and deletes itself. The collaborators are plain pointers set beforehand and not deleted here, so
 * they must outlive the manager and the questions still waiting. A missing one switches off its
 * own part, such as sounds, timeouts or filtering.
 */
#include "ImSysMesg/ImSysMesgManager.h"

#include "AccCommon/WireText.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "EventApi/PiEventQueue.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ImSysMesg/ImInfoMessageFaces.h"
#include "LogApi/Log.h"
#include "Settings/ClientPreferencesManager.h"
#include "SysMesgClient/SysMesgManager1.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "ZamtaRequestApi/Request.h"

#include <memory>

namespace {

LogFacilityHandle sLog(u"ImSysMesgManager");

// The query lives on this stack frame, so the player has to read what it needs before playUiSound
// returns.
void PlayUiSound(PixImUiSoundPlayer* player, u32 selector)
{
    if (player == nullptr)
        return;
    PoxHttpQuery query;
    query.setNumericValue(u"uisoundselector", selector, true);
    player->playUiSound(&query);
}

// Takes the answer over in both cases: a sender receives it, and without one it is deleted here.
// Callers must not touch it afterwards.
void Send(PixSysMesgReplySender* sender, SysMesgMessage* answer)
{
    if (sender != nullptr)
        sender->sendSysMesgReply(answer);
    else
        delete answer;
}

// One question on show: answers it when the user chose, or with "no response" on its timeout.
class ImSysMesgManagerTrampoline final : public PixRequester, public PiEventHandler
{
public:
    // Takes ownership of message; the other pointers are borrowed. Sender, factory, doid and
    // player are copied when the question is asked, so a later call to one of the manager's
    // setters affects just later questions.
    ImSysMesgManagerTrampoline(SysMesgMessage* message, PiImInfoMessageResponse* response,
                               PixSysMesgReplySender* sender, PoxAvManClientFactory* factory, u64 ownDoid,
                               PixImUiSoundPlayer* sounds)
        : message_(message), response_(response), sender_(sender), factory_(factory), ownDoid_(ownDoid),
          sounds_(sounds)
    {
    }
    // A question that ends before its timeout still has an event queued for this object; without
    // the removal the queue would later call a deleted handler.
    ~ImSysMesgManagerTrampoline()
    {
        if (queue_ != nullptr && timeoutId_ != EventIdNull)
            queue_->removeEvent(timeoutId_);
    }
    void scheduleTimeout(PiEventQueue* queue, double seconds)
    {
        queue_ = queue;
        timeoutId_ = queue->addEventWithDelay(this, seconds);
    }
    unsigned timeoutId() const { return timeoutId_; }

    void onRequestComplete() override
    {
        ZLOG(sLog, 4, u"ImSysMesgManagerTrampoline::onRequestComplete");
        const int chosen = response_->chosenAnswer();
        // Answers are matched by the message's own identifier.
        SysMesgMessage* answer = NewSysMesgReply(message_.get(), static_cast<u32>(chosen), response_->notifyAfterRead());
        answer->type_ = static_cast<SysMesgMessageType>(response_->responseKind());
        // The range check comes first because chosenAnswer() can be -1 or -2, which must not index
        // the arrays. With chosen 1, possibleResponseCommandTypes[1] decides whether
        // possibleResponseCommands[1] runs. A skipped command does not hold back the reply.
        if (chosen >= 0 && chosen < SysMesgMaxResponses &&
            message_->possibleResponseCommandTypes[chosen] == SysMesgResponseCommandTypeHomeAvManService)
            runHomeCommand(message_->possibleResponseCommands[chosen]);
        Send(sender_, answer);
        // Unlike arrivalSound(), this does not look at SysMessageSoundOff, so an answer is heard
        // even when arrivals are muted.
        if (response_->responseKind() == SysMesgMessageTypeAnswerFromUser &&
            message_->type_ != SysMesgMessageTypeNull)
            PlayUiSound(sounds_, message_->type_ == SysMesgMessageTypeInstantMessage ? ImUiSoundInstantMessageAnswered
                                                                                     : ImUiSoundSysMesgAnswered);
        delete this;
    }
    // A failed request sends no reply; the destructor takes back a pending timeout.
    void onRequestError(int, const WChar*) override { delete this; }
    void onEvent(unsigned id) override
    {
        if (id != timeoutId_)
            return;
        // This event has fired, so its id is cleared to keep the destructor from removing it.
        timeoutId_ = EventIdNull;
        // The lines below still use this object, so cancelRequest() must not report back through
        // onRequestComplete() or onRequestError(), which both delete it.
        response_->taskRequest()->cancelRequest();
        Send(sender_, NewSysMesgReply(message_.get(), SysMesgMessageNoResponseRequested, response_->notifyAfterRead()));
        delete this;
    }
    Name name() override { return Name(u"ImSysMesgManagerTrampoline"); }

private:
    // The request is started without a requester, so its outcome is not awaited and the reply to
    // the question does not depend on it.
    void runHomeCommand(const WChar* text)
    {
        std::u16string service, command, query;
        if (!ImSplitHomeServiceCommand(text, &service, &command, &query)) {
            ZLOG(sLog, 3, u"ImSysMesgManagerTrampoline: home-service command \"%s\" has no service/command; skipped",
                 text != nullptr ? text : u"(Null)");
            return;
        }
        if (factory_ == nullptr || ownDoid_ == 0) {
            ZLOG(sLog, 3, u"ImSysMesgManagerTrampoline: no home host for the command; skipped");
            return;
        }
        PixAvManClient* client = factory_->newAvManClient(__FILE__, __LINE__);
        client->setAvManDoid(ownDoid_);
        client->setAuthDoid(ownDoid_);
        client->setService(service.c_str());
        client->setCommand(command.c_str());
        client->httpQuery()->setQueryString(query.c_str());
        client->setXmlUser(nullptr);
        client->avManClientRequest()->startRequest();
    }

    std::unique_ptr<SysMesgMessage> message_;
    PiImInfoMessageResponse* response_;
    PixSysMesgReplySender* sender_;
    PoxAvManClientFactory* factory_;
    u64 ownDoid_;
    PixImUiSoundPlayer* sounds_;
    PiEventQueue* queue_ = nullptr;
    unsigned timeoutId_ = EventIdNull;
};

class ImSysMesgManager final : public PoImSysMesgManager, public PixSysMesgHandler
{
public:
    void setAnswerSender(PixSysMesgReplySender* sender) override { sender_ = sender; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setInfoMessageSink(PiImInfoMessageSink* sink) override { sink_ = sink; }
    void setPreferences(PixClientPreferencesManager* preferences) override { preferences_ = preferences; }
    void setBuddyCheck(PixImBuddyCheck* check) override { buddies_ = check; }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { factory_ = factory; }
    void setOwnDoid(u64 doid) override { ownDoid_ = doid; }
    void setUiSoundPlayer(PixImUiSoundPlayer* player) override { sounds_ = player; }
    PixSysMesgHandler* receiver() override { return this; }

    // Takes incoming over: the unique_ptr frees it on an early return, and release() passes it on
    // to the sink or the trampoline. The filter stands ahead of auto-accept and display, so a
    // hidden message is neither accepted nor shown.
    void onNewSysMesgMessage(SysMesgMessage* incoming) override
    {
        std::unique_ptr<SysMesgMessage> message(incoming);
        if (message == nullptr)
            return;
        const int type = static_cast<int>(message->type_);
        ZLOG(sLog, 4, u"ImSysMesgManager::onNewSysMesgMessage Type %d Message %s", type,
             message->text != nullptr ? message->text : u"(Null)");
        if (message->type_ == SysMesgMessageTypeAnswerFromUser) {
            ZLOG(sLog, 5,
                 u"ImSysMesgManager::onNewSysMesgMessage client received an invalid message type "
                 u"SysMesgMessageTypeAnswerFromUser (%d).  Dropping.",
                 type);
            return;
        }
        if (message->text == nullptr) {
            ZLOG(sLog, 5, u"ImSysMesgManager::onNewSysMesgMessage received a message with no text! Dropping.\n");
            return;
        }
        if (filtered(message->type_)) {
            ZLOG(sLog, 4, u"ImSysMesgManager::onNewSysMesgMessage Received filtered message type %d. Dropping", type);
            // A hidden summons is answered with "no response", another hidden question with
            // "message read" and the notify flag set. A hidden plain notice gets no reply.
            if (message->type_ == SysMesgMessageTypeSummonOnEvents)
                Send(sender_, NewSysMesgReply(message.get(), SysMesgMessageNoResponseRequested, false));
            else if (SysMesgResponseRequired(message.get()))
                Send(sender_, NewSysMesgReply(message.get(), SysMesgMessageMessageRead, true));
            return;
        }
        if (!SysMesgResponseRequired(message.get())) {
            // Another plain type, or an information message without a sink, is freed on return but
            // still makes the arrival sound.
            if (message->type_ == SysMesgMessageTypeInformation && sink_ != nullptr)
                sink_->doInfoMessage(message.release());
            arrivalSound(static_cast<u32>(type));
            return;
        }
        // Answer 0 is sent at once; no trampoline is made and no arrival sound is played.
        if (autoAccepted(*message)) {
            Send(sender_, NewSysMesgReply(message.get(), 0, message->notifyAfterRead));
            return;
        }
        if (sink_ == nullptr) {
            ZLOG(sLog, 3, u"ImSysMesgManager::onNewSysMesgMessage no display for a question; dropped");
            return;
        }
        PiImInfoMessageResponse* response = sink_->getResponseHandler(message.get());
        if (response == nullptr)
            return;
        // Read before release() below leaves message empty.
        const u32 timeout = message->timeoutSeconds;
        auto* trampoline = new ImSysMesgManagerTrampoline(message.release(), response, sender_, factory_, ownDoid_,
                                                          sounds_);
        // With a timeout of 0, or without a queue, the question waits for its answer without
        // limit.
        if (timeout != 0 && queue_ != nullptr) {
            trampoline->scheduleTimeout(queue_, timeout);
            ZLOG(sLog, 4, u"ImSysMesgManager::onNewSysMesgMessage timeoutEventId %d",
                 static_cast<int>(trampoline->timeoutId()));
        }
        // The requester must be in place before the start, or an early completion would find
        // nobody to report to. Once started, the trampoline may already have deleted itself, so it
        // is not touched again; its id is logged above for that reason.
        response->taskRequest()->setRequester(trampoline);
        response->taskRequest()->startRequest();
        arrivalSound(static_cast<u32>(type));
    }

private:
    bool preferencesReady() { return preferences_ != nullptr && preferences_->preferencesLoaded(); }
    // A type without a filter preference is not filtered, and before the preferences have loaded
    // nothing is. Type 14 with HideEventInfo at 1 gives true, at 0 false.
    bool filtered(u32 type)
    {
        const WChar* name = SysMesgFilterPreference(type);
        return name != nullptr && preferencesReady() && preferences_->integerPreference(StringId(name)) != 0;
    }
    // At least one answer must be on offer, since the reply picks answer 0. ImCallAutoAccept 2
    // accepts from anyone; 1 accepts when the buddy list is ready and holds initiatorDoid; with
    // other values the user is asked.
    bool autoAccepted(const SysMesgMessage& m)
    {
        if (m.type_ != SysMesgMessageTypeInstantMessage || !preferencesReady())
            return false;
        bool anyAnswer = false;
        for (const WChar* r : m.possibleResponses)
            anyAnswer = anyAnswer || r != nullptr;
        if (!anyAnswer)
            return false;
        const u32 accept = preferences_->integerPreference(StringId(u"ImCallAutoAccept"));
        if (accept == 2)
            return true;
        return accept == 1 && buddies_ != nullptr && buddies_->buddyCheckReady() &&
               buddies_->isBuddy(1, m.initiatorDoid);
    }
    // Until the preferences have loaded the sound is played, as SysMessageSoundOff cannot be read
    // yet.
    void arrivalSound(u32 type)
    {
        if (preferencesReady() && preferences_->integerPreference(StringId(u"SysMessageSoundOff")) != 0)
            return;
        PlayUiSound(sounds_, type == SysMesgMessageTypeInstantMessage ? ImUiSoundInstantMessageArrived
                                                                      : ImUiSoundSysMesgArrived);
    }

    PixSysMesgReplySender* sender_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiImInfoMessageSink* sink_ = nullptr;
    PixClientPreferencesManager* preferences_ = nullptr;
    PixImBuddyCheck* buddies_ = nullptr;
    PoxAvManClientFactory* factory_ = nullptr;
    u64 ownDoid_ = 0;
    PixImUiSoundPlayer* sounds_ = nullptr;
};

}  // namespace

// The outputs count only when the result is true: "a/b/c" fails after service and command have
// been written.
bool ImSplitHomeServiceCommand(const WChar* text, std::u16string* service, std::u16string* command,
                               std::u16string* query)
{
    if (text == nullptr)
        return false;
    const std::u16string all(text);
    // For "inventory/accept?item=12", question is 16 and slash is 9, which gives "inventory",
    // "accept" and "item=12". The slash is sought before the '?', so a query may hold slashes.
    // Without a '?', substr(0, npos) keeps the whole text.
    const size_t question = all.find(u'?');
    const std::u16string path = all.substr(0, question);
    const size_t slash = path.find(u'/');
    // "accept" has no slash, "/accept" has it at 0, and in "clubs/" slash + 1 equals the path's
    // size of 6.
    if (slash == std::u16string::npos || slash == 0 || slash + 1 >= path.size())
        return false;
    *service = path.substr(0, slash);
    *command = path.substr(slash + 1);
    if (command->find(u'/') != std::u16string::npos)
        return false;
    *query = question == std::u16string::npos ? std::u16string() : all.substr(question + 1);
    return true;
}

PoImSysMesgManager* NewImSysMesgManager()
{
    return new ImSysMesgManager;
}
