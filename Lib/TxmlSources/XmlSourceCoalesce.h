// An XML source that lets all requests for one key text that overlap in time share one request of
// its inner source. The shared request fills an element of the gate's own; when it completes each
// waiting destination receives the tree (the first by exchange, the others by copy).
#pragma once

#include "TxmlSources/PixXmlSource.h"
#include "ZamtaCore/Lock.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/RunMode.h"

#include <list>
#include <map>
#include <string>

class XmlSourceCoalesce;

// One shared inner request and the requests waiting for it.
class ZAMTA_KERNEL_API GateRequester final : public PixRequester
{
public:
    class PayloadRequest;

    GateRequester(XmlSourceCoalesce* owner, PoXmlElement* firstDestination);
    ~GateRequester();
    GateRequester(const GateRequester&) = delete;
    GateRequester& operator=(const GateRequester&) = delete;

    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;
    const WChar* name(Name& buffer);

private:
    friend class XmlSourceCoalesce;
    friend class PayloadRequest;

    // Called by a cancelled waiting request.
    void leave(PayloadRequest* request);

    XmlSourceCoalesce* owner_;
    // The gate map's own copy of the key text.
    const std::u16string* key_ = nullptr;
    PoXmlElement* firstDestination_;
    // What the inner request fills; never a caller's element, so a cancelled caller's
    // destination is never written.
    PoXmlElement* fetched_;
    std::list<PayloadRequest*> waiting_;
    PixTaskRequest* inner_ = nullptr;
};

class ZAMTA_KERNEL_API GateRequester::PayloadRequest final : public TaskRequestBase
{
public:
    PayloadRequest(GateRequester* gate, PoXmlElement* destination) : gate_(gate), destination_(destination) {}

    void startRequest() override { endStart(); }
    void cancelRequest() override;
    const WChar* name(Name& buffer) override;

private:
    friend class GateRequester;
    ~PayloadRequest() override = default;

    GateRequester* gate_;
    PoXmlElement* destination_;
};

class ZAMTA_KERNEL_API XmlSourceCoalesce final : public RunModeMixIn, public PixXmlSource
{
public:
    void stopOperating() override;

    // The source is released when this one stops operating.
    virtual void setXmlSource(PixXmlSource* source);
    virtual PixXmlSource* xmlSource();

    PixTaskRequest* configure(const StringId& key, PoXmlElement* destination) override;
    void invalidateXmlSource(const StringId& key) override;
    void releaseXmlSource() override { deleteMe(); }

private:
    friend class GateRequester;
    friend ZAMTA_KERNEL_API XmlSourceCoalesce* NewXmlSourceCoalesce();
    XmlSourceCoalesce() = default;
    ~XmlSourceCoalesce() override = default;

    void removeGate(std::u16string key) { gates_.erase(key); }

    PixXmlSource* source_ = nullptr;
    Lock lock_{u"XmlSourceCoalesce"};
    std::map<std::u16string, GateRequester> gates_;
};

ZAMTA_KERNEL_API XmlSourceCoalesce* NewXmlSourceCoalesce();
