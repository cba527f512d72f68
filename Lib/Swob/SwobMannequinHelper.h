// The mannequin helper: up to ten menu entries of a placed object, each a text of comma-ended
// fields (label, mode, address) from the object's text slots; choosing an entry whose mode is "1"
// opens its page in the browser window "Zamta_Sign". It keeps no replicated state.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include <string>

class ContentVp1;
class PixEnvironment;

// The root that drives the helper.
class PixSwobMannequinHelperUser
{
public:
    // 0 while the object is not active.
    virtual s64 activeStepNumber() = 0;
    virtual u64 ownerAvatarDoid() = 0;

protected:
    ~PixSwobMannequinHelperUser() = default;
};

// Units a field keeps, its terminator not counted.
constexpr size_t SwobMannequinFieldCapacity = 83;
// Fields looked at, at most.
constexpr int SwobMannequinFieldsScanned = 31;

// Field k (1 for the label, 2 the mode, 3 the address) of an entry text: false when absent (no
// comma ends it, or it is ","). A field ends at the first comma from its second unit on; a longer
// field is cut to the capacity (cut is set then).
bool SwobMannequinField(const WChar* text, int k, std::u16string* field, bool* cut = nullptr);

class SwobMannequinHelper final : public RunModeMixIn
{
public:
    void setEnvironment(PixEnvironment* env) { env_ = env; }
    void setContentVp(ContentVp1* contentVp) { contentVp_ = contentVp; }
    void setDoid(u64 doid) { doid_ = doid; }
    void setUser(PixSwobMannequinHelperUser* user) { user_ = user; }
    void setHelperType(u32 type) { codeBase_ = type << 8; }
    bool readyToGoOperating() { return true; }
    int step() { return 1; }
    void releaseSubthob() { deleteMe(); }

    // The entry's label, or the null id (and shown cleared) when the object is not active, the mode
    // is "0" or there is no label.
    StringId nthInteractionName(StringId* out, int index, u64 avatar, bool* shown, const StringId& entry);
    // Opens the entry's page when the object is active, its mode is "1" and its address is an http
    // or https address.
    void executeNthInteraction(int index, u64 avatar, const StringId& entry);

    void clearConfiguredState() override;

private:
    PixEnvironment* env_ = nullptr;
    ContentVp1* contentVp_ = nullptr;
    PixSwobMannequinHelperUser* user_ = nullptr;
    u64 doid_ = 0;
    u32 codeBase_ = 0;
};

// A new helper, Frozen.
SwobMannequinHelper* NewSwobMannequinHelper();
