// An avatar customisation manager whose stores are maps of texts held by the test: a store loads
// when the test calls ready(), and every started save is counted and succeeds at once (or fails
// while the test says so).
#pragma once

#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "NarrowText.h"
#include "ZamtaCore/RunMode.h"

#include <cstdlib>
#include <iterator>
#include <map>
#include <string>

// One object plays the manager, its interfaces, the resource and the values, so the getters for
// these roles return this same store. The public fields let a test set up values and check the
// counters directly.
class MapAvCustStore final : public PixAvCustManager,
                             public PixAvCustInterfaces,
                             public PixAvCustResource1,
                             public PixAvCustResourceValues
{
public:
    // PixAvCustManager
    void setGroupManager(PixGroupManager*) override {}
    void setPullDownMenuManager(PixPullDownMenuManager*) override {}
    void setAvManClientFactory(PoxAvManClientFactory*) override {}
    void setAvatarDirectory(void*) override {}
    void setEventQueue(PiEventQueue*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void setCausalityFactory(PixCausalityFactory*) override {}
    void setPilotDoid(u64) override {}
    PixAvCustInterfaces* avCustInterfaces() override { return this; }
    // Leaving the operating mode marks the store unloaded but keeps its values, so save() gives
    // null until the next ready(). Entering the mode loads nothing by itself.
    void setRunMode(int mode) override
    {
        running = mode == RunModeOperating;
        if (!running)
            isLoaded_ = false;
    }
    int runMode() override { return running ? RunModeOperating : RunModeFrozen; }
    // Counts the call and frees nothing; the object's lifetime stays with whoever made it.
    void deleteMe() override { ++deleted; }

    // PixAvCustInterfaces
    PixAvCustGroups* avCustGroups() override { return nullptr; }
    PixWobPullDownMenuProvider* pullDownMenuProvider() override { return nullptr; }
    // A second call returns the same store, so a later setAvCustResourceUser or setResourceName
    // replaces what the first caller set.
    PixAvCustResource1* newAvCustResource() override
    {
        ++made;
        return this;
    }

    // PixAvCustResource1
    void setResourceName(const WChar* n) override { name = NarrowText(n); }
    void setAvCustResourceUser(PixAvCustResource1User* u) override { user = u; }
    PixAvCustResourceValues* avCustResourceValues() override { return this; }
    bool isLoaded() override { return isLoaded_; }
    // The request is a member of the store and is handed out again for each save, so callers must
    // not delete it.
    PixRequest* save() override { return isLoaded_ ? &saveRequest_ : nullptr; }

    // PixAvCustResourceValues
    int numValues() override { return static_cast<int>(values.size()); }
    const WChar* nthKey(int index) override
    {
        if (index < 0 || index >= static_cast<int>(values.size()))
            return nullptr;
        // Keys come in the map's sorted order. The returned pointer is into scratch_, which the
        // next nthKey or value call overwrites, so callers must copy a text they want to keep.
        scratch_ = Wide(std::next(values.begin(), index)->first);
        return scratch_.c_str();
    }
    const WChar* value(const WChar* key) override
    {
        auto it = values.find(NarrowText(key));
        if (it == values.end())
            return nullptr;
        scratch_ = Wide(it->second);
        return scratch_.c_str();
    }
    // Whole decimal texts only.
    bool intValue(const WChar* key, s64* out) override
    {
        auto it = values.find(NarrowText(key));
        // Empty text is refused here because strtoll would stop at once on the terminator, and the
        // check below would accept it as 0.
        if (it == values.end() || it->second.empty())
            return false;
        char* end = nullptr;
        const long long v = std::strtoll(it->second.c_str(), &end, 10);
        // Parsing must reach the terminator: "12" gives 12, while "12x" and "1.5" stop early and
        // leave *out untouched.
        if (end == nullptr || *end != 0)
            return false;
        *out = v;
        return true;
    }
    bool doubleValue(const WChar*, double*) override { return false; }
    // Kept as decimal text, the form that intValue parses back.
    void setIntValue(const WChar* key, s64 value) override { values[NarrowText(key)] = std::to_string(value); }
    void setDoubleValue(const WChar*, double) override {}
    void setValue(const WChar* key, const WChar* text) override
    {
        if (text == nullptr)
            values.erase(NarrowText(key));
        else
            values[NarrowText(key)] = NarrowText(text);
    }
    void setUserFlag(const WChar*, u8) override {}
    u8 userFlag(const WChar*) override { return 0; }

    // The store finished loading.
    void ready()
    {
        // Set before the callback so that the user can already call save() inside it. A user must
        // have been set by then.
        isLoaded_ = true;
        user->onAvCustResourceReady(this);
    }

    std::map<std::string, std::string> values;
    std::string name;
    PixAvCustResource1User* user = nullptr;
    bool running = false;
    int made = 0, deleted = 0, saves = 0;
    // Started saves fail instead.
    bool failSaves = false;

private:
    // Turns each byte into one UTF-16 unit without decoding UTF-8, which suits ASCII texts.
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

    struct SaveRequest final : PixRequest
    {
        explicit SaveRequest(MapAvCustStore* s) : store(s) {}
        void startRequest() override
        {
            // Counted before the outcome is reported, so failed saves count too and the user sees
            // the new total inside its callback.
            ++store->saves;
            if (store->failSaves)
                store->user->onAvCustResourceSaveFailure(this, store);
            else
                store->user->onAvCustResourceSaveSuccess(this, store);
        }
        void cancelRequest() override {}
        MapAvCustStore* store;
    };

    bool isLoaded_ = false;
    std::u16string scratch_;
    SaveRequest saveRequest_{this};
};
