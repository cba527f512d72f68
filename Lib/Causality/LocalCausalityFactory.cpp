// The local causality factory and its causality and fork wrappers.
#include "Causality/LocalCausalityFactory.h"

#include "Fid/Fid.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Wraps another causality factory so that names reach it qualified while callers and their
// channels keep the plain hook names. Calls pass through to the parent factory, and the
// causalities and forks it makes come back in wrappers. While the parent reads or writes a
// channel, a translating channel stands in front of the caller's and turns hook names back.
// Wrappers delete themselves when their completion or fork ends, and the factory deletes the
// causality wrappers left over. They point back to the factory, so it must outlive their use.
std::u16string Join(const WChar* first, const WChar* second)
{
    std::u16string out = first != nullptr ? first : u"";
    out += u'.';
    out += second != nullptr ? second : u"";
    return out;
}

class LocalCausalityFactory;

// Translates qualified hook names into plain ones on a target channel.
class TranslatingChannel final : public PixCausalityChannel
{
public:
    explicit TranslatingChannel(LocalCausalityFactory* factory) : factory_(factory) {}
    void setTarget(PixCausalityChannel* target) { target_ = target; }
    PixCausalityChannel* target() const { return target_; }

    bool getValue(const StringId& key, PoxHttpQuery* out) override;
    void setValue(const StringId& key, PoxHttpQuery* in) override;

private:
    LocalCausalityFactory* factory_;
    // Not owned. While it is null, reads find nothing and writes are dropped.
    PixCausalityChannel* target_ = nullptr;
};

// Makes a channel the target for the length of a call.
class TargetScope
{
public:
    // The earlier target is kept, so nested scopes unwind in order: with A set, a scope for B aims
    // the channel at B, and its end returns to A.
    TargetScope(TranslatingChannel& channel, PixCausalityChannel* target)
        : channel_(channel), previous_(channel.target())
    {
        channel_.setTarget(target);
    }
    ~TargetScope() { channel_.setTarget(previous_); }
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;

private:
    TranslatingChannel& channel_;
    PixCausalityChannel* previous_;
};

// Sits between the caller and the parent's completion task: it is the task the caller starts, and
// the requester the parent's task reports to. That report is what ends the wrapper's life.
class LocalCausality final : public PixCausality, public PixTaskRequest, private PixRequester
{
public:
    LocalCausality(LocalCausalityFactory* factory, PixCausality* parent);

    PixCausalityRef* ref(const WChar* name) override { return parent_->ref(name); }
    PixTaskRequest* complete(PixCausalityChannel* channel) override
    {
        // The target stays set after this call returns, because the parent's task can use the
        // channel later, so the caller's channel must live until completion is reported. This is
        // also why each wrapper has a channel of its own: the factory's shared one is retargeted
        // by other calls.
        channel_.setTarget(channel);
        task_ = parent_->complete(&channel_);
        if (task_ != nullptr)
            task_->setRequester(this);
        return this;
    }

    void startRequest() override
    {
        // With no parent task there is nothing to wait for: the requester is told from inside this
        // call, and the wrapper is already deleted when it returns.
        if (task_ == nullptr) {
            onRequestComplete();
            return;
        }
        task_->startRequest();
    }
    // Cancelling is not supported and ends in an access fault, as does an error reported by the
    // parent's task.
    void cancelRequest() override { RaiseAccessFault(); }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"LocalCausalityFactory::Causality");
        return buffer.text();
    }

    // The factory's list of wrappers still alive; those never completed go with the factory.
    LocalCausality* next = nullptr;
    // Null marks the head of the list, which unlink relies on.
    LocalCausality* previous = nullptr;

private:
    friend class LocalCausalityFactory;
    ~LocalCausality();

    void onRequestComplete() override
    {
        // Copied to a local because the members are gone after the delete. The inner block also
        // ends the FidSystemScope before the requester's own code runs.
        PixRequester* requester = requester_;
        {
            FidSystemScope system;
            delete this;
        }
        if (requester != nullptr)
            requester->onRequestComplete();
    }
    void onRequestError(int, const WChar*) override { RaiseAccessFault(); }

    LocalCausalityFactory* factory_;
    PixCausality* parent_;
    TranslatingChannel channel_;
    PixTaskRequest* task_ = nullptr;
    PixRequester* requester_ = nullptr;
};

// Lives until one call of complete or abandon, either of which deletes it, so it must not be
// touched afterwards. The factory keeps no list of forks, and its deleteMe does not free them.
class LocalFork final : public PixCausalityFork
{
public:
    LocalFork(LocalCausalityFactory* factory, PixCausalityFork* parent) : factory_(factory), parent_(parent) {}

    void complete(PixCausalityChannel* reply) override;
    void abandon() override
    {
        parent_->abandon();
        FidSystemScope system;
        delete this;
    }

private:
    LocalCausalityFactory* factory_;
    PixCausalityFork* parent_;
};

class LocalCausalityFactory final : public PixCausalityFactory
{
public:
    LocalCausalityFactory(const StringId& localName, PixCausalityFactory* parent, bool ownsParent)
        : localName_(localName), parent_(parent), ownsParent_(ownsParent), channel_(this)
    {
    }

    PixCausality* newCausality(const WChar* name, CausalityCompleteMode mode) override
    {
        // The qualified name is a temporary that lasts only until the parent's call returns.
        return wrap(parent_->newCausality(qualify(name).c_str(), mode));
    }
    PixCausalityRef* newAutoCausalityRef(const WChar* name, const WChar* refName) override
    {
        return parent_->newAutoCausalityRef(qualify(name).c_str(), refName);
    }
    PixCausality* newCausalityFromChannel(PixCausalityChannel* channel, const WChar* name,
                                          CausalityCompleteMode mode) override
    {
        TargetScope scope(channel_, channel);
        return wrap(parent_->newCausalityFromChannel(&channel_, qualify(name).c_str(), mode));
    }
    PixCausalityFork* fork(PixCausalityChannel* channel, int level, const WChar* context) override
    {
        PixCausalityFork* parentFork;
        {
            TargetScope scope(channel_, channel);
            parentFork = parent_->fork(&channel_, level, qualify(context).c_str());
        }
        FidSystemScope system;
        return ZAMTA_NEW_TAG("Fork", SystemNew, false) LocalFork(this, parentFork);
    }
    PixCausalityState* hookState(const StringId& hookName, bool create) override
    {
        // A plain name that addHook has not recorded here becomes StringIdNull in the parent's
        // call.
        return parent_->hookState(qualifiedHook(hookName), create);
    }
    bool isAnonymous() override { return parent_->isAnonymous(); }
    void addHook(const StringId& hookName, PixCausalityHook* hook) override
    {
        // The order is the reverse of causality names: hook "trace" in local factory "shop" is
        // added as "trace.shop", while causality "load" becomes "shop.load".
        const StringId qualified = GetStringId(Join(hookName.chars(), localName_.chars()).c_str());
        parent_->addHook(qualified, hook);
        FidSystemScope system;
        hooks_.push_back({qualified, hookName});
    }
    void removeHook(PixCausalityHook* hook) override { parent_->removeHook(hook); }
    PixCausalityRef* currentRef(const WChar* name) override { return parent_->currentRef(name); }
    void deleteMe() override
    {
        // The parent drops its causalities that never completed: so go their wrappers. A parent
        // owned elsewhere keeps them until its owner deletes it.
        if (ownsParent_)
            parent_->deleteMe();
        FidSystemScope system;
        // Each destructor unlinks its wrapper and so moves live_ on to the next one, which ends
        // the loop. It has to run before the factory itself goes, since unlink writes to the
        // factory.
        while (live_ != nullptr)
            delete live_;
        delete this;
    }

    void link(LocalCausality* causality)
    {
        // New wrappers go in at the head; their previous is still null from construction.
        causality->next = live_;
        if (live_ != nullptr)
            live_->previous = causality;
        live_ = causality;
    }
    void unlink(LocalCausality* causality)
    {
        // No previous means the wrapper is the head, so live_ itself moves on. With list C, B, A,
        // removing C makes B the head and clears B's previous.
        if (causality->previous != nullptr)
            causality->previous->next = causality->next;
        else
            live_ = causality->next;
        if (causality->next != nullptr)
            causality->next->previous = causality->previous;
    }

    // The plain name of a qualified hook name, or null.
    const StringId* plainHook(const StringId& key) const
    {
        // Pairs are {qualified, plain}, so this searches by first and qualifiedHook by second; in
        // both the earliest match wins.
        for (const auto& h : hooks_)
            if (h.first == key)
                return &h.second;
        return nullptr;
    }
    StringId qualifiedHook(const StringId& plain) const
    {
        for (const auto& h : hooks_)
            if (h.second == plain)
                return h.first;
        return StringIdNull;
    }
    TranslatingChannel& channel() { return channel_; }

private:
    ~LocalCausalityFactory() = default;

    std::u16string qualify(const WChar* name) const { return Join(localName_.chars(), name); }
    PixCausality* wrap(PixCausality* parent)
    {
        // A null from the parent is handed on as null, so callers see the failure and no wrapper
        // is left without a parent causality.
        if (parent == nullptr)
            return nullptr;
        FidSystemScope system;
        return ZAMTA_NEW_TAG("Causality", SystemNew, false) LocalCausality(this, parent);
    }

    StringId localName_;
    PixCausalityFactory* parent_;
    bool ownsParent_;
    std::vector<std::pair<StringId, StringId>> hooks_;
    TranslatingChannel channel_;
    LocalCausality* live_ = nullptr;
};

LocalCausality::LocalCausality(LocalCausalityFactory* factory, PixCausality* parent)
    : factory_(factory), parent_(parent), channel_(factory)
{
    factory_->link(this);
}

LocalCausality::~LocalCausality()
{
    factory_->unlink(this);
}

bool TranslatingChannel::getValue(const StringId& key, PoxHttpQuery* out)
{
    if (target_ == nullptr)
        return false;
    const StringId* plain = factory_->plainHook(key);
    return target_->getValue(plain != nullptr ? *plain : key, out);
}

void TranslatingChannel::setValue(const StringId& key, PoxHttpQuery* in)
{
    if (target_ == nullptr)
        return;
    // A key the parent writes as "trace.shop" is stored as "trace"; a key that matches no recorded
    // hook passes unchanged.
    const StringId* plain = factory_->plainHook(key);
    target_->setValue(plain != nullptr ? *plain : key, in);
}

void LocalFork::complete(PixCausalityChannel* reply)
{
    {
        // The reply may be null: the parent still gets a channel, but one that answers false to
        // every read.
        TargetScope scope(factory_->channel(), reply);
        parent_->complete(&factory_->channel());
    }
    FidSystemScope system;
    delete this;
}

}  // namespace

PixCausalityFactory* NewLocalCausalityFactory(const StringId& localName, PixCausalityFactory* parent, bool ownsParent)
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("LocalCausalityFactory", SystemNew, false) LocalCausalityFactory(localName, parent, ownsParent);
}
