// The tag hook "LT" and the log's tag source built on it.
#include "Causality/CausalityLogTags.h"

#include "Causality/PixCausality.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/LogHooks.h"
#include "ZamtaCore/StringId.h"

#include <atomic>
#include <vector>

namespace {

// Joined tags longer than this are cut at a tag boundary.
constexpr size_t MaxJoinedTags = 1024;

// The names used inside the query of an "LT" state: "T" holds a causality's own tags and "TA" the
// joined result kept for later log lines. "LT.reenter" is a value put under "TA" while the join is
// running.
struct Names
{
    StringId hook{u"LT"};
    StringId own{u"T"};
    StringId joined{u"TA"};
    StringId reenter{u"LT.reenter"};
};

// Allocated once and not destroyed, so the names stay usable for lines logged while the process
// ends.
const Names& TagNames()
{
    static const Names* names = new Names;
    return *names;
}

// Joins tags on demand and keeps the result in the state's query. The first log line after a chain
// change walks the ancestors; later ones copy the stored text until onChainChanged() removes it.
class LogTagHook final : public PixCausalityHook, public PixLogTagSource
{
public:
    void setFactory(PixCausalityFactory* factory) { factory_.store(factory); }

    // PixLogTagSource
    bool currentTags(WChar* out, size_t size) override
    {
        PixCausalityFactory* factory = factory_.load();
        if (factory == nullptr || out == nullptr || size == 0)
            return false;
        // Asks without creating. A causality without "LT" state shows no tags, and with none
        // current hookState() returns before its own log line, which would lead back here.
        PixCausalityState* state = factory->hookState(TagNames().hook, false);
        if (state == nullptr)
            return false;
        PoxHttpQuery* query = state->query();
        const Names& n = TagNames();
        const WChar* cached = query->value(n.joined.chars());
        if (cached == nullptr) {
            // Filled in before the join, so a line logged during it finds a value and does not
            // start another join.
            query->setValue(n.joined.chars(), n.reenter.chars(), true);
            std::u16string joined = join(state);
            query->setValue(n.joined.chars(), joined.c_str(), true);
            cached = query->value(n.joined.chars());
        }
        // An empty result is stored too, so a chain without tags is not walked again for each
        // line.
        if (cached == nullptr || cached[0] == 0)
            return false;
        size_t i = 0;
        // One unit stays free for the terminating zero: with size 4, "ab;cd" gives "ab;".
        for (; cached[i] && i + 1 < size; ++i)
            out[i] = cached[i];
        out[i] = 0;
        return true;
    }
    void setOwnTags(const WChar* tags) override
    {
        PixCausalityFactory* factory = factory_.load();
        if (factory == nullptr)
            return;
        if (PixCausalityState* state = factory->hookState(TagNames().hook, true))
            state->query()->setValue(TagNames().own.chars(), tags != nullptr ? tags : u"", true);
    }

    // PixCausalityHook
    void onCausalityEnd(PixCausalityState*) override {}
    void onChainChanged(PixCausalityState* state) override { state->query()->unSetValue(TagNames().joined.chars()); }
    void onDependentsChanged(PixCausalityState*) override {}
    bool onMarshal(PixCausalityState* state, int, PoxHttpQuery* out) override
    {
        // Sends the joined tags as "T", so the receiving causality has this whole chain's tags as
        // its own without knowing the ancestors here. Returning false when there are none leaves
        // the fork unmarshalled as far as this hook goes.
        std::u16string joined = join(state);
        if (joined.empty())
            return false;
        out->setValue(TagNames().own.chars(), joined.c_str(), true);
        return true;
    }
    PixTaskRequest* completionTask(PixCausalityState*) override { return nullptr; }
    void onComplete(PixCausalityState*, PoxHttpQuery*) override {}
    void onUnmarshal(PixCausalityState*, const PoxHttpQuery*) override {}

private:
    // The distinct tags of the state's own "T" and of its ancestors' "T", first seen first.
    static std::u16string join(PixCausalityState* state)
    {
        const WChar* own = TagNames().own.chars();
        std::vector<const WChar*> values;
        // The state's own tags go first, then those of the ancestors from near to far.
        values.push_back(state->query()->value(own));
        PixCausalityStateIterator* it = state->ancestorStates();
        while (PixCausalityState* ancestor = it->next())
            values.push_back(ancestor->query()->value(own));
        // Gives the iterator back, so the state can use it for the next walk.
        it->release();
        std::u16string out(MaxJoinedTags, u'\0');
        const size_t n = LogJoinTags(values.data(), static_cast<int>(values.size()), out.data(), out.size());
        out.resize(n);
        return out;
    }

    std::atomic<PixCausalityFactory*> factory_{nullptr};
};

LogTagHook* TheHook()
{
    static LogTagHook* hook = new LogTagHook;
    return hook;
}

// The log service hands the factory it is given to the tag hook.
[[maybe_unused]] const LogCausalityFactoryHook sInstalled = LogSetCausalityFactoryHook(&CausalityLogTagsSetFactory);

}  // namespace

void CausalityLogTagsSetFactory(PixCausalityFactory* factory)
{
    LogTagHook* hook = TheHook();
    // The factory is set before the tag source is installed and cleared before it is removed; a
    // line logged in between simply gets no tags when the factory is null.
    hook->setFactory(factory);
    if (factory == nullptr) {
        LogSetTagSource(nullptr);
        return;
    }
    factory->addHook(TagNames().hook, hook);
    LogSetTagSource(hook);
}
