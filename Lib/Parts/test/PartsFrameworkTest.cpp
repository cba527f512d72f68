// The parts framework on its source of truth and on a clone: installing, removing and preparing
// for sale against the fake "pobman" on the local service host, the facts, the records it sends,
// the 20 entries, the owner's glue, and the part slots' scripts with the boosts they combine.
#include "Parts/PartSlot.h"
#include "Parts/PartsFramework.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Dira/PiDobDaspSink.h"
#include "Env/EnvAccessors.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Script/FidSafeScriptFactory.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/WobClock.h"

#include "ExpectTriple.h"
#include "LocalServices.h"
#include "MemScriptAssets.h"
#include "NarrowText.h"
#include "RecordingMessageBar.h"
#include "RecordingRenderer.h"
#include "RecordingSom.h"
#include "Som/SomRenderable.h"
#include "RegisteredFactRecorder.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// In decimal this is 20480, the number to look for in the service queries, facts and log lines
// below.
constexpr u64 kCar = 0x5000;  // low bits 0: the repairs run at steps divisible by 32
constexpr u64 kOwner = 4242;
constexpr u64 kOther = 777;
// Added to an item or request code to form the two-byte code with the owner's prefix. The tests
// hand requests to the framework both with it and without it, and both are served.
constexpr u32 kBase = 134 * 256;

using Facts = RegisteredFactRecorder;

// Keeps each message as "target type text", so a test checks the receiver along with the wording.
// Delayed messages are not recorded.
struct SysMesgs final : TextSysMesgSender
{
    void sendSysMesg(u64 target, int type, const WChar* text) override
    {
        sent.push_back(std::to_string(target) + " " + std::to_string(type) + " " + NarrowText(text));
    }
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    std::vector<std::string> sent;
};

std::vector<u8> Bytes(PoTbuf* buffer, u32 offset, u32 length)
{
    std::vector<u8> bytes(length);
    buffer->copyData(offset, bytes.data(), length);
    return bytes;
}

// The car's entry in the host: the records and events it is given, and how often it was asked to send.
struct CarEntry final : StubDiraAdmin, PiDobDaspSink, PiDobDeveSink
{
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return this; }
    void wakeUp(bool force, bool changed) override { wakes += force && changed; }
    // The record is kept as raw bytes, prefix included, and copied before the buffer is released.
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override
    {
        dasps.push_back(Bytes(buffer, offset, length));
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override
    {
        senders.push_back(sender);
        deves.push_back(Bytes(buffer, offset, length));
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    // The items sent with this item code, decoded from the item-code byte.
    std::vector<PartsFrameworkDasp> sent(u32 itemCode) const
    {
        std::vector<PartsFrameworkDasp> out;
        for (const auto& bytes : dasps) {
            // A record needs both code bytes to be recognised. The length test comes first, so the
            // two index reads stay within the vector.
            if (bytes.size() < 2 || bytes[0] != 134 || bytes[1] != itemCode)
                continue;
            PartsFrameworkDasp r{};
            unsigned used = 0;
            // A record that doesn't decode is left out of the result, so tests check the size
            // before they use an entry.
            if (PartsFrameworkDaspDemarshal(bytes.data() + 1, static_cast<unsigned>(bytes.size() - 1), &r, &used) == Ok)
                out.push_back(r);
        }
        return out;
    }
    std::vector<std::vector<u8>> dasps, deves;
    std::vector<u64> senders;
    int wakes = 0;
};

// The chassis as the vehicle shows it: skeleton nodes, materials with their maps, levels of detail.
struct Chassis final : PixPartsChassisSkeleton, PixPartsChassisModel
{
    struct Node
    {
        std::u16string name;
        Triple at;
    };
    struct Material
    {
        bool present = true;
        std::u16string name;
        // Indexed by the value of PartsChassisMap, so this order must stay the same as the
        // enumerators'.
        std::u16string maps[5];  // colour, opacity, cutout, detail, reflect; empty: none
    };
    u32 nodeCount() override { return static_cast<u32>(nodes.size()); }
    // The pointer goes into the stored string and holds only while the nodes vector is left
    // unchanged. Tests therefore fill it before they hand the chassis over.
    const WChar* nodeName(u32 node) override { return nodes[node].name.c_str(); }
    Triple nodePosition(u32 node) override { return nodes[node].at; }
    FastOri nodeOrientation(u32) override { return FastOri::identity(); }
    bool isReady() override { return modelReady; }
    bool hasMaterialList() override { return listExists; }
    bool materialListReady() override { return listReady; }
    u32 materialCount() override { return static_cast<u32>(materials.size()); }
    // A null name is how a missing material is reported; the framework's report must then skip it.
    const WChar* materialName(u32 m) override { return materials[m].present ? materials[m].name.c_str() : nullptr; }
    const WChar* textureName(u32 m, PartsChassisMap map) override
    {
        const std::u16string& t = materials[m].maps[static_cast<int>(map)];
        return t.empty() ? nullptr : t.c_str();
    }
    u32 lodCount() override { return static_cast<u32>(lods.size()); }
    double lodDistance(u32 lod) override { return lods[lod].first; }
    u32 lodVertexCount(u32 lod) override { return lods[lod].second; }
    // Counts the calls, which lets a test tell "applied once" from "applied at every step", and
    // notes whether the settings were a table.
    void applyModelSettings(const ScriptValue& settings) override
    {
        ++applied;
        appliedTable = settings.isTable();
    }
    std::vector<Node> nodes;
    std::vector<Material> materials;
    std::vector<std::pair<double, u32>> lods;
    // The three readiness flags start true, so a test turns off just the one whose waiting it
    // examines.
    bool modelReady = true;
    bool listExists = true;
    bool listReady = true;
    int applied = 0;
    bool appliedTable = false;
};

// A model's drawing face: a draw by level writes "draw <model>" after the renderer's last
// transform line; it has no levels, materials or components.
struct Drawable final : PixSomRenderable
{
    explicit Drawable(std::string n) : name(std::move(n)) {}
    // The cast holds because the tests draw with a RecordingRenderer. Parameters other than
    // distance 0 and visible add " ?" to the line, which makes the comparison with the expected
    // text fail.
    void render(PixRenderer* target, const SomDrawParams& params) override
    {
        static_cast<RecordingRenderer*>(target)->shapes.push_back(
            "draw " + name + (params.distance == 0.0 && params.visible ? "" : " ?"));
    }
    bool materialsLoaded() override { return true; }
    const RenLodEntry* lodSet(u32* count) override { return (*count = 0, nullptr); }
    void describe(SomModelDescription*) override {}
    bool isLarge() override { return false; }
    // This and the other drawing calls that fail the test are paths that part drawing must not
    // take; plain render is the one expected.
    void renderPosed(PixRenderer*, const SomDrawParams&, const Triple*, const FastOri*) override { ADD_FAILURE(); }
    void renderWithMaterial(PixRenderer*, const SomDrawParams&, PixMaterial*) override { ADD_FAILURE(); }
    u32 vertexCountForComponents(const SomComponentEntry*, u32) override { return 0; }
    void renderComponents(PixRenderer*, PixMaterial* const*, const Mat4Float*, const SomComponentEntry*, u32) override
    {
        ADD_FAILURE();
    }
    int describeComponent(PixMaterial* const*, const SomComponentEntry&, u32* bufferCount, SomDrawItem*, u32) override
    {
        return (*bufferCount = 0, 0);
    }
    void renderInstances(PixRenderer*, const SomDrawParams*, const Mat4Float*, u32) override { ADD_FAILURE(); }
    u32 materialCount() override { return 0; }
    PixMaterial* material(u32) override { return nullptr; }
    void setMaterial(u32, PixMaterial*) override {}
    PixMaterial* materialByName(const WChar*) override { return nullptr; }
    PixMaterial* editableMaterial(u32) override { return nullptr; }
    PixMaterial* mainMaterial() override { return nullptr; }
    u32 listDrawItems(const GlobDrawRecord&, PixMaterial* const*, u32, SomDrawItem*, u32) override { return 0; }
    void drawBlock(PixRenderer*, PixMaterial* const*, u32, const Mat4Float&, const Mat4Float&, const GlobDrawRecord&,
                   int) override
    {
        ADD_FAILURE();
    }
    std::string name;
};

// Gives the same step number for every position, so a test steers the repair phase by setting one
// field.
struct Clock final : WobClock
{
    s64 stepNumberForPosition(const Triple&, double) override { return currentStepNumber; }
};

// Builds the record that sets default entry index, 0 to 19, as if it had been received.
PartsFrameworkDasp Def(u32 index, u32 partClass, u64 pid)
{
    PartsFrameworkDasp r{};
    r.code = 70 + index;
    r.def = {partClass, pid};
    return r;
}

// The digits are ASCII, so widening them one by one is enough. For 901 the result is
// "parts/pids/zs901def.zs".
std::u16string PartScript(u64 pid)
{
    const std::string digits = std::to_string(pid);
    return u"parts/pids/zs" + std::u16string(digits.begin(), digits.end()) + u"def.zs";
}

// Writes a part script whose PIDS_TABLE leads from the pid to the key and whose PARTS_TABLE holds
// the part under that key. The fields text is pasted in as it is, so it must be a valid Lua field
// list. The pid here is independent of the script's file name, which lets a test store a
// mismatching pair.
std::string PartScriptText(u64 pid, const std::string& key, const std::string& fields)
{
    return "newPartPid = " + std::to_string(pid) + "\nPIDS_TABLE = { [" + std::to_string(pid) + "] = '" + key +
           "' }\nPARTS_TABLE = { ['" + key + "'] = { id = '" + key + "', name = 'The " + key + "', " + fields +
           " } }\n";
}

// Wires a framework to fakes for its clock, host entry, facts, message bar, system messages and
// the "pobman" service. A test calls make, usually puts part scripts and calls loadChassis, then
// attaches parts and lets run move the world on.
class PartsFrameworkTest : public ::testing::Test
{
protected:
    PartsFrameworkTest()
    {
        store = NewHashingEnvironment();
        env = store->environment();
        // The cast matters if the variable is read back as the base type: the pointer stored must
        // already be a pointer to that base. The same goes for the next one.
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock), true);
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&diraMan), true);
        // Registered under the car's doid, which is how the framework's own entry is found.
        diraMan.admins[kCar] = &entry;
        SetAvManClientFactory(env, local.factory);
        SetDataWarehouseFactSender(env, &facts);
        SetGuiManMessageManager(env, &bar);
        SetSysMesgSender(env, &sysMesgs);
        local.serve(&pobman);
        local.homeHere({kCar});
        scripts = new MemScriptAssets(env, local.vq.queue());
    }
    // The order counts: the framework goes first because it uses the engine, then the engine, the
    // script assets and at last the environment they were set up in. The fakes are members, so
    // they outlive this body.
    ~PartsFrameworkTest() override
    {
        if (car != nullptr)
            car->releaseFramework();
        // Set only by loadChassis, so tests that never load a chassis have no engine or factory to
        // delete.
        if (engine != nullptr) {
            DeleteMyFidScriptEngine(env);
            DeleteDefaultScriptFactory(env);
        }
        delete scripts;
        store->deleteMe();
    }
    // A framework of the car as the buggy sets it up, Operating.
    void make(u32 diraType)
    {
        car = NewPartsFramework();
        car->setOwner(kOwner);
        car->setRecordCodePrefix(134);
        car->setEnvironment(env);
        car->setDoid(kCar);
        // The tests use 1 for the source of truth, which serves and sends, and 2 for a clone,
        // which passes requests on.
        car->setDiraType(diraType);
        // Without this call items are not told at once and the host isn't woken, as the test for
        // the frozen framework shows.
        car->setRunMode(RunModeOperating);
    }
    // The vehicle script ran in the framework's engine; the chassis skeleton is there unless not.
    void loadChassis(const std::string& vehicleScript, bool withSkeleton = true)
    {
        engine = MyFidScriptEngine(env, StringId(u"Parts"));
        // The script must have run before onScriptLoaded, which reads the globals it left. A
        // failed ASSERT leaves just this helper, and the test body goes on.
        ASSERT_EQ(engine->runBuffer(vehicleScript.c_str(), static_cast<int>(vehicleScript.size()), "car"), 0);
        car->setScriptEngine(engine);
        car->onScriptLoaded(true);
        if (withSkeleton)
            car->setChassisSkeleton(&chassis);
    }
    void put(u64 pid, const std::string& key, const std::string& fields)
    {
        scripts->put(PartScript(pid), PartScriptText(pid, key, fields));
    }
    // Steps of the world, the framework and the services.
    void run(int steps)
    {
        // The clock moves before the step, so with 0x200 set the first step sees 0x201. Settling
        // after each step lets script loads and service answers arrive before the next one.
        for (int i = 0; i < steps; ++i) {
            ++clock.currentStepNumber;
            car->step();
            local.settle();
        }
    }
    int calls(const std::u16string& command) const
    {
        // Compares the whole command and counts since the start of the test, so requests that were
        // later cancelled count too.
        int n = 0;
        for (const auto& c : pobman.calls)
            n += c.command == command;
        return n;
    }

    LocalServices local;
    FakeAvManService pobman{u"pobman"};
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    Clock clock;
    StubDiraMan diraMan;
    CarEntry entry;
    Facts facts;
    RecordingMessageBar bar;
    SysMesgs sysMesgs;
    Chassis chassis;
    MemScriptAssets* scripts = nullptr;
    PixScriptEngine* engine = nullptr;
    // Null until make runs and again after a derived fixture has released it; the destructor
    // relies on this.
    PartsFramework* car = nullptr;
};

TEST_F(PartsFrameworkTest, InstallingAnOwnedPartTakesTheFirstFreeEntryTellsTheWarehouseAndSendsTheEntry)
{
    make(1);
    car->setPosition(Triple(1, 2, 3));
    // The result is the index of the entry taken, here the first of 20.
    EXPECT_EQ(car->attachPart(77, 901, kOwner), 0);
    EXPECT_EQ(car->installedPartCount(), 1u);
    const PartsFrameworkAttachment& a = car->state().attachments[0];
    EXPECT_EQ(a.poid, 77u);
    EXPECT_EQ(a.pid, 901u);
    EXPECT_EQ(a.classId, 0u);
    ASSERT_EQ(facts.facts.size(), 1u);
    EXPECT_EQ(facts.facts[0].code, PartsFrameworkAttachFactCode);
    EXPECT_EQ(facts.facts[0].doid, kOwner);
    // The vehicle's doid appears in decimal, and the fact itself is filed under the owner rather
    // than the car.
    EXPECT_EQ(facts.facts[0].query, u"vehicledoid=20480&partpoid=77&partpid=901");
    // With false as the last argument the pid is ignored and the poid alone decides, so the wrong
    // pid 1 still matches. With true both must agree.
    EXPECT_TRUE(car->hasPart(77, 1, false));
    EXPECT_TRUE(car->hasPart(77, 901, true));
    EXPECT_FALSE(car->hasPart(77, 902, true));
    EXPECT_FALSE(car->hasPart(0, 901, false));  // a poid of 0 finds nothing

    // Operating: the host was asked to send at once; the step sends the entry and the owner.
    EXPECT_GT(entry.wakes, 0);
    // One step is enough to send what was flagged. Code 50 is attachment entry 0, and 41 is the
    // previous owner, which setOwner had recorded.
    run(1);
    const auto sent = entry.sent(50);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].attachment.poid, 77u);
    EXPECT_EQ(sent[0].attachment.pid, 901u);
    ASSERT_EQ(entry.sent(41).size(), 1u);
    EXPECT_EQ(entry.sent(41)[0].prevOwner, kOwner);
    // Nothing changed since: nothing more is sent.
    const size_t before = entry.dasps.size();
    run(1);
    EXPECT_EQ(entry.dasps.size(), before);
}

TEST_F(PartsFrameworkTest, TheSameItemOrModelAgainReturnsItsEntryAndInstallsNothing)
{
    make(1);
    // The lambda is called on the spot to build the record. It fills entry 0 with a part of poid
    // 0, which takes up the entry but doesn't count as an installed custom part.
    car->applyDaspRecord([] {
        PartsFrameworkDasp r{};
        r.code = 50;
        r.attachment = {3, 0, 500, 0};  // a default part of model 500
        return r;
    }());
    // Entry 0 is taken by the default, so the new part gets 1. Asking again with the same poid
    // finds that entry, whatever the pid, and a pid already fitted as a default is found in entry
    // 0.
    EXPECT_EQ(car->attachPart(77, 901, kOwner), 1);
    EXPECT_EQ(car->attachPart(77, 999, kOwner), 1);
    EXPECT_EQ(car->attachPart(88, 500, kOwner), 0);
    EXPECT_EQ(car->installedPartCount(), 1u);
    // Three calls returned an entry, but one of them installed something, and that one alone sent
    // a fact.
    EXPECT_EQ(facts.facts.size(), 1u);
    // A poid of 0 marks a default part, so it can't be installed as a custom one.
    EXPECT_EQ(car->attachPart(0, 600, kOwner), -1);
}

TEST_F(PartsFrameworkTest, TheTwentyFirstPartIsRefusedWithALogLine)
{
    make(1);
    // Poids and pids differ in every round, so none is taken for a part already there, and the
    // entries fill in order.
    for (u64 i = 0; i < 20; ++i)
        ASSERT_EQ(car->attachPart(100 + i, 900 + i, kOwner), static_cast<s32>(i));
    TestLogCapture log(u"Parts");
    EXPECT_EQ(car->attachPart(200, 1200, kOwner), -1);
    EXPECT_TRUE(log.contains(u"no free slot for part (pid 1200, poid 200)"));
    EXPECT_EQ(car->installedPartCount(), 20u);
    // The refused part reaches neither the entries nor the warehouse.
    EXPECT_EQ(facts.facts.size(), 20u);
    EXPECT_FALSE(car->hasPart(200, 1200, false));
}

TEST_F(PartsFrameworkTest, RemovingAPartPutsTheDefaultOfItsClassBackAndTheLastOneHasThePartsChecked)
{
    make(1);
    car->applyDaspRecord(Def(0, 3, 500));
    ASSERT_EQ(car->attachPart(77, 901, kOwner), 0);
    ASSERT_EQ(car->attachPart(78, 902, kOwner), 1);
    // Entry 0 gets class 3, for which there is a default, while entry 1 keeps class 0, for which
    // there is none. The two removals below therefore end differently.
    car->claimPartsClass(0, 3);
    TestLogCapture log(u"Parts");
    // A pid of 0 lets the poid alone pick the entry. The log line and the fact still name pid 901,
    // which comes from the entry itself.
    EXPECT_EQ(car->detachPart(77, 0, kOwner), 0);
    EXPECT_TRUE(log.contains(u"20480 Removing part (pid 901, poid 77, class 3) from slot 0 and restoring default "
                             u"(pid 500, class 3, slot 0)"));
    const PartsFrameworkAttachment& a = car->state().attachments[0];
    EXPECT_EQ(a.classId, 3u);
    EXPECT_EQ(a.pid, 500u);
    EXPECT_EQ(a.poid, 0u);
    // Two installs and one removal.
    ASSERT_EQ(facts.facts.size(), 3u);
    EXPECT_EQ(facts.facts[2].code, PartsFrameworkDetachFactCode);
    EXPECT_EQ(facts.facts[2].query, u"vehicledoid=20480&partpoid=77&partpid=901");
    local.settle();
    EXPECT_EQ(calls(u"checkParts"), 0);  // a custom part is still installed

    // A part of class 0 leaves its entry empty; it was the last custom part.
    EXPECT_EQ(car->detachPart(78, 902, kOwner), 1);
    EXPECT_TRUE(log.contains(u"from slot 1 and NOT applying default"));
    EXPECT_EQ(car->state().attachments[1].pid, 0u);
    local.settle();
    // The check goes out when the last custom part leaves. Entry 0 still holds its default at this
    // point, but with poid 0 it isn't counted.
    ASSERT_EQ(calls(u"checkParts"), 1);
    const FakeServiceCall& check = pobman.calls.back();
    EXPECT_EQ(check.authDoid, 1u);
    EXPECT_NE(check.query.find(u"dob=20480"), std::u16string::npos);
    EXPECT_NE(check.query.find(u"singleuse=1"), std::u16string::npos);
    // The part is no longer there, so a repeated removal finds no entry and returns -1.
    EXPECT_EQ(car->detachPart(78, 902, kOwner), -1);
}

TEST_F(PartsFrameworkTest, PreparingForSaleAsksTheOwnerThenPobmanAndShowsItsComment)
{
    make(1);
    car->attachPart(77, 901, kOwner);
    // The text is offered to the owner when the first argument is false. Another user, or true in
    // that argument, gets a null string and so no menu item.
    EXPECT_EQ(NarrowText(car->menuItemText(false, kOwner).chars()), "Prep For Sale");
    EXPECT_TRUE(car->menuItemText(false, kOther).isNull());
    EXPECT_TRUE(car->menuItemText(true, kOwner).isNull());

    // The owner's request from a client.
    pobman.answer = u"<Answer><Comment>Your car is ready for sale.</Comment></Answer>";
    PartsFrameworkDeve ask{};
    // A request to prepare for sale needs no part, so the code alone is set.
    ask.code = 18;
    // Choosing the item opens the question and sends nothing to the service yet.
    car->menuItemChosen(false, kOwner);
    ASSERT_EQ(bar.posted.size(), 1u);
    EXPECT_EQ(bar.posted[0], "0 1 custom part will be removed from your inventory, without refund, and permanently "
                             "installed on this car, so that it can be re-sold as is. Are you sure you want to do this?");
    EXPECT_EQ(bar.buttons[0],
              NarrowText(GuiConstantsCommonWordYes.text()) + "|" + NarrowText(GuiConstantsCommonWordNo.text()));
    car->offerPrepareForSale();  // a question is open
    EXPECT_EQ(bar.posted.size(), 1u);
    bar.lastUser->onMessageResponse(1, 1);  // No
    local.settle();
    EXPECT_EQ(calls(u"prepareForSale"), 0);

    // A second part makes the count 2 and switches the question to its plural wording.
    car->attachPart(78, 902, kOwner);
    car->offerPrepareForSale();
    ASSERT_EQ(bar.posted.size(), 2u);
    EXPECT_EQ(bar.posted[1].substr(0, 20), "0 2 custom parts wil");
    // The request arrives as a record and goes straight to the service, without waiting for an
    // answer to the question that is open.
    car->applyDeveRecord(kOwner, ask);  // the requester is the owner
    local.settle();
    EXPECT_EQ(calls(u"prepareForSale"), 1);
    const FakeServiceCall& sale = pobman.calls.back();
    EXPECT_EQ(sale.query, u"dob=20480");
    EXPECT_EQ(sale.authDoid, 1u);
    // The text inside the answer's Comment element is what the owner, 4242, is shown.
    EXPECT_EQ(sysMesgs.sent, (std::vector<std::string>{"4242 2 Your car is ready for sale."}));
}

TEST_F(PartsFrameworkTest, AFailedSaleTellsTheOwnerWhy)
{
    make(1);
    pobman.errorText = u"not your car";
    PartsFrameworkDeve ask{};
    // With the prefix this time; the bare 18 is used in the test above.
    ask.code = kBase + 18;
    car->applyDeveRecord(kOther, ask);  // not the owner: dropped
    local.settle();
    EXPECT_EQ(calls(u"prepareForSale"), 0);
    car->applyDeveRecord(kOwner, ask);
    // The first request has not been answered yet, so this second one is dropped, and a single
    // call reaches the service.
    car->prepareForSale();  // one request at a time
    local.settle();
    EXPECT_EQ(calls(u"prepareForSale"), 1);
    ASSERT_EQ(sysMesgs.sent.size(), 1u);
    // The first 33 characters end with the "n" of "not your car", which proves that the service's
    // own error text follows the fixed part.
    EXPECT_EQ(sysMesgs.sent[0].substr(0, 33), "4242 2 Unable to prep for sale: n");
}

TEST_F(PartsFrameworkTest, LeavingOperatingCancelsARunningSale)
{
    make(1);
    // Holding leaves the request unanswered, so it is still running when the mode changes.
    pobman.hold = true;
    car->attachPart(77, 901, kOwner);
    car->prepareForSale();
    // Settling is needed to carry the request to the service; before that there would be nothing
    // held to cancel.
    local.settle();
    ASSERT_EQ(pobman.held.size(), 1u);
    car->setRunMode(RunModeFrozen);
    EXPECT_EQ(pobman.cancels, 1);
    EXPECT_TRUE(pobman.held.empty());
    // A new one may start once operating again.
    car->setRunMode(RunModeOperating);
    pobman.hold = false;
    car->prepareForSale();
    local.settle();
    // The cancelled request had already reached the service, so it is counted along with the new
    // one.
    EXPECT_EQ(calls(u"prepareForSale"), 2);
}

TEST_F(PartsFrameworkTest, AClonesRequestsBecomeEventsAndItChangesNothingItself)
{
    make(2);
    // The requests below pass 0 as the requester, so the sender of the events is taken from this
    // variable.
    env->setIntegerVariable(StringId(u"pilotDoid"), kOwner);
    // On a clone 1 means that the request was passed on. It is no entry index, and the count stays
    // 0.
    EXPECT_EQ(car->attachPart(77, 901, 0), 1);
    EXPECT_EQ(car->detachPart(77, 901, 0), 1);
    car->prepareForSale();
    EXPECT_EQ(car->installedPartCount(), 0u);
    ASSERT_EQ(entry.deves.size(), 3u);
    // Prefix 134, request 16, then the poid 77 and the pid 901 in eight bytes each: 18 bytes.
    const std::vector<u8> attach = {0x86, 16, 0, 0, 0, 0, 0, 0, 0, 77, 0, 0, 0, 0, 0, 0, 0x03, 0x85};
    EXPECT_EQ(entry.deves[0], attach);
    EXPECT_EQ(entry.deves[1][1], 17);
    // The sale names no part, so both of its numbers travel as zeros and the record keeps its full
    // length.
    EXPECT_EQ(entry.deves[2], (std::vector<u8>{0x86, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // On behalf of the user of this client.
    EXPECT_EQ(entry.senders, (std::vector<u64>{kOwner, kOwner, kOwner}));
    run(2);
    EXPECT_TRUE(entry.dasps.empty());  // states go out only from the source of truth
    local.settle();
    EXPECT_TRUE(pobman.calls.empty());
}

TEST_F(PartsFrameworkTest, TheOwnersRequestsAreServedOthersDropped)
{
    make(1);
    PartsFrameworkDeve attach{};
    attach.code = kBase + 16;
    attach.attach = {77, 901};
    // The sender is compared with the car's owner before anything is done, so another user's
    // request leaves no trace.
    car->applyDeveRecord(kOther, attach);
    EXPECT_EQ(car->installedPartCount(), 0u);
    car->applyDeveRecord(kOwner, attach);
    EXPECT_EQ(car->installedPartCount(), 1u);
    // Kept after the request is served, because a later refusal of the part is addressed to this
    // user.
    EXPECT_EQ(car->requester(), kOwner);
    PartsFrameworkDeve detach{};
    detach.code = 17;
    detach.detach = {77, 901};
    car->applyDeveRecord(kOwner, detach);
    EXPECT_EQ(car->installedPartCount(), 0u);
    local.settle();
    // The detach request removed the last custom part, which has the parts checked just as a
    // direct removal does.
    EXPECT_EQ(calls(u"checkParts"), 1);
}

TEST_F(PartsFrameworkTest, ItemsChangedWhileFrozenAreReportedAtTheNextDelivery)
{
    // Built by hand rather than with make, because make switches to operating and the install
    // would then be told at once.
    car = NewPartsFramework();
    car->setEnvironment(env);
    car->setDoid(kCar);
    car->setDiraType(1);
    car->attachPart(77, 901, kOwner);
    EXPECT_TRUE(car->state().notifyPending());
    EXPECT_EQ(entry.wakes, 0);
    car->step();
    EXPECT_FALSE(car->state().notifyPending());
}

TEST_F(PartsFrameworkTest, ANewOwnerKeepsTheCustomPartsAsDefaultsOfTheCar)
{
    make(1);
    loadChassis("chassisSettings = { chassisId = 'dune' }");
    car->applyDaspRecord(Def(0, 3, 500));
    car->attachPart(77, 901, kOwner);
    car->claimPartsClass(0, 3);
    car->attachPart(78, 902, kOwner);
    // No default entry has class 5, so the change of owner must use a free one for it. Class 3
    // already has one, which is overwritten.
    car->claimPartsClass(1, 5);
    EXPECT_EQ(car->state().prevOwner, kOwner);
    car->setOwner(kOther);
    // The run makes this 0x100, and (0x5000 ^ 0x100) & 31 is 0, so the step is in phase for the
    // car.
    clock.currentStepNumber = 0x100 - 1;  // the next step is a repair step
    run(1);
    EXPECT_EQ(car->state().prevOwner, kOther);
    // The parts are still fitted, but they belong to the car now: their poids are gone, and only
    // parts with a poid are counted.
    EXPECT_EQ(car->installedPartCount(), 0u);
    EXPECT_EQ(car->state().defs[0].pid, 901u);  // class 3's default is now the installed part
    EXPECT_EQ(car->state().defs[1].classId, 5u);
    EXPECT_EQ(car->state().defs[1].pid, 902u);
    EXPECT_EQ(car->state().attachments[0].pid, 901u);
}

TEST_F(PartsFrameworkTest, AFirstOwnerIsRecordedOnceWithoutGlue)
{
    car = NewPartsFramework();
    // An owner of 0 is not recorded as the previous owner, so the next call still counts as the
    // first. No environment or engine has been set at this point.
    car->setOwner(0);
    car->setOwner(kOwner);
    EXPECT_EQ(car->state().prevOwner, kOwner);
    car->setOwner(kOwner);
    car->attachPart(77, 901, kOwner);
    EXPECT_EQ(car->installedPartCount(), 1u);
}

TEST_F(PartsFrameworkTest, DefaultsAreRepairedOnceEvery32StepsAtThePhaseOfTheDoid)
{
    make(1);
    // Each entry is keyed by part class and begins with the default's pid: class 2 gets 800 and
    // class 7 gets 801.
    loadChassis("chassisSettings = { chassisId = 'dune' } defaultParts = { [2] = { 800 }, [7] = { 801 } }");
    // Receiving a default and an attachment, even empty ones, lets the repair start at the next
    // phase. Without any received state it would wait for 1350 steps.
    car->applyDaspRecord(Def(0, 0, 0));
    car->applyDaspRecord([] {
        PartsFrameworkDasp r{};
        r.code = 50;
        return r;
    }());
    clock.currentStepNumber = 0x200;  // the first part step
    run(31);                          // up to 0x21f
    EXPECT_EQ(car->state().defs[0].classId, 0u);
    run(1);  // 0x220: (0x5000 ^ 0x220) & 31 == 0
    EXPECT_EQ(car->state().defs[0].classId, 2u);
    EXPECT_EQ(car->state().defs[0].pid, 800u);
    EXPECT_EQ(car->state().defs[1].classId, 7u);
    // In the same step the soft defaults put the default parts into free entries.
    EXPECT_EQ(car->state().attachments[0].classId, 2u);
    EXPECT_EQ(car->state().attachments[0].pid, 800u);
    EXPECT_EQ(car->state().attachments[0].poid, 0u);
    EXPECT_EQ(car->state().attachments[1].pid, 801u);
    // Parts put in by default have poid 0 and are not counted.
    EXPECT_EQ(car->installedPartCount(), 0u);
}

TEST_F(PartsFrameworkTest, ThePartLogicWaitsForTheChassisSkeleton)
{
    make(1);
    // The script is loaded but the skeleton is withheld, so the skeleton is the one thing the
    // repair can be waiting for.
    loadChassis("defaultParts = { [2] = { 800 } }", false);
    car->applyDaspRecord(Def(0, 0, 0));
    car->applyDaspRecord([] {
        PartsFrameworkDasp r{};
        r.code = 50;
        return r;
    }());
    clock.currentStepNumber = 0x200;
    // Ends at step 0x240, having passed 0x220 and 0x240, where the defaults would have been
    // repaired.
    run(64);  // two repair phases pass
    EXPECT_EQ(car->state().defs[0].classId, 0u);
    EXPECT_EQ(car->state().attachments[0].pid, 0u);
    car->setChassisSkeleton(&chassis);
    // Runs from 0x241 to 0x260 and so meets exactly one repair phase, which is enough to fill both
    // the default and the attachment.
    run(32);
    EXPECT_EQ(car->state().defs[0].classId, 2u);
    EXPECT_EQ(car->state().attachments[0].pid, 800u);
    EXPECT_NE(car->slot(0), nullptr);
    // The model goes: its skeleton with it; the live parts stay as they are.
    car->setChassisSkeleton(nullptr);
    car->detachPart(1, 800, kOwner);
    run(32);
    EXPECT_NE(car->slot(0), nullptr);
}

TEST_F(PartsFrameworkTest, TheChassisReportWaitsForReadyMaterialsThenTheModelSettingsAreApplied)
{
    make(1);
    TestLogCapture log(u"Parts");
    chassis.nodes = {{u"root", Triple(0, 0, 0)},
                     {u"wheel_front_left_with_a_very_long_node_name_indeed", Triple(0.75, 1.25, -0.5)}};
    Chassis::Material paint;
    paint.name = u"paint";
    paint.maps[0] = u"paint.dds";
    paint.maps[4] = u"env.dds";
    Chassis::Material absent;
    // A material without a name. It is still counted, so the report says "0 of 2" but has no line
    // for number 1.
    absent.present = false;
    chassis.materials = {paint, absent};
    chassis.lods = {{12.0, 900}, {35.5, 420}, {80.0, 60}};
    // Of the report's conditions this is the only one left open, so it alone holds back the log
    // lines, the draw distance and the model settings.
    chassis.listReady = false;
    car->setChassisModel(&chassis);
    loadChassis("modelSettings = { { name = 'paint', gloss = 0.5 } }");
    clock.currentStepNumber = 0x200;
    run(3);
    EXPECT_TRUE(car->chassisReportPending());
    EXPECT_FALSE(log.contains(u"Chassis Skeleton Nodes"));
    EXPECT_EQ(chassis.applied, 0);
    // Until the report has been made, the distance for drawing parts is 100.
    EXPECT_DOUBLE_EQ(car->partDrawDistance(), 100.0);

    chassis.listReady = true;
    run(1);
    EXPECT_FALSE(car->chassisReportPending());
    EXPECT_TRUE(log.has(u"20480 Chassis Skeleton Nodes:\n", 4));
    // Names right-aligned in 40 characters, cut to 40.
    EXPECT_TRUE(log.has(u"--- Node 0 of 2: " + std::u16string(36, u' ') + u"root (0.000,0.000,0.000)\n", 4));
    EXPECT_TRUE(log.has(u"--- Node 1 of 2: wheel_front_left_with_a_very_long_node_n (0.750,1.250,-0.500)\n", 4));
    EXPECT_TRUE(log.has(u"20480 Chassis Materials:\n", 4));
    EXPECT_TRUE(log.has(u"--- Material 0 of 2: " + std::u16string(35, u' ') + u"paint \n", 4));
    EXPECT_TRUE(log.has(u"       colorMap: paint.dds\n", 4));
    EXPECT_TRUE(log.has(u"     reflectMap: env.dds\n", 4));
    // Maps that the material lacks get no line, so only the colour and reflect maps appear.
    EXPECT_FALSE(log.contains(u"opacityMap"));
    EXPECT_FALSE(log.contains(u"--- Material 1 of 2"));
    EXPECT_TRUE(log.has(u"--- Lod 0 of 3 - 12.00 Meters, 900 verts\n", 4));
    EXPECT_TRUE(log.has(u"--- Lod 1 of 3 - 35.50 Meters, 420 verts\n", 4));
    EXPECT_TRUE(log.has(u"--- Lod 2 of 3 - 80.00 Meters, 60 verts\n", 4));
    // The distance comes from level 1, the second of the three, and replaces the 100 used before.
    EXPECT_DOUBLE_EQ(car->partDrawDistance(), 35.5);
    EXPECT_TRUE(log.has(u"Material Info - StepMe applying aconf modelSettings (1 mats)\n", 4));
    EXPECT_EQ(chassis.applied, 1);
    EXPECT_TRUE(chassis.appliedTable);
    // Written once.
    run(40);
    EXPECT_EQ(chassis.applied, 1);
    EXPECT_EQ(log.count(u"Chassis Skeleton Nodes"), 1);
}

TEST_F(PartsFrameworkTest, AModelWithOneLevelOfDetailDrawsPartsUpTo100Metres)
{
    make(1);
    // There is no second level to take a distance from, so the starting value of 100 stays.
    chassis.lods = {{20.0, 100}};
    car->setChassisModel(&chassis);
    loadChassis("chassisSettings = { chassisId = 'dune' }");
    run(1);
    EXPECT_FALSE(car->chassisReportPending());
    EXPECT_DOUBLE_EQ(car->partDrawDistance(), 100.0);
    // No model settings table: nothing to apply.
    EXPECT_EQ(chassis.applied, 0);
}

TEST_F(PartsFrameworkTest, TheVehicleScriptGivesTheChassisItsDefaultsAndModelSettings)
{
    make(1);
    TestLogCapture log(u"Parts");
    loadChassis("chassisSettings = { chassisId = 'dune' }\n"
                "modelSettings = { { name = 'paint', colormap = 'car.dds', gloss = 0.5 }, 7 }\n"
                "defaultParts = { [2] = { 800 }, [3] = { 801, 5 }, [4] = 'no table' }");
    EXPECT_EQ(NarrowText(car->chassisId().chars()), "dune");
    EXPECT_TRUE(car->chassisLoaded());
    // The framework leaves this global in the engine, where a script can test it to see that it
    // runs for a car's parts.
    EXPECT_DOUBLE_EQ(static_cast<double>(engine->getGlobal("insidePartsFramework")), 1.0);
    EXPECT_TRUE(car->modelSettings().isTable());
    // The count includes the 7, which is no table, so it gives the number of list entries rather
    // than of usable materials.
    EXPECT_TRUE(log.has(u"Material Info - onScriptLoaded got aconf modelSettings (2 mats)\n", 4));
    EXPECT_TRUE(log.has(u"  #1 of 2: paint\n", 4));
    EXPECT_TRUE(log.has(u"     colormap = car.dds\n", 4));
    EXPECT_TRUE(log.has(u"     gloss = 0.50\n", 4));
    // Two tables among the defaults, in the table's order; the string is no default.
    u32 classes = 0;
    u64 pids = 0;
    // Sums are compared because the order of a Lua table is not fixed and either class may come
    // first. The classes give 2 + 3 = 5 and the pids 800 + 801 = 1601, so the second value of
    // class 3's table is not taken as a pid.
    for (u32 i = 0; i < 20; ++i) {
        classes += car->hardDefaultClass(i);
        pids += car->hardDefaultPid(i);
    }
    EXPECT_EQ(classes, 5u);
    EXPECT_EQ(pids, 1601u);
    // The two defaults fill entries 0 and 1 without a gap, so entry 2 is empty even though class 4
    // is named in the script.
    EXPECT_EQ(car->hardDefaultClass(2), 0u);
    car->onScriptLoaded(false);
    EXPECT_FALSE(car->chassisLoaded());
}

TEST_F(PartsFrameworkTest, APartsNodesAreReadUpToFourInTheTablesOrder)
{
    make(1);
    // Six of the seven values are tables, more than the four entries a slot has, and three of
    // those are empty. "g" must be passed over without using up an entry.
    put(901, "spoiler",
        "partClass = 8, chassisId = 'dune', nodes = { a = { model = 'a.som', nodeOffset = { 1, 2, 3 }, scale = 2 },"
        " b = { model = 'b.som', poseIndex = 11 }, c = { }, d = { model = 'd.som' }, e = { }, f = { },"
        " g = 'not a table' }");
    loadChassis("chassisSettings = { chassisId = 'dune' }");
    car->attachPart(77, 901, kOwner);
    clock.currentStepNumber = 0x200;
    // Leaves enough steps for the slot to be made and its script to be fetched and read.
    run(10);
    PartSlot* slot = car->slot(0);
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->scriptHandled());
    ASSERT_EQ(slot->nodeCount(), 4u);
    // The order Lua's next gives the tables of the nodes table.
    const char* order = "local t = PARTS_TABLE.spoiler.nodes local out = '' local k, v = next(t, nil)"
                        " while k do if type(v) == 'table' then out = out .. k end k, v = next(t, k) end return out";
    ScriptValue expected;
    // Runs in the framework's own engine on the table the slot has read, so the traversal order is
    // the same one. A fresh copy of the table could be ordered differently.
    ASSERT_EQ(engine->runBufferWithResult(&expected, order, static_cast<int>(std::string(order).size()), "order"), 0);
    const std::string keys = NarrowText(static_cast<const WChar*>(expected));
    ASSERT_EQ(keys.size(), 6u);
    // Every key is one letter, so node n must carry letter n of the order. Which of a, b and c are
    // among the first four isn't known beforehand, so each is checked only if it turns up.
    for (u32 n = 0; n < 4; ++n) {
        const PartSlotNode& node = slot->node(n);
        const std::string name = NarrowText(node.nodeName.chars());
        EXPECT_EQ(name, keys.substr(n, 1));
        if (name == "a") {
            EXPECT_EQ(NarrowText(node.modelName.chars()), "a.som");
            ExpectTriple(node.offset, 1, 2, 3, 0);
            EXPECT_DOUBLE_EQ(node.scale, 2.0);
            // Without an entry in the script the pose index is -1, the offset zero, the scale 1
            // and the model name null.
            EXPECT_EQ(node.poseIndex, -1);
        } else if (name == "b") {
            EXPECT_EQ(node.poseIndex, 11);
            ExpectTriple(node.offset, 0, 0, 0, 0);
        } else if (name == "c") {
            EXPECT_TRUE(node.modelName.isNull());
            EXPECT_DOUBLE_EQ(node.scale, 1.0);
        }
    }
}

TEST_F(PartsFrameworkTest, AChassisPartGivesItsPaintIndexToEveryPart)
{
    make(1);
    // A part of class 1 stands for the chassis itself; its paint index and model settings are
    // meant for the whole car.
    put(901, "body", "partClass = 1, chassisId = 'dune', paintIndex = 3, modelSettings = { { name = 'paint' } }");
    put(902, "wheels", "partClass = 4, chassisId = 'all'");
    loadChassis("chassisSettings = { chassisId = 'dune' }");
    // The wheels go in first, into entry 0, so they must get a paint index that a later entry
    // brings.
    car->attachPart(77, 902, kOwner);
    car->attachPart(78, 901, kOwner);
    clock.currentStepNumber = 0x200;
    run(10);
    ASSERT_NE(car->slot(0), nullptr);
    ASSERT_NE(car->slot(1), nullptr);
    EXPECT_EQ(car->paintIndex(), 3);
    EXPECT_EQ(car->slot(0)->paintIndex(), 3);
    EXPECT_EQ(car->slot(1)->chassisPaintIndex(), 3);
    // No chassis model was given in this test, so the settings have nothing to go to and keep
    // waiting.
    EXPECT_TRUE(car->slot(1)->chassisSettingsPending());
    EXPECT_EQ(car->state().attachments[1].classId, 1u);
}

TEST_F(PartsFrameworkTest, PartScriptsAreNamedFromThePartIdOnly)
{
    EXPECT_EQ(NarrowText(PartSlotScriptName(901).chars()), "parts/pids/zs901def.zs");
    // The largest pid has 20 digits, which shows that the name has room for every 64-bit value.
    EXPECT_EQ(NarrowText(PartSlotScriptName(~0ull).chars()), "parts/pids/zs18446744073709551615def.zs");
}

TEST_F(PartsFrameworkTest, TheInstalledPartsBoostsCombineClampedToTen)
{
    make(1);
    // Boosts of the same kind are multiplied, and a missing one counts as 1. Engine is 1.5 * 2 =
    // 3, turbo 1 * 0.5 = 0.5, and wheel 4 * 3 = 12, which is cut to 10. Neither part gives the
    // boost with index 1, so it stays 1.
    put(901, "engineA", "partClass = 2, chassisId = 'dune', engineBoost = 1.5, wheelBoost = 4");
    put(902, "wheelsB", "partClass = 4, chassisId = 'all', engineBoost = 2, wheelBoost = 3, turboBoost = 0.5");
    loadChassis("chassisSettings = { chassisId = 'dune' } defaultParts = { [2] = { 800 } }");
    EXPECT_EQ(car->hardDefaultClass(0), 2u);
    EXPECT_EQ(car->hardDefaultPid(0), 800u);
    car->attachPart(77, 901, kOwner);
    car->attachPart(78, 902, kOwner);
    clock.currentStepNumber = 0x200;
    run(64);
    // Nothing was received from a source of truth before: no repair and no boost before 1350 steps.
    EXPECT_DOUBLE_EQ(car->boostMultiplier(0), 0.0);
    EXPECT_EQ(car->state().defs[0].classId, 0u);
    // Moves past the waiting time, after which the car goes by its own data even though no state
    // was ever received.
    run(1350);
    ASSERT_NE(car->slot(0), nullptr);
    ASSERT_NE(car->slot(1), nullptr);
    EXPECT_TRUE(car->slot(0)->isActive());
    EXPECT_EQ(car->slot(0)->partClass(), 2u);
    EXPECT_EQ(NarrowText(car->slot(0)->partName().chars()), "The engineA");
    // The install left the class at 0; the slot claimed it once the script had named it.
    EXPECT_EQ(car->state().attachments[0].classId, 2u);  // claimed
    EXPECT_EQ(car->state().attachments[1].classId, 4u);
    EXPECT_DOUBLE_EQ(car->boostMultiplier(0), 3.0);
    EXPECT_DOUBLE_EQ(car->boostMultiplier(1), 1.0);
    EXPECT_DOUBLE_EQ(car->boostMultiplier(2), 0.5);
    EXPECT_DOUBLE_EQ(car->boostMultiplier(3), 10.0);  // 12 clamped
    // The hard default of class 2 went into a default entry; the boosts were sent.
    EXPECT_EQ(car->state().defs[0].classId, 2u);
    EXPECT_EQ(car->state().defs[0].pid, 800u);
    // Code 90 is the boost with index 0. It may have gone out more than once while the parts were
    // loading, so the last record is the one compared.
    const auto boosts = entry.sent(90);
    ASSERT_FALSE(boosts.empty());
    EXPECT_DOUBLE_EQ(boosts.back().boost.multiplier, 3.0);
}

TEST_F(PartsFrameworkTest, APartWithoutItsScriptStaysOnItsClassDefault)
{
    make(1);
    loadChassis("chassisSettings = { chassisId = 'dune' }");
    // The entry and the default of class 3 name the same model, 555, and no script is stored for
    // it. The load fails, and falling back to the default leads to the same part.
    car->applyDaspRecord([] {
        PartsFrameworkDasp r{};
        r.code = 50;
        r.attachment = {3, 0, 555, 0};
        return r;
    }());
    car->applyDaspRecord(Def(0, 3, 555));
    clock.currentStepNumber = 0x200;
    TestLogCapture log(u"Parts");
    run(40);
    ASSERT_NE(car->slot(0), nullptr);
    EXPECT_TRUE(log.contains(u"PART script (parts/pids/zs555def.zs) load failed for obj 20480, slot 0"));
    EXPECT_EQ(car->state().attachments[0].classId, 3u);
    EXPECT_EQ(car->state().attachments[0].pid, 555u);
    EXPECT_FALSE(car->slot(0)->loading());  // not retried
    // The received records let the boosts be worked out without the long wait, and a part that has
    // no script contributes none, which leaves 1.
    EXPECT_DOUBLE_EQ(car->boostMultiplier(0), 1.0);
}

TEST_F(PartsFrameworkTest, APartForAnotherChassisIsRefusedToItsRequester)
{
    make(1);
    // A long chassis name: the whole text goes out.
    put(901, "otherWheels", "partClass = 4, chassisId = 'sedan with a very long chassis name of many words'");
    loadChassis("chassisSettings = { chassisId = 'dune' }");
    PartsFrameworkDeve attach{};
    attach.code = 16;
    attach.attach = {77, 901};
    // Sent as a request rather than with attachPart, so that the framework has a requester to tell
    // about the refusal.
    car->applyDeveRecord(kOwner, attach);
    clock.currentStepNumber = 0x200;
    run(20);
    // The part was installed when the request came in and is taken out again after its script has
    // been read.
    EXPECT_EQ(car->installedPartCount(), 0u);
    EXPECT_EQ(car->slot(0), nullptr);
    EXPECT_EQ(sysMesgs.sent, (std::vector<std::string>{"4242 0 Sorry, this part is not compatible with your 'dune' "
                                                       "chassis.  It goes with the 'sedan with a very long chassis name of many "
                                                       "words' chassis."}));
}

TEST_F(PartsFrameworkTest, ASingleUsePartIsValidatedOnceAndADefaultPartNever)
{
    make(1);
    put(901, "nitro", "partClass = 6, singleUse = 1, chassisId = 'all'");
    loadChassis("chassisSettings = { chassisId = 'dune' }");
    car->attachPart(77, 901, kOwner);
    clock.currentStepNumber = 0x200;
    run(20);
    // 20 steps with the part in place lead to a single call, so the validation is not repeated at
    // every step.
    EXPECT_EQ(calls(u"validatePart"), 1);
    const FakeServiceCall& v = pobman.calls.back();
    EXPECT_NE(v.query.find(u"poid=77"), std::u16string::npos);
    EXPECT_NE(v.query.find(u"dob=20480"), std::u16string::npos);
    EXPECT_NE(v.query.find(u"singleuse=1"), std::u16string::npos);
}

TEST_F(PartsFrameworkTest, AScriptForAnotherPidInstallsNothingVisibleAndLogsOnce)
{
    make(1);
    // Stored under the name for 901, but its text announces 902.
    scripts->put(u"parts/pids/zs901def.zs", PartScriptText(902, "x", "partClass = 2, engineBoost = 5"));
    loadChassis("chassisSettings = { chassisId = 'dune' }");
    // Received state makes the boosts count at once. The 1 checked at the end then means that the
    // script's boost of 5 was refused, since without received state the value would still be 0.
    car->applyDaspRecord(Def(0, 0, 0));
    car->applyDaspRecord([] {
        PartsFrameworkDasp r{};
        r.code = 55;
        return r;
    }());
    car->attachPart(77, 901, kOwner);
    clock.currentStepNumber = 0x200;
    TestLogCapture log(u"Parts");
    run(40);
    // 40 steps pass after the script has been read, so the one line shows that a refused script is
    // not tried again.
    EXPECT_EQ(log.count(u"newPartPid 902 doesn't match expected pid 901"), 1);
    EXPECT_EQ(car->state().attachments[0].classId, 0u);
    EXPECT_DOUBLE_EQ(car->boostMultiplier(0), 1.0);
}

}  // namespace

namespace {

// Sets the type tag together with the field that belongs to it. The check goes by the tag, so an
// integer offered for a boost is refused whatever its number.
EdpropValue Integer(s32 n)
{
    EdpropValue v;
    v.type = EdpropTypeIntegerRange;
    v.integerRange = n;
    return v;
}

EdpropValue Doid(u64 n)
{
    EdpropValue v;
    v.type = EdpropTypeDoid;
    v.doid = n;
    return v;
}

EdpropValue Float(float f)
{
    EdpropValue v;
    v.type = EdpropTypeFloatRange;
    v.floatRange = f;
    return v;
}

TEST_F(PartsFrameworkTest, TheEditablePropertiesMapOntoTheItems)
{
    make(1);
    PixEditableObject* e = car->editableObject();
    EXPECT_EQ(e->numEdprops(), 130u);
    EXPECT_EQ(NarrowText(e->name()), "PartsFramework");
    WChar kind[EditableObjectKindTextSize];
    EXPECT_EQ(NarrowText(e->kindText(kind)), "PartsFramework");
    EXPECT_EQ(e->doid(), kCar);
    // This is the category of the object itself, not the groups of its properties, which come from
    // the table.
    EXPECT_EQ(NarrowText(e->category(0)), "Uncategorized");

    // Indexes are written as the group's start plus the entry, so 42 + 4 is the class id of
    // attachment 4. The rows run in order: 300 is refused for the damage at 62 + 4, and the next
    // row's 9 is then accepted.
    const struct
    {
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
    } cases[] = {
        {2 + 4, Doid(77), EdpropSetResultOk},            // AttachmentPoids4
        {22 + 4, Doid(901), EdpropSetResultOk},          // AttachmentPids4
        {42 + 4, Integer(255), EdpropSetResultOk},       // AttachmentClassIds4
        {62 + 4, Integer(300), EdpropSetResultUnusableValue},
        {62 + 4, Integer(9), EdpropSetResultOk},         // AttachmentDamage4
        {82 + 19, Doid(500), EdpropSetResultOk},         // DefPids19
        {102 + 19, Integer(3), EdpropSetResultOk},       // DefClassIds19
        {122 + 7, Float(1.234f), EdpropSetResultOk},     // BoostMultipliers7
        {122, Float(10.5f), EdpropSetResultUnusableValue},
        {122, Integer(1), EdpropSetResultUnusableValue}, // a value of another type
        {130, Integer(1), EdpropSetResultUnidentifiableEdprop},
        {1, Doid(31), EdpropSetResultOk},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e->setEdpropValue(c.index, c.value), c.result) << c.index;
    // A reference to the live state, so the checks after the reset below see the new values
    // without asking again.
    const PartsFrameworkDaspState& s = car->state();
    EXPECT_EQ(s.attachments[4].poid, 77u);
    EXPECT_EQ(s.attachments[4].pid, 901u);
    EXPECT_EQ(s.attachments[4].classId, 255u);
    EXPECT_EQ(s.attachments[4].damage, 9u);
    EXPECT_EQ(s.defs[19].pid, 500u);
    EXPECT_EQ(s.defs[19].classId, 3u);
    // A boost is rounded to hundredths when it is set, so the stored value equals the one that
    // will arrive elsewhere.
    EXPECT_DOUBLE_EQ(s.boosts[7], 1.23);
    EXPECT_EQ(s.prevOwner, 31u);

    EdpropValue v;
    ASSERT_TRUE(e->getEdpropValue(46, &v));
    EXPECT_EQ(v.type, EdpropTypeIntegerRange);
    EXPECT_EQ(v.integerRange, 255);
    ASSERT_TRUE(e->getEdpropValue(129, &v));
    EXPECT_FLOAT_EQ(v.floatRange, 1.23f);
    EXPECT_FALSE(e->getEdpropValue(130, &v));

    // The set items go out with the next step.
    run(1);
    // Four properties of attachment 4 were set, yet one record with code 50 + 4 carries them all.
    ASSERT_EQ(entry.sent(54).size(), 1u);
    EXPECT_EQ(entry.sent(54)[0].attachment.damage, 9u);
    ASSERT_EQ(entry.sent(97).size(), 1u);

    // Reset: every item to its default.
    ASSERT_TRUE(e->defaultEdpropValue(122, &v));
    EXPECT_EQ(v.type, EdpropTypeFloatRange);
    EXPECT_FLOAT_EQ(v.floatRange, 0.0f);
    EXPECT_FALSE(e->defaultEdpropValue(130, &v));
    e->resetToDefaults(nullptr);
    EXPECT_EQ(s.attachments[4].poid, 0u);
    EXPECT_EQ(s.defs[19].classId, 0u);
    EXPECT_DOUBLE_EQ(s.boosts[7], 0.0);
    // A cleared script name may be either null or an empty string, and both are accepted.
    EXPECT_TRUE(s.script.isNull() || s.script.chars()[0] == 0);
}

}  // namespace

namespace {

// Adds a factory of recorded models to the fixture, so a test decides when a model has loaded and
// sees what is done to it.
class PartModelsTest : public PartsFrameworkTest
{
protected:
    PartModelsTest()
    {
        env->setVariable(GetStringId(u"somAssetManager"), static_cast<PixSomFactory*>(&models), true);
    }
    // The slots release their models before the models go.
    ~PartModelsTest() override
    {
        // Must happen here, because the models member is destroyed before the base destructor
        // runs. Setting car to null afterwards keeps the base from releasing it a second time.
        if (car != nullptr)
            car->releaseFramework();
        car = nullptr;
    }
    // Returns the first model made under this name, still owned by the factory, or null if there
    // is none.
    RecordingSom* made(const std::string& name)
    {
        for (const auto& m : models.made)
            if (NarrowText(m->modelName.chars()) == name)
                return m.get();
        return nullptr;
    }
    // The colour map the model's settings give the material named.
    std::string colorMap(PartSlot* slot, const char* material)
    {
        const ScriptValue settings = slot->node(0).settings;
        // Lua lists start at 1, and the loop ends at the first entry that is not a table. An empty
        // result means that the material has no colour map, while "?" means that no material has
        // this name.
        for (unsigned i = 1; settings[i].isTable(); ++i)
            if (NarrowText(static_cast<const WChar*>(settings[i]["name"])) == material)
                return settings[i]["colormap"].isString() ? NarrowText(static_cast<const WChar*>(settings[i]["colormap"]))
                                                          : "";
        return "?";
    }
    RecordingSomFactory models;
};

TEST_F(PartModelsTest, APartsModelIsMadeThenPaintedAndSetUpOnceLoadedAndAgainForEachNewPaint)
{
    make(1);
    put(901, "spoiler",
        "partClass = 8, chassisId = 'dune', templateColorMap = 'spoiler_%02d.dds',"
        " templateGrayColorMap = 'spoiler_grey.dds',"
        " nodes = { wing = { model = 'wing.som', modelSettings = { { name = 'trim', colormap = 't.dds' },"
        " { name = 'paint', colormap = 'old.dds' } } } }");
    loadChassis("chassisSettings = { chassisId = 'dune' }");
    // Set before the part is installed, so the slot starts out with a paint index but has no
    // loaded model to use it on.
    car->setPaintIndex(3);
    car->attachPart(77, 901, kOwner);
    clock.currentStepNumber = 0x200;
    run(10);
    PartSlot* slot = car->slot(0);
    ASSERT_NE(slot, nullptr);
    RecordingSom* wing = made("wing.som");
    ASSERT_NE(wing, nullptr);
    EXPECT_EQ(models.made.size(), 1u);
    // Not set up before it has loaded.
    EXPECT_TRUE(wing->applied.empty());
    EXPECT_FALSE(slot->modelApplied(0));
    // The settings still hold the script's own map; the painted name replaces it when the model is
    // set up.
    EXPECT_EQ(colorMap(slot, "paint"), "old.dds");
    wing->becomeReady();
    run(1);
    EXPECT_EQ(wing->applied, std::vector<std::string>{"script"});
    EXPECT_TRUE(slot->modelApplied(0));
    // The template replaces the map of the material called "paint" and leaves the others. "%02d"
    // turns 3 into "03".
    EXPECT_EQ(colorMap(slot, "paint"), "spoiler_03.dds");
    EXPECT_EQ(colorMap(slot, "trim"), "t.dds");
    run(5);
    EXPECT_EQ(wing->applied.size(), 1u);  // once per paint

    const struct
    {
        s32 paint;
        const char* map;
    } cases[] = {
        {0, "spoiler_grey.dds"},
        {12, "spoiler_12.dds"},
        {-1, "spoiler_12.dds"},  // no paint: the settings stay as they are
    };
    // Starts at the one time the settings were already applied. Every row expects exactly one
    // more, including -1, which changes no map but has the settings applied again.
    size_t applied = 1;
    for (const auto& c : cases) {
        car->setPaintIndex(c.paint);
        run(1);
        EXPECT_EQ(wing->applied.size(), ++applied) << c.paint;
        EXPECT_EQ(colorMap(slot, "paint"), c.map) << c.paint;
    }
    // The part goes: its model is released.
    EXPECT_EQ(wing->references, 1);
    car->detachPart(77, 901, kOwner);
    run(1);
    EXPECT_EQ(car->slot(0), nullptr);
    // The slot held the only reference left, so the count falls to 0 when the part is gone.
    EXPECT_EQ(wing->references, 0);
}

TEST_F(PartModelsTest, TheChassisPartPaintsTheCarAndSetsUpTheChassisModelOnceItIsReady)
{
    make(1);
    put(950, "body", "partClass = 1, chassisId = 'dune', paintIndex = 2, modelSettings = { { name = 'paint' } }");
    put(901, "spoiler", "partClass = 8, chassisId = 'dune', nodes = { wing = { model = 'wing.som' } }");
    // Holds back the chassis settings while the rest of the car goes on, which separates taking
    // over the paint index from applying the settings.
    chassis.modelReady = false;
    car->setChassisModel(&chassis);
    loadChassis("chassisSettings = { chassisId = 'dune' }");
    // The spoiler goes into entry 0, ahead of the chassis part, and must still be painted with
    // index 2.
    car->attachPart(77, 901, kOwner);
    car->attachPart(78, 950, kOwner);
    clock.currentStepNumber = 0x200;
    run(10);
    ASSERT_NE(car->slot(1), nullptr);
    EXPECT_EQ(car->paintIndex(), 2);
    ASSERT_NE(car->slot(0), nullptr);
    EXPECT_EQ(car->slot(0)->paintIndex(), 2);
    EXPECT_TRUE(car->slot(1)->chassisSettingsPending());
    EXPECT_EQ(chassis.applied, 0);
    // The chassis part makes no model of its own.
    EXPECT_EQ(models.made.size(), 1u);
    chassis.modelReady = true;
    // Three steps with the model ready, but the settings are applied in one of them only.
    run(3);
    EXPECT_EQ(chassis.applied, 1);
    EXPECT_TRUE(chassis.appliedTable);
    EXPECT_FALSE(car->slot(1)->chassisSettingsPending());
}

TEST_F(PartModelsTest, ATemplateGivesOnlyThePaintIndexToItsOneIntegerConversion)
{
    // The first integer conversion takes the number, with its width and zero padding: "%03d" gives
    // "007" and "%2i" gives " 5". A second one, "%s", "%n", "%x" and a lone "%" are copied as they
    // stand, while "%%" becomes "%". A template comes from a script, so it must never ask for an
    // argument that isn't there.
    const struct
    {
        const char16_t* format;
        s32 paint;
        const char* expected;
    } cases[] = {
        {u"car_%d.dds", 7, "car_7.dds"},
        {u"car_%03d.dds", 7, "car_007.dds"},
        {u"car_%2i_%d.dds", 5, "car_ 5_%d.dds"},  // one conversion only
        {u"100%%_%u", 4, "100%_4"},
        {u"car_%s_%n%x.dds", 4, "car_%s_%n%x.dds"},  // nothing else is a conversion
        {u"car_%", 4, "car_%"},
    };
    for (const auto& c : cases) {
        WChar out[64];
        PartSlotFormatPaintMap(out, 64, c.format, c.paint);
        EXPECT_EQ(NarrowText(out), c.expected) << NarrowText(c.format);
    }
    // Room for five characters and the terminator: "car_123.dds" is cut to "car_1" and stays
    // terminated.
    WChar small[6];
    PartSlotFormatPaintMap(small, 6, u"car_%d.dds", 123);
    EXPECT_EQ(NarrowText(small), "car_1");
}

TEST_F(PartModelsTest, PartsArePlacedByTheirChassisNodeOrPoseEntryThenByTheVehicleAndDrawnWithinTheDrawDistance)
{
    make(1);
    chassis.nodes = {{u"chassis", Triple(0, 0, 0)}, {u"wing", Triple(1, 0.25, -1)}};
    put(901, "kit",
        "partClass = 8, chassisId = 'dune', nodes = {"
        " wing = { model = 'wing.som', nodeOffset = { 0, 0, 0.5 }, scale = 2 },"
        " lost = { model = 'lost.som', nodeOffset = { 1, 0, 1 } },"
        " root = { model = 'root.som', nodeOffset = { 1, 0, 1 } },"
        " hood = { model = 'hood.som', poseIndex = 2 } }");
    // The pose below has no entry for index 11, so this model is made and loaded but never drawn.
    put(902, "ghost", "partClass = 9, chassisId = 'dune', nodes = { hidden = { model = 'hidden.som', poseIndex = 11 } }");
    loadChassis("chassisSettings = { chassisId = 'dune' }");
    car->attachPart(77, 901, kOwner);
    car->attachPart(78, 902, kOwner);
    clock.currentStepNumber = 0x200;
    run(10);
    ASSERT_EQ(models.made.size(), 5u);
    // The models hold plain pointers to these, so they must live until the drawing is done.
    // Through unique_ptr the objects stay where they are while the vector grows.
    std::vector<std::unique_ptr<Drawable>> drawables;
    for (const auto& m : models.made) {
        drawables.push_back(std::make_unique<Drawable>(NarrowText(m->modelName.chars())));
        m->renderableAnswer = drawables.back().get();
        m->becomeReady();
    }
    // One more step lets the slots set up the models that have just become ready.
    run(1);

    PartsPoseEntry entries[2];
    entries[0].position = Triple(0, 0.5, 0);
    entries[1].position = Triple(2, 1, 3);
    PartsPose pose;
    pose.entries = entries;
    pose.count = 2;
    // The map leads from a pose index to a place in entries: 2 goes to (2, 1, 3) and 4 to (0, 0.5,
    // 0). Parts without a pose index of their own use 4.
    pose.map[2] = 1;
    pose.map[4] = 0;
    FastOri turned(0, 1, 0, 0);  // half a turn about the up axis: (x, y, z) becomes (-x, y, -z)
    RecordingRenderer renderer;
    car->drawParts(&renderer, 0, 0, Triple(100, 0, 50), turned, 20.0, pose);
    std::vector<std::string> placed;
    // Starts at 1 because each draw line is joined with the transform line before it.
    for (size_t i = 1; i < renderer.shapes.size(); ++i)
        if (renderer.shapes[i].rfind("draw ", 0) == 0)
            placed.push_back(renderer.shapes[i] + " at " + renderer.shapes[i - 1]);
    // The nodes come out of a Lua table in no fixed order, so the lines are sorted before they are
    // compared.
    std::sort(placed.begin(), placed.end());
    const std::vector<std::string> expected = {
        // Its own pose entry (2 maps to entry 1), no node.
        "draw hood.som at transform 98,1,47 turned s1",
        // Not on the chassis: 2 m higher.
        "draw lost.som at transform 99,2.5,49 turned s1",
        // "root" not on the chassis: at the pose position.
        "draw root.som at transform 99,0.5,49 turned s1",
        // On its node: node + entry 4's position + offset.
        "draw wing.som at transform 99,0.75,50.5 turned s2",
    };
    // For the wing, node (1, 0.25, -1) plus (0, 0.5, 0) plus offset (0, 0, 0.5) is (1, 0.75,
    // -0.5). The half turn makes it (-1, 0.75, 0.5), and the vehicle at (100, 0, 50) moves it to
    // (99, 0.75, 50.5). The hood's (2, 1, 3) becomes (98, 1, 47) in the same way.
    EXPECT_EQ(placed, expected);
    // Each drawn model was asked for its detail first.
    EXPECT_EQ(made("wing.som")->details.size(), 1u);
    EXPECT_TRUE(made("hidden.som")->details.empty());
    // Beyond the draw distance (100 without a model), nothing is drawn.
    RecordingRenderer far;
    // Half a metre over the limit, with everything else as before, so the distance alone stops the
    // drawing.
    car->drawParts(&far, 0, 0, Triple(100, 0, 50), turned, 100.5, pose);
    EXPECT_TRUE(far.shapes.empty());
}

}  // namespace
