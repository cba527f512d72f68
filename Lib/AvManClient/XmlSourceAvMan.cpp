#include "AvManClient/XmlSourceAvMan.h"

#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/Heap.h"

#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"AvManClient");

const WChar* const UnterminatedToken = u"startElement - unterminated token";

class Request;

class Command final : public PixTaskRequest
{
public:
    Command(PoXmlElement* target, Request* request) : target_(target), request_(request) {}

    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override;

    // The command's outcome: reported now when started, else kept for the start.
    void finish(int code, const WChar* text);
    PoXmlElement* target() const { return target_; }
    void markFailed(const WChar* text)
    {
        done_ = true;
        errorCode_ = 1;
        errorText_ = text;
    }

private:
    void report();

    PixRequester* requester_ = nullptr;
    bool started_ = false;
    bool done_ = false;
    std::u16string errorText_;
    int errorCode_ = 0;
    PoXmlElement* target_;
    Request* request_;
};

class Request final : public PixAvManClientXmlUser
{
public:
    Request(const std::u16string& service, const std::u16string& command, u64 hostAddr,
            PoxAvManClientFactory* factory)
    {
        client_ = factory->newAvManClient("Lib/AvManClient/XmlSourceAvMan", 223);
        element_ = NewXmlElement_("Lib/AvManClient/XmlSourceAvMan", 224);
        element_->setTag(u"Request");
        client_->setHostAddr(hostAddr);
        client_->setService(service.c_str());
        client_->setCommand(command.c_str());
        client_->setAuthDoid(1);
        client_->setXmlUser(this);
        commands_.reserve(1);
    }

    PoXmlElement* element() const { return element_; }
    void add(Command* command) { commands_.push_back(command); }

    // Sends the request (once).
    void send()
    {
        if (sent_)
            return;
        sent_ = true;
        PoPrintableTbufChain text("Lib/AvManClient/XmlSourceAvMan", 340);
        element_->printToTbufChain(&text, true, true, false);
        client_->httpQuery()->setValueFromTbufChain(u"Xml", text.getTbufChain(), true);
        element_->deleteMe();
        element_ = nullptr;
        client_->avManClientRequest()->startRequest();
    }

    // A command left: the request goes when none is left.
    void remove(Command* command)
    {
        for (Command*& c : commands_)
            if (c == command)
                c = nullptr;
        if (delivering_)
            return;
        for (Command* c : commands_)
            if (c != nullptr)
                return;
        PixAvManClient* client = client_;
        client_ = nullptr;
        if (client != nullptr)
            client->avManClientRequest()->cancelRequest();
        destroy();
    }

    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        client_ = nullptr;
        delivering_ = true;
        for (size_t i = 0; i < commands_.size(); ++i) {
            Command* c = commands_[i];
            if (c == nullptr)
                continue;
            commands_[i] = nullptr;
            PoXmlElement* child = root != nullptr ? root->nthChild(static_cast<u32>(i)) : nullptr;
            if (child == nullptr) {
                c->finish(1, u"no answer element for this request");
                continue;
            }
            child->swap(c->target());
            c->finish(0, nullptr);
        }
        destroy();
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        client_ = nullptr;
        delivering_ = true;
        for (Command*& c : commands_) {
            Command* command = c;
            c = nullptr;
            if (command != nullptr)
                command->finish(1, text);
        }
        destroy();
    }

private:
    ~Request()
    {
        if (element_ != nullptr)
            element_->deleteMe();
    }
    void destroy()
    {
        FidSystemScope system;
        delete this;
    }

    PixAvManClient* client_ = nullptr;
    PoXmlElement* element_ = nullptr;
    std::vector<Command*> commands_;
    bool sent_ = false;
    bool delivering_ = false;
};

void Command::startRequest()
{
    if (done_) {
        Request* request = request_;
        request_ = nullptr;
        report();
        if (request != nullptr)
            request->remove(this);
        FidSystemScope system;
        delete this;
        return;
    }
    started_ = true;
    request_->send();
}

void Command::cancelRequest()
{
    Request* request = request_;
    request_ = nullptr;
    if (request != nullptr)
        request->remove(this);
    FidSystemScope system;
    delete this;
}

void Command::finish(int code, const WChar* text)
{
    request_ = nullptr;
    done_ = true;
    errorCode_ = code;
    errorText_ = text != nullptr ? text : u"";
    if (!started_)
        return;
    report();
    FidSystemScope system;
    delete this;
}

void Command::report()
{
    PixRequester* requester = requester_;
    requester_ = nullptr;
    if (requester == nullptr)
        return;
    if (!errorText_.empty())
        requester->onRequestError(errorCode_, errorText_.c_str());
    else
        requester->onRequestComplete();
}

const WChar* Command::name(Name& buffer)
{
    Name state;
    if (!errorText_.empty())
        state.sprintf(started_ ? u"Error(%s)" : u"SyncError(%s)", errorText_.c_str());
    else if (done_)
        state.sprintf(started_ ? u"Complete" : u"SyncComplete");
    else
        state.sprintf(started_ ? u"Started" : u"Unstarted");
    buffer.sprintf(u"XmlSourceAvMan::Request(parent=%s):%s", u"TODO:Implement Params", state.text());
    return buffer.text();
}

class XmlSourceAvMan final : public PoXmlSourceAvMan
{
public:
    void setUp(const WChar* commandName, const WChar* serviceName, PoxAvManClientFactory* factory) override
    {
        command_name_ = commandName != nullptr ? commandName : u"";
        service_name_ = serviceName != nullptr ? serviceName : u"";
        factory_ = factory;
    }

    PixTaskRequest* configure(const StringId& key, PoXmlElement* destination) override
    {
        const std::u16string name = key.chars() != nullptr ? key.chars() : u"";
        const size_t at = name.rfind(u'@');
        u64 hostAddr = 0;
        std::u16string description = name;
        if (at != std::u16string::npos) {
            const std::u16string hostText = name.substr(at + 1);
            description = name.substr(0, at);
            hostAddr = ParseHostAddr(hostText.c_str());
            if (hostAddr == 0)
                logNullHost(hostText.c_str());
        } else {
            logNullHost(u"(i_host is NULL)");
        }
        Request* request;
        Command* command;
        {
            FidSystemScope system;
            request = ZAMTA_NEW_TAG("Request ( service_name_, command_name_, hostaddr, factory_, 1 )", SystemNew,
                                    false) Request(service_name_, command_name_, hostAddr, factory_);
            command = ZAMTA_NEW_TAG("Command ( &target, this )", SystemNew, false) Command(destination, request);
        }
        if (XmlSourceAvManParseDescription(description.c_str(), description.size(), request->element()))
            request->add(command);
        else
            command->markFailed(UnterminatedToken);
        return command;
    }
    void invalidateXmlSource(const StringId&) override {}
    void releaseXmlSource() override { deleteMe(); }

private:
    void logNullHost(const WChar* text)
    {
        ZLOG(sLog, 2,
             u"XmlSourceAvMan::configure HostAddr (%s) for request is HostAddrNull, and will fail later.\n", text);
        ZLOG(sLog, 2, u"XmlSourceAvMan::configure (This is probably caused by a transient network or Avman failure)\n");
    }

    PoxAvManClientFactory* factory_ = nullptr;
    std::u16string command_name_;
    std::u16string service_name_;
};

}  // namespace

PoXmlSourceAvMan* NewXmlSourceAvMan()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("RunModeImpl< XmlSourceAvMan >", SystemNew, false) XmlSourceAvMan;
}
