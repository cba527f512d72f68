// A small real world object for the host's tests, registered under the clide "TestDob": it counts
// and records the dasps, deves and danims it receives, writes its own dasps, deves and danims into
// the sinks its record gives, reports ready-to-go when told, and faults on command. A small world
// makes objects by clide in domains of their own and keeps the step number and the stepped set.
#pragma once

#include "Dira/DiraFactoryRegistrant.h"
#include "Dira/PiDira.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Dob/DobFunctions.h"
#include "Editor/PixEditableObject.h"
#include "Zamta/InterfaceStringId.h"
#include "Host/HostMan.h"
#include "Host/HostPresenceFace.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PixTeleportService.h"
#include "HostApi/PixWobHostFaces.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaCore/Fatal.h"

#include "StubDira.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Records kept inside the object itself (no heap of their own), so that they end with its domain.
struct TestDobReceived
{
    u64 sender = 0;
    u8 data[64] = {};
    u32 length = 0;
    std::vector<u8> bytes() const { return std::vector<u8>(data, data + length); }
};

struct TestDobLog
{
    static constexpr u32 Max = 32;
    TestDobReceived items[Max];
    u32 n = 0;
    size_t size() const { return n; }
    bool empty() const { return n == 0; }
    const TestDobReceived& operator[](size_t i) const { return items[i]; }
    const TestDobReceived* begin() const { return items; }
    const TestDobReceived* end() const { return items + n; }
    void add(u64 sender, PoTbuf* buffer, u32 offset, u32 length)
    {
        if (n == Max)
            return;
        TestDobReceived& r = items[n++];
        r.sender = sender;
        r.length = buffer->copyData(offset, r.data, std::min<u32>(length, sizeof r.data));
    }
};

// The editable face every TestDob answers with while set (none by default).
inline PixEditableObject* TestDobEditable = nullptr;
// The teleport-destination face every TestDob answers with while set (none by default).
inline PixTeleportServiceTeleportDestProvider* TestDobTeleportDest = nullptr;

// The presence every TestDob answers with at an index while set (none by default).
inline void* (*TestDobPresence)(int index) = nullptr;

// A log-in change the avatar face was told of.
struct TestDobLogin
{
    bool loggedIn = false;
    double time = 0;
};

class TestDob final : public StubDira,
                      public PiDobDaspSink,
                      public PiDobDeveSink,
                      public PiDobDanimSink,
                      public PiWobAvatarLogin,
                      public PixWobDeleteNotifiable,
                      public PixWobAutoRepossessable,
                      public PiWobAvatar,
                      public PiWobInteractable
{
public:
    static constexpr const WChar* Clide = u"TestDob";

    // Answers itself for "TestDob" at index -1, and its optional faces when they are switched on.
    void* getInterface(const StringId& name, int index) override
    {
        if (TestDobPresence != nullptr && name == HostPresenceInterfaceName())
            return TestDobPresence(index);
        if (avatarObject && index == -1 && name == InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)))
            return static_cast<PiWobAvatar*>(this);
        if (interactableFace && index == -1 && name == InterfaceStringIdFromTypeInfo(typeid(PiWobInteractable)))
            return static_cast<PiWobInteractable*>(this);
        if (index != -1)
            return nullptr;
        if (name == StringId(Clide))
            return static_cast<PiDira*>(this);
        if (avatarFace && name == StringId(u"PiWobAvatarLogin"))
            return static_cast<PiWobAvatarLogin*>(this);
        if (deleteFace && name == StringId(u"PixWobDeleteNotifiable"))
            return static_cast<PixWobDeleteNotifiable*>(this);
        if (TestDobEditable != nullptr && name == InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)))
            return TestDobEditable;
        if (TestDobTeleportDest != nullptr &&
            name == InterfaceStringIdFromTypeInfo(typeid(PixTeleportServiceTeleportDestProvider)))
            return TestDobTeleportDest;
        if (repossessFace && name == StringId(u"PixWobAutoRepossessable"))
            return static_cast<PixWobAutoRepossessable*>(this);
        return nullptr;
    }
    void onLoginChange(bool loggedIn, double time) override
    {
        if (loginCount < 16)
            logins[loginCount++] = {loggedIn, time};
    }
    bool inUse() override { return inUseAnswer; }
    void retrieveParameters(int*, int* multiplier) override
    {
        if (multiplierAnswer >= 0)
            *multiplier = multiplierAnswer;
    }
    bool postpone(s64* delaySteps, StringId*) override
    {
        ++postponeAsked;
        if (postponeDelay >= 0)
            *delaySteps = postponeDelay;
        return postponeAnswer;
    }
    bool flag() override { return flagValue; }
    // PiWobAvatar (answered while avatarObject is set): items whose ownership was lost.
    u64 doid() override { return StubDira::doid(); }
    void onPobOwnershipLost(u64 poid) override
    {
        if (lostPobCount < 8)
            lostPobs[lostPobCount++] = poid;
    }
    void setFlag(int value) override { flagValue = value != 0; }
    // PiWobInteractable (answered while interactableFace is set): offers interactionsOffered to
    // every avatar and notes the last one that asked (outside the object, which may go first).
    int numInteractions(PiWobAvatar* avatar) override
    {
        if (interactionsAskedBy != nullptr)
            *interactionsAskedBy = avatar;
        return interactionsOffered;
    }

    // Standard records in their record text form; the object's own as "TestDob={code=N data=HEX}".
    unsigned daspPrettyPrint(char* buffer, int size, PoTbuf* state) override
    {
        const u32 code = DobDaspCodeFromTbuf(state, 0);
        if (IsStandardCode(code))
            return static_cast<unsigned>(std::max(0, DobStandardDaspPrettyPrintTbuf(buffer, static_cast<unsigned>(size), state)));
        u8 data[64];
        const u32 n = state->copyData(0, data, std::min<u32>(state->length(), sizeof data));
        std::string text = "TestDob={code=" + std::to_string(code) + " data=";
        static const char hex[] = "0123456789abcdef";
        for (u32 i = 0; i < n; ++i) {
            text += hex[data[i] >> 4];
            text += hex[data[i] & 15];
        }
        text += "}\n";
        const size_t k = std::min<size_t>(text.size(), size > 0 ? static_cast<size_t>(size - 1) : 0);
        std::memcpy(buffer, text.data(), k);
        if (size > 0)
            buffer[k] = 0;
        return static_cast<unsigned>(k);
    }
    unsigned daspPrettyParse(PoTbuf*& state, const char* text, int length) override
    {
        static constexpr char Head[] = "TestDob={code=";
        const unsigned left = length > 0 ? static_cast<unsigned>(length) : 0;
        if (left < sizeof Head - 1 || std::memcmp(text, Head, sizeof Head - 1) != 0) {
            DobStandardDasp r{};
            const unsigned used = DobStandardDaspPrettyParse(text, left, &r);
            if (used == 0)
                return 0;
            state = DobStandardDaspMarshal(r);
            return used;
        }
        unsigned i = sizeof Head - 1;
        while (i < left && text[i] >= '0' && text[i] <= '9')
            ++i;
        static constexpr char Data[] = " data=";
        if (left - i < sizeof Data - 1 || std::memcmp(text + i, Data, sizeof Data - 1) != 0)
            return 0;
        i += sizeof Data - 1;
        std::vector<u8> bytes;
        auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
        while (i + 1 < left && nibble(text[i]) >= 0 && nibble(text[i + 1]) >= 0 && bytes.size() < 64) {
            bytes.push_back(static_cast<u8>(nibble(text[i]) * 16 + nibble(text[i + 1])));
            i += 2;
        }
        if (i >= left || text[i] != '}' || bytes.empty())
            return 0;
        state = bufferOf(bytes);
        return i + 1;
    }
    static bool IsStandardCode(u32 code) { return code <= 2 || (code >= 5 && code <= 13); }

    void onBeingDeleted() override
    {
        if (deleteNotices != nullptr)
            ++*deleteNotices;
    }
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    bool readyToGoOperating() override { return ready; }
    Name name() override { return Name(u"TestDob"); }

    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override
    {
        if (faultOnDasp)
            RaiseAccessFault();
        dasps.add(0, buffer, offset, length);
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override
    {
        deves.add(sender, buffer, offset, length);
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
    {
        danims.add(0, buffer, offset, length);
        buffer->deleteMe(TBUF_HERE);
        return true;
    }

    // Writes one record into a sink of its record, as the object's own code does.
    static bool write(PiDobDaspSink* sink, const std::vector<u8>& bytes)
    {
        PoTbuf* b = bufferOf(bytes);
        const bool taken = sink->takeDasp(b, 0, b->length());
        if (!taken)
            b->deleteMe(TBUF_HERE);
        return taken;
    }
    static bool raise(PiDobDeveSink* sink, const std::vector<u8>& bytes)
    {
        PoTbuf* b = bufferOf(bytes);
        const bool taken = sink->takeDeve(0, b, 0, b->length());
        if (!taken)
            b->deleteMe(TBUF_HERE);
        return taken;
    }
    static bool broadcast(PiDobDanimSink* sink, const std::vector<u8>& bytes)
    {
        PoTbuf* b = bufferOf(bytes);
        const bool taken = sink->takeDanim(b, 0, b->length());
        if (!taken)
            b->deleteMe(TBUF_HERE);
        return taken;
    }

    bool ready = true;
    bool faultOnDasp = false;
    bool avatarFace = false;
    bool repossessFace = false;
    bool inUseAnswer = false;
    int multiplierAnswer = -1;
    bool postponeAnswer = false;
    s64 postponeDelay = -1;
    u32 postponeAsked = 0;
    bool flagValue = true;
    bool deleteFace = false;
    bool avatarObject = false;
    bool interactableFace = false;
    int interactionsOffered = 0;
    PiWobAvatar** interactionsAskedBy = nullptr;
    u64 lostPobs[8] = {};
    u32 lostPobCount = 0;
    TestDobLogin logins[16];
    u32 loginCount = 0;
    // Counted outside the object, whose memory ends with its record.
    u32* deleteNotices = nullptr;
    TestDobLog dasps, deves, danims;

private:
    static PoTbuf* bufferOf(const std::vector<u8>& bytes)
    {
        PiTbufBlock* block = NewTbufBlockAnySize(static_cast<u32>(bytes.size()), TBUF_HERE);
        std::memcpy(block->rwData(), bytes.data(), bytes.size());
        block->setLength(static_cast<u32>(bytes.size()));
        PoTbuf* b = NewTbufCopyOfTbufBlock(block, TBUF_HERE);
        block->release(TBUF_HERE);
        return b;
    }
};

// A static dasp of the clide whose source of truth is at ihost.
inline std::vector<u8> TestDobStaticDasp(const WChar* clide, u64 ihost, bool visible = true)
{
    DobStandardDasp r{};
    const StringId id(clide);
    r.dStatic.clide = StringIdLeaky(StringId::Adopt{}, id.chars());
    r.dStatic.zivozInetAddr = static_cast<u32>(ihost);
    r.dStatic.zivozPort = static_cast<u32>((ihost >> 32) & 0xFFFF);
    r.dStatic.visible = visible ? 1 : 0;
    std::vector<u8> out(256);
    out.resize(DobStandardDaspMarshal(r, out.data(), 256));
    return out;
}

// The world as the host sees it: objects made by clide through the registered factories, each in
// a domain of its own.
struct TestWorld final : PixHostWorld
{
    u64 step = 5000;
    std::vector<PiDira*> stepped;
    std::vector<PiDira*> made;

    u64 currentStepNumber() override { return step; }
    PiDira* newDira(const StringId& clide, const WChar* fidName) override
    {
        PiDiraFactory* factory = GetOrMakeDiraFactory(clide);
        if (factory == nullptr)
            return nullptr;
        unsigned fid = 0;
        {
            FidSystemScope system;
            fid = FidProcessManager()->newFid(factory->diraHeapSize());
            FidProcessManager()->setFidName(fid, fidName);
        }
        PiDira* dira = nullptr;
        FidGuardedCall(nullptr, [&] {
            void* token = FidPushEntry(fid);
            dira = factory->createDira();
            FidPopEntry(token);
        });
        if (dira != nullptr)
            made.push_back(dira);
        return dira;
    }
    void addDira(PiDira* dira) override { stepped.push_back(dira); }
    void removeDira(PiDira* dira) override { stepped.erase(std::remove(stepped.begin(), stepped.end(), dira), stepped.end()); }
    // The last object made, as a TestDob.
    TestDob* last() { return made.empty() ? nullptr : static_cast<TestDob*>(made.back()); }
};
