// Sources of truth on a server host: abandon and check, the session keys of avatar sources of truth
// (written, cleared and expired on a virtual clock), the "loginKeepalive" fact, and the update
// envelope checked with a key set here.
#include "HostManFixture.h"

#include "Fact/PoxFactMan.h"
#include "ZamtaText/Base64.h"

namespace {

constexpr u64 Pilot = 4000001;
constexpr u64 Thing = 4000002;
const std::vector<u8> Key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// "AQIDBAUGBwgJCgsMDQ4PEA==" is the key above in Base64.
constexpr const WChar* KeyText = u"AQIDBAUGBwgJCgsMDQ4PEA==";

class HostSobTest : public HostManTest
{
public:
    // An operating avatar source of truth (its object has the login face).
    TestDob* avatar(u64 doid)
    {
        auto* object = static_cast<TestDob*>(world.newDira(StringId(TestDob::Clide), u"TestDob:avatar"));
        object->avatarFace = true;
        object->deleteFace = true;
        host->addDira(object, doid, StringId(TestDob::Clide));
        run();
        EXPECT_EQ(host->findDira(doid)->state(), DiraStateOperating);
        return object;
    }
    // The authentication dasps the distributor got for doid.
    std::vector<DobStandardDaspAuthentication> authentications(u64 doid) const
    {
        std::vector<DobStandardDaspAuthentication> out;
        for (const Dup& d : dist.dups) {
            DobStandardDasp r{};
            unsigned used = 0;
            if (d.doid == doid && d.code == DaspCodeAuthentication &&
                DobStandardDaspDemarshal(d.bytes.data(), static_cast<u32>(d.bytes.size()), &r, &used) == Ok)
                out.push_back(r.authentication);
        }
        return out;
    }
    int keyOf(u64 doid, u32* number, std::vector<u8>* key = nullptr)
    {
        u8 bytes[16] = {};
        const int result = host->sessionKeyOf(doid, bytes, number);
        if (key != nullptr)
            key->assign(bytes, bytes + 16);
        return result;
    }
};

}  // namespace

TEST_F(HostSobTest, SessionKeyIsWrittenClearedAndExpiresWithTheAvatarToldEachTime)
{
    TestDob* av = avatar(Pilot);
    world.step = 3000;
    TestLogCapture log;
    ASSERT_EQ(host->setDiraSessionKey(Pilot, Key.data(), 16, 77, 1000.75), 0);
    // A record that never had one first gets the empty (logged-out) record, then the key: the
    // timestamp without its fraction, logged in.
    const auto written = authentications(Pilot);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].loggedIn, 0u);
    EXPECT_EQ(written[1].sessionKey.count, 16u);
    EXPECT_EQ(std::vector<u8>(written[1].sessionKey.bytes, written[1].sessionKey.bytes + 16), Key);
    EXPECT_EQ(written[1].sessionNumber, 77u);
    EXPECT_EQ(written[1].timestamp, 1000u);
    EXPECT_EQ(written[1].whenLoggedInOut, 0u);
    EXPECT_EQ(written[1].loggedIn, 1u);
    ASSERT_EQ(av->loginCount, 2u);
    EXPECT_FALSE(av->logins[0].loggedIn);
    EXPECT_TRUE(av->logins[1].loggedIn);
    EXPECT_DOUBLE_EQ(av->logins[1].time, 100.0);
    // No line shows the key, in bytes or in Base64.
    for (const auto& line : log.lines)
        EXPECT_EQ(line.message.find(KeyText), std::u16string::npos) << std::string(line.message.begin(), line.message.end());

    u32 number = 0;
    std::vector<u8> got;
    ASSERT_EQ(keyOf(Pilot, &number, &got), 0);
    EXPECT_EQ(got, Key);
    EXPECT_EQ(number, 77u);
    double since = 0;
    EXPECT_TRUE(host->isLoggedIn(host->findDira(Pilot), &since));

    // A clear for another session leaves the key.
    EXPECT_EQ(host->clearDiraSessionKey(Pilot, 78), 0);
    EXPECT_EQ(keyOf(Pilot, &number), 0);
    EXPECT_EQ(av->loginCount, 2u);
    // The right session logs out: an empty record, and the avatar told.
    world.step = 6000;
    EXPECT_EQ(host->clearDiraSessionKey(Pilot, 77), 0);
    EXPECT_EQ(keyOf(Pilot, &number), 1);
    ASSERT_EQ(av->loginCount, 3u);
    EXPECT_FALSE(av->logins[2].loggedIn);
    EXPECT_DOUBLE_EQ(av->logins[2].time, 200.0);
    const auto cleared = authentications(Pilot);
    ASSERT_EQ(cleared.size(), 3u);
    EXPECT_EQ(cleared[2].sessionKey.count, 0u);
    EXPECT_EQ(cleared[2].loggedIn, 0u);
    EXPECT_FALSE(host->isLoggedIn(host->findDira(Pilot), &since));

    // A new key lasts 180 s after its timestamp; at 181 s it has expired.
    ASSERT_EQ(host->refreshDiraSessionKey(Pilot, Key.data(), 16, 79, 1000.0), 0);
    EXPECT_EQ(av->loginCount, 4u);
    run(180.0 - 0.01 - (host->now() - 1000.0));
    EXPECT_EQ(keyOf(Pilot, &number), 0);
    host->maybeUpdateLoginState(host->findDira(Pilot));
    EXPECT_EQ(av->loginCount, 4u);
    // The sweep notices the expiry on its own.
    TestLogCapture expiry;
    run(1.01);
    EXPECT_EQ(keyOf(Pilot, &number), 1);
    EXPECT_TRUE(expiry.has(u"zivoz-4000001: maybeUpdateLoginState: this session key has expired, marking as logged "
                           u"out\n"));
    ASSERT_EQ(av->loginCount, 5u);
    EXPECT_FALSE(av->logins[4].loggedIn);
    EXPECT_EQ(authentications(Pilot).back().loggedIn, 0u);
    // Logged out already: nothing more.
    host->maybeUpdateLoginState(host->findDira(Pilot));
    EXPECT_EQ(av->loginCount, 5u);
}

TEST_F(HostSobTest, SessionKeyOperationsRefuseWhatIsNotAnOperatingSob)
{
    operatingClob(Thing);
    avatar(Pilot);
    // A source of truth still waiting to go operating.
    operatingSob(Pilot + 5, false);
    struct Case
    {
        u64 doid;
        const WChar* setLine;
        const WChar* refreshLine;
    } cases[] = {
        {999, u"  can't find this dira, returning error\n", u"  error: can't find dira for this doid\n"},
        {Thing, u"  this dira is not a Sob, returning error\n", u"  error: this dira is not a Sob\n"},
        {Pilot + 5, u"  the state is WaitingToBeReadyToGo but should be Operating, returning error\n",
         u"  error: this dira is not Operating or Migrating\n"},
    };
    for (const Case& c : cases) {
        TestLogCapture log;
        EXPECT_EQ(host->setDiraSessionKey(c.doid, Key.data(), 16, 1, 1000), 1);
        EXPECT_EQ(host->refreshDiraSessionKey(c.doid, Key.data(), 16, 1, 1000), 1);
        EXPECT_EQ(host->clearDiraSessionKey(c.doid, 1), 1);
        EXPECT_TRUE(log.has(c.setLine)) << c.doid;
        EXPECT_TRUE(log.has(c.refreshLine)) << c.doid;
    }
    EXPECT_TRUE(authentications(Thing).empty());
    u32 number = 0;
    EXPECT_EQ(keyOf(999, &number), 1);
    EXPECT_EQ(keyOf(Thing, &number), 1);
    // A source of truth that never logged in has no key.
    EXPECT_EQ(keyOf(Pilot, &number), 1);
}

TEST_F(HostSobTest, LoginKeepaliveFactIsTakenOnlyWhole)
{
    TestDob* av = avatar(Pilot);
    Cluster cluster;
    host->setClusterAddrValidator(&cluster);
    const u64 inside = MakeHostAddr(Ip(10, 0, 0, 9), InetPortToNet(80));
    const u64 outside = MakeHostAddr(Ip(192, 168, 1, 9), InetPortToNet(80));
    struct Case
    {
        u64 source;
        const WChar* handler;
        const WChar* query;
        const WChar* line;
    } refused[] = {
        {outside, u"loginKeepalive", u"doid=4000001&sessionnumber=5&timestamp=1000&sessionkey=AQIDBAUGBwgJCgsMDQ4PEA==",
         u"zivoz: onFact: throwing away fact since it came from outside the cluster, 192.168.1.9:80\n"},
        {inside, u"", u"doid=4000001", u"zivoz::onFact: received bad fact from 10.0.0.9:80, doid=4000001\n"},
        {inside, u"loginKeepalive", u"sessionnumber=5&timestamp=1000&sessionkey=AQIDBAUGBwgJCgsMDQ4PEA==",
         u"zivoz::onFact: error, can't find doid in fact data\n"},
        {inside, u"loginKeepalive", u"doid=4000001&timestamp=1000&sessionkey=AQIDBAUGBwgJCgsMDQ4PEA==",
         u"zivoz::onFact: error, can't find session number in fact data\n"},
        {inside, u"loginKeepalive", u"doid=4000001&sessionnumber=5&sessionkey=AQIDBAUGBwgJCgsMDQ4PEA==",
         u"zivoz::onFact: error, can't find timestamp in fact data\n"},
        // Fifteen bytes, and text that is not Base64.
        {inside, u"loginKeepalive", u"doid=4000001&sessionnumber=5&timestamp=1000&sessionkey=AQIDBAUGBwgJCgsMDQ4P",
         u"zivoz::onFact: error, can't find valid session key in fact data, doid=4000001&sessionnumber=5\n"},
        {inside, u"loginKeepalive", u"doid=4000001&sessionnumber=5&timestamp=1000&sessionkey=AQIDBAUG*wgJCgsMDQ4PEA==",
         u"zivoz::onFact: error, can't find valid session key in fact data, doid=4000001&sessionnumber=5\n"},
    };
    for (const Case& c : refused) {
        TestLogCapture log;
        PoxHttpQuery* query = NewHttpQuery();
        query->setQueryString(c.query);
        host->onFact(u"zivoz", c.source, c.handler, query);
        query->deleteMe();
        EXPECT_TRUE(log.has(c.line)) << std::string(c.query, c.query + std::char_traits<WChar>::length(c.query));
        u32 number = 0;
        EXPECT_EQ(keyOf(Pilot, &number), 1);
    }
    EXPECT_EQ(av->loginCount, 0u);

    // Other fact names are ignored.
    PoxHttpQuery* query = NewHttpQuery();
    query->setQueryString(u"doid=4000001&sessionnumber=5&timestamp=1000&sessionkey=AQIDBAUGBwgJCgsMDQ4PEA==");
    host->onFact(u"zivoz", inside, u"somethingElse", query);
    EXPECT_EQ(av->loginCount, 0u);
    TestLogCapture log;
    host->onFact(u"zivoz", inside, u"loginKeepalive", query);
    query->deleteMe();
    u32 number = 0;
    std::vector<u8> got;
    ASSERT_EQ(keyOf(Pilot, &number, &got), 0);
    EXPECT_EQ(got, Key);
    EXPECT_EQ(number, 5u);
    ASSERT_EQ(av->loginCount, 2u);
    EXPECT_TRUE(av->logins[1].loggedIn);
    for (const auto& line : log.lines)
        EXPECT_EQ(line.message.find(KeyText), std::u16string::npos);
}

TEST_F(HostSobTest, UpdateEnvelopeVerifiesWithTheKeySetOnTheAvatar)
{
    avatar(Pilot);
    operatingSob(Thing);
    ASSERT_EQ(host->setDiraSessionKey(Pilot, Key.data(), 16, 21, host->now()), 0);
    const u64 client = MakeHostAddr(Ip(10, 0, 0, 7), InetPortToNet(7100));
    auto sendFrom = [&](const std::vector<u8>& key, u32 session) {
        FakeHost user(u"user", false);
        user.step = world.step;
        user.keys.entries[Pilot] = {key, session};
        HostUpdateEnvelope envelope(&user);
        envelope.sendHostDobUpdate(Thing, Pilot, host->ownHostAddress(), block(Record(40, 1, {9, 9})), HostDupDeve,
                                   false, false, host->ownHostAddress());
        EXPECT_EQ(user.sent.size(), 1u);
        const std::vector<u8>& bytes = user.sent.at(0).bytes;
        host->envelope().onEnvelope(client, bytes.data() + 2, static_cast<u32>(bytes.size() - 2));
    };
    TestDob* thing = objectOf(Thing);
    std::vector<u8> wrong = Key;
    wrong[15] ^= 1;
    {
        TestLogCapture log;
        sendFrom(wrong, 21);
        EXPECT_TRUE(log.has(u"zivoz: onTbufFact: hash doesn't match\n"));
    }
    EXPECT_EQ(thing->deves.size(), 0u);
    sendFrom(Key, 21);
    ASSERT_EQ(thing->deves.size(), 1u);
    EXPECT_EQ(thing->deves[0].sender, Pilot);
    // Once the key is cleared the same envelope is refused.
    ASSERT_EQ(host->clearDiraSessionKey(Pilot, 21), 0);
    sendFrom(Key, 21);
    EXPECT_EQ(thing->deves.size(), 1u);
}

TEST_F(HostSobTest, AbandonTellsTheObjectDistributesTheStaticAndDeletesTheRecord)
{
    TestDob* av = avatar(Pilot);
    u32 notices = 0;
    av->deleteNotices = &notices;
    operatingClob(Thing);
    EXPECT_EQ(host->sobAbandon(Thing, false), 1);
    EXPECT_EQ(host->sobAbandon(999, false), 1);
    EXPECT_NE(host->findDira(Thing), nullptr);

    const size_t before = dist.dups.size();
    EXPECT_EQ(host->sobAbandon(Pilot, true), 0);
    EXPECT_EQ(notices, 1u);
    EXPECT_EQ(host->findDira(Pilot), nullptr);
    ASSERT_EQ(dist.dups.size(), before + 1);
    const Dup& last = dist.dups.back();
    EXPECT_EQ(last.doid, Pilot);
    EXPECT_EQ(last.code, DaspCodeStatic);
    DobStandardDasp s{};
    unsigned used = 0;
    ASSERT_EQ(DobStandardDaspDemarshal(last.bytes.data(), static_cast<u32>(last.bytes.size()), &s, &used), Ok);
    EXPECT_EQ(StringId(s.dStatic.clide), StringId(u"corpse"));
    EXPECT_EQ(s.dStatic.visible, 0u);

    // Without the corpse flag the static has an empty clide.
    HostManDira* other = operatingSob(Pilot + 10);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->kind(), DiraTypeSob) << other->state();
    EXPECT_EQ(host->sobAbandon(Pilot + 10, false), 0);
    ASSERT_EQ(DobStandardDaspDemarshal(dist.dups.back().bytes.data(), static_cast<u32>(dist.dups.back().bytes.size()),
                                       &s, &used),
              Ok);
    EXPECT_TRUE(IsDeadClide(StringId(s.dStatic.clide)));
    EXPECT_NE(StringId(s.dStatic.clide), StringId(u"corpse"));
}

TEST_F(HostSobTest, CheckZeroesOperatingSobsAndReportsTheRest)
{
    operatingClob(Thing);
    operatingSob(Pilot);
    operatingSob(Pilot + 10, false);
    u64 doids[] = {Pilot, Pilot + 10, Thing, 999};
    TestLogCapture log;
    EXPECT_TRUE(host->sobCheck(doids, 4));
    EXPECT_EQ(doids[0], 0u);
    EXPECT_EQ(doids[1], Pilot + 10);
    EXPECT_EQ(doids[2], Thing);
    EXPECT_EQ(doids[3], 999u);
    EXPECT_TRUE(log.has(u"zivoz::sobCheck: doid 4000002 is not an operating or migrating sob\n"));
    u64 good[] = {Pilot};
    EXPECT_FALSE(host->sobCheck(good, 1));
    EXPECT_EQ(good[0], 0u);
}
