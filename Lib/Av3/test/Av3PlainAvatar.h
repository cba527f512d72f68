// One avatar in its own environment for the looks and editable-property tests: a host entry that
// keeps what the avatar sends, a recorder of its facts, and feeding helpers.
#pragma once

#include "Av3/Avatar3.h"
#include "Av3/Avatar3LooksFace.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Script/FidSafeScriptFactory.h"
#include "Tbuf/PoTbuf.h"

#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

// Runs one avatar in a private environment and records what comes out of it. The host, the clock
// and the fact sender go into the environment before the avatar is created, and the host finds the
// avatar's admin under the doid below. Input goes in through the avatar's own sinks, by operateAs
// for its state and looksEvent for events. Output comes back through the admin's sinks as raw
// bytes or codes, and through the fact recorder as key maps, for a test to read afterwards.
constexpr u64 Av3RigDoid = 0x1234;


class Av3RigAdmin final : public StubDiraAdmin, public PiDobDaspSink, public PiDobDeveSink, public PiDobDanimSink
{
public:
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override
    {
        keep(buffer, offset, length, dasps);
        return true;
    }
    bool takeDeve(u64, PoTbuf* buffer, u32 offset, u32 length) override
    {
        keep(buffer, offset, length, deves);
        return true;
    }
    bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
    {
        Avatar3Danim r{};
        unsigned used = 0;
        // Only the code of a message that decodes is kept. One that fails adds nothing to
        // danimCodes, yet its buffer is still deleted and true returned, so a test notices it only
        // by a missing code.
        if (Avatar3DanimDemarshal(buffer, offset, length, &r, &used) == Ok)
            danimCodes.push_back(r.code);
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    std::vector<u32> danimCodes;
    // Copies the given range out before deleting the buffer, so the record outlives it. The sinks
    // that call this return true, which tells the sender that the buffer is no longer its own to
    // delete.
    static void keep(PoTbuf* buffer, u32 offset, u32 length, std::vector<std::vector<u8>>& into)
    {
        std::vector<u8> bytes(length);
        buffer->copyData(offset, bytes.data(), length);
        into.push_back(bytes);
        buffer->deleteMe(TBUF_HERE);
    }
    // Decodes afresh from the stored bytes on each call. A failed decode is a non-fatal
    // expectation and the entry is still pushed, so index i here matches index i in deves.
    std::vector<Avatar3Deve> decodedDeves() const
    {
        std::vector<Avatar3Deve> out;
        for (const auto& b : deves) {
            PoTbuf* t = NewTbuf();
            std::memcpy(t->extend(static_cast<u32>(b.size()), TBUF_HERE), b.data(), b.size());
            Avatar3Deve r{};
            unsigned used = 0;
            EXPECT_EQ(Avatar3DeveDemarshal(t, 0, t->length(), &r, &used), Ok);
            t->deleteMe(TBUF_HERE);
            out.push_back(r);
        }
        return out;
    }
    std::vector<std::vector<u8>> dasps;
    std::vector<std::vector<u8>> deves;
};

class Av3RigFacts final : public PixDataWarehouseFactSender
{
public:
    void sendDataWarehouseFact(u32 code, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        Fact f{code, doid, {}};
        // A null query gives a fact with an empty key map instead of a crash. Position and time
        // are not recorded by either kind of fact.
        for (u32 i = 0; query != nullptr && i < query->numKeys(); ++i)
            f.keys[query->nthKey(i)] = query->value(query->nthKey(i));
        sent.push_back(f);
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float* position, double time,
                            PoxHttpQuery* query) override
    {
        // Registered facts take the same path as plain ones, so both land in sent in the order
        // they were sent. The type is dereferenced and must not be null.
        sendDataWarehouseFact(type->factCode, doid, position, time, query);
    }
    struct Fact
    {
        u32 code;
        u64 doid;
        std::map<std::u16string, std::u16string> keys;
        // The query keeps its keys in lower case.
        std::string key(std::u16string k) const
        {
            // Lowers only A to Z, so a test may ask for a key in mixed case; other letters must
            // already match.
            for (char16_t& c : k)
                if (c >= u'A' && c <= u'Z')
                    c = static_cast<char16_t>(c - u'A' + u'a');
            const auto it = keys.find(k);
            // The marker keeps an absent key apart from one with an empty value. Each character is
            // narrowed to a char, so only ASCII values come back intact.
            return it == keys.end() ? "<missing>" : std::string(it->second.begin(), it->second.end());
        }
    };
    std::vector<Fact> sent;
};

inline bool Av3RigFeedDeve(Avatar3* avatar, u64 sender, const Avatar3Deve& r)
{
    PoTbuf* t = Avatar3DeveMarshal(r);
    if (t == nullptr)
        return false;
    const bool taken = avatar->deveSink()->takeDeve(sender, t, 0, t->length());
    // A sink that takes the event also takes the buffer, as Av3RigAdmin does by deleting it. Only
    // a refused buffer is still ours to delete; deleting it after a success would free it twice.
    if (!taken)
        t->deleteMe(TBUF_HERE);
    return taken;
}

inline void SetFile(Avatar3DaspFile& file, const char16_t* name)
{
    file.filename = StringIdToStringIdLeaky(GetStringId(name));
}

inline std::u16string FileName(const Avatar3DaspFile& file)
{
    // A file without a name has null chars, and building a string from null is undefined, so it
    // reads as an empty name.
    return file.filename.chars() != nullptr ? file.filename.chars() : u"";
}

// One avatar in its own environment, with a host that keeps what it sends and a fact recorder.
struct Av3PlainAvatar
{
    Av3PlainAvatar() : store(NewHashingEnvironment()), env(store->environment())
    {
        host.admins[Av3RigDoid] = &admin;
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        SetDataWarehouseFactSender(env, &facts);
        clock.currentStepNumber = 1000;
        avatar = static_cast<Avatar3*>(Avatar3Factory()->createDira());
        avatar->setEnvironment(env);
        avatar->setDoid(Av3RigDoid);
    }
    ~Av3PlainAvatar()
    {
        // The avatar goes first, while its environment and the host, clock and recorder that the
        // environment points to still exist. The script engine is deleted only if one was made,
        // then the script factory, and the store last because env comes from it.
        delete avatar;
        if (MyFidScriptEngineIfExists(env) != nullptr)
            DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        store->deleteMe();
    }
    void operateAs(u32 type, const char16_t* skeleton = u"ft0")
    {
        Avatar3Dasp r{};
        r.code = 50;
        SetFile(r.skinHeader.skeletonName, skeleton);
        PoTbuf* t = Avatar3DaspMarshal(r);
        // A fatal assertion leaves only this function: if the state is refused, the run mode and
        // type stay unset and the calling test carries on.
        ASSERT_TRUE(avatar->daspSink()->takeDasp(t, 0, t->length()));
        avatar->setRunMode(RunModeOperating);
        avatar->setDoid(Av3RigDoid);
        avatar->setDiraType(type);
    }
    Avatar3LooksFace& looks() { return avatar->looks(); }
    const Avatar3DaspSkinHeader& header() { return avatar->stateTable().skinHeader; }
    // A looks event from the sender.
    bool looksEvent(const Av3LooksDeve& body, u64 sender = Av3RigDoid)
    {
        Avatar3Deve e{};
        e.code = 127;
        e.looks = body;
        return Av3RigFeedDeve(avatar, sender, e);
    }

    // Must stay declared before env, whose initialiser calls store->environment(); members are
    // initialised in order of declaration.
    PoxHashingEnvironment* store;
    PixEnvironment* env;
    StubDiraMan host;
    Av3RigAdmin admin;
    TestWobClock clock;
    Av3RigFacts facts;
    Avatar3* avatar = nullptr;
};
