// An XML source over local files below the root folder that does all its work inside
// startRequest: it is its own task, so each configure replaces the key and destination of the
// previous one (and a Reboot run mode clears both). Errors reach the requester with code 0 and
// "Could not find file", "Could not load file" or "Could not parse file as XML".
#pragma once

#include "TxmlSources/PixXmlSource.h"
#include "ZamtaCore/RunMode.h"

class ZAMTA_KERNEL_API PoxXmlSourceFileSynchronous final : public RunModeMixIn,
                                                            public PixXmlSource,
                                                            public PixTaskRequest
{
public:
    virtual PixXmlSource* xmlSource();

    PixTaskRequest* configure(const StringId& key, PoXmlElement* destination) override;
    // Holds nothing: ignored.
    void invalidateXmlSource(const StringId&) override {}
    void releaseXmlSource() override { deleteMe(); }

    void startRequest() override;
    // Only forgets the requester.
    void cancelRequest() override { requester_ = nullptr; }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override;

    void clearConfiguredState() override;

private:
    friend ZAMTA_KERNEL_API PoxXmlSourceFileSynchronous* NewXmlSourceFileSynchronous();
    PoxXmlSourceFileSynchronous() = default;
    ~PoxXmlSourceFileSynchronous() override = default;

    void fail(const WChar* text);

    StringId key_;
    PoXmlElement* destination_ = nullptr;
    PixRequester* requester_ = nullptr;
};

// Made in the system's fault-isolation domain.
ZAMTA_KERNEL_API PoxXmlSourceFileSynchronous* NewXmlSourceFileSynchronous();
