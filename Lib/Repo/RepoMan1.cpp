/*
 * Turns each recall of an object into one call of the service "reposervice" and reports the
 * outcome to the caller's requester. RepoMan1 builds the client call and lists the request as
 * pending; RepoManRequest listens for the XML reply, removes itself from that list, frees itself
 * and then reports. The two hold raw pointers to each other, so a request has to leave the list
 * before it is freed, and the manager empties the list before it goes.
 */
#include "Repo/PoxRepoMan1.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

static LogFacilityHandle sLog(u"RepoMan");

namespace {

class RepoMan1;

// An element without a tag does not match; otherwise the tags are compared by their characters,
// not by address.
bool IsTagged(const PoXmlElement* element, std::u16string_view tag)
{
    return element != nullptr && element->tag() != nullptr && element->tag() == tag;
}

class RepoManRequest final : public PixRequest, private PixAvManClientXmlUser
{
public:
    RepoManRequest(RepoMan1* manager, PixAvManClient* client, PixRepoManRequester* requester)
        : manager_(manager), client_(client), requester_(requester)
    {
        client_->setXmlUser(this);
    }
    void startRequest() override { client_->avManClientRequest()->startRequest(); }
    void cancelRequest() override { destroy(); }
    // The manager stops: one error, then the request is gone.
    void abandon(const WChar* text)
    {
        // The requester is copied out because destroy() frees this object. The pointer passed
        // afterwards serves only to tell requests apart.
        PixRepoManRequester* requester = requester_;
        destroy();
        requester->onRepoManError(this, text);
    }

private:
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        // The call has finished, so destroy() must find no client left to cancel.
        client_ = nullptr;
        // Success may be the root itself or a direct child of it; a null root counts as failure.
        const bool success = IsTagged(root, u"Success") || (root != nullptr && root->nthTagElement(u"Success", 0));
        std::u16string error;
        if (!success) {
            const WChar* text = root != nullptr ? root->searchTreeForStringValue(u"Error", -1) : nullptr;
            error = text != nullptr ? text : u"Server unspecified error";
        }
        PixRepoManRequester* requester = requester_;
        destroy();
        if (success)
            requester->onRepoManSuccess(this);
        else
            requester->onRepoManError(this, error.c_str());
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        client_ = nullptr;
        const std::u16string error = text != nullptr ? text : u"";
        ZLOG(sLog, 3, u"RepoManRequest::onAvManClientXmlUserError - error: '%s'\n", error.c_str());
        PixRepoManRequester* requester = requester_;
        destroy();
        requester->onRepoManError(this, error.c_str());
    }
    void destroy();

    RepoMan1* manager_;
    PixAvManClient* client_;
    PixRepoManRequester* requester_;
};

class RepoMan1 final : public PoxRepoMan1
{
public:
    void setClientFactory(PoxAvManClientFactory* factory) override { factory_ = factory; }
    void setOwnerValue(u64 value) override { ownerValue_ = value; }
    void setRunMode(RunMode mode) override
    {
        const RunMode was = mode_;
        // The new mode is stored before the requests fail, so a requester that asks for a new one
        // from its error callback gets null and the loop below can end.
        mode_ = mode;
        if (was == RunModeOperating && mode != RunModeOperating) {
            // Newest first, as they were listed.
            while (!pending_.empty())
                pending_.front()->abandon(u"Service going into RunModeReboot");
        }
    }
    RunMode runMode() override { return mode_; }
    void deleteMe() override
    {
        // Empties the pending list while the manager still exists, since each request calls
        // forget() on it.
        setRunMode(RunModeReboot);
        FidSystemScope system;
        delete this;
    }
    PixRequest* newRepositionRequest(u64 requesterDoid, u64 doidToReposition, int positionType,
                                     PixRepoManRequester* requester) override
    {
        if (mode_ != RunModeOperating || factory_ == nullptr || requester == nullptr)
            return nullptr;
        PixAvManClient* client = factory_->newAvManClient(__FILE__, __LINE__);
        client->setService(u"reposervice");
        client->setCommand(u"repositionobject");
        client->setAuthDoid(requesterDoid);
        PoxHttpQuery* query = client->httpQuery();
        query->setNumericValue(u"requesterDoid", requesterDoid, true);
        query->setNumericValue(u"doidtoreposition", doidToReposition, true);
        // Another position type sends no position at all; with 3, for example, the service answers
        // "no position value".
        if (positionType == RepoPositionAvatar)
            query->setValue(u"position", u"avatar", true);
        else if (positionType == RepoPositionHome)
            query->setValue(u"position", u"home", true);
        RepoManRequest* request;
        {
            FidSystemScope system;
            request = ZAMTA_NEW_TAG("RepoManRequest", SystemNew, false) RepoManRequest(this, client, requester);
        }
        pending_.insert(pending_.begin(), request);
        return request;
    }
    void forget(RepoManRequest* request) { std::erase(pending_, request); }

private:
    PoxAvManClientFactory* factory_ = nullptr;
    // Kept for the owner; the requests do not read it.
    [[maybe_unused]] u64 ownerValue_ = 0;
    // Starts outside Operating, so requests are refused until setRunMode(RunModeOperating).
    RunMode mode_ = RunModeReboot;
    std::vector<RepoManRequest*> pending_;
};

void RepoManRequest::destroy()
{
    // A client is still set here only when the call has not reported, as on cancel or abandon.
    if (client_ != nullptr)
        client_->avManClientRequest()->cancelRequest();
    client_ = nullptr;
    manager_->forget(this);
    FidSystemScope system;
    delete this;
}

}  // namespace

PoxRepoMan1* NewRepoMan1()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("RepoMan1", SystemNew, false) RepoMan1();
}
