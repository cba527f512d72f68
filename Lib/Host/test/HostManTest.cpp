// The object host on a virtual clock with TestDob objects: routing of arriving dups into records
// and objects, the records' states, their reload after the object's code died, and the records'
// sinks for what the objects write.
#include "HostManFixture.h"

#include "Dob/DobConstants.h"

// The table that holds back repeated facts goes by doid and time, not by content: the second dup
// carries other bytes and is still held back. Each dup is dropped without a record, so the query
// with its doid is what is left of it.
TEST_F(HostManTest, DeveForAnUnknownDoidMakesNoRecordAndOneAccelerateFact)
{
    TestLogCapture log;
    host->receiveDup(MakeDup(77, HostDupDeve, Record(40, 1, {1}), 4242));
    host->receiveDup(MakeDup(77, HostDupDeve, Record(40, 1, {2}), 4242));
    EXPECT_EQ(host->diraCount(), 0u);
    // ASSERT rather than EXPECT, since the lines below index facts[0], which must not be read from
    // an empty list.
    ASSERT_EQ(facts.facts.size(), 1u);
    EXPECT_EQ(facts.facts[0].doid, 77u);
    EXPECT_EQ(facts.facts[0].service, u"dobRepository");
    EXPECT_EQ(facts.facts[0].handler, u"sobAddAccelerate");
    EXPECT_EQ(facts.facts[0].query, u"doid=77&authDoid=1");
    EXPECT_TRUE(log.has(u"sendSobAddAccelerateFact skipping send based on saved time\n"));
    EXPECT_TRUE(dist.dups.empty());
    // A second later the same doid is sent again.
    run(1.0);
    host->receiveDup(MakeDup(77, HostDupDeve, Record(40, 1, {3}), 4242));
    EXPECT_EQ(facts.facts.size(), 2u);
}

TEST_F(HostManTest, SeventeenthDoidWithoutARecordTakesTheOldestEntry)
{
    // The whole test takes 0.16 s of virtual time, far less than the second after which a doid is
    // sent again. A second fact for doid 1 can therefore only come from its entry having been
    // replaced.
    TestLogCapture log;
    for (u64 doid = 1; doid <= 16; ++doid) {
        host->receiveDup(MakeDup(doid, HostDupDeve, Record(40, 1, {}), 1));
        // Moving the clock between dups gives each entry its own age, so that "oldest" names
        // exactly one slot, that of doid 1.
        run(0.01);
    }
    host->receiveDup(MakeDup(17, HostDupDeve, Record(40, 1, {}), 1));
    EXPECT_TRUE(log.has(u"sendSobAddAccelerateFact added doid 17 without dira to slot 0\n"));
    EXPECT_TRUE(log.has(u"WARNING: we have rolled over the HostManSobAddAccelerateFactTable!\n"));
    // Doid 1 lost its entry: it is sent again at once.
    host->receiveDup(MakeDup(1, HostDupDeve, Record(40, 1, {}), 1));
    // Sixteen first facts, one for doid 17 and one repeat for doid 1 make 18.
    EXPECT_EQ(facts.facts.size(), 18u);
}

// A record comes into being in two steps. A non-static dasp is enough to make one, but it has no
// object until a visible static dasp names the clide and the sob's host.
TEST_F(HostManTest, DaspForAnUnknownDoidMakesALimboRecordThenAClobOnceItsStaticIsLive)
{
    host->receiveDup(MakeDup(50, HostDupDasp, Record(20, 1, {7})));
    HostManDira* d = host->findDira(50);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->state(), DiraStateLimbo);
    EXPECT_EQ(d->object(), nullptr);
    // The dup is passed on even though this host has no object to hand it to.
    ASSERT_EQ(dist.dups.size(), 1u);

    // An invisible static for an unknown doid makes no record.
    TestLogCapture log;
    // The earlier dasp for doid 50 did make a limbo record. An invisible static is the exception,
    // as it says there is nothing to show here.
    host->receiveDup(MakeDup(51, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, false)));
    EXPECT_EQ(host->findDira(51), nullptr);
    EXPECT_TRUE(log.has(u"zivoz-51::receiveDup(Static): \"TestDob\", 10.0.0.2:7001, 0 (ignoring this dasp, rather "
                        u"than create a limbo clob for it)\n",
                        5));

    host->receiveDup(MakeDup(50, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, true)));
    EXPECT_EQ(d->kind(), DiraTypeClob);
    EXPECT_EQ(d->state(), DiraStateWaitingToBeReadyToGo);
    EXPECT_EQ(d->sobHostAddress(), SobHost);
    TestDob* object = objectOf(50);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->diraType, 2u);
    // The object's own sink has already had the static once at this point; the hold applies to the
    // distributor alone, whose count stays at the one dup from the start of the test.
    EXPECT_EQ(CodeCount(object->dasps, 0), 1u);
    // Still being set up: the static dasp is not passed on yet.
    EXPECT_EQ(dist.dups.size(), 1u);

    run();
    run();
    EXPECT_EQ(d->state(), DiraStateOperating);
    EXPECT_EQ(object->runMode(), RunModeOperating);
    ASSERT_EQ(world.stepped.size(), 1u);
    EXPECT_EQ(world.stepped[0], object);
}

TEST_F(HostManTest, RepeatedDaspIsStoredButNotDeliveredAgainAndStillPassedOn)
{
    operatingClob(50);
    TestDob* object = objectOf(50);
    // The count is taken after setup and compared as a difference, so dasps that setup itself sent
    // do not matter.
    const size_t before = dist.count(HostDupDasp, 20);
    host->receiveDup(MakeDup(50, HostDupDasp, Record(20, 1, {7})));
    host->receiveDup(MakeDup(50, HostDupDasp, Record(20, 1, {7})));
    EXPECT_EQ(CodeCount(object->dasps, 20), 1u);
    EXPECT_EQ(dist.count(HostDupDasp, 20), before + 2);
    host->receiveDup(MakeDup(50, HostDupDasp, Record(20, 1, {8})));
    EXPECT_EQ(CodeCount(object->dasps, 20), 2u);
    // The payload of these records starts at byte 3, so index 3 reads the 8 just sent: the slot
    // holds the newest dasp, not the first one delivered.
    EXPECT_EQ(host->findDira(50)->findSlot(20)->current()->roData()[3], 8);
}

// Guards against judging repeats by one shared "last dasp". With that, the third dup (code 20,
// value 1) would count as new because code 21 came in between, and code 20 would be delivered
// three times instead of twice.
TEST_F(HostManTest, InterleavedCodesEachKeepTheirOwnSlotAndRepeatCheck)
{
    operatingClob(51);
    TestDob* object = objectOf(51);
    HostManDira* dira = host->findDira(51);
    // Codes in turn: each repeat is judged against the last dasp of its own code.
    host->receiveDup(MakeDup(51, HostDupDasp, Record(20, 1, {1})));
    host->receiveDup(MakeDup(51, HostDupDasp, Record(21, 1, {2})));
    host->receiveDup(MakeDup(51, HostDupDasp, Record(20, 1, {1})));
    host->receiveDup(MakeDup(51, HostDupDasp, Record(21, 1, {3})));
    host->receiveDup(MakeDup(51, HostDupDasp, Record(21, 1, {3})));
    host->receiveDup(MakeDup(51, HostDupDasp, Record(20, 1, {4})));
    EXPECT_EQ(CodeCount(object->dasps, 20), 2u);
    EXPECT_EQ(CodeCount(object->dasps, 21), 2u);
    ASSERT_NE(dira->findSlot(20), dira->findSlot(21));
    EXPECT_EQ(dira->slot(20), dira->findSlot(20));
    EXPECT_EQ(dira->slot(21), dira->findSlot(21));
    EXPECT_EQ(dira->slot(20)->code, 20);
    EXPECT_EQ(dira->findSlot(20)->current()->roData()[3], 4);
    EXPECT_EQ(dira->findSlot(21)->current()->roData()[3], 3);
    // A value that is not a dasp code has no slot, and leaves the others as they were.
    EXPECT_EQ(dira->slot(DaspCodeNull), nullptr);
    // Both values would turn into code 21 if cut down: 0x0115 to its low eight bits gives 0x15,
    // and 0x95 to its low seven bits gives 0x15 as well, which is 21. Code 21 has a slot, so a
    // lookup that masks instead of checking the range would return it here.
    EXPECT_EQ(dira->slot(0x0115), nullptr);
    EXPECT_EQ(dira->slot(0x95), nullptr);
    EXPECT_EQ(dira->slot(21)->code, 21);
}

// A clob's object is not given deves that arrive from outside: they belong to the sob. The drop is
// logged after the forwarding too, so that line alone does not mean the deve went nowhere.
TEST_F(HostManTest, DeveForAClobIsForwardedToItsSobHostThenLoggedAsUnexpected)
{
    operatingClob(50);
    TestLogCapture log;
    host->receiveDup(MakeDup(50, HostDupDeve, Record(40, 1, {1}), 4242));
    EXPECT_TRUE(log.has(u"zivoz-50::forwarding deve to 10.0.0.2:7001\n"));
    EXPECT_TRUE(log.has(u"zivoz: Dropping unexpected Deve for Operating doid 50, DiraType 2\n"));
    EXPECT_TRUE(objectOf(50)->deves.empty());
    EXPECT_EQ(dist.count(HostDupDeve, 40), 0u);

    // Already forwarded once: not again.
    TestLogCapture again;
    // The last argument marks the dup as forwarded already. Without that check two hosts that each
    // take the other for the sob's host could send one deve back and forth for good.
    host->receiveDup(MakeDup(50, HostDupDeve, Record(40, 1, {2}), 4242, true));
    EXPECT_EQ(again.count(u"zivoz-50::forwarding deve"), 0u);
    EXPECT_TRUE(again.has(u"zivoz: Dropping unexpected Deve for Operating doid 50, DiraType 2\n"));
}

TEST_F(HostManTest, DeadOrInvisibleStaticPutsAnOperatingClobIntoLimbo)
{
    struct Case
    {
        const WChar* clide;
        bool visible;
        bool deathRow;
    };
    // The first two statics are visible and end the clob by their clide alone, "corpse" or empty.
    // The third has a live clide but is invisible, and is the only one to log the way to death
    // row.
    const Case cases[] = {{u"corpse", true, false}, {u"", true, false}, {TestDob::Clide, false, true}};
    u64 doid = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(doid));
        operatingClob(doid);
        TestLogCapture log;
        host->receiveDup(MakeDup(doid, HostDupDasp, StaticDasp(c.clide, SobHost, c.visible)));
        HostManDira* d = host->findDira(doid);
        EXPECT_EQ(d->state(), DiraStateLimbo);
        EXPECT_EQ(d->object(), nullptr);
        // Limbo takes the object out of the world's stepping as well, which also lets each round
        // start with an empty list.
        EXPECT_TRUE(world.stepped.empty());
        // Builds the doid from two digits, 60 giving '6' and '0', so it holds for doids 10 to 99
        // only.
        const std::u16string id = u"zivoz-" + std::u16string(1, u'0' + doid / 10) + std::u16string(1, u'0' + doid % 10);
        EXPECT_EQ(log.has(id + u": receiveDup: we received an invisible static dasp, going to death row\n"), c.deathRow);
        EXPECT_TRUE(log.has(id + u": goLimbo(): previous state is Operating\n"));
        ++doid;
    }
}

// addDira may fill a record that has no object yet, but must not put a second object in place of a
// living one. The record's address stays the same, so pointers to it taken before remain good.
TEST_F(HostManTest, AddDiraReusesALimboRecordAndRefusesALiveOne)
{
    host->createDira(70);
    HostManDira* d = operatingSob(70);
    EXPECT_EQ(d, host->findDira(70));
    EXPECT_EQ(host->diraCount(), 1u);
    EXPECT_EQ(d->kind(), DiraTypeSob);
    EXPECT_EQ(d->state(), DiraStateOperating);
    EXPECT_EQ(d->sobHostAddress(), MakeHostAddr(Ip(10, 0, 0, 1), OwnPort));
    ASSERT_TRUE(d->staticKnown());
    EXPECT_EQ(StringId(d->staticRecord().clide), StringId(TestDob::Clide));
    EXPECT_EQ(d->staticRecord().visible, 1u);
    // Added with version 1 pending, the upload-version timer makes it version 2 at once.
    EXPECT_EQ(d->staticRecord().uuVersion, 2u);
    EXPECT_EQ(d->staticRecord().uuPending, 0u);
    // Going operating, a source of truth sends its bounding sphere and then all its dasps; the new
    // version sends the static record again.
    EXPECT_EQ(dist.count(HostDupDasp, 0), 2u);
    EXPECT_EQ(dist.count(HostDupDasp, 9), 1u);
    EXPECT_EQ(dist.count(HostDupDasp, 12), 2u);

    TestLogCapture log;
    auto* other = static_cast<TestDob*>(world.newDira(StringId(TestDob::Clide), u"TestDob:other"));
    host->addDira(other, 70, StringId(TestDob::Clide));
    EXPECT_TRUE(log.has(u"zivoz: addDira(70) is a duplicate doid\n", 3));
    // The record still has the first object the world made; the second is turned away and not
    // swapped in.
    EXPECT_EQ(d->object(), world.made[0]);
}

TEST_F(HostManTest, GoingOperatingPollsTheRecordsOnce)
{
    delete host;
    // A new host is needed because this test starts before the run mode is set. It gets its name,
    // queue and world but no setRunMode, so records can be loaded while polls are still held back.
    host = NewHostMan();
    host->setName(u"zivoz");
    host->setEventQueue(vq.queue());
    host->setWorld(&world);
    TestLogCapture log;
    host->loadSob(71);
    run(1.0);
    EXPECT_EQ(log.count(u"recovering"), 0u);
    EXPECT_EQ(host->findDira(71)->state(), DiraStateEmbryonic);
    host->setRunMode(RunModeOperating);
    // The second call finds the mode unchanged and must not poll again; the count of one
    // "recovering" line below depends on it.
    host->setRunMode(RunModeOperating);
    run(0.01);
    EXPECT_EQ(log.count(u"zivoz-:71: recovering from a normal death, loading from memory"), 1u);
    EXPECT_TRUE(log.has(u"zivoz-71: to Embryonic 3\n"));
    EXPECT_EQ(host->runMode(), RunModeOperating);
}

TEST_F(HostManTest, RecordStatesFollowTheirEvents)
{
    struct Case
    {
        const char* what;
        std::function<void(HostManTest*, u64)> act;
        int state;
        std::u16string line;
    };
    // Doids are given out in table order from 80, and the expected lines contain them. A case put
    // in the middle shifts all later ones, and with them the checks on doid 82 after the loop; add
    // new cases at the end.
    const Case cases[] = {
        {"sob load without a static dasp", [](HostManTest* t, u64 d) { t->host->loadSob(d); t->run(); },
         DiraStateEmbryonic, u"zivoz-80: to Embryonic 3\n"},
        {"ready object", [](HostManTest* t, u64 d) { t->operatingSob(d); }, DiraStateOperating,
         u"zivoz-81: dira going operating\n"},
        {"object refusing to go operating",
         [](HostManTest* t, u64 d) { t->operatingSob(d, false); },
         DiraStateWaitingToBeReadyToGo, u"zivoz-TestDob:82: Error: refusing to go operating\n"},
        {"migrating out without an answer",
         [](HostManTest* t, u64 d) {
             // The state is set by hand, so no migration is under way and no answer can come. One
             // poll is then enough to bring the record back to Operating rather than leave it
             // stuck.
             t->operatingSob(d)->setState(DiraStateMigratingOut);
             t->host->findDira(d)->poll();
         },
         DiraStateOperating, u"zivoz-83: never received migrateComplete; going Operating (risking sob schizophrenia)\n"},
        {"limbo", [](HostManTest* t, u64 d) { t->operatingSob(d)->goLimbo(); }, DiraStateLimbo,
         u"zivoz-84: goLimbo(): previous state is Operating\n"},
        {"object killed", [](HostManTest* t, u64 d) { t->operatingSob(d); t->host->killDira(d); },
         DiraStateEmbryonic, u"zivoz-85: to Embryonic 2\n"},
    };
    u64 doid = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestLogCapture log;
        c.act(this, doid);
        EXPECT_EQ(host->findDira(doid)->state(), c.state);
        EXPECT_TRUE(log.has(c.line));
        ++doid;
    }
    // The refusing object is asked again a second later.
    TestLogCapture log;
    // The log capture is a new one, so the line found below must come from this second attempt and
    // not from the one in the loop.
    run(1.0);
    EXPECT_TRUE(log.has(u"zivoz-TestDob:82: Error: refusing to go operating\n"));
    EXPECT_STREQ(reinterpret_cast<const char*>(host->failureReasonOf(82)),
                 reinterpret_cast<const char*>(u"dira refusing to go operating"));
    // A doid without a record gives a text too, not null, so callers can print the result as it
    // is.
    EXPECT_EQ(std::u16string(host->failureReasonOf(999)), u"nothing known about this dira");
}

// A fault in one object's code must cost the host that object and nothing else: the record stays,
// the dup goes on its way and the other object keeps working. The delays are traced on the virtual
// clock.
TEST_F(HostManTest, ObjectFaultingInItsDaspSinkEndsAloneAndReloadsWithEscalatingDelay)
{
    HostManDira* d = operatingSob(90);
    operatingSob(91);
    objectOf(90)->faultOnDasp = true;
    // Visible, with a live clide and this host's own address, so nothing in the static itself asks
    // for limbo. The object ends because its sink faults on being handed it.
    const std::vector<u8> own = StaticDasp(TestDob::Clide, MakeHostAddr(Ip(10, 0, 0, 1), OwnPort), true);
    TestLogCapture log;
    dist.dups.clear();
    host->receiveDup(MakeDup(90, HostDupDasp, own));
    EXPECT_EQ(d->state(), DiraStateEmbryonic);
    EXPECT_EQ(d->object(), nullptr);
    EXPECT_TRUE(log.has(u"zivoz-TestDob:90: onDiraNuked\n", 3));
    EXPECT_TRUE(log.has(u"HostManDira 90: scheduled reload for 0.050000 seconds from now. New failure escalation "
                        u"level is 0.\n"));
    // The dup still reached the distributor.
    bool passedOn = false;
    for (const Dup& dup : dist.dups)
        passedOn = passedOn || (dup.doid == 90 && dup.bytes == own);
    EXPECT_TRUE(passedOn);
    // The other object lives on.
    host->receiveDup(MakeDup(91, HostDupDeve, Record(40, 1, {5}), 4242));
    ASSERT_EQ(objectOf(91)->deves.size(), 1u);
    EXPECT_EQ(objectOf(91)->deves[0].sender, 4242u);

    // The reload is due at 0.05 s: at 0.03 there is still no object, at 0.06 there is one.
    run(0.03);
    EXPECT_EQ(d->object(), nullptr);
    run(0.03);
    EXPECT_TRUE(log.has(u"zivoz-:90: recovering from a normal death, loading from memory\n"));
    ASSERT_NE(d->object(), nullptr);
    EXPECT_EQ(d->state(), DiraStateOperating);

    // Dying again within 10 s doubles the delay.
    objectOf(90)->faultOnDasp = true;
    host->receiveDup(MakeDup(90, HostDupDasp, own));
    EXPECT_EQ(d->state(), DiraStateEmbryonic);
    EXPECT_TRUE(log.has(u"HostManDira 90: scheduled reload for 0.100000 seconds from now. New failure escalation "
                        u"level is 1.\n"));
    run(0.11);
    // The level also picks the source: at level 0 the kept dasps in memory are used, at level 1
    // the host goes to disk, since what is in memory may be what kills the object. The record then
    // waits for a state record that this test does not send.
    EXPECT_TRUE(log.has(u"zivoz-:90: recovering from a normal death, loading from disk\n"));
    EXPECT_EQ(d->state(), DiraStateWaitingForStateRecord);
}

// Repeats are treated differently by direction. A received repeat is still passed on, but one the
// object writes itself stops at the record, so an object that rewrites the same value causes no
// traffic.
TEST_F(HostManTest, ObjectsOwnDaspsAreKeptOnceAndDistributed)
{
    HostManDira* d = operatingSob(100);
    dist.dups.clear();
    EXPECT_TRUE(TestDob::write(d, Record(20, 5000, {1})));
    EXPECT_TRUE(TestDob::write(d, Record(20, 5000, {1})));
    EXPECT_EQ(dist.count(HostDupDasp, 20), 1u);
    // A static dasp written by the object is dropped.
    EXPECT_TRUE(TestDob::write(d, StaticDasp(u"Other", SobHost, true)));
    EXPECT_EQ(dist.count(HostDupDasp, 0), 0u);
    EXPECT_EQ(StringId(d->staticRecord().clide), StringId(TestDob::Clide));
}

// A sob's deve comes back to its own object with the pilot's doid as sender, and its danim goes to
// the object and to the distributor. A clob's danim does neither: the clone may not speak for the
// sob.
TEST_F(HostManTest, SobDevesAndDanimsReachTheObjectAndClobDanimsStayHome)
{
    host->setPilotDoid(4242);
    HostManDira* sob = operatingSob(110);
    dist.dups.clear();
    EXPECT_TRUE(TestDob::raise(sob->deveDistributor(), Record(40, 1, {9})));
    ASSERT_EQ(objectOf(110)->deves.size(), 1u);
    EXPECT_EQ(objectOf(110)->deves[0].sender, 4242u);
    EXPECT_TRUE(TestDob::broadcast(sob->danimDistributor(), Record(30, 1, {4})));
    EXPECT_EQ(objectOf(110)->danims.size(), 1u);
    EXPECT_EQ(dist.count(HostDupDanim, 30), 1u);

    HostManDira* clob = operatingClob(111);
    dist.dups.clear();
    EXPECT_TRUE(TestDob::broadcast(clob->danimDistributor(), Record(30, 1, {4})));
    EXPECT_TRUE(dist.dups.empty());
    EXPECT_TRUE(objectOf(111)->danims.empty());
}

// The two losses have separate causes: at first no pilot is known at all, then the pilot's record
// exists but has no connection to its source of truth. In both cases raise returns true, so only
// the log shows the loss.
TEST_F(HostManTest, CloneDevesWithoutThePilotsConnectionAreLost)
{
    HostManDira* clob = operatingClob(120);
    TestLogCapture log;
    EXPECT_TRUE(TestDob::raise(clob->deveDistributor(), Record(40, 1, {9})));
    EXPECT_TRUE(log.has(u"can't find pilot dira, losing deve for doid 120\n"));
    host->setPilotDoid(4242);
    host->createDira(4242);
    EXPECT_TRUE(TestDob::raise(clob->deveDistributor(), Record(40, 1, {9})));
    EXPECT_TRUE(log.has(u"pilot dira has no SSoT, losing deve for doid 120\n"));
}

TEST_F(HostManTest, ClonePredictionsAreCheckedAgainstTheDigests)
{
    RecordingSource source;
    // Set before the clob is made, so that the request for all dasps made during setup reaches
    // this source.
    host->setSectorSourceOfTruth(130, &source, 2);
    HostManDira* clob = operatingClob(130);
    EXPECT_EQ(source.allDaspRequests, std::vector<u64>{130});
    clob->setDaspDistType(30, DaspDistTypeDigestVerified);
    EXPECT_EQ(host->digestVerifiedThobs(), 1u);
    const std::vector<u8> predicted = Record(30, 5000, {1, 2, 3});
    EXPECT_TRUE(TestDob::write(clob, predicted));
    // The first prediction is reported at once.
    ASSERT_EQ(source.digestErrors.size(), 1u);

    PiTbufBlock* b = block(predicted);
    const u32 parity = DobCcDaspBlockCrc2(b, 5000);
    // The block was needed only for its checksum and is counted by reference, so the test gives up
    // its hold here.
    b->release(TBUF_HERE);
    TestLogCapture log;
    host->noteDaspDigest(130, 30, parity, 5000);
    EXPECT_EQ(source.digestErrors.size(), 1u);
    EXPECT_EQ(log.count(u"zivoz-130: requesting roviv repair"), 0u);

    // A digest that disagrees asks for a repair, once within 33 steps.
    host->noteDaspDigest(130, 30, parity ^ 1, 5000);
    EXPECT_TRUE(log.has(u"zivoz-130: requesting roviv repair at step 5000, code:30\n"));
    ASSERT_EQ(source.digestErrors.size(), 2u);
    EXPECT_EQ(source.digestErrors[1], (std::pair<u64, u32>{130, 30}));
    host->noteDaspDigest(130, 30, parity ^ 1, 5000);
    EXPECT_EQ(source.digestErrors.size(), 2u);
    // Only the world's step moves; the digest still says 5000. The wait is thus measured by the
    // world's steps: 5040 is 40 past the last request, beyond the 33 needed.
    world.step = 5040;
    host->noteDaspDigest(130, 30, parity ^ 1, 5000);
    EXPECT_EQ(source.digestErrors.size(), 3u);
}

TEST_F(HostManTest, RecordServicesKeepTheirBounds)
{
    HostManDira* d = operatingSob(140);
    dist.dups.clear();
    d->setViewRadius(50);
    // Setting the same radius again sends nothing, so callers may set it as often as they like.
    d->setViewRadius(50);
    EXPECT_EQ(dist.count(HostDupDasp, 12), 1u);
    TestLogCapture log;
    d->setPhysicsRadius(20);
    EXPECT_TRUE(log.has(u"zivoz-140: setPhysicsRadius to 20.0, Operating\n"));

    for (u64 i = 0; i < 30; ++i)
        EXPECT_TRUE(d->addDoidLink(1, 1000 + i));
    EXPECT_FALSE(d->addDoidLink(1, 2000));
    // A removed link frees its place: with 30 links held the 31st is refused, and after one
    // removal it fits.
    EXPECT_TRUE(d->removeDoidLink(1, 1000));
    EXPECT_TRUE(d->addDoidLink(1, 2000));

    for (u32 i = 0; i < 15; ++i)
        EXPECT_TRUE(d->addInterestingSubthob(0, 130 + i));
    // Codes 130 to 144 have filled all fifteen places. From then on a call is refused whether it
    // repeats an entry (130) or brings a new one under another first argument (200).
    EXPECT_FALSE(d->addInterestingSubthob(0, 130));
    EXPECT_FALSE(d->addInterestingSubthob(1, 200));
    EXPECT_EQ(d->interestingSubthobCount(), 15u);
}

TEST_F(HostManTest, StaticFieldSettersStoreDistributeAndHandTheRecordOn)
{
    struct Case
    {
        const char* what;
        std::function<bool(HostManDira*)> set;
        std::function<bool(const DobStandardDaspStatic&)> check;
    };
    const Case cases[] = {
        {"vis class", [](HostManDira* d) { return d->setVisClass(7); },
         [](const DobStandardDaspStatic& s) { return s.visClass == 7; }},
        {"product id", [](HostManDira* d) { return d->setProductId(99); },
         [](const DobStandardDaspStatic& s) { return s.productId == 99; }},
        {"owner", [](HostManDira* d) { return d->setOwnerDoid(555); },
         [](const DobStandardDaspStatic& s) { return s.ownerDoid == 555; }},
        {"user-uploaded", [](HostManDira* d) { return d->setIsUuDob(true); },
         [](const DobStandardDaspStatic& s) { return s.isUuDob == 1; }},
    };
    HostManDira* d = operatingSob(150);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One record runs through all the cases, so both counts are taken afresh in each round and
        // compared as a difference of one.
        const size_t sent = dist.count(HostDupDasp, 0);
        const size_t handed = CodeCount(objectOf(150)->dasps, 0);
        EXPECT_TRUE(c.set(d));
        EXPECT_TRUE(c.check(d->staticRecord()));
        EXPECT_EQ(dist.count(HostDupDasp, 0), sent + 1);
        EXPECT_EQ(CodeCount(objectOf(150)->dasps, 0), handed + 1);
        // The stored block says the same.
        DobStandardDasp stored{};
        unsigned used = 0;
        // The static data exists twice, as decoded fields and as the marshalled block in slot 0. A
        // setter that changed only the fields would pass the check above but hand out old bytes.
        PiTbufBlock* b = d->findSlot(0)->current();
        ASSERT_EQ(DobStandardDaspDemarshal(b->roData(), b->length(), &stored, &used), Ok);
        EXPECT_TRUE(c.check(stored.dStatic));
    }
    // The owner was set before the user-uploaded case ran, so its still being 555 shows that a
    // setter rewrites the static without losing the other fields.
    EXPECT_EQ(host->ownerOf(150), 555u);
    u64 owner = 0;
    EXPECT_TRUE(d->ownerDoid(&owner));
    EXPECT_EQ(owner, 555u);
    // Without a static record nothing is taken.
    HostManDira* empty = host->createDira(151);
    EXPECT_FALSE(empty->setVisClass(7));
    EXPECT_FALSE(empty->ownerDoid(&owner));
    EXPECT_EQ(empty->visClass(), 0u);
}

TEST_F(HostManTest, RetrieveSettersLogAndSendTheRecord)
{
    HostManDira* d = operatingSob(152);
    d->setOwnerDoid(31);
    TestLogCapture log;
    const size_t sent = dist.count(HostDupDasp, 9);
    EXPECT_TRUE(d->setRetrieveStep(1000));
    EXPECT_TRUE(log.has(u"zivoz-152: retrieveDaspChanged( 1000, false ) for owner 31\n"));
    // The logged step is still 1000: each setter changes its own field and keeps the rest of the
    // record.
    EXPECT_TRUE(d->setRetain(true));
    EXPECT_TRUE(log.has(u"zivoz-152: retrieveDaspChanged( 1000, true ) for owner 31\n"));
    EXPECT_TRUE(d->setDroppedStep(77));
    EXPECT_EQ(d->retrieveStep(), 1000u);
    EXPECT_EQ(d->droppedStep(), 77u);
    EXPECT_EQ(dist.count(HostDupDasp, 9), sent + 3);
    // An exact count, unlike the distributor's: going operating sends code 9 out but does not hand
    // it to the object, so these three come from the setters.
    EXPECT_EQ(CodeCount(objectOf(152)->dasps, 9), 3u);
}

TEST_F(HostManTest, HiddenSobSendsOnlyItsStaticAndAShownOneAllItsDasps)
{
    HostManDira* d = operatingSob(153);
    dist.dups.clear();
    EXPECT_EQ(host->setSobInvisible(153, true), 0);
    // Receivers need only the static with visible 0 to drop the object. Showing it again takes all
    // its dasps, since they may have kept nothing.
    ASSERT_EQ(dist.dups.size(), 1u);
    EXPECT_EQ(dist.dups[0].code, 0u);
    EXPECT_EQ(d->staticRecord().visible, 0u);
    dist.dups.clear();
    EXPECT_EQ(host->setSobInvisible(153, false), 0);
    EXPECT_EQ(d->staticRecord().visible, 1u);
    EXPECT_EQ(dist.count(HostDupDasp, 0), 1u);
    EXPECT_EQ(dist.count(HostDupDasp, 9), 1u);
    EXPECT_EQ(dist.count(HostDupDasp, 12), 1u);
    operatingClob(154);
    // The result is 0 on success and 1 on refusal. A clob is refused because its visibility is
    // decided at the sob's host, an unknown doid because there is no record.
    EXPECT_EQ(host->setSobInvisible(154, true), 1);
    EXPECT_EQ(host->setSobInvisible(999, true), 1);
}

TEST_F(HostManTest, IdleHiddenObjectHibernatesAndWakesUp)
{
    HostManDira* d = operatingSob(160);
    PiDira* object = d->object();
    EXPECT_TRUE(TestDob::write(d, LocalDasp(1, Triple(1, 2, 3), 0)));
    // Fewer than sixteen idle steps: the timer starts again.
    for (int i = 0; i < 15; ++i)
        d->idleStep();
    run(3.0);
    EXPECT_FALSE(d->isHibernating());
    for (int i = 0; i < 16; ++i)
        d->idleStep();
    TestLogCapture log;
    run(3.0);
    EXPECT_TRUE(d->isHibernating());
    EXPECT_TRUE(log.has(u"HostMan zivoz, Doid 160, going hibernating\n"));
    EXPECT_EQ(std::count(world.stepped.begin(), world.stepped.end(), object), 0);
    // Starts as true so that the check below proves the call wrote the value.
    bool mayNot = true;
    EXPECT_TRUE(d->hibernating(&mayNot));
    EXPECT_FALSE(mayNot);

    // Its own dasp other than the local one wakes it.
    EXPECT_TRUE(TestDob::write(d, Record(20, 5000, {1})));
    EXPECT_FALSE(d->isHibernating());
    EXPECT_TRUE(log.has(u"HostMan zivoz, Doid 160, waking up from hibernating\n"));
    // The same pointer is back in the list exactly once: hibernation stops the stepping but keeps
    // the object alive.
    EXPECT_EQ(std::count(world.stepped.begin(), world.stepped.end(), object), 1);
}

TEST_F(HostManTest, PositionFollowsTheLocalModeAndItsCarriers)
{
    const Triple at(1234567.0, -2345678.0, 5432109.0);
    HostManDira* carrier = operatingSob(170);
    DiraPosition p;
    // With neither a global nor a local dasp there is no position; 1 means failure and 0 success.
    EXPECT_EQ(carrier->determinePosition(&p), 1);
    // The 1 here is the parity, and the local dasp below carries the same one. Only a matching
    // pair may be combined, as a local position is relative to the frame of its own global dasp.
    TestDob::write(carrier, GlobalDasp(at, 1, 4));
    TestDob::write(carrier, LocalDasp(0, Triple(10, 20, 30), 0, 1));
    ASSERT_EQ(carrier->determinePosition(&p), 0);
    // As any receiver decodes the two records.
    DobStandardDasp g{}, l{};
    unsigned used = 0;
    // The expected value goes through the same marshalling and frame arithmetic as the host's,
    // because the doubles are compared exactly and the wire form may round the coordinates.
    const std::vector<u8> gb = GlobalDasp(at, 1, 4), lb = LocalDasp(0, Triple(10, 20, 30), 0, 1);
    ASSERT_EQ(DobStandardDaspDemarshal(gb.data(), static_cast<u32>(gb.size()), &g, &used), Ok);
    ASSERT_EQ(DobStandardDaspDemarshal(lb.data(), static_cast<u32>(lb.size()), &l, &used), Ok);
    DobRefFrame frame;
    frame.setDobGlobalPos(g.global.globalPos);
    const DobLocalPos& lp = l.local.outAndAbout.localPos;
    const Triple expected = frame.toGlobal(Triple(lp.localX, lp.localY, lp.localZ));
    EXPECT_EQ(p.position.x(), expected.x());
    EXPECT_EQ(p.position.y(), expected.y());
    EXPECT_EQ(p.position.z(), expected.z());
    EXPECT_EQ(p.layer, 4u);
    EXPECT_EQ(p.delegate, 0u);

    HostManDira* rider = operatingSob(171);
    TestDob::write(rider, GlobalDasp(at, 0, 4));
    TestDob::write(rider, LocalDasp(3, Triple(0, 0, 0), 170));
    u64 carriedBy = 0;
    EXPECT_TRUE(rider->carrierDoid(&carriedBy));
    EXPECT_EQ(carriedBy, 170u);
    DiraPosition q;
    ASSERT_EQ(rider->determinePosition(&q), 0);
    // The rider takes its carrier's position, not one from its own global dasp, and names the
    // carrier as delegate.
    EXPECT_EQ(q.position.x(), expected.x());
    EXPECT_EQ(q.delegate, 170u);

    TestLogCapture log;
    TestDob::write(rider, LocalDasp(2, Triple(0, 0, 0), 999));
    EXPECT_EQ(rider->determinePosition(&q), 1);
    EXPECT_TRUE(log.has(u"zivoz-171: determinePosition: unable to find the dira 999 that is carrying me\n"));
    // The rider's global dasp has parity 0 and this local one has 1, so they belong to different
    // frames and no position is given.
    TestDob::write(rider, LocalDasp(0, Triple(1, 1, 1), 0, 1));
    EXPECT_EQ(rider->determinePosition(&q), 1);
    EXPECT_TRUE(log.has(u"zivoz-171: determinePosition: parity mismatch\n"));

    // Two objects that claim to carry each other end the search.
    TestDob::write(carrier, LocalDasp(2, Triple(0, 0, 0), 171));
    TestDob::write(rider, LocalDasp(2, Triple(0, 0, 0), 170));
    // Following the carriers goes 170, 171, 170 and so on; without a bound the search would never
    // return.
    EXPECT_EQ(carrier->determinePosition(&q), 1);
}

TEST_F(HostManTest, IteratorAndObjectAtWalkTheRecordsNewestFirst)
{
    host->createDira(180);
    operatingSob(181);
    operatingSob(182);
    StackDiraIterator it(host);
    PixDiraAdmin* first = it.firstDiraAdmin();
    ASSERT_EQ(first, host->findDira(182));
    EXPECT_EQ(it.currentDira(), host->findDira(182)->object());
    EXPECT_EQ(it.nextDiraAdmin(), host->findDira(181));
    EXPECT_EQ(it.nextDiraAdmin(), host->findDira(180));
    // Record 180 has no object, so currentDira is null before the walk is over. A loop has to end
    // on a null from nextDiraAdmin, not on a null object.
    EXPECT_EQ(it.currentDira(), nullptr);
    EXPECT_EQ(it.nextDiraAdmin(), nullptr);

    EXPECT_EQ(host->objectAt(1), host->findDira(181)->object());
    EXPECT_EQ(host->objectAt(3), nullptr);
    // Asked after an index past the three records, to show that an earlier answer does not spoil a
    // later one for a smaller index.
    EXPECT_EQ(host->objectAt(0), host->findDira(182)->object());
    EXPECT_EQ(host->diraAdmin(181), host->findDira(181));
    EXPECT_EQ(host->diraAdmin(999), nullptr);
}

TEST_F(HostManTest, TerminateAllFidsMessageEndsEveryObject)
{
    operatingSob(190);
    operatingClob(191);
    TestLogCapture log;
    host->onMessage(u"hostManTerminateAllFids");
    EXPECT_TRUE(log.has(u"HostMan[zivoz]::onMessage terminating Fid for object 190, clide TestDob, diraType Sob\n"));
    EXPECT_TRUE(log.has(u"HostMan[zivoz]::onMessage terminating Fid for object 191, clide TestDob, diraType Clob\n"));
    // No run() in between: the objects are gone by the time onMessage returns. Only the sob goes
    // on to Embryonic, to be loaded again from what its record holds.
    EXPECT_EQ(host->findDira(190)->object(), nullptr);
    EXPECT_EQ(host->findDira(190)->state(), DiraStateEmbryonic);
    // A clone without a connection stays in Limbo.
    EXPECT_EQ(host->findDira(191)->state(), DiraStateLimbo);
    EXPECT_TRUE(log.has(u"zivoz-191: not restarting because I was on death row when I died\n"));
}

TEST_F(HostManTest, ReturnToInventoryOfAnObjectNotOperatingChangesNothing)
{
    HostManDira* d = operatingSob(195, false);
    TestLogCapture log;
    dist.dups.clear();
    // The call returns true though nothing was done. State 2 in the log line is
    // DiraStateWaitingToBeReadyToGo, where an object that refuses to go operating stays.
    EXPECT_TRUE(d->returnToInventory());
    EXPECT_TRUE(log.has(u"Trying to returnToInventory() doid 195 which is not operating (state 2)\n"));
    EXPECT_TRUE(dist.dups.empty());
}

TEST_F(HostManTest, DoidDiraMapAnswersOperatingObjectsOnly)
{
    operatingSob(196);
    operatingSob(197, false);
    PixDoidDiraMap* map = host;
    EXPECT_EQ(map->interfaceOfDoid(196, StringId(TestDob::Clide), -1), host->findDira(196)->object());
    EXPECT_EQ(map->interfaceOfDoid(196, StringId(u"Other"), -1), nullptr);
    // Doid 197 does have an object of this clide, but it is not operating yet, so it is not handed
    // out for others to call.
    EXPECT_EQ(map->interfaceOfDoid(197, StringId(TestDob::Clide), -1), nullptr);
    EXPECT_EQ(map->interfaceOfDoid(198, StringId(TestDob::Clide), -1), nullptr);
    EXPECT_EQ(map->interfaceOfDoid(0, StringId(TestDob::Clide), -1), nullptr);
}

TEST_F(HostManTest, RetrieveNegotiationWithoutARewardServiceSetsTheLongStepAtOnce)
{
    HostManDira* d = operatingSob(198);
    d->negotiateRetrieveTime(1000, 3, 2);
    // Read without a run() in between, so the step is in place when the call returns: 1000 +
    // 946080000 = 946081000.
    EXPECT_EQ(d->retrieveStep(), 1000u + 946080000u);
}

TEST_F(HostManTest, LoadingASobReaddressesItsStaticDaspHere)
{
    host->receiveDup(MakeDup(199, HostDupDasp, StaticDasp(TestDob::Clide, SobHost, true)));
    HostManDira* d = host->findDira(199);
    d->goLimbo();
    TestLogCapture log;
    host->loadSob(199);
    EXPECT_TRUE(log.has(u"zivoz: to Embryonic 1\n"));
    EXPECT_EQ(d->state(), DiraStateEmbryonic);
    EXPECT_EQ(d->kind(), DiraTypeSob);
    // The static arrived with the other host's address. Left so, the record would name that host
    // as the source of truth for an object that now lives here.
    EXPECT_EQ(MakeHostAddr(d->staticRecord().zivozInetAddr, static_cast<u16>(d->staticRecord().zivozPort)),
              MakeHostAddr(Ip(10, 0, 0, 1), OwnPort));
    // Its poll loads it from the kept dasps as a source of truth here.
    run();
    EXPECT_EQ(d->state(), DiraStateOperating);
    EXPECT_EQ(d->sobHostAddress(), MakeHostAddr(Ip(10, 0, 0, 1), OwnPort));
    // 1 marks a source of truth; the clob made from the same kind of static in an earlier test has
    // 2.
    EXPECT_EQ(objectOf(199)->diraType, 1u);
}

TEST_F(HostManTest, WritesFromInsideTheObjectAreKeptAfterItsDomainEnds)
{
    HostManDira* d = operatingSob(200);
    auto* object = static_cast<TestDob*>(d->object());
    // The object writes a new kind of dasp and sets its view radius from its own code.
    ASSERT_TRUE(FidGuardedCall(object, [&] {
        TestDob::write(d->daspSink(), Record(21, 5000, {1, 2}));
        d->setViewRadius(33);
    }));
    host->killDira(200);
    run();
    // What the record made meanwhile is the host's: it is still there after the object's end.
    ASSERT_NE(d->findSlot(21), nullptr);
    EXPECT_EQ(d->findSlot(21)->current()->roData()[3], 1);
    EXPECT_EQ(d->viewRadius(), 33.0);
    dist.dups.clear();
    // Sends the stored blocks again, which reads their bytes and so needs them to be intact, not
    // just their slots to be present.
    d->distributeAll();
    EXPECT_EQ(dist.count(HostDupDasp, 21), 1u);
}

TEST_F(HostManTest, APollLaterThanTheOneDueKeepsTheEarlierOne)
{
    HostManDira* d = operatingSob(210, false);
    TestLogCapture log;
    // The refusing object is already due for a poll in 1 s. If the call for 5 s replaced that one,
    // no refusal would be logged by 1.01 s.
    d->schedulePoll(5.0);
    run(1.01);
    EXPECT_EQ(log.count(u"zivoz-TestDob:210: Error: refusing to go operating"), 1u);
    // An earlier one replaces the one due.
    d->schedulePoll(0.5);
    run(0.51);
    EXPECT_EQ(log.count(u"zivoz-TestDob:210: Error: refusing to go operating"), 2u);
}

TEST_F(HostManTest, PredictionReportsComeAtMostOnceIn32Steps)
{
    RecordingSource source;
    host->setSectorSourceOfTruth(211, &source, 2);
    HostManDira* clob = operatingClob(211);
    clob->setDaspDistType(30, DaspDistTypeDigestVerified);
    TestDob::write(clob, Record(30, 5000, {1}));
    ASSERT_EQ(source.digestErrors.size(), 1u);
    // No digest came yet: a new prediction is due, but not within 32 steps of the last report.
    world.step = 5032;
    TestDob::write(clob, Record(30, 5032, {2}));
    EXPECT_EQ(source.digestErrors.size(), 1u);
    world.step = 5033;
    TestDob::write(clob, Record(30, 5033, {3}));
    EXPECT_EQ(source.digestErrors.size(), 2u);
}

TEST_F(HostManTest, KindStatisticsFollowTheRecordsAndHibernation)
{
    PixSysStatValues* stats = GetSysStatValues();
    ASSERT_NE(stats, nullptr);
    // The statistics outlive a single host, so the values before the test are the base and only
    // differences are checked.
    const double sob = stats->lastValue("Sob", nullptr);
    const double clob = stats->lastValue("Clob", nullptr);
    const double asleep = stats->lastValue("GoHibernate", nullptr);
    const double awake = stats->lastValue("StopHibernate", nullptr);
    HostManDira* d = operatingSob(220);
    operatingClob(221);
    EXPECT_EQ(stats->lastValue("Sob", nullptr), sob + 1);
    EXPECT_EQ(stats->lastValue("Clob", nullptr), clob + 1);

    TestDob::write(d, LocalDasp(1, Triple(0, 0, 0), 0));
    for (int i = 0; i < 16; ++i)
        d->idleStep();
    run(3.0);
    d->wakeUp(true, true);
    EXPECT_EQ(stats->lastValue("GoHibernate", nullptr), asleep + 1);
    EXPECT_EQ(stats->lastValue("StopHibernate", nullptr), awake + 1);

    host->maybeDeleteDira(220);
    EXPECT_EQ(host->findDira(220), nullptr);
    EXPECT_EQ(stats->lastValue("Sob", nullptr), sob);
    delete host;
    // The member must not keep a deleted pointer: a later delete of a null pointer does nothing,
    // one of the old pointer would free the host twice.
    host = nullptr;
    EXPECT_EQ(stats->lastValue("Clob", nullptr), clob);
}

TEST_F(HostManTest, RemoteClockIsTheHostsOwnWithoutConnections)
{
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    host->setEnvironment(henv->environment());
    auto* clock = static_cast<PixRemoteClock*>(henv->environment()->variable(StringId(u"timeRemoteClock")));
    // The host has several bases, so its address as a PixRemoteClock may differ from its own. It
    // is converted to that base first so that like is compared with like.
    EXPECT_EQ(clock, static_cast<PixRemoteClock*>(host));
    run(2.5);
    EXPECT_EQ(clock->time(), vq.clock.time());
    EXPECT_EQ(clock->latency(), 0.0);
    // The host lets go of the environment before it is deleted, or it would keep a pointer to
    // freed memory.
    host->setEnvironment(nullptr);
    henv->deleteMe();
}
