/*
 * Turns each send call into a heap-allocated SysMesgMessage with its own copies of the texts and
 * passes it to the handler, which owns it from then on. Plain texts may first wait on the event
 * queue inside a self-deleting event object; questions with answers and commands are built by one
 * shared helper and go out at once. Without a handler a message is deleted instead of kept. The
 * environment is needed only for finding the queue, so undelayed messages work without it.
 */
#include "SysMesgClient/SysMesgClientSender.h"

#include "AccCommon/WireText.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"

#include <algorithm>

namespace {

// Longest label of the cancel answer taken from the common word.
constexpr size_t CancelLabelLength = 19;

// A message waiting on the event queue for its delay; delivers it once and frees itself.
class SysMesgClientSenderEnqueuedMessage final : public PiEventHandler
{
public:
    // Takes ownership of the message and keeps the handler that was set when the message was
    // queued. A later setSysMesgHandler does not redirect it, so that handler has to outlive the
    // delay.
    SysMesgClientSenderEnqueuedMessage(SysMesgMessage* message, PixSysMesgHandler* handler)
        : message_(message), handler_(handler)
    {
    }
    ~SysMesgClientSenderEnqueuedMessage() { delete message_; }
    void schedule(PiEventQueue* queue, double delay) { eventId_ = queue->addEventWithDelay(this, delay); }
    void onEvent(unsigned) override
    {
        SysMesgMessage* message = message_;
        // Ownership moves to the handler here. The member is cleared first because the destructor,
        // run by the delete below, would otherwise free a message the handler now holds.
        message_ = nullptr;
        eventId_ = EventIdNull;
        if (handler_ != nullptr)
            handler_->onNewSysMesgMessage(message);
        else
            delete message;
        // Must stay the last statement: no member may be touched after it.
        delete this;
    }
    Name name() override { return Name(u"SysMesgClientSenderEnqueuedMessage"); }

private:
    SysMesgMessage* message_;
    PixSysMesgHandler* handler_;
    unsigned eventId_ = EventIdNull;
};

class SysMesgClientSender final : public PoxSysMesgClientSender, public PixSysMesgSender
{
public:
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setSysMesgHandler(PixSysMesgHandler* handler) override { handler_ = handler; }
    void setDebugMessagesShown(bool shown) override { debugMessagesShown_ = shown; }
    bool debugMessagesShown() override { return debugMessagesShown_; }
    PixSysMesgSender* asSysMesgSender() override { return this; }
    // Drops the cached queue along with the environment, so the next delayed message looks the
    // queue up again. Messages already waiting are not affected.
    void clearConfiguredState() override
    {
        environment_ = nullptr;
        handler_ = nullptr;
        queue_ = nullptr;
    }

    void sendSysMesg(u64 target, int type, const WChar* text) override { sendSysMesgWithDelay(target, type, text, 0.0); }
    void sendSysMesgWithDelay(u64, int type, const WChar* text, double delaySeconds) override
    {
        // Debug messages are checked only on this path, which sendSysMesg shares with a delay of
        // 0.0. The check comes before the allocation, so a dropped message costs nothing.
        if (type == SysMesgTypeDebug && !debugMessagesShown_)
            return;
        auto* message = new SysMesgMessage;
        message->type_ = static_cast<SysMesgMessageType>(type);
        message->text = text != nullptr ? WireCopyText(text) : nullptr;
        // A delay of zero or less, or a missing queue, falls through to immediate delivery: the
        // message then comes early rather than getting lost.
        if (delaySeconds > 0.0) {
            PiEventQueue* queue = eventQueue();
            if (queue != nullptr) {
                auto* waiting = new SysMesgClientSenderEnqueuedMessage(message, handler_);
                waiting->schedule(queue, delaySeconds);
                return;
            }
        }
        deliver(message);
    }
    void sendGuiCommand(u64, const WChar* text, const WChar* command, const WChar* answerText, bool offerSecond,
                        u32 timeoutSeconds, double, const WChar* secondAnswerText, const WChar* secondCommand) override
    {
        deliver(question(SysMesgMessageTypeInformation, text, command, answerText, offerSecond, timeoutSeconds,
                         SysMesgResponseCommandTypeGuiCommand, secondAnswerText, secondCommand));
    }
    void sendGuiCommandFullQuery(u64, const WChar* text, const PoxHttpQuery* commandQuery, const WChar* answerText,
                                 bool offerSecond, u32 timeoutSeconds, double, int type) override
    {
        // The query string is copied by question, so the query only has to live for this call.
        const WChar* command = commandQuery != nullptr ? commandQuery->queryString() : nullptr;
        // Both second texts are null: with offerSecond the second answer is the cancel word and
        // carries no command.
        deliver(question(static_cast<u32>(type), text, command, answerText, offerSecond, timeoutSeconds,
                         SysMesgResponseCommandTypeGuiCommandFullQuery, nullptr, nullptr));
    }
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter* formatter, u64, u64,
                               int type) override
    {
        SysMesgMessage* message = GenerateDataDrivenSysMesgMessage(handle, formatter, static_cast<u32>(type));
        // No message may come back from the generator; then nothing is delivered.
        if (message != nullptr)
            deliver(message);
    }
    DataDrivenFormatter* messageBodyFormatter(_dataDrivenSysMesgHandle* handle) override
    {
        // The scope lasts until the function returns, so it covers both the handle conversion and
        // the allocation. A null handle still yields a formatter, one built on a null format.
        FidSystemScope system;
        return new DataDrivenFormatter(
            handle != nullptr ? DataDrivenSprintfHandleFromPortableHandle(handle->bodyHandle) : nullptr);
    }

private:
    // Builds a message with one or two answers, where slot i of the three response arrays
    // describes answer i. Null texts stay null, and without offerSecond slot 1 keeps its defaults
    // even if second texts were given.
    static SysMesgMessage* question(u32 type, const WChar* text, const WChar* command, const WChar* answerText,
                                    bool offerSecond, u32 timeoutSeconds, SysMesgResponseCommandType commandType,
                                    const WChar* secondAnswerText, const WChar* secondCommand)
    {
        auto* m = new SysMesgMessage;
        m->type_ = static_cast<SysMesgMessageType>(type);
        m->timeoutSeconds = timeoutSeconds;
        m->text = text != nullptr ? WireCopyText(text) : nullptr;
        m->possibleResponses[0] = answerText != nullptr ? WireCopyText(answerText) : nullptr;
        m->possibleResponseCommandTypes[0] = commandType;
        m->possibleResponseCommands[0] = command != nullptr ? WireCopyText(command) : nullptr;
        if (offerSecond) {
            if (secondAnswerText != nullptr) {
                m->possibleResponses[1] = WireCopyText(secondAnswerText);
            } else {
                const WChar* cancel = GuiConstantsCommonWordCancel.text();
                // The label is cut to the limit: a cancel word of 25 characters is copied as its
                // first 19, a shorter one whole.
                m->possibleResponses[1] =
                    WireCopyText(cancel, std::min(WireTextLength(cancel), CancelLabelLength));
            }
            // The command type is set only together with a command, so a plain cancel answer keeps
            // the default type.
            if (secondCommand != nullptr) {
                m->possibleResponseCommands[1] = WireCopyText(secondCommand);
                m->possibleResponseCommandTypes[1] = commandType;
            }
        }
        return m;
    }
    void deliver(SysMesgMessage* message)
    {
        if (handler_ != nullptr)
            handler_->onNewSysMesgMessage(message);
        else
            delete message;
    }
    PiEventQueue* eventQueue()
    {
        // Looked up on first use and then kept until clearConfiguredState. A failed lookup is not
        // remembered, so a queue that appears in the environment later is still found.
        if (queue_ == nullptr && environment_ != nullptr)
            queue_ = static_cast<PiEventQueue*>(environment_->variable(EventQueueEnvName));
        return queue_;
    }

    PixEnvironment* environment_ = nullptr;
    PixSysMesgHandler* handler_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    bool debugMessagesShown_ = false;
};

}  // namespace

PoxSysMesgClientSender* NewSysMesgClientSender()
{
    return new SysMesgClientSender;
}
