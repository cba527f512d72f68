// Data-warehouse facts: the registered types, the sender's texts and routing, the daily file of
// the handler, and a fact end to end over UDP on 127.0.0.1 into a temporary folder.
#include "DataWarehouse/DataWarehouseFactHandler.h"
#include "DataWarehouse/DataWarehouseFactSender.h"

#include "Fact/PoxFactSender.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Tfs/PoStdioTfsFileSystem.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"
#include "TxmlSources/PoXmlElement.h"
#include "DataWarehouseLoopback.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// 2009-02-14 12:00 UTC: the 14th in every time zone within twelve hours of UTC.
constexpr double Feb14Noon = 1234612800.0;

// Makes text printable in failure messages. Characters beyond ASCII all become '?', so two such
// texts can look equal after it.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

struct SentFact
{
    std::string how;  // "home" or "fixed"
    // A host address for "fixed", a doid for the other routes.
    u64 target = 0;
    std::u16string service;
    std::u16string handler;
    std::u16string query;
};

// Stands in for the real fact sender: it sends nothing and notes the route, the target and the
// texts. The query is kept as text because the caller's object may be gone when the test looks. A
// null query and an empty one both end up as "".
class RecordingFactSender final : public PixFactSender
{
public:
    void sendFact(u64 host, const WChar* service, const WChar* handler, PoxHttpQuery* query) override
    {
        sent.push_back({"fixed", host, service, handler, query != nullptr ? query->queryString() : u""});
    }
    void sendFactToZivoz(u64 doid, const WChar* service, const WChar* handler, PoxHttpQuery* query) override
    {
        sent.push_back({"zivoz", doid, service, handler, query != nullptr ? query->queryString() : u""});
    }
    void sendFactToDobHome(u64 doid, const WChar* service, const WChar* handler, PoxHttpQuery* query) override
    {
        sent.push_back({"home", doid, service, handler, query != nullptr ? query->queryString() : u""});
    }
    std::vector<SentFact> sent;
};

// A sender in operating mode that is wired to the recorder, with no fixed host set and facts not
// forced to the home host.
class DataWarehouseSender : public ::testing::Test
{
protected:
    DataWarehouseSender()
    {
        sender->setFactSender(&facts);
        sender->setRunMode(RunModeOperating);
    }
    // Runs before the members are destroyed, so the recorder outlives the sender that points to
    // it.
    ~DataWarehouseSender() override { sender->deleteMe(); }
    PixDataWarehouseFactSender* dw() { return sender->dataWarehouseFactSender(); }

    RecordingFactSender facts;
    PoxDataWarehouseFactSender* sender = NewDataWarehouseFactSender();
};

TEST(DataWarehouseTypes, LibraryRegistersItsTwoClubFactTypes)
{
    // The mail type has no public handle, so it is looked up by its code.
    RegisteredFactData* mail = RegisteredFactTableInstance().findKey(238);
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(std::u16string(mail->shortDescription.chars()), u"Club:SentClubMail");
    EXPECT_EQ(std::u16string(mail->sampleQuery.chars()), u"clubid=20100010&sentBy=301000030&clubLeader=40100010");
    EXPECT_EQ(mail->originType, DataWarehouseFactOriginClient);
    EXPECT_TRUE(mail->sendFactToDobHome);

    ASSERT_NE(ClubHouseDurationFactHandle, nullptr);
    EXPECT_EQ(ClubHouseDurationFactHandle->factCode, 241u);
    EXPECT_EQ(std::u16string(ClubHouseDurationFactHandle->shortDescription.chars()), u"Club:SpentTimeInClubHouse");
    EXPECT_EQ(std::u16string(ClubHouseDurationFactHandle->sampleQuery.chars()),
              u"avatarId=69101&clubLeader=301000030&durationInMinutes=12.5");
    // The handle and the table must share one object, not two equal copies.
    EXPECT_EQ(RegisteredFactTableInstance().findKey(241), ClubHouseDurationFactHandle);
    EXPECT_EQ(std::u16string(DataWarehouseFactSenderIdentifierStr().chars()), u"dataWarehouseFactSender");
}

TEST(DataWarehouseTypes, RegisteringACodeAgainKeepsTheFirstEntry)
{
    // The table lasts for the whole process and entries stay in it, so tests use codes of their
    // own, such as 90001 here and 90002 further down.
    RegisteredFactData* first = RegisterFactType(90001, u"Test:Fixed", u"a=1", DataWarehouseFactOriginFixedHost);
    EXPECT_FALSE(first->sendFactToDobHome);
    RegisteredFactData* again = RegisterFactType(90001, u"Test:Other", u"b=2", DataWarehouseFactOriginClient);
    EXPECT_EQ(again, first);
    EXPECT_EQ(std::u16string(again->shortDescription.chars()), u"Test:Fixed");
    // The second call names the client origin, which would set this flag; it stays false because
    // the whole second entry is ignored.
    EXPECT_FALSE(again->sendFactToDobHome);
}

TEST(DataWarehouseTypes, LoadedRowsNeitherChangeNorAddTypes)
{
    TestLogCapture log;
    // Compared with itself later, as other tests may have added types before this one runs.
    const size_t before = RegisteredFactTableInstance().size();
    // The factory function returns the general interface; the cast gives access to readRows().
    auto* service = static_cast<StaticDataHelperServiceFactory*>(NewDataWarehouseServiceFactory());
    PoXmlElement* root = NewXmlElement();
    PoXmlElement* row = NewXmlElement(root, u"Row", u"%s", u"");
    NewXmlElement(row, u"FactCode", u"%d", 238);
    NewXmlElement(row, u"ShortDesc", u"%s", u"Changed");
    service->readRows(root);
    root->deleteMe();
    service->deleteMe();
    EXPECT_EQ(RegisteredFactTableInstance().size(), before);
    EXPECT_EQ(std::u16string(RegisteredFactTableInstance().findKey(238)->shortDescription.chars()), u"Club:SentClubMail");
    // The row names code 238, but its FactCode column is not read, so the message speaks of code
    // 0.
    EXPECT_TRUE(log.contains(u"no such registered item: 0")) << Narrow(log.text());
}

TEST(DataWarehouseTypes, RelationHelperSaysUnknownWithoutASource)
{
    struct Source final : PixDataWarehouseRelationSource
    {
        const WChar* dataWarehouseRelation(u64 doid) override { return doid == 7 ? u"friend" : u"stranger"; }
    } source;
    EXPECT_EQ(std::u16string(DataWarehouseRelationHelper(nullptr, 7)), u"unknown");
    EXPECT_EQ(std::u16string(DataWarehouseRelationHelper(&source, 7)), u"friend");
}

TEST_F(DataWarehouseSender, FactGoesToTheHomeHostWithCodeDoidAndPosition)
{
    // These values are exact in binary, so six decimals print them without rounding.
    const float position[3] = {1.5f, -2.0f, 3.25f};
    PoxHttpQuery query;
    query.setValue(u"k", u"v", false);
    // The doid needs more than 32 bits, which would show a truncation in either the target or the
    // text. The time 99.0 must not turn up anywhere.
    dw()->sendDataWarehouseFact(500, 123456789012ull, position, 99.0, &query);
    ASSERT_EQ(facts.sent.size(), 1u);
    EXPECT_EQ(facts.sent[0].how, "home");
    EXPECT_EQ(facts.sent[0].target, 123456789012ull);
    EXPECT_EQ(facts.sent[0].service, u"dataWarehouseFactSender");
    EXPECT_EQ(facts.sent[0].handler, u"500,123456789012,1.500000,-2.000000,3.250000");
    EXPECT_EQ(facts.sent[0].query, u"k=v");
}

TEST_F(DataWarehouseSender, WithoutPositionAndWithDoidZero)
{
    dw()->sendDataWarehouseFact(7, 0, nullptr, 0.0, nullptr);
    ASSERT_EQ(facts.sent.size(), 1u);
    EXPECT_EQ(facts.sent[0].target, DataWarehouseDefaultDoid);
    // The handler text keeps the doid as given.
    EXPECT_EQ(facts.sent[0].handler, u"7,0,0,0,0");
}

TEST_F(DataWarehouseSender, RegisteredFactsFollowTheirTypeAndTheSettings)
{
    RegisteredFactData* fixedType = RegisterFactType(90002, u"Test:FixedHost", u"", DataWarehouseFactOriginFixedHost);
    // No fixed host: dropped.
    dw()->sendRegisteredFact(fixedType, 5, nullptr, 0.0, nullptr);
    EXPECT_TRUE(facts.sent.empty());

    const u64 fixed = MakeHostAddr(InetAddrLoopback, InetPortToNet(4000));
    sender->setFixedHostAddr(fixed);
    // Doid 0 is not replaced on this route: the target is the host address, and the default doid
    // matters for home hosts alone.
    dw()->sendRegisteredFact(fixedType, 0, nullptr, 0.0, nullptr);
    ASSERT_EQ(facts.sent.size(), 1u);
    EXPECT_EQ(facts.sent[0].how, "fixed");
    EXPECT_EQ(facts.sent[0].target, fixed);
    EXPECT_EQ(facts.sent[0].handler, u"90002,0,0,0,0");

    // A client type goes to the home host although a fixed host is set by now.
    dw()->sendRegisteredFact(ClubHouseDurationFactHandle, 0, nullptr, 0.0, nullptr);
    ASSERT_EQ(facts.sent.size(), 2u);
    EXPECT_EQ(facts.sent[1].how, "home");
    EXPECT_EQ(facts.sent[1].target, DataWarehouseDefaultDoid);

    // The setting overrides the type's own flag, so the fixed-host type changes its route too.
    sender->setSendAllFactsToDobHome(true);
    dw()->sendRegisteredFact(fixedType, 8, nullptr, 0.0, nullptr);
    ASSERT_EQ(facts.sent.size(), 3u);
    EXPECT_EQ(facts.sent[2].how, "home");
    EXPECT_EQ(facts.sent[2].target, 8u);
}

TEST_F(DataWarehouseSender, RebootClearsTheSettings)
{
    sender->setFixedHostAddr(MakeHostAddr(InetAddrLoopback, InetPortToNet(4000)));
    sender->setRunMode(RunModeReboot);
    sender->setRunMode(RunModeOperating);
    // Operating again is not enough: the reboot also detached the recorder, so the fact is dropped
    // in send().
    dw()->sendDataWarehouseFact(1, 2, nullptr, 0.0, nullptr);
    EXPECT_TRUE(facts.sent.empty());
}

TEST_F(DataWarehouseSender, EventQueriesByKind)
{
    struct Case
    {
        u32 kind;
        std::u16string query;
    };
    // Keys come out in lower case and the space of "North Gate" as '+'. Kind 13 has no case in the
    // sender and shows that such an event is still sent, with an empty query.
    const Case cases[] = {
        {1, u"pylonnamekey=North+Gate&pylondoidkey=11&pyloncarriabledoidkey=22&pylonvehicledoidkey=33"},
        {2, u"pylonnamekey=North+Gate&pylondoidkey=11&pyloncarriabledoidkey=22&pylonvehicledoidkey=33"},
        {4, u"vehicledoidkey=11"},
        {9, u"carriabledoidkey=11"},
        {10, u"projectiledoidkey=11"},
        {11, u"projectilevictimdoidkey=22&projectiledoidkey=11"},
        {19, u"accsubjectdoidkey=11"},
        {13, u""},
    };
    for (const Case& c : cases) {
        // Keeps the fact under test at index 0.
        facts.sent.clear();
        DataWarehouseEvent e;
        e.kind = c.kind;
        // All three doids and the name are filled in for each kind, so a member that does not
        // belong to the kind would show up in the query.
        e.firstDoid = 11;
        e.secondDoid = 22;
        e.thirdDoid = 33;
        e.pylonName = u"North Gate";
        dw()->sendDataWarehouseEvent(e, 0, nullptr, 0.0);
        ASSERT_EQ(facts.sent.size(), 1u);
        EXPECT_EQ(facts.sent[0].how, "home");
        EXPECT_EQ(facts.sent[0].target, DataWarehouseDefaultDoid);
        EXPECT_EQ(Narrow(facts.sent[0].handler), std::to_string(c.kind) + ",0,0,0,0");
        EXPECT_EQ(Narrow(facts.sent[0].query), Narrow(c.query)) << "kind " << c.kind;
    }
}

TEST_F(DataWarehouseSender, TeleportEventCarriesItsDestination)
{
    DataWarehouseEvent e;
    e.kind = 12;
    e.firstDoid = 70;
    e.x = 1.5;
    e.y = -2;
    e.z = 300.25;
    dw()->sendDataWarehouseEvent(e, 70, nullptr, 0.0);
    ASSERT_EQ(facts.sent.size(), 1u);
    // The query is parsed back instead of compared as text, so the test does not depend on how
    // doubles are formatted. The keys are found in their mixed-case spelling.
    PoxHttpQuery q;
    q.setQueryString(facts.sent[0].query.c_str());
    u64 doid = 0;
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(q.numericValue(u"TeleporterDoidKey", &doid));
    ASSERT_TRUE(q.doubleNumericValue(u"TeleporterDestinationKeyX", &x));
    ASSERT_TRUE(q.doubleNumericValue(u"TeleporterDestinationKeyY", &y));
    ASSERT_TRUE(q.doubleNumericValue(u"TeleporterDestinationKeyZ", &z));
    EXPECT_EQ(doid, 70u);
    EXPECT_DOUBLE_EQ(x, 1.5);
    EXPECT_DOUBLE_EQ(y, -2.0);
    EXPECT_DOUBLE_EQ(z, 300.25);
}

TEST(DataWarehouseFile, NamesFromTheDateAndBothEnvironmentVariables)
{
    // The environment belongs to the whole process, so both variables are cleared before the test
    // and again after it.
    OsUnsetenv("ZAMTADATAWAREHOUSEFACTFILEPREFIX");
    OsUnsetenv("ZAMTADATAWAREHOUSEFACTFILESUFFIX");
    EXPECT_EQ(DataWarehouseFactFileName(2009, 2, 14), u"datawarehouse.20090214.txt");
    // The prefix alone changes nothing; the name follows the variables once the suffix is set as
    // well.
    OsSetenv("ZAMTADATAWAREHOUSEFACTFILEPREFIX", "facts");
    EXPECT_EQ(DataWarehouseFactFileName(2009, 2, 14), u"datawarehouse.20090214.txt");
    OsSetenv("ZAMTADATAWAREHOUSEFACTFILESUFFIX", "log");
    EXPECT_EQ(DataWarehouseFactFileName(2010, 11, 3), u"facts.20101103.log");
    OsUnsetenv("ZAMTADATAWAREHOUSEFACTFILEPREFIX");
    OsUnsetenv("ZAMTADATAWAREHOUSEFACTFILESUFFIX");
}

TEST(DataWarehouseFile, HandlerTextStaysOneField)
{
    // The first three texts have the five-number form and keep their commas. "1,2,3" is numeric
    // too but has three parts, so its commas are escaped. A final line feed is dropped, while one
    // inside the text becomes a backslash and an 'n'.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"238,5,1.000000,-2.500000,3.000000", u"238,5,1.000000,-2.500000,3.000000"},
        {u"7,0,0,0,0", u"7,0,0,0,0"},
        {u"7,0,0,0,0\n", u"7,0,0,0,0"},
        {u"x\n", u"x"},
        {u"a,b", u"a\\,b"},
        {u"1,2,3", u"1\\,2\\,3"},
        {u"q\"\n\"1.2.3.4\",evil", u"q\\\"\\n\\\"1.2.3.4\\\"\\,evil"},
        {u"back\\slash\x01", u"back\\\\slash\\u0001"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(DataWarehouseHandlerField(c.first.c_str())), Narrow(c.second)) << Narrow(c.first);
}

// A folder of its own for a test, named after the monotonic clock and removed with its contents at
// the end.
class TempFolder
{
public:
    TempFolder()
        : path_(std::filesystem::temp_directory_path() / ("zamta-dw-" + std::to_string(OsMonotonicNanoseconds())))
    {
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::u16string wide() const
    {
        std::u16string out;
        // One character per byte. The cast keeps a byte above 0x7F from being sign-extended where
        // char is signed.
        for (char c : path_.string())
            out.push_back(static_cast<unsigned char>(c));
        return out;
    }
    // A missing file reads as "", so an empty result does not prove that the file exists. Binary
    // mode keeps line feeds as they were written.
    std::string read(const std::string& name) const
    {
        std::ifstream in(path_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }
    std::filesystem::path at(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A handler with real files in a temporary folder, but with a clock and an event queue that the
// test moves by hand. It has no file system yet: each test sets one itself.
class DataWarehouseHandler : public ::testing::Test
{
protected:
    DataWarehouseHandler()
    {
        // Clearing the prefix is enough for the default file names, since they change only when
        // both variables are set.
        OsUnsetenv("ZAMTADATAWAREHOUSEFACTFILEPREFIX");
        fs->setEventQueue(vq.queue());
        fs->setRoot(dir.wide().c_str());
        handler->setTimeClock(&clock);
    }
    ~DataWarehouseHandler() override
    {
        // Tests that delete the handler themselves set the pointer to null, which prevents a
        // second delete. The handler goes before the file system because deleting it can still
        // write lines through it.
        if (handler != nullptr)
            handler->deleteMe();
        stdio->deleteMe();
    }
    void fact(const WChar* text, const WChar* query = u"a=1")
    {
        PoxHttpQuery q;
        q.setQueryString(query);
        // Calls the sink directly, with no network or receiver in between. The port is given in
        // network byte order and appears as 5000 in the line.
        handler->factSink()->onFact(u"dataWarehouseFactSender", MakeHostAddr(ParseInetAddr(u"10.1.2.3"), InetPortToNet(5000)), text, &q);
    }

    // Declared first and so destroyed last, after the queue and the clock.
    TempFolder dir;
    VirtualQueue vq;
    VirtualClock clock{Feb14Noon};
    PoStdioTfsFileSystem* stdio = NewStdioTfsFileSystem();
    // Initialized from stdio, so it must stay declared after it.
    PiTfsFileSystem* fs = stdio->tfsFileSystem();
    PoxDataWarehouseFactHandler* handler = NewDataWarehouseFactHandler();
};

TEST_F(DataWarehouseHandler, ShortLinesWaitUntilMoreThan128Characters)
{
    handler->setFileSystem(fs);
    // "\"10.1.2.3:5000\",1,2,0,0,0,1234612800.000000,a=1\n" is 48 characters.
    const std::string line = "\"10.1.2.3:5000\",1,2,0,0,0,1234612800.000000,a=1\n";
    // Guards the arithmetic of the test: two lines make 96 characters and wait, the third makes
    // 144 and passes the limit of 128.
    ASSERT_EQ(line.size(), 48u);
    fact(u"1,2,0,0,0");
    fact(u"1,2,0,0,0");
    EXPECT_EQ(dir.read("datawarehouse.20090214.txt"), "");
    fact(u"1,2,0,0,0");
    // The queue is not advanced before this read, so with this file system the write has ended by
    // the time fact() returns.
    EXPECT_EQ(dir.read("datawarehouse.20090214.txt"), line + line + line);
}

TEST_F(DataWarehouseHandler, DeleteWritesWhatWaits)
{
    handler->setFileSystem(fs);
    // This line has 93 characters, below the limit, so nothing but the delete can write it.
    fact(u"238,301000030,1.000000,2.000000,3.000000", u"clubid=5&sentBy=6");
    handler->deleteMe();
    handler = nullptr;
    EXPECT_EQ(dir.read("datawarehouse.20090214.txt"),
              "\"10.1.2.3:5000\",238,301000030,1.000000,2.000000,3.000000,1234612800.000000,clubid=5&sentby=6\n");
}

TEST_F(DataWarehouseHandler, DayRollWritesTheOldDayIntoItsOwnFile)
{
    handler->setFileSystem(fs);
    fact(u"1,1,0,0,0");
    // Exactly one day, from noon to noon, which moves the date forward by one.
    clock.step(86400.0);
    fact(u"2,2,0,0,0");
    // The arrival of the second fact is what rolls the day: the first line is written then,
    // although 48 characters are far below the limit, and the new line waits for its own file.
    EXPECT_EQ(dir.read("datawarehouse.20090214.txt"), "\"10.1.2.3:5000\",1,1,0,0,0,1234612800.000000,a=1\n");
    EXPECT_EQ(dir.read("datawarehouse.20090215.txt"), "");
    handler->deleteMe();
    handler = nullptr;
    EXPECT_EQ(dir.read("datawarehouse.20090215.txt"), "\"10.1.2.3:5000\",2,2,0,0,0,1234699200.000000,a=1\n");
}

TEST_F(DataWarehouseHandler, ForeignHandlerTextCannotAddLinesOrFields)
{
    handler->setFileSystem(fs);
    // Quotes, a comma and a line feed inside the text would end the field and start another line
    // if written as they are. The expected result is a single line with these characters escaped
    // and the last line feed dropped.
    fact(u"x\",9\n\"1.1.1.1:1\",forged\n", u"a=1");
    handler->deleteMe();
    handler = nullptr;
    EXPECT_EQ(dir.read("datawarehouse.20090214.txt"),
              "\"10.1.2.3:5000\",x\\\"\\,9\\n\\\"1.1.1.1:1\\\"\\,forged,1234612800.000000,a=1\n");
}

TEST_F(DataWarehouseHandler, WriteErrorIsLoggedAndLaterFactsWriteAgain)
{
    // A folder that bears the name of the day's file makes writing to that file fail.
    std::filesystem::create_directories(dir.at("datawarehouse.20090214.txt"));
    TestLogCapture log(u"DataWarehouse");
    handler->setFileSystem(fs);
    for (int i = 0; i < 3; ++i)
        fact(u"1,2,0,0,0");
    // Three facts of 48 characters start one write, hence one error.
    EXPECT_EQ(log.count(u"DataWarehouseFactHandler::onWriteError - ", 4), 1) << Narrow(log.text());
    for (int i = 0; i < 3; ++i)
        fact(u"1,2,0,0,0");
    // Three more facts give exactly one more error. A handler that still took the failed write for
    // a running one would give none, and one that kept the failed lines waiting would pass the
    // limit with every new fact.
    EXPECT_EQ(log.count(u"DataWarehouseFactHandler::onWriteError - ", 4), 2);
}

TEST_F(DataWarehouseHandler, ANewFileSystemGetsTheWaitingLinesWrittenToTheOldFile)
{
    handler->setFileSystem(fs);
    fact(u"1,1,0,0,0");
    // Setting the same file system again counts as a change. The waiting line is too short to be
    // written otherwise, and it is still in the file after the file is opened anew.
    handler->setFileSystem(fs);
    EXPECT_EQ(dir.read("datawarehouse.20090214.txt"), "\"10.1.2.3:5000\",1,1,0,0,0,1234612800.000000,a=1\n");
}

// With writes that end later: lines behind a running write at the day roll and at the delete
// still reach their own day's file.
TEST_F(DataWarehouseHandler, LinesBehindARunningWriteReachTheirDaysFile)
{
    PoxWin32AsyncLocalTfs* async = NewWin32AsyncLocalTfs();
    PiTfsFileSystem* afs = async->tfsFileSystem();
    afs->setEventQueue(vq.queue());
    afs->setRoot(dir.wide().c_str());
    handler->setFileSystem(afs);
    const std::string line1 = "\"10.1.2.3:5000\",1,1,0,0,0,1234612800.000000,a=1\n";
    const std::string line2 = "\"10.1.2.3:5000\",2,2,0,0,0,1234699200.000000,a=1\n";
    for (int i = 0; i < 4; ++i)  // the third starts a write; the fourth waits behind it
        fact(u"1,1,0,0,0");
    clock.step(86400.0);
    // Rolls the day while the first day's fourth line may still wait behind the running write;
    // that line must not slip into the new day's file.
    fact(u"2,2,0,0,0");
    // The delete returns while writes may still be under way, and the handler stays alive until
    // they have ended.
    handler->deleteMe();
    handler = nullptr;
    // Settled once the lines are in their files and the last write's completion, which frees the
    // handler, has run.
    const auto settled = [&] {
        // File contents alone would not do: the lines can be on disk while a completion that uses
        // the handler is still queued.
        return dir.read("datawarehouse.20090214.txt") == line1 + line1 + line1 + line1 &&
               dir.read("datawarehouse.20090215.txt") == line2 && vq.queue()->isEmpty() &&
               async->waitingFiles() == 0;
    };
    // Two kinds of time are needed: the sleep lets the writes proceed in real time, and advancing
    // the queue runs their completions. The bound of 10000 rounds turns a hang into a failed
    // expectation below.
    for (int i = 0; i < 10000 && !settled(); ++i) {
        vq.advance(0.001);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A completion posted just after the check above still runs before the queue goes.
    for (int i = 0; i < 100; ++i) {
        vq.advance(0.001);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(dir.read("datawarehouse.20090214.txt"), line1 + line1 + line1 + line1);
    EXPECT_EQ(dir.read("datawarehouse.20090215.txt"), line2);
    // Deleted last, as the handler's writes go through it until they end.
    async->deleteMe();
}

// A data-warehouse fact from the sender through the fact sender, over UDP on 127.0.0.1, into the
// receiver and the handler's file.
class DataWarehouseEndToEnd : public ::testing::Test
{
protected:
    // Starts at the same noon as the other tests, so lines carry the time 1234612800.000000 and
    // land in the file of the 14th.
    DataWarehouseLoopback loop{Feb14Noon};
};

TEST_F(DataWarehouseEndToEnd, FactsArriveAsLinesOfTheDailyFile)
{
    DataWarehouseEvent e;
    e.kind = 10;
    e.firstDoid = 4242;
    const float position[3] = {1, 2, 3};
    // Doid 0 is sent on purpose: the home host of the default doid is asked for, yet the line in
    // the file keeps 0.
    loop.sender()->sendDataWarehouseEvent(e, 0, position, 0.0);
    PoxHttpQuery q;
    q.setValue(u"durationInMinutes", u"12.5", false);
    loop.sender()->sendRegisteredFact(ClubHouseDurationFactHandle, 69101, nullptr, 0.0, &q);
    // Enough lines for the last write to start.
    for (int i = 0; i < 3; ++i)
        loop.sender()->sendDataWarehouseFact(5, 6, nullptr, 0.0, nullptr);

    const auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        // Goes on one character after each hit, so overlapping matches would count too.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    // The three plain facts were sent last, so the test waits for them before it looks at the rest
    // of the file.
    ASSERT_TRUE(loop.runUntil([&] { return count(loop.file("datawarehouse.20090214.txt"), ",5,6,0,0,0,") == 3; }))
        << loop.file("datawarehouse.20090214.txt");
    // One request for a home host per fact, in sending order; the repeated 6 shows that the answer
    // is not reused between facts.
    EXPECT_EQ(loop.homesAsked(), (std::vector<u64>{DataWarehouseDefaultDoid, 69101, 6, 6, 6}));
    const std::string text = loop.file("datawarehouse.20090214.txt");
    // The time in the line comes from the receiving side's clock, since the 0.0 given to the
    // sender is not sent.
    EXPECT_NE(text.find(",10,0,1.000000,2.000000,3.000000,1234612800.000000,projectiledoidkey=4242&authdoid=0\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(",241,69101,0,0,0,1234612800.000000,durationinminutes=12.5&authdoid=0\n"), std::string::npos) << text;
    // Sent with a null query, so authdoid=0 is all that stands in the query field.
    EXPECT_NE(text.find(",5,6,0,0,0,1234612800.000000,authdoid=0\n"), std::string::npos) << text;
    // Unsigned facts: the receiver marks them unauthenticated.
    EXPECT_EQ(text.rfind("\"127.0.0.1:", 0), 0u) << text;
}

} // namespace
