#include "AvManClient/SimpleAvManClient.h"

#include "Env/EnvAccessors.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"

namespace {

LogFacilityHandle sLog(u"AvManClient");

const WChar* Text(const WChar* text)
{
    return text != nullptr ? text : u"";
}

}  // namespace

SimpleAvManClient::SimpleAvManClient(PoxAvManClientFactory* factory) : factory_(factory) {}

SimpleAvManClient::SimpleAvManClient(PixEnvironment* environment) : factory_(GetAvManClientFactory(environment)) {}

SimpleAvManClient::~SimpleAvManClient() = default;

void SimpleAvManClient::bindNumeric(const WChar* name, u64* variable) { numeric_.push_back({Text(name), variable}); }

void SimpleAvManClient::bindString(const WChar* name, std::u16string* variable)
{
    strings_.push_back({Text(name), variable});
}

void SimpleAvManClient::bindHostAddr(const WChar* name, u64* variable) { hostAddrs_.push_back({Text(name), variable}); }

PixTaskRequest* SimpleAvManClient::execute(const WChar* service, const WChar* command, const WChar* query,
                                           u64 hostAddr)
{
    service_ = service;
    command_ = command;
    query_ = Text(query);
    client_ = factory_->newAvManClient("Lib/AvManClient/SimpleAvManClient", 83);
    client_->setAuthDoid(1);
    client_->setService(service);
    client_->setCommand(command);
    client_->httpQuery()->setQueryString(query_.c_str());
    client_->setXmlUser(this);
    if (hostAddr != 0)
        client_->setHostAddr(hostAddr);
    else if (avManDoid_ != 0)
        client_->setAvManDoid(avManDoid_);
    return this;
}

void SimpleAvManClient::startRequest()
{
    if (client_ != nullptr)
        client_->avManClientRequest()->startRequest();
}

void SimpleAvManClient::cancelRequest()
{
    requester_ = nullptr;
    PixAvManClient* client = client_;
    client_ = nullptr;
    if (client != nullptr)
        client->avManClientTaskRequest()->cancelRequest();
    reset();
}

const WChar* SimpleAvManClient::name(Name& buffer)
{
    buffer.sprintf(u"%s", u"SimpleAvManClient");
    return buffer.text();
}

void SimpleAvManClient::reset()
{
    numeric_.clear();
    strings_.clear();
    hostAddrs_.clear();
    service_ = nullptr;
    command_ = nullptr;
    avManDoid_ = 0;
}

void SimpleAvManClient::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    PixRequester* requester = requester_;
    requester_ = nullptr;
    client_ = nullptr;
    const bool strict = failIfAllBindVariablesNotReceived_;
    std::u16string missing;
    bool isMissing = false;
    if (root == nullptr && (!numeric_.empty() || !strings_.empty() || !hostAddrs_.empty()) && strict) {
        // No document: the first binding is the missing one.
        isMissing = true;
        missing = !numeric_.empty() ? numeric_[0].name : !strings_.empty() ? strings_[0].name : hostAddrs_[0].name;
    }
    for (size_t i = 0; root != nullptr && !isMissing && i < numeric_.size(); ++i) {
        const Binding<u64>& b = numeric_[i];
        // The value counts only when the element's whole text is a number.
        const bool found = root->searchTreeForNumericValue(b.name.c_str(), b.variable, -1);
        if (!found && strict) {
            isMissing = true;
            missing = b.name;
        }
    }
    for (size_t i = 0; root != nullptr && !isMissing && i < strings_.size(); ++i) {
        const Binding<std::u16string>& b = strings_[i];
        const WChar* text = root->searchTreeForStringValue(b.name.c_str(), -1);
        if (text != nullptr && text[0] != 0)
            *b.variable = text;
        else if (strict) {
            isMissing = true;
            missing = b.name;
        }
    }
    for (size_t i = 0; root != nullptr && !isMissing && i < hostAddrs_.size(); ++i) {
        const Binding<u64>& b = hostAddrs_[i];
        const WChar* text = root->searchTreeForStringValue(b.name.c_str(), -1);
        const bool present = text != nullptr && text[0] != 0;
        const u64 value = present ? ParseHostAddr(text) : 0;
        if (present)
            *b.variable = value;
        if ((!present || value == 0) && strict) {
            isMissing = true;
            missing = b.name;
        }
    }
    if (isMissing)
        ZLOG(sLog, 3,
             u"SimpleAvManClient::onAvManClientXmlUserResult(%s/%s?%s) - Could not find field '%s' in document:\n%X\n",
             Text(service_), Text(command_), query_.c_str(), missing.c_str(), static_cast<const PoXmlElement*>(root));
    reset();
    if (requester == nullptr)
        return;
    if (isMissing)
        requester->onRequestError(-1, missing.c_str());
    else
        requester->onRequestComplete();
}

void SimpleAvManClient::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    client_ = nullptr;
    PixRequester* requester = requester_;
    requester_ = nullptr;
    ZLOG(sLog, 3, u"SimpleAvManClient::onAvManClientXmlUserResult(%s/%s?%s) - Error during execution: '%s'.\n",
         Text(service_), Text(command_), query_.c_str(), Text(text));
    reset();
    if (requester != nullptr)
        requester->onRequestError(-1, Text(text));
}

WaitResult SimpleAvManClient::run(PixFiber* fiber, const WChar* service, const WChar* command, const WChar* query,
                                  u64 hostAddr)
{
    return fiber->wait(execute(service, command, query, hostAddr));
}

u64 SimpleAvManClient::getNumberOrAssert(PixFiber* fiber, const WChar* service, const WChar* command,
                                         const WChar* query, const WChar* name, u64 hostAddr)
{
    u64 value = 0;
    bindNumeric(name, &value);
    if (run(fiber, service, command, query, hostAddr) != WaitResultCompleted)
        return 0;
    return value;
}

std::u16string SimpleAvManClient::getStringOrAssert(PixFiber* fiber, const WChar* service, const WChar* command,
                                                    const WChar* query, const WChar* name, u64 hostAddr)
{
    std::u16string value;
    bindString(name, &value);
    if (run(fiber, service, command, query, hostAddr) != WaitResultCompleted)
        return std::u16string();
    return value;
}

u64 SimpleAvManClient::getHostAddrOrAssert(PixFiber* fiber, const WChar* service, const WChar* command,
                                           const WChar* query, const WChar* name, u64 hostAddr)
{
    u64 value = 0;
    bindHostAddr(name, &value);
    if (run(fiber, service, command, query, hostAddr) != WaitResultCompleted)
        return 0;
    return value;
}

void SimpleAvManClient::assertNumberEqual(PixFiber* fiber, const WChar* service, const WChar* command,
                                          const WChar* query, const WChar* name, u64 expected, u64 hostAddr)
{
    u64 value = 0;
    bindNumeric(name, &value);
    if (run(fiber, service, command, query, hostAddr) != WaitResultCompleted)
        return;
    if (value != expected) {
        Name text;
        text.sprintf(u"%s: expected %llu, got %llu", Text(name), static_cast<unsigned long long>(expected),
                     static_cast<unsigned long long>(value));
        fiber->postError(text.text(), -1);
    }
}

void SimpleAvManClient::assertStringEqual(PixFiber* fiber, const WChar* service, const WChar* command,
                                          const WChar* query, const WChar* name, const WChar* expected, u64 hostAddr)
{
    std::u16string value;
    bindString(name, &value);
    if (run(fiber, service, command, query, hostAddr) != WaitResultCompleted)
        return;
    if (value != Text(expected)) {
        Name text;
        text.sprintf(u"%s: expected '%s', got '%s'", Text(name), Text(expected), value.c_str());
        fiber->postError(text.text(), -1);
    }
}

void SimpleAvManClient::assertHostAddrEqual(PixFiber* fiber, const WChar* service, const WChar* command,
                                            const WChar* query, const WChar* name, u64 expected, u64 hostAddr)
{
    u64 value = 0;
    bindHostAddr(name, &value);
    if (run(fiber, service, command, query, hostAddr) != WaitResultCompleted)
        return;
    if (value != expected) {
        Name text;
        std::u16string want = HostAddrString(expected, true);
        text.sprintf(u"%s: expected %s, got %s", Text(name), want.c_str(), HostAddrString(value, true));
        fiber->postError(text.text(), -1);
    }
}

void SimpleAvManClient::assertCommandComplete(PixFiber* fiber, const WChar* service, const WChar* command,
                                              const WChar* query, u64 hostAddr)
{
    run(fiber, service, command, query, hostAddr);
}
