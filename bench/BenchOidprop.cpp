// A server's property stream (the sync of 40 subtrees of 1,000 nodes over 200 oids, then 100,000
// Sets on repeated paths): OVP decoding through one pair of item tables beside protobuf parsing
// the same records, and the property database applying it with one user per subtree beside
// SQLite in memory (one prepared upsert per Set inside one transaction, a callback per changed
// row). Counters give the bytes per message of both encodings.
#include "BenchOidprop.pb.h"

#include "Oidprop/OVPMessage.h"
#include "Oidprop/PoxOidpropDb.h"
#include "Tbuf/PoTbufChain.h"
#include "VirtualQueue.h"
#include "ZamtaRequestApi/Request.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The input shared by the benchmarks. ovp runs parallel to messages, one entry each, while
// protobuf holds the Sets alone. That makes 140,080 messages (40 begins, 40,000 synced Sets, 40
// ends, 100,000 later Sets) but 140,000 protobuf records, so an index into one is not an index
// into the other.
struct Stream
{
    std::vector<OVPMessage> messages;
    std::vector<std::string> ovp;          // each message as the server writes it, with tables
    std::vector<std::string> protobuf;     // the Set records
    std::vector<std::pair<u64, std::u16string>> subtrees;
    size_t ovpBytes = 0;
    size_t protobufBytes = 0;
    size_t sets = 0;
};

// Widens char by char, which is right for ASCII only; the names, paths and values built below are
// all ASCII.
std::u16string U16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// The reverse of U16, cutting each unit to one char. A null id gives an empty string.
std::string Narrow(const StringId& s)
{
    std::string out;
    if (!s.isNull())
        for (const WChar* c = s.chars(); *c; ++c)
            out += static_cast<char>(*c);
    return out;
}

// Built on the first call and kept in a function-local static. Callers fetch it before their timed
// loop, so the building is not measured. The generator has a fixed seed, so each run of the
// program sees the same stream.
const Stream& TheStream()
{
    static const Stream stream = [] {
        Stream s;
        std::mt19937 rng(52);
        std::vector<u64> oids;
        for (u64 i = 0; i < 200; ++i)
            oids.push_back(100000 + i * 37);
        const char* groups[] = {"ui", "sound", "chat", "trade", "inventory", "avatar", "room", "misc"};
        // Spreads the numbers over the eight groups: 10 gives "sound/item1/value" (10 % 8 is 1, 10
        // / 8 is 1). Different numbers give different paths, so 0 to 999 make 1,000 nodes.
        auto path = [&](int n) {
            return std::string(groups[n % 8]) + "/item" + std::to_string(n / 8) + "/value";
        };
        auto add = [&](OVPMessage m) { s.messages.push_back(std::move(m)); };
        for (int k = 0; k < 40; ++k) {
            // Takes every fifth oid, indexes 0 to 195, which stays inside the 200. The subtree
            // names repeat after eight, so it is the oid that keeps the 40 pairs distinct.
            const u64 oid = oids[static_cast<size_t>(k) * 5];
            const std::u16string name = U16("/p_bench" + std::to_string(k % 8));
            s.subtrees.push_back({oid, name});
            OVPMessage begin;
            begin.type = OVPMessageTypeBeginSubscriptionSync;
            begin.oid = oid;
            begin.subtreeName = GetStringId(name.c_str());
            add(begin);
            for (int n = 0; n < 1000; ++n) {
                // Copying begin carries the oid and subtree name over to each Set.
                OVPMessage set = begin;
                set.type = OVPMessageTypeSet;
                set.nodeName = GetStringId(U16(path(n)).c_str());
                set.value = GetStringId(U16("v" + std::to_string(rng() % 1000)).c_str());
                set.version = static_cast<u32>(n + 1);
                add(set);
            }
            OVPMessage synced = begin;
            synced.type = OVPMessageTypeSubscriptionSynced;
            // Equals the version of the subtree's last Set, as the loop above numbers them 1 to
            // 1000.
            synced.version = 1000;
            add(synced);
        }
        for (u32 i = 0; i < 100000; ++i) {
            const auto& [oid, name] = s.subtrees[rng() % s.subtrees.size()];
            OVPMessage set;
            set.type = OVPMessageTypeSet;
            set.oid = oid;
            set.subtreeName = GetStringId(name.c_str());
            set.nodeName = GetStringId(U16(path(static_cast<int>(rng() % 1000))).c_str());
            set.value = GetStringId(U16("v" + std::to_string(rng() % 1000)).c_str());
            // Starts above the 1,000 reached in the sync and rises with each Set, so a later Set
            // on a path has a higher version than the one before, even when the random value
            // happens to repeat.
            set.version = 2000 + i;
            add(set);
        }
        // One pair of tables serves the whole stream, so the encoding of a message can depend on
        // those before it. The order of messages must therefore be the same when decoding.
        std::unique_ptr<OVPStringTable> strings(NewOVPStringTable());
        std::unique_ptr<OVPOidTable> oidTable(NewOVPOidTable());
        for (const OVPMessage& m : s.messages) {
            PoTbufChain* chain = OVPMessageEncode(m, strings.get(), oidTable.get());
            // Flattened into a string so that the stored bytes outlive the chain, which is deleted
            // right after.
            std::string bytes(TbufChainLength(chain), '\0');
            chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
            TbufChainDelete(chain, TBUF_HERE);
            s.ovpBytes += bytes.size();
            s.ovp.push_back(std::move(bytes));
            // The begin and end messages have no protobuf record. Their OVP bytes are already
            // counted above, so the two bytesPerMessage figures average over slightly different
            // sets of messages.
            if (m.type != OVPMessageTypeSet)
                continue;
            benchoidprop::Record r;
            r.set_oid(m.oid);
            r.set_subtree(Narrow(m.subtreeName));
            r.set_path(Narrow(m.nodeName));
            r.set_value(Narrow(m.value));
            r.set_version(m.version);
            s.protobuf.push_back(r.SerializeAsString());
            s.protobufBytes += s.protobuf.back().size();
            ++s.sets;
        }
        return s;
    }();
    return stream;
}

void OvpDecodeWithTables(benchmark::State& state)
{
    const Stream& s = TheStream();
    for (auto _ : state) {
        // New tables for each pass, because the stream was encoded starting from new ones. Tables
        // filled by an earlier pass would not match the first messages.
        std::unique_ptr<OVPStringTable> strings(NewOVPStringTable());
        std::unique_ptr<OVPOidTable> oids(NewOVPOidTable());
        for (const std::string& bytes : s.ovp) {
            PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
            std::copy(bytes.begin(), bytes.end(), chain->extend(static_cast<u32>(bytes.size()), TBUF_HERE));
            OVPMessage m;
            if (OVPMessageDecode(chain, strings.get(), oids.get(), &m, nullptr) != 0)
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(m.version);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.ovp.size()));
    state.counters["bytesPerMessage"] = static_cast<double>(s.ovpBytes) / static_cast<double>(s.ovp.size());
}
BENCHMARK(OvpDecodeWithTables)->Unit(benchmark::kMillisecond);

void ProtobufParseRecords(benchmark::State& state)
{
    const Stream& s = TheStream();
    for (auto _ : state) {
        // One record is reused for all parses. ParseFromString clears it first, so no field
        // carries over from the previous record.
        benchoidprop::Record r;
        for (const std::string& bytes : s.protobuf) {
            if (!r.ParseFromString(bytes))
                state.SkipWithError("parse failed");
            benchmark::DoNotOptimize(r.version());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.protobuf.size()));
    state.counters["bytesPerMessage"] =
        static_cast<double>(s.protobufBytes) / static_cast<double>(s.protobuf.size());
}
BENCHMARK(ProtobufParseRecords)->Unit(benchmark::kMillisecond);

// Counts value changes and ignores the other notifications, as the counterpart of the SQLite
// update hook.
class CountingUser final : public PixOidpropSubtreeUser
{
public:
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode*) override { ++changes; }
    void onSubtreeReleased(PixOidpropSubtree*) override {}
    u64 changes = 0;
};

// Drops the database's subscribe calls: no server answers here, and the benchmark feeds the stream
// to the sink itself.
class NullSource final : public PixOidpropSource
{
public:
    void oidpropSubscribe(u64, const StringId&, bool) override {}
    void oidpropUnsubscribe(u64, const StringId&) override {}
};

// The requests need a requester, but the result is read from the held slot given to each request,
// so both callbacks do nothing.
struct Loaded final : PixRequester
{
    void onRequestComplete() override {}
    void onRequestError(int, const WChar*) override {}
};

void DatabaseAppliesTheStream(benchmark::State& state)
{
    const Stream& s = TheStream();
    // The messages decoded once: the database's share alone is measured.
    for (auto _ : state) {
        // Queue, database and subscriptions are made anew in each iteration, within the timed
        // part, so every pass starts from an empty database.
        VirtualQueue vq;
        NullSource source;
        PoxOidpropDb* db = NewOidpropDb();
        db->setEventQueue(vq.queue());
        db->setOidpropSource(&source);
        db->setRunMode(RunModeOperating);
        PixOidpropSink* sink = db->asOidpropSink();
        // Sized in full before the requests start, since each request is given the address of its
        // own element and growing the vector would move them.
        std::vector<PixOidpropSubtree*> held(s.subtrees.size(), nullptr);
        Loaded loaded;
        for (size_t i = 0; i < s.subtrees.size(); ++i) {
            PixTaskRequest* r = db->asOidpropManager()->newGetOrMakeSubtreeRequest(
                s.subtrees[i].first, GetStringId(s.subtrees[i].second.c_str()), StringIdNull, &held[i]);
            r->setRequester(&loaded);
            r->startRequest();
        }
        // One user per subtree, also sized up front because addUser is given pointers into the
        // vector.
        std::vector<CountingUser> users(s.subtrees.size());
        size_t next = 0;
        for (const OVPMessage& m : s.messages) {
            switch (m.type) {
            case OVPMessageTypeBeginSubscriptionSync:
                sink->oidpropBeginSubscriptionSync(m.oid, m.subtreeName, 0, 0);
                break;
            case OVPMessageTypeSet:
                sink->oidpropSetValue(m.oid, m.subtreeName, m.nodeName, m.value, m.version);
                break;
            case OVPMessageTypeSubscriptionSynced:
                sink->oidpropSubscriptionSynced(m.oid, m.subtreeName, m.version, m.flags);
                // Subtrees are synced in the order they were requested, so next names the one just
                // finished. Its user joins only now, after its 1,000 initial Sets were applied.
                // next advances even when the slot is null, which keeps the later subtrees matched
                // to their slots.
                if (held[next] != nullptr)
                    held[next]->addUser(&users[next]);
                ++next;
                break;
            default:
                break;
            }
        }
        u64 changes = 0;
        for (const CountingUser& u : users)
            changes += u.changes;
        benchmark::DoNotOptimize(changes);
        // The database frees its subtrees with it (releasing them would only schedule their
        // delete timers).
        db->deleteMe();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.sets));
}
BENCHMARK(DatabaseAppliesTheStream)->Unit(benchmark::kMillisecond);

void SqliteUpsertsTheStream(benchmark::State& state)
{
    const Stream& s = TheStream();
    // Narrowed before the timed loop. Non-Set messages get entries too, so that index i fits both
    // these vectors and s.messages.
    std::vector<std::string> subtrees, paths, values;
    for (const OVPMessage& m : s.messages) {
        subtrees.push_back(Narrow(m.subtreeName));
        paths.push_back(Narrow(m.nodeName));
        values.push_back(Narrow(m.value));
    }
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db,
                     "CREATE TABLE props(oid INTEGER, subtree TEXT, path TEXT, value TEXT, version INTEGER, "
                     "PRIMARY KEY(oid, subtree, path))",
                     nullptr, nullptr, nullptr);
        u64 changes = 0;
        // SQLite calls the hook for each row inserted or updated in a rowid table; declaring props
        // WITHOUT ROWID would silence it. The conflicts where the WHERE clause is false change no
        // row and are not counted.
        sqlite3_update_hook(
            db, [](void* count, int, const char*, const char*, sqlite3_int64) { ++*static_cast<u64*>(count); },
            &changes);
        sqlite3_stmt* upsert = nullptr;
        // The first Set of a path inserts its row and later ones update it, leaving 40,000 rows.
        // As the versions in the stream keep rising, the WHERE clause lets each of the 100,000
        // repeats through.
        sqlite3_prepare_v2(db,
                           "INSERT INTO props VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(oid, subtree, path) DO UPDATE "
                           "SET value = excluded.value, version = excluded.version "
                           "WHERE value IS NOT excluded.value OR version != excluded.version",
                           -1, &upsert, nullptr);
        // Without an explicit transaction, SQLite would commit after each upsert.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (size_t i = 0; i < s.messages.size(); ++i) {
            const OVPMessage& m = s.messages[i];
            if (m.type != OVPMessageTypeSet)
                continue;
            sqlite3_bind_int64(upsert, 1, static_cast<sqlite3_int64>(m.oid));
            // SQLITE_STATIC makes SQLite use the string in place without a copy, so it must stay
            // unchanged until the step is done. The vectors outlive the whole loop.
            sqlite3_bind_text(upsert, 2, subtrees[i].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(upsert, 3, paths[i].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(upsert, 4, values[i].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(upsert, 5, m.version);
            sqlite3_step(upsert);
            // A statement must be reset before it can be bound again. The old bindings survive the
            // reset, but all five are overwritten by the next Set.
            sqlite3_reset(upsert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(changes);
        // Finalized before closing, since sqlite3_close refuses while a statement is still open.
        sqlite3_finalize(upsert);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.sets));
}
BENCHMARK(SqliteUpsertsTheStream)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
