#include "SysMesgMessage/SysMesgServerSender.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "ZamtaText/Name.h"

namespace {

void AnswerKey(Name& key, const WChar* name, int number)
{
    key.sprintf(u"%s%d", name, number);
}

// A request to the target's "message" service; the caller fills the query and starts it.
PixAvManClient* NewMessageRequest(PoxAvManClientFactory* factory, u64 target, u64 initiator, u32 type,
                                  const WChar* text)
{
    PixAvManClient* client = factory->newAvManClient(__FILE__, __LINE__);
    client->setAvManDoid(target);
    client->setAuthDoid(1);
    client->setService(u"message");
    client->setCommand(u"add");
    client->setXmlUser(nullptr);
    PoxHttpQuery* q = client->httpQuery();
    q->setNumericValue(u"doid", target, true);
    q->setNumericValue(u"initiatordoid", initiator, true);
    q->setNumericValue(u"messagetype", type, true);
    q->setValue(u"text", text != nullptr ? text : u"", true);
    return client;
}

void SetAnswer(PoxHttpQuery* q, int number, const WChar* answer, u32 commandType, const WChar* command)
{
    Name key;
    if (answer != nullptr) {
        AnswerKey(key, u"answer", number);
        q->setValue(key.text(), answer, true);
    }
    if (commandType != 0) {
        AnswerKey(key, u"answerCmdType", number);
        q->setNumericValue(key.text(), commandType, true);
    }
    if (command != nullptr) {
        AnswerKey(key, u"answerCmd", number);
        q->setValue(key.text(), command, true);
    }
}

class SysMesgServerSender final : public PoxSysMesgServerSender, public PixSysMesgSender
{
public:
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { factory_ = factory; }
    PixSysMesgSender* sysMesgSender() override { return this; }
    void clearConfiguredState() override { factory_ = nullptr; }

    void sendSysMesg(u64 target, int type, const WChar* text) override { sendSysMesgWithDelay(target, type, text, 0.0); }

    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double delaySeconds) override
    {
        guarded([&] {
            PixAvManClient* client = NewMessageRequest(factory_, target, 1, static_cast<u32>(type), text);
            if (delaySeconds > 0.0)
                client->httpQuery()->setDoubleNumericValue(u"delaySending", delaySeconds, true);
            client->avManClientRequest()->startRequest();
        });
    }

    void sendGuiCommand(u64 target, const WChar* text, const WChar* command, const WChar* answerText,
                        bool offerSecond, u32 timeoutSeconds, double delaySeconds, const WChar* secondAnswerText,
                        const WChar* secondCommand) override
    {
        guarded([&] {
            sendQuestion(target, text, command, answerText, offerSecond, timeoutSeconds, delaySeconds,
                         SysMesgMessageTypeInformation, SysMesgResponseCommandTypeGuiCommand, secondAnswerText,
                         secondCommand);
        });
    }

    void sendGuiCommandFullQuery(u64 target, const WChar* text, const PoxHttpQuery* commandQuery,
                                 const WChar* answerText, bool offerSecond, u32 timeoutSeconds, double delaySeconds,
                                 int type) override
    {
        guarded([&] {
            const WChar* command = commandQuery != nullptr ? commandQuery->queryString() : nullptr;
            sendQuestion(target, text, command, answerText, offerSecond, timeoutSeconds, delaySeconds,
                         static_cast<u32>(type), SysMesgResponseCommandTypeGuiCommandFullQuery, nullptr, nullptr);
        });
    }

    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter* formatter, u64 target,
                               u64 initiator, int type) override
    {
        if (factory_ == nullptr) {
            if (formatter != nullptr)
                formatter->deleteMe();
            return;
        }
        guarded([&] {
            SysMesgMessage* m = GenerateDataDrivenSysMesgMessage(handle, formatter, static_cast<u32>(type));
            if (m == nullptr)
                return;
            PixAvManClient* client = NewMessageRequest(factory_, target, initiator, static_cast<u32>(type), m->text);
            PoxHttpQuery* q = client->httpQuery();
            q->setNumericValue(u"timeout", m->timeoutSeconds, true);
            for (int i = 0; i < SysMesgMaxResponses; ++i)
                SetAnswer(q, i, m->possibleResponses[i], m->possibleResponseCommandTypes[i], m->possibleResponseCommands[i]);
            delete m;
            client->avManClientRequest()->startRequest();
        });
    }

    DataDrivenFormatter* messageBodyFormatter(_dataDrivenSysMesgHandle* handle) override
    {
        FidSystemScope system;
        return new DataDrivenFormatter(
            handle != nullptr ? DataDrivenSprintfHandleFromPortableHandle(handle->bodyHandle) : nullptr);
    }

private:
    // Runs a send inside the sender's guard; a sender without a factory sends nothing.
    template <class F>
    void guarded(F&& send)
    {
        FidGuardedCall(this, [&] {
            if (factory_ != nullptr)
                send();
        });
    }

    void sendQuestion(u64 target, const WChar* text, const WChar* command, const WChar* answerText, bool offerSecond,
                      u32 timeoutSeconds, double delaySeconds, u32 type, u32 commandType,
                      const WChar* secondAnswerText, const WChar* secondCommand)
    {
        PixAvManClient* client = NewMessageRequest(factory_, target, 1, type, text);
        PoxHttpQuery* q = client->httpQuery();
        q->setNumericValue(u"timeout", timeoutSeconds, true);
        if (delaySeconds > 0.0)
            q->setDoubleNumericValue(u"delaySending", delaySeconds, true);
        SetAnswer(q, 0, answerText != nullptr ? answerText : u"", commandType, command != nullptr ? command : u"");
        if (offerSecond) {
            SetAnswer(q, 1, secondAnswerText != nullptr ? secondAnswerText : GuiConstantsCommonWordCancel.text(),
                      secondCommand != nullptr ? commandType : 0, secondCommand);
        }
        client->avManClientRequest()->startRequest();
    }

    PoxAvManClientFactory* factory_ = nullptr;
};

class SysMesgSoundServerSender final : public PoxSysMesgSoundServerSender, public PixSysMesgSoundSender
{
public:
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixSysMesgSoundSender* sysMesgSoundSender() override { return this; }
    void clearConfiguredState() override { environment_ = nullptr; }

    void sendSoundMessage(u64 target, const StringId& fileName, double volume) override
    {
        PoxAvManClientFactory* factory = environment_ != nullptr ? GetAvManClientFactory(environment_) : nullptr;
        if (factory == nullptr || target == 0 || fileName.isNull())
            return;
        FidGuardedCall(this, [&] {
            PixAvManClient* client = factory->newAvManClient(__FILE__, __LINE__);
            client->setAvManDoid(target);
            client->setAuthDoid(1);
            client->setService(u"soundMessage");
            client->setCommand(u"play");
            client->setXmlUser(nullptr);
            PoxHttpQuery* q = client->httpQuery();
            q->setNumericValue(u"doid", target, true);
            q->setValue(u"fileName", fileName.chars(), true);
            q->setDoubleNumericValue(u"volume", volume, true);
            client->avManClientRequest()->startRequest();
        });
    }

private:
    PixEnvironment* environment_ = nullptr;
};

}  // namespace

PoxSysMesgServerSender* NewSysMesgServerSender()
{
    FidSystemScope system;
    return new SysMesgServerSender;
}

PoxSysMesgSoundServerSender* NewSysMesgSoundServerSender()
{
    FidSystemScope system;
    return new SysMesgSoundServerSender;
}
