// The avatar's state record: a local position member (hidden position, 32 physics-state bytes), a
// 20-character name and a full skin member (24-character skute name, seven 24-character texture
// names, 31 phenomorph weights: 209 bytes), one marshal plus one read back of each per iteration, beside
// protobuf and msgpack-cxx encodings of the same fields. And a flush of the state tables of two
// avatars with 20 members posted each (40 records to the sink; the posts are timed with it, some
// 40 flag writes and owner calls), beside copying the same 40 members into a std::vector<std::byte>.
#include "Av3/Avatar3Dasp.h"
#include "BenchAvatar3.pb.h"
#include "BenchPeerRoundTrips.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaText/Name.h"

#include <benchmark/benchmark.h>
#include <msgpack.hpp>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The filled string is a local that dies on return, so what goes back is the id made from it and
// no pointer into the buffer.
StringIdLeaky Text(char16_t c, size_t n)
{
    const std::u16string s(n, c);
    return StringIdToStringIdLeaky(GetStringId(s.c_str()));
}

// The same lengths and letters as Text(u'n', 20) and Text(u'f', 24), as plain std::string for the
// protobuf and msgpack runs. Change a length here together with the one in NameMember or FillSkin,
// or the encodings no longer carry equal contents.
const std::string kName(20, 'n');
const std::string kFile(24, 'f');

Avatar3Dasp LocalMember()
{
    Avatar3Dasp r{};
    // The same codes, 2 here, 5 for the name and 51 for the skin, go into the protobuf and msgpack
    // versions as an ordinary field.
    r.code = 2;
    r.local.step = 0x123;
    r.local.globalParity = 1;
    r.local.posMode = 1;
    // Each coordinate must stay within -1024 to 1024, the range Grid21 can map.
    r.local.hidden.localPos = {100.25, -20.5, 3.75};
    r.local.rovivState.count = 32;
    // The largest value is 31 * 7 = 217, so the cast to u8 loses nothing.
    for (u32 i = 0; i < 32; ++i)
        r.local.rovivState.bytes[i] = static_cast<u8>(i * 7);
    return r;
}

Avatar3Dasp NameMember()
{
    Avatar3Dasp r{};
    r.code = 5;
    r.name.name = Text(u'n', 20);
    return r;
}

void FillSkin(Avatar3DaspSkin& skin)
{
    skin.step = 0x456;
    skin.skuteName.filename = Text(u'f', 24);
    skin.numTextureNames = 7;
    for (u32 i = 0; i < 7; ++i)
        skin.textureNames[i].filename = Text(u'f', 24);
    // The weights run from -2.0 up in steps of 1/8 to 1.75 at i = 30. All are exact in a float,
    // and WeightSteps turns weight i into 8 * i.
    skin.numPhenomorphWeights = 31;
    for (u32 i = 0; i < 31; ++i)
        skin.phenomorphWeights[i] = -2.0f + static_cast<float>(i) / 8.0f;
}

Avatar3Dasp SkinMember()
{
    Avatar3Dasp r{};
    r.code = 51;
    FillSkin(r.skin);
    return r;
}

// Succeeds when something was written, the read back reports Ok and it used up exactly the bytes
// written. It does not compare field values. The buffer must hold at least 256 bytes, because only
// a pointer comes in and that limit is passed on to the marshal.
bool RoundTrip(const Avatar3Dasp& record, u8* bytes)
{
    const unsigned n = Avatar3DaspMarshal(record, bytes, 256);
    Avatar3Dasp back;
    unsigned consumed = 0;
    const bool ok = Avatar3DaspDemarshal(bytes, n, &back, &consumed) == Ok && n > 0 && consumed == n;
    // Keeps the compiler from dropping the read back, whose result nobody else uses.
    benchmark::DoNotOptimize(back);
    return ok;
}

void Members_Ours(benchmark::State& state)
{
    // Built before the loop, so making the string ids is not timed.
    const Avatar3Dasp local = LocalMember(), name = NameMember(), skin = SkinMember();
    u8 bytes[256];
    // The timed loop ignores the results of RoundTrip, so each member is tried once here, and a
    // failure ends the run with an error instead of a meaningless time.
    if (!RoundTrip(local, bytes) || !RoundTrip(name, bytes) || !RoundTrip(skin, bytes)) {
        state.SkipWithError("a member does not make the round trip");
        return;
    }
    // One iteration is all three members, so the reported time is their sum, as in the protobuf
    // and msgpack runs.
    for (auto _ : state) {
        RoundTrip(local, bytes);
        RoundTrip(name, bytes);
        RoundTrip(skin, bytes);
    }
}
BENCHMARK(Members_Ours);

// Maps -1024..1024 onto the 21-bit range 0..2097151, rounding to the nearest step: -1024 gives 0,
// 0 gives 1048576, 100.25 gives 1151231 and 1024 gives 2097151. A value further out would leave
// the 21 bits, or turn negative before the cast to unsigned.
u32 Grid21(double v)
{
    return static_cast<u32>(std::floor((v + 1024.0) * (2097151.0 / 2048.0) + 0.5));
}

// Steps of 1/64 counted from -2, with 0.5 added so that the truncating cast rounds to nearest:
// -2.0 gives 0 and 1.75 gives 3.75 * 64 = 240. A weight below -2 has no valid step.
u32 WeightSteps(float w)
{
    return static_cast<u32>((w + 2.0f) * 64.0f + 0.5f);
}

void Members_Protobuf(benchmark::State& state)
{
    // Only the local and skin records are needed as sources; the name comes straight from kName.
    const Avatar3Dasp r = LocalMember(), s = SkinMember();
    benchavatar3::Local local;
    local.set_code(2);
    local.set_step(r.local.step);
    local.set_global_parity(1);
    local.set_pos_mode(1);
    local.set_x(Grid21(r.local.hidden.localPos.localX));
    local.set_y(Grid21(r.local.hidden.localPos.localY));
    local.set_z(Grid21(r.local.hidden.localPos.localZ));
    local.set_roviv_state(r.local.rovivState.bytes, r.local.rovivState.count);
    benchavatar3::Name name;
    name.set_code(5);
    name.set_name(kName);
    benchavatar3::Skin skin;
    skin.set_code(51);
    skin.set_step(s.skin.step);
    skin.set_skute_name(kFile);
    for (u32 i = 0; i < 7; ++i)
        skin.add_texture_names(kFile);
    for (u32 i = 0; i < 31; ++i)
        skin.add_phenomorph_weights(WeightSteps(s.skin.phenomorphWeights[i]));
    // Shared by the three messages and kept across iterations: clear() leaves the capacity in
    // place, so after the first rounds serializing need not allocate for the output.
    std::string bytes;
    for (auto _ : state) {
        bytes.clear();
        local.SerializeToString(&bytes);
        // A new message each time, so the timing includes its construction, the allocations of the
        // parse and its destruction.
        benchavatar3::Local localBack;
        localBack.ParseFromString(bytes);
        benchmark::DoNotOptimize(localBack);
        bytes.clear();
        name.SerializeToString(&bytes);
        benchavatar3::Name nameBack;
        nameBack.ParseFromString(bytes);
        benchmark::DoNotOptimize(nameBack);
        bytes.clear();
        skin.SerializeToString(&bytes);
        benchavatar3::Skin skinBack;
        skinBack.ParseFromString(bytes);
        benchmark::DoNotOptimize(skinBack);
    }
}
BENCHMARK(Members_Protobuf);

// Packs into a new buffer on every call, so unlike the protobuf run the output's allocation is
// timed each time. The handle owns the memory behind the unpacked objects and must live until as()
// has copied them into the tuple.
template <class Tuple>
void MsgpackOnce(const Tuple& value)
{
    msgpack::sbuffer buffer;
    msgpack::pack(buffer, value);
    msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
    Tuple back = handle.get().as<Tuple>();
    benchmark::DoNotOptimize(back);
}

void Members_Msgpack(benchmark::State& state)
{
    const Avatar3Dasp r = LocalMember(), s = SkinMember();
    // A tuple is packed as an array without field names, so the order here is the format. The
    // std::vector of u8 goes out as one binary block, not as 32 separate numbers.
    const auto local = std::make_tuple(
        2u, r.local.step, 1u, 1u, Grid21(r.local.hidden.localPos.localX), Grid21(r.local.hidden.localPos.localY),
        Grid21(r.local.hidden.localPos.localZ),
        std::vector<u8>(r.local.rovivState.bytes, r.local.rovivState.bytes + r.local.rovivState.count));
    const auto name = std::make_tuple(5u, kName);
    // The steps 0 to 120 take one byte each in msgpack and 128 to 240 take two, so the 31 weights
    // need 16 + 15 * 2 = 46 bytes plus the array header.
    std::vector<u32> weights;
    for (u32 i = 0; i < 31; ++i)
        weights.push_back(WeightSteps(s.skin.phenomorphWeights[i]));
    const auto skin = std::make_tuple(51u, s.skin.step, kFile, std::vector<std::string>(7, kFile), weights);
    for (auto _ : state) {
        MsgpackOnce(local);
        MsgpackOnce(name);
        MsgpackOnce(skin);
    }
}
BENCHMARK(Members_Msgpack);

// Takes each record and lets it go.
class DropSink final : public PiTbufSink
{
public:
    // The sink disposes of the record it accepts, so the length has to be read before deleteMe.
    bool doTbuf(PoTbuf* tbuf) override
    {
        bytes += tbuf->length();
        ++records;
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"DropSink"); }
    // Both counts run on across flushes until someone resets them: Flush_Ours checks records after
    // its first round and zeroes bytes before the timed one.
    u64 bytes = 0;
    u64 records = 0;
};

// An operating owner that lets every member go.
class OpenOwner final : public Avatar3DaspTableUser
{
public:
// One line makes the pair of overrides for a member: OPEN_MEMBER(global, Global) gives
// globalChanged() and maySendGlobal(). The skin pair takes an index and is written out by hand
// below.
#define OPEN_MEMBER(m, M)                                                                                              \
    void m##Changed() override {}                                                                                      \
    bool maySend##M() override { return true; }
    OPEN_MEMBER(dStatic, DStatic)
    OPEN_MEMBER(global, Global)
    OPEN_MEMBER(local, Local)
    OPEN_MEMBER(privileges, Privileges)
    OPEN_MEMBER(netLod, NetLod)
    OPEN_MEMBER(retrieve, Retrieve)
    OPEN_MEMBER(teleportingState, TeleportingState)
    OPEN_MEMBER(loginState, LoginState)
    OPEN_MEMBER(suspensions, Suspensions)
    OPEN_MEMBER(forcefield, Forcefield)
    OPEN_MEMBER(oriAdvisorTuningDasp, OriAdvisorTuningDasp)
    OPEN_MEMBER(uiTuningDasp, UiTuningDasp)
    OPEN_MEMBER(commDisplay, CommDisplay)
    OPEN_MEMBER(afwDisplay, AfwDisplay)
    OPEN_MEMBER(colorScheme, ColorScheme)
    OPEN_MEMBER(accoutrements, Accoutrements)
    OPEN_MEMBER(intrinsicHair, IntrinsicHair)
    OPEN_MEMBER(autoChatGroup, AutoChatGroup)
    OPEN_MEMBER(intrinsicHead, IntrinsicHead)
    OPEN_MEMBER(skinHeader, SkinHeader)
#undef OPEN_MEMBER
    void skinChanged(u32) override {}
    // Called with the skin's index; both posted skins, 0 and 1, are let through.
    bool maySendSkin(u32) override { return true; }
    u32 runMode() override { return 3; }
    void updateHostEntry() override {}
};

// A table with realistic contents in the 20 members that are posted.
void FillTable(Avatar3DaspTable& t)
{
    // The tables are static and outlive a call of the benchmark function, which the library may
    // run several times, so each fill starts from a cleared table.
    t.clear();
    t.dStatic.clide = Text(u'c', 20);
    t.dStatic.productId = 123456789;
    t.dStatic.ownerDoid = 1000001;
    t.global.globalPos = {6.4e6, 120.5, 33.25};
    t.name.name = Text(u'n', 20);
    t.privileges.privilegebits = 0x1234;
    t.netLod.numColors = 3;
    t.retrieve.step = 77;
    t.teleportingState.playTeleportInAnimationAfterStep = 99;
    t.loginState.timestamp = 1234567;
    t.loginState.loggedIn = 1;
    t.suspensions.suspensionsSize = 3;
    t.forcefield.on = 1;
    t.oriAdvisorTuningDasp.maxPitch = 45;
    t.uiTuningDasp.runningSpeed = 6.5;
    t.commDisplay = 1;
    t.afwDisplay = 1;
    t.colorScheme.colorSchemeSize = 16;
    t.colorScheme.colorSchemeEyes.filename = Text(u'e', 20);
    t.colorScheme.colorSchemeHair.filename = Text(u'h', 20);
    t.accoutrements.hairPoid = 5;
    t.autoChatGroup.on = 1;
    t.skinHeader.version = 2;
    t.skinHeader.skeletonName.filename = Text(u's', 20);
    t.skinHeader.numSkins = 8;
    // Both skins get the contents that the member benchmarks use.
    FillSkin(t.skin[0]);
    FillSkin(t.skin[1]);
}

// Eighteen single members and two skins make the 20. The check for 40 records in Flush_Ours and
// the list in Flush_VectorCopy must follow any change here.
void PostTwenty(Avatar3DaspTable& t, OpenOwner* o)
{
    t.postDStatic(o, 1);
    t.postGlobal(o, 1);
    t.postName(o, 1);
    t.postPrivileges(o, 1);
    t.postNetLod(o, 1);
    t.postRetrieve(o, 1);
    t.postTeleportingState(o, 1);
    t.postLoginState(o, 1);
    t.postSuspensions(o, 1);
    t.postForcefield(o, 1);
    t.postOriAdvisorTuningDasp(o, 1);
    t.postUiTuningDasp(o, 1);
    t.postCommDisplay(o, 1);
    t.postAfwDisplay(o, 1);
    t.postColorScheme(o, 1);
    t.postAccoutrements(o, 1);
    t.postAutoChatGroup(o, 1);
    t.postSkinHeader(o, 1);
    t.postSkin(o, 0, 1);
    t.postSkin(o, 1, 1);
}

void Flush_Ours(benchmark::State& state)
{
    static Avatar3DaspTable tables[2];
    OpenOwner owner;
    DropSink sink;
    // An untimed first round that fills the tables and shows that every posted member reaches the
    // sink.
    for (Avatar3DaspTable& t : tables) {
        FillTable(t);
        PostTwenty(t, &owner);
        t.flush(&sink, &owner, 0);
    }
    // Two tables times 20 members. If the owner or the table held one back, the loop would time
    // less work than the copy it is set beside.
    if (sink.records != 40) {
        state.SkipWithError("a flush does not send the 40 members");
        return;
    }
    // Drops the bytes of the first round, so that the average below covers timed iterations only.
    sink.bytes = 0;
    for (auto _ : state) {
        // The members are posted anew before each flush, so the posts are part of the time.
        for (Avatar3DaspTable& t : tables) {
            PostTwenty(t, &owner);
            t.flush(&sink, &owner, 0);
        }
        benchmark::ClobberMemory();
    }
    // The total divided by the number of iterations. An iteration flushes both tables, so the
    // figure is for the pair.
    state.counters["bytesPerFlush"] =
        benchmark::Counter(static_cast<double>(sink.bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(Flush_Ours);

// Appends the object as it lies in memory, with padding and unused array slots, and does not
// follow anything it refers to. The byte count is therefore sizeof, not the length of a marshalled
// record. T should be trivially copyable for the bytes to mean anything.
template <class T>
void Append(std::vector<std::byte>& out, const T& value)
{
    const std::byte* p = reinterpret_cast<const std::byte*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

void Flush_VectorCopy(benchmark::State& state)
{
    static Avatar3DaspTable tables[2];
    for (Avatar3DaspTable& t : tables)
        FillTable(t);
    // Kept outside the loop: every iteration appends the same amount, so after the first one the
    // capacity suffices and only copying is timed.
    std::vector<std::byte> out;
    for (auto _ : state) {
        out.clear();
        // The same members in the same order as PostTwenty, but with no posts, owner calls or
        // sink.
        for (const Avatar3DaspTable& t : tables) {
            Append(out, t.dStatic);
            Append(out, t.global);
            Append(out, t.name);
            Append(out, t.privileges);
            Append(out, t.netLod);
            Append(out, t.retrieve);
            Append(out, t.teleportingState);
            Append(out, t.loginState);
            Append(out, t.suspensions);
            Append(out, t.forcefield);
            Append(out, t.oriAdvisorTuningDasp);
            Append(out, t.uiTuningDasp);
            Append(out, t.commDisplay);
            Append(out, t.afwDisplay);
            Append(out, t.colorScheme);
            Append(out, t.accoutrements);
            Append(out, t.autoChatGroup);
            Append(out, t.skinHeader);
            Append(out, t.skin[0]);
            Append(out, t.skin[1]);
        }
        // Lets the buffer's address escape, so that ClobberMemory must treat the copied bytes as
        // read and the copies cannot be removed.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The buffer is cleared at the start of each iteration, so its final size is already that of
    // one copy of both tables and needs no averaging.
    state.counters["bytesPerCopy"] = static_cast<double>(out.size());
}
BENCHMARK(Flush_VectorCopy);

} // namespace

BENCHMARK_MAIN();
