// A store on a test's environment, and a user that records what it is told.
#pragma once

#include "AvCustResource/PixAvCustResource1.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "ZamtaCore/RunMode.h"

#include <string>
#include <vector>

class RecordingResourceUser final : public PixAvCustResource1User
{
public:
    void onAvCustResourceReady(PixAvCustResource1* r) override
    {
        heard.push_back("ready");
        resource = r;
    }
    void onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1* r) override
    {
        heard.push_back("saved");
        request = save;
        resource = r;
    }
    void onAvCustResourceSaveFailure(PixRequest* save, PixAvCustResource1* r) override
    {
        heard.push_back("save failed");
        request = save;
        resource = r;
    }
    // Hands over what was heard since the last take and leaves the list empty; request and
    // resource keep their last values.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(heard);
        return out;
    }
    std::vector<std::string> heard;
    PixRequest* request = nullptr;
    PixAvCustResource1* resource = nullptr;
};

// An environment that publishes a property manager.
struct ManagerEnvironment
{
    // Only the pointer is published: manager stays the caller's and must outlive this object,
    // whose destructor deletes the environment alone.
    explicit ManagerEnvironment(PixOidpropManager* manager)
    {
        env = NewHashingEnvironment();
        SetOidpropManager(env->environment(), manager);
    }
    ~ManagerEnvironment() { env->deleteMe(); }
    PixEnvironment* environment() { return env->environment(); }
    PoxHashingEnvironment* env;
};

// A configured, named store of the avatar, started.
inline PixAvCustResource1* StartStore(u64 doid, const WChar* name, PiEventQueue* queue, PixEnvironment* env,
                                      PixAvCustResource1User* user)
{
    PoxAvCustResource1* r = NewAvCustResource1();
    r->setAvatarDoid(doid);
    r->setEventQueue(queue);
    r->setEnvironment(env);
    PixAvCustResource1* store = r->avCustResource();
    store->setResourceName(name);
    store->setAvCustResourceUser(user);
    // Starting comes last because loading begins here, with the name and user set above. The
    // caller ends the store with deleteMe.
    store->setRunMode(RunModeOperating);
    return store;
}

// Keeps the low byte of each unit, which is right for ASCII; U+0141 would come out as A. Null gets
// a marker of its own, since no string can be built from it.
inline std::string Narrow16(const WChar* s)
{
    if (s == nullptr)
        return "<null>";
    std::u16string w(s);
    return std::string(w.begin(), w.end());
}

// Follows the order of nthKey, newest first, so expected lists run backwards to the order of
// setting.
inline std::vector<std::string> Keys(PixAvCustResourceValues* v)
{
    std::vector<std::string> out;
    for (int i = 0; i < v->numValues(); ++i)
        out.push_back(Narrow16(v->nthKey(i)));
    return out;
}
