// A request to a named service whose XML answer fills variables of the caller: numbers, texts
// and host addresses found by element name. It is a task request, so a fiber can wait for it;
// the get and assert operations build, run and wait for one in a single call.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "FiberApi/PixFiber.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class PixEnvironment;

class ZAMTA_NETCLIENT_API SimpleAvManClient final : public PixTaskRequest, public PixAvManClientXmlUser
{
public:
    explicit SimpleAvManClient(PoxAvManClientFactory* factory);
    explicit SimpleAvManClient(PixEnvironment* environment);
    ~SimpleAvManClient();
    SimpleAvManClient(const SimpleAvManClient&) = delete;
    SimpleAvManClient& operator=(const SimpleAvManClient&) = delete;

    void setFailIfAllBindVariablesNotReceived(bool fail) { failIfAllBindVariablesNotReceived_ = fail; }
    bool failIfAllBindVariablesNotReceived() const { return failIfAllBindVariablesNotReceived_; }
    void bindNumeric(const WChar* name, u64* variable);
    void bindString(const WChar* name, std::u16string* variable);
    void bindHostAddr(const WChar* name, u64* variable);
    void setAvManDoid(u64 doid) { avManDoid_ = doid; }

    // The service and command texts must live until the request has ended.
    PixTaskRequest* execute(const WChar* service, const WChar* command, const WChar* query, u64 hostAddr);

    // On failure the error stays posted on the fiber and 0 (or an empty text) is returned.
    u64 getNumberOrAssert(PixFiber* fiber, const WChar* service, const WChar* command, const WChar* query,
                          const WChar* name, u64 hostAddr);
    std::u16string getStringOrAssert(PixFiber* fiber, const WChar* service, const WChar* command, const WChar* query,
                                     const WChar* name, u64 hostAddr);
    u64 getHostAddrOrAssert(PixFiber* fiber, const WChar* service, const WChar* command, const WChar* query,
                            const WChar* name, u64 hostAddr);
    // Like the get operations; a value other than the expected one posts an error on the fiber.
    void assertNumberEqual(PixFiber* fiber, const WChar* service, const WChar* command, const WChar* query,
                           const WChar* name, u64 expected, u64 hostAddr);
    void assertStringEqual(PixFiber* fiber, const WChar* service, const WChar* command, const WChar* query,
                           const WChar* name, const WChar* expected, u64 hostAddr);
    void assertHostAddrEqual(PixFiber* fiber, const WChar* service, const WChar* command, const WChar* query,
                             const WChar* name, u64 expected, u64 hostAddr);
    // Runs the command with the bindings already made.
    void assertCommandComplete(PixFiber* fiber, const WChar* service, const WChar* command, const WChar* query,
                               u64 hostAddr);

    // PixTaskRequest
    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override;

    // PixAvManClientXmlUser
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

private:
    template <class T>
    struct Binding
    {
        std::u16string name;
        T* variable;
    };
    void reset();
    WaitResult run(PixFiber* fiber, const WChar* service, const WChar* command, const WChar* query, u64 hostAddr);

    PoxAvManClientFactory* factory_;
    std::vector<Binding<u64>> numeric_;
    std::vector<Binding<std::u16string>> strings_;
    std::vector<Binding<u64>> hostAddrs_;
    const WChar* service_ = nullptr;
    const WChar* command_ = nullptr;
    u64 avManDoid_ = 0;
    std::u16string query_;
    PixAvManClient* client_ = nullptr;
    PixRequester* requester_ = nullptr;
    bool failIfAllBindVariablesNotReceived_ = true;
};
