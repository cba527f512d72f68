// The hosts-file resolver and updater over an in-memory file system and a virtual event queue.
#include "DnsPeers.h"

#include "Dns/PoFileDnsResolver.h"
#include "MemFileSystem.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Good records mixed with lines the resolver has to pass over: no type letter, an unknown letter,
// a missing address, a missing target. One address of multi is given twice. In the C line the
// value stands first and the looked-up name second, so asking for bob.b.av gives 12345.
const char* kHosts = "# hosts of the test world\n"
                     "A \"avman12\" 10.0.0.12\n"
                     "A \"multi\" 10.0.0.1   # first\n"
                     "A \"multi\" 10.0.0.2\n"
                     "A \"multi\" 10.0.0.1\n"
                     "\"stray\" 1.2.3.4\n"
                     "X \"what\" \"ever\"\n"
                     "A \"noaddress\"\n"
                     "S \"avman12:srv\" \"avman12:9000\"\n"
                     "S \"broken:srv\"\n"
                     "C \"12345\" \"BOB.b.av\"\n";

class FileDnsResolverTest : public ::testing::Test
{
protected:
    // The record tables are cleared by a free function, apart from any resolver object, so they
    // are emptied before and after each test to keep records from passing between tests. The file,
    // queue and file system are set before the switch to operating mode.
    FileDnsResolverTest()
    {
        FileDnsResolverClearTables();
        fs.putFile(u"/hosts", kHosts);
        resolver = NewFileDnsResolver();
        resolver->setName(u"TestHosts");
        resolver->setFileSystem(&fs);
        resolver->setFileName(u"/hosts");
        resolver->setEventQueue(queue.queue());
        resolver->setRunMode(RunModeOperating);
    }
    // The resolver is taken out of operation first, then released through deleteMe. The file
    // system and queue it points at are members, so they outlive this body.
    ~FileDnsResolverTest() override
    {
        resolver->setRunMode(RunModeReboot);
        resolver->deleteMe();
        FileDnsResolverClearTables();
    }
    // The answer must come through the event queue: nothing may be reported inside startRequest,
    // and exactly one report must follow once 0.02 virtual seconds have passed. The request writes
    // into a local outcome, so it has to finish before the return.
    DnsOutcome lookup(const WChar* name, int type)
    {
        DnsOutcome outcome;
        resolver->dnsResolver()->newSingleResultDnsRequest(name, &outcome, type)->startRequest();
        EXPECT_FALSE(outcome.done());
        queue.advance(0.02);
        EXPECT_EQ(outcome.reports, 1);
        return outcome;
    }
    // Unlike lookup, this doesn't advance the queue: an update has to report once before
    // startRequest returns. The remove call has Cname in its name but takes the type as an
    // argument, and the tests use it for A records too.
    DnsUpdateOutcome update(bool add, const WChar* name, const WChar* value, int type)
    {
        DnsUpdateOutcome outcome;
        PiDnsUpdater* updater = resolver->dnsUpdater();
        (add ? updater->newAddDnsRecordRequest(name, value, type, 60, &outcome)
             : updater->newRemoveDnsCnameRecordRequest(name, value, type, &outcome))
            ->startRequest();
        EXPECT_EQ(outcome.reports, 1);
        return outcome;
    }

    MemFileSystem fs;
    VirtualQueue queue;
    PoFileDnsResolver* resolver;
};

TEST_F(FileDnsResolverTest, AnswersFromTheHostsFile)
{
    // Names match without regard to case on either side, as BOB.b.av in the file shows. A skipped
    // line leaves its name unknown, which gives kind 3, while a known name asked for an MX record
    // gives kind 4.
    const DnsLookupCase cases[] = {
        {u"AVMAN12", DnsTypeA, "10.0.0.12", 0},
        {u"avman12:srv", DnsTypeSrv, "avman12:9000", 0},
        {u"bob.b.av", DnsTypeCname, "12345", 0},
        {u"BOB.B.AV", DnsTypeCname, "12345", 0},
        {u"stray", DnsTypeA, "", 3},
        {u"noaddress", DnsTypeA, "", 3},
        {u"broken:srv", DnsTypeSrv, "", 3},
        {u"avman12", DnsTypeMx, "", 4},
    };
    for (const auto& c : cases) {
        const DnsOutcome outcome = lookup(c.name, c.type);
        EXPECT_EQ(outcome.result, c.result) << DnsNarrow(c.name);
        EXPECT_EQ(outcome.kind, c.kind) << DnsNarrow(c.name);
    }
    EXPECT_EQ(lookup(u"nothing", DnsTypeA).error, "can't resolve address");
    // A name of 128 characters is refused as too long with kind 5, and is not merely reported as
    // unknown with kind 3.
    const std::u16string tooLong(128, u'a');
    EXPECT_EQ(lookup(tooLong.c_str(), DnsTypeA).kind, 5);

    DnsOutcome set;
    resolver->dnsResolver()->newSetResultDnsRequest(u"multi", &set)->startRequest();
    queue.advance(0.02);
    EXPECT_TRUE(set.complete);
    EXPECT_EQ(set.addresses, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));

    // A single lookup picks among the addresses.
    std::set<std::string> picked;
    // With two equally likely addresses, 64 draws would miss one of them with a chance of 2^-63,
    // so a failure here means the choice isn't varied.
    for (int i = 0; i < 64; ++i)
        picked.insert(lookup(u"multi", DnsTypeA).result);
    EXPECT_EQ(picked, (std::set<std::string>{"10.0.0.1", "10.0.0.2"}));

    // Cancelled before it runs: no report.
    DnsOutcome cancelled;
    PixRequest* request = resolver->dnsResolver()->newSingleResultDnsRequest(u"multi", &cancelled, DnsTypeA);
    request->startRequest();
    request->cancelRequest();
    // Fifty times the wait that lookup needs, so a report that was still queued would have shown
    // up.
    queue.advance(1.0);
    EXPECT_EQ(cancelled.reports, 0);
}

TEST_F(FileDnsResolverTest, UpdatesRewriteTheFile)
{
    // A removal must be visible to the next lookup, and adding the same record in capitals must
    // bring it back under its lower-case name.
    EXPECT_EQ(update(false, u"avman12", u"10.0.0.12", DnsTypeA).kind, 0);
    EXPECT_EQ(lookup(u"avman12", DnsTypeA).kind, 3);
    EXPECT_EQ(update(true, u"AVMAN12", u"10.0.0.12", DnsTypeA).kind, 0);
    EXPECT_EQ(update(true, u"new", u"10.9.9.9", DnsTypeA).kind, 0);
    EXPECT_EQ(update(true, u"alice.e.nick", u"Target", DnsTypeCname).kind, 0);
    // The file is written anew from the records, not patched. The comments, the unusable lines and
    // the repeated address are gone, names and CNAME values are in lower case, and records are
    // grouped as A, S, C. Within a group they are ordered by name: alice.e.nick comes before
    // bob.b.av although its value target sorts after 12345.
    EXPECT_EQ(fs.fileBytes(u"/hosts"), "A \"avman12\" 10.0.0.12\n"
                                       "A \"multi\" 10.0.0.1\n"
                                       "A \"multi\" 10.0.0.2\n"
                                       "A \"new\" 10.9.9.9\n"
                                       "S \"avman12:srv\" \"avman12:9000\"\n"
                                       "C \"target\" \"alice.e.nick\"\n"
                                       "C \"12345\" \"bob.b.av\"\n");
    EXPECT_FALSE(fs.hasFile(u"/hosts.tmp"));
    EXPECT_EQ(lookup(u"alice.e.nick", DnsTypeCname).result, "target");

    // A CNAME holds one value per name, so a second value is refused, whereas multi may have
    // several A records.
    const DnsUpdateOutcome exists = update(true, u"bob.b.av", u"999", DnsTypeCname);
    EXPECT_EQ(exists.kind, 2);
    EXPECT_EQ(exists.error, "Key is already mapped");
    // Removal tells an unknown name (kind 3) from a known name with another value (kind 4). The
    // name is again matched without regard to case.
    EXPECT_EQ(update(false, u"nobody", u"1", DnsTypeCname).kind, 3);
    EXPECT_EQ(update(false, u"bob.b.av", u"999", DnsTypeCname).kind, 4);
    EXPECT_EQ(update(false, u"BOB.b.av", u"12345", DnsTypeCname).kind, 0);
    EXPECT_EQ(lookup(u"bob.b.av", DnsTypeCname).kind, 3);
}

TEST_F(FileDnsResolverTest, RefusesTextsThatWouldBreakTheFile)
{
    const std::string before = fs.fileBytes(u"/hosts");
    const DnsUpdateCase cases[] = {
        {u"evil\" 1.2.3.4\nA \"x", u"10.0.0.1", DnsTypeA, 1},
        {u"name", u"va\"lue", DnsTypeCname, 1},
        {u"name", u"line\nbreak", DnsTypeCname, 1},
        {u"name", u"not-an-address", DnsTypeA, 1},
        {u"", u"10.0.0.1", DnsTypeA, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(update(true, c.name, c.value, c.type).kind, c.kind) << DnsNarrow(c.name);
    const std::u16string tooLong(130, u'n');
    EXPECT_EQ(update(true, tooLong.c_str(), u"10.0.0.1", DnsTypeA).kind, 5);
    // Comparing bytes also proves that no rewrite took place, since a rewrite would have dropped
    // the comment line.
    EXPECT_EQ(fs.fileBytes(u"/hosts"), before);
}

TEST_F(FileDnsResolverTest, AFailedWriteLeavesTheFileAndIsReported)
{
    const std::string before = fs.fileBytes(u"/hosts");
    // The new text goes to /hosts.tmp first, so an error there must leave /hosts untouched and
    // reach the caller as kind 1.
    fs.failWrites(u"/hosts.tmp", TfsResultHardError, u"disk full");
    const DnsUpdateOutcome outcome = update(true, u"new", u"10.9.9.9", DnsTypeA);
    EXPECT_EQ(outcome.kind, 1);
    EXPECT_EQ(fs.fileBytes(u"/hosts"), before);
}

} // namespace
