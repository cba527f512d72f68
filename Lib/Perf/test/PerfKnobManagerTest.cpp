// The performance knobs over a hashing environment and a virtual queue: machine defaults, the
// graphics-driver adjustment, the knob file surviving a reload, listeners, the knob page and the
// health fields.
#include "Perf/PerfKnobManager.h"

#include "ClientHealth/PixClientInfoProvider.h"
#include "ClientHealth/PoxClientHealthMonitor.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/RunMode.h"
#include "Ren/RenGamma.h"
#include "ZamtaCore/StringId.h"

#include "AvManAnswerRecorder.h"
#include "FakeGammaDevice.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

using Text = std::u16string;

// Checks the knob manager through its public faces, with the machine, graphics driver, clock and
// knob folder all supplied by the test. The fixture builds an environment and a manager over them;
// reopen() replaces both but keeps the folder, so a value that survives it must have come from the
// knob file. Tests then read the knobs, change them through the controller or the set page, and
// count listener calls. The last tests cover the gamma ramp, the exact page text, the health
// fields and the published names.
struct DriverInfo final : PixClientInfoProvider
{
    // Follows the provider's convention as used here: 0 means found, 1 means unknown, and then the
    // output is left untouched.
    int getStringIdValue(const StringId& key, StringId& value) override
    {
        auto it = strings.find(key.chars());
        if (it == strings.end())
            return 1;
        value = GetStringId(it->second.c_str());
        return 0;
    }
    int getIntegerValue(const StringId&, s64&) override { return 1; }
    int getDoubleValue(const StringId&, double&) override { return 1; }
    int getBooleanValue(const StringId&, bool&) override { return 1; }
    std::map<Text, Text> strings;
};

// Reads gamma inside the callback, which shows that the new value is already in place when
// listeners are told.
struct CountingListener final : PixPerfKnobListener
{
    void onPerfKnobChanged(PixPerfKnobManager* m) override
    {
        ++calls;
        lastGamma = m->gammaValue();
    }
    int calls = 0;
    float lastGamma = 0;
};

struct PerfFixture : ::testing::Test
{
    PerfFixture()
    {
        // Process id and test name together give each test its own folder, so a knob file saved by
        // one test never becomes the input of another.
        folder = std::filesystem::temp_directory_path()
                 / ("zamta-perf-" + std::to_string(::getpid()) + "-"
                    + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        open();
    }
    ~PerfFixture() override
    {
        close();
        std::filesystem::remove_all(folder);
    }
    // Everything the manager draws on (environment, driver facts, queue, folder, machine) is in
    // place before it is switched to RunModeOperating. Tests rely on the knobs being ready as soon
    // as this returns.
    void open(u64 memoryMb = 512, unsigned mhz = 1500)
    {
        hashing = NewHashingEnvironment();
        hashing->setRunMode(RunModeOperating);
        env = hashing->environment();
        // Cast to the interface before it is stored, so that a reader casting the variable back to
        // PixClientInfoProvider* gets the same pointer.
        if (withDriver)
            env->setVariable(GetStringId(u"ClientInfoProvider"), static_cast<PixClientInfoProvider*>(&driver));
        manager = NewPerfKnobManager();
        manager->setEnvironment(env);
        manager->setEventQueue(vq.queue());
        manager->setFileFolder(folder.string());
        manager->setMachine(memoryMb << 20, mhz);
        manager->setRunMode(RunModeOperating);
        knobs = manager->perfKnobManager();
        controller = manager->perfKnobManagerController();
    }
    // Deletes the manager before its environment and nulls both pointers, so a test may close
    // early and the destructor may call this again. The pointers env, knobs and controller are not
    // reset and must not be used until open() has run.
    void close()
    {
        if (manager != nullptr) {
            manager->deleteMe();
            manager = nullptr;
        }
        if (hashing != nullptr) {
            hashing->deleteMe();
            hashing = nullptr;
        }
    }
    // Acts as a restart of the client: the knob folder and the driver strings stay, all else is
    // new.
    void reopen(u64 memoryMb, unsigned mhz)
    {
        close();
        open(memoryMb, mhz);
    }
    Text ask(const Text& command, const Text& query) { return AskPage(*manager->avManSessionFactory(), command, query); }

    std::filesystem::path folder;
    // Outlives every manager that uses it, since the destructor's body closes the manager before
    // members are destroyed.
    VirtualQueue vq;
    DriverInfo driver;
    // Still false when the constructor calls open(), so a test that wants the driver sets this and
    // then reopens.
    bool withDriver = false;
    PoxHashingEnvironment* hashing = nullptr;
    PixEnvironment* env = nullptr;
    PoxPerfKnobManager* manager = nullptr;
    PixPerfKnobManager* knobs = nullptr;
    PixPerfKnobManagerController* controller = nullptr;
};

TEST_F(PerfFixture, SmallMemoryLowersTheDefaults)
{
    // 128 MB is the largest size that gets the lowered defaults; one megabyte more, below, gets
    // the full ones.
    reopen(128, 1500);
    EXPECT_EQ(knobs->shadowsViewable(), 0);
    EXPECT_EQ(knobs->terrainResolution(), 1);
    EXPECT_FLOAT_EQ(knobs->viewScale(), 0.66f);
    EXPECT_EQ(knobs->numLightSources(), 4);
    EXPECT_FLOAT_EQ(knobs->uuDobRadius(), 450.0f);

    reopen(129, 1500);
    EXPECT_EQ(knobs->shadowsViewable(), 1);
    EXPECT_EQ(knobs->terrainResolution(), 2);
    EXPECT_FLOAT_EQ(knobs->viewScale(), 1.0f);
    EXPECT_EQ(knobs->visBandwidth(), 3000u);
    EXPECT_FLOAT_EQ(knobs->uuDobRadius(), 700.0f);
    EXPECT_EQ(knobs->numLightSources(), 8);
    EXPECT_EQ(knobs->skuteSkinLodDelta(), 0);
    EXPECT_FLOAT_EQ(knobs->skuteLodDistDelta(), 0.0f);
    EXPECT_EQ(knobs->screenWidth(), 800);
    EXPECT_EQ(knobs->screenHeight(), 600);
    EXPECT_FLOAT_EQ(knobs->veilSensitivityDistance(), 15.0f);
    EXPECT_FLOAT_EQ(knobs->veilUuSensitivityDistance(), 200.0f);
    EXPECT_FLOAT_EQ(knobs->veilReadyPercentage(), 50.0f);
    EXPECT_FLOAT_EQ(knobs->veilUuReadyPercentage(), 93.0f);
    EXPECT_EQ(knobs->gammaAdjustmentActive(), 1);
    EXPECT_FLOAT_EQ(knobs->gammaValue(), 1.2f);
    EXPECT_FLOAT_EQ(knobs->dummyDiraBillboardDistScale(), 1.0f);
}

TEST_F(PerfFixture, ProcessorSpeedSetsSkinDelta)
{
    // Both edges of each band: up to 1199 MHz gives 1, 1200 to 1999 gives 0, and 2000 or more
    // gives -1.
    const std::pair<unsigned, s32> cases[] = {{1199, 1}, {1200, 0}, {1999, 0}, {2000, -1}, {3000, -1}};
    for (const auto& [mhz, delta] : cases) {
        reopen(512, mhz);
        EXPECT_EQ(knobs->skuteSkinLodDelta(), delta) << mhz;
    }
}

TEST_F(PerfFixture, IntelBrookdaleOnAFastProcessorScalesTheDifferences)
{
    withDriver = true;
    driver.strings = {{u"ClientInfoStringIdGraphicsDriverVendor", u"Intel"},
                      {u"ClientInfoStringIdGraphicsDriverFamily", u"BrookdaleG"}};
    // At 2400 MHz only part of each cut is taken. The radius falls from 700 by 320 to 380, where
    // the slow processor below loses 400 and ends at 300; lights fall from 8 to 3 instead of 2,
    // and the distance delta is -7 instead of -10.
    reopen(256, 2400);
    EXPECT_EQ(knobs->numLightSources(), 3);
    EXPECT_FLOAT_EQ(knobs->uuDobRadius(), 380.0f);
    EXPECT_EQ(knobs->skuteSkinLodDelta(), 2);
    EXPECT_FLOAT_EQ(knobs->skuteLodDistDelta(), -7.0f);
    EXPECT_FLOAT_EQ(knobs->viewScale(), 1.0f);
    EXPECT_EQ(knobs->terrainResolution(), 1);

    // Another vendor leaves the defaults alone; a slow processor takes the fixed values.
    driver.strings[u"ClientInfoStringIdGraphicsDriverVendor"] = u"Mesa";
    reopen(256, 2400);
    EXPECT_EQ(knobs->numLightSources(), 8);
    // Still counts as Intel, so the vendor is matched without regard to case and with further text
    // after the name.
    driver.strings[u"ClientInfoStringIdGraphicsDriverVendor"] = u"INTEL Corporation";
    reopen(256, 1500);
    EXPECT_EQ(knobs->numLightSources(), 2);
    EXPECT_FLOAT_EQ(knobs->uuDobRadius(), 300.0f);
    EXPECT_FLOAT_EQ(knobs->skuteLodDistDelta(), -10.0f);
}

TEST_F(PerfFixture, GammaSetThroughTheControllerSurvivesAReloadFromTheFile)
{
    controller->setGammaValue(1.35f);
    EXPECT_FLOAT_EQ(knobs->gammaValue(), 1.35f);
    // The save runs from the queue, so virtual time has to pass its delay before the file can be
    // looked for.
    vq.advance(11.0); // the delayed save
    const std::filesystem::path file = folder / "PerfKnob.xml";
    ASSERT_TRUE(std::filesystem::exists(file));
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::stringstream content;
    content << std::ifstream(file).rdbuf();
    EXPECT_NE(content.str().find("<N>gammaValue<"), std::string::npos) << content.str();

    reopen(512, 1500); // a fresh environment: only the file holds the value
    EXPECT_FLOAT_EQ(knobs->gammaValue(), 1.35f);
    // A reload must find the stored value again and not fall back to the default of 1.2.
    knobs->reloadPerfKnobs();
    EXPECT_FLOAT_EQ(knobs->gammaValue(), 1.35f);
}

TEST_F(PerfFixture, KnobFileInAFolderWithANonAsciiNameIsReadBack)
{
    // A user folder named in UTF-8 ("Jörg").
    close();
    const std::filesystem::path parent = folder;
    // The hex escape ends at the "r" because that is no hex digit; a following letter from a to f
    // would be taken into the escape and change the name.
    folder = parent / "J\xc3\xb6rg";
    std::filesystem::create_directories(folder);
    open();
    controller->setGammaValue(1.35f);
    vq.advance(11.0); // the delayed save
    std::stringstream content;
    content << std::ifstream(folder / "PerfKnob.xml").rdbuf();
    EXPECT_NE(content.str().find("<N>gammaValue<"), std::string::npos) << content.str();
    reopen(512, 1500);
    EXPECT_FLOAT_EQ(knobs->gammaValue(), 1.35f);
    close();
    // The destructor removes whatever folder names, so the parent is put back; otherwise only the
    // inner folder would go and the parent would be left behind.
    folder = parent;
}

TEST_F(PerfFixture, BadKnobFileLeavesTheDefaults)
{
    close();
    // The text breaks off inside the second entry. The first entry is complete, yet its 1.5 must
    // not be taken either: a file that does not parse counts for nothing. The temporary stream
    // closes at the end of the statement, so the text is on disk before open().
    std::ofstream(folder / "PerfKnob.xml") << "<Environment><D><N>gammaValue</N><V>1.5</V></D><I><N>perf";
    open();
    EXPECT_FLOAT_EQ(knobs->gammaValue(), 1.2f);
    close();
    std::ofstream(folder / "PerfKnob.xml")
        << "<Environment><I><N>perfTerrainResolution</N><V>7</V></I><I><N>perfShadowsViewable</N><V>2</V></I>"
           "<I><N>perfNumLightSources</N><V>4294967295</V></I></Environment>";
    open();
    EXPECT_EQ(knobs->terrainResolution(), 2); // out of range: ignored
    // A 2 is not ignored like the bad terrain value: it replaces the default of 1 and reads as
    // false.
    EXPECT_EQ(knobs->shadowsViewable(), 0);   // only 1 is true
    // 4294967295 is 0xFFFFFFFF, which as a signed 32-bit number is -1; no range check turns it
    // away.
    EXPECT_EQ(knobs->numLightSources(), -1);  // the low 32 bits
}

TEST_F(PerfFixture, ListenerIsCalledAtRegistrationAndOnNotify)
{
    CountingListener a, b;
    knobs->addPerfKnobListener(&a);
    EXPECT_EQ(a.calls, 1);
    knobs->addPerfKnobListener(&b);
    controller->setGammaValue(1.3f);
    EXPECT_EQ(a.calls, 1); // setters do not notify
    controller->notifyPerfKnobListeners();
    EXPECT_EQ(a.calls, 2);
    // One call at registration and one from the notify, the same as for the first listener, whose
    // registration call came earlier.
    EXPECT_EQ(b.calls, 2);
    knobs->removePerfKnobListener(&a);
    knobs->reloadPerfKnobs();
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(b.calls, 3);
    manager->setRunMode(RunModeFrozen); // stopping drops the listeners
    controller->notifyPerfKnobListeners();
    EXPECT_EQ(b.calls, 3);
}

// The renderer's gamma controller follows the knobs: the default (on, 1.2) sets a ramp at once,
// turning gamma off puts the display's ramp back, and on again with 1.0 sets the identity ramp.
TEST_F(PerfFixture, GammaKnobsDriveTheDisplayRamp)
{
    // The fake's records are static and would otherwise carry over from an earlier test in the
    // same process.
    FakeGammaDevice::Reset();
    // Installed before anything listens, because registering applies the current gamma at once and
    // would otherwise go to the real display.
    RenSetGammaDeviceOpener(&FakeGammaDevice::Open);
    EXPECT_FALSE(RenListenToGammaKnobs(env));  // not published yet
    SetPerfKnobManager(env, knobs);
    ASSERT_TRUE(RenListenToGammaKnobs(env));
    ASSERT_EQ(FakeGammaDevice::writes.size(), 1u);
    // (128 / 255)^(1 / 1.2) x 65535 = 36900.4
    EXPECT_EQ(FakeGammaDevice::current[128], 36900);
    ASSERT_TRUE(RenListenToGammaKnobs(env));  // registered once: the same gamma sets nothing
    EXPECT_EQ(FakeGammaDevice::writes.size(), 1u);

    controller->setGammaAdjustmentActive(0);
    controller->notifyPerfKnobListeners();
    ASSERT_EQ(FakeGammaDevice::writes.size(), 2u);
    EXPECT_EQ(FakeGammaDevice::current, FakeGammaDevice::initial);

    controller->setGammaAdjustmentActive(1);
    controller->setGammaValue(1.0f);
    controller->notifyPerfKnobListeners();
    ASSERT_EQ(FakeGammaDevice::writes.size(), 3u);
    // With gamma 1.0 the ramp is a straight line: 128 / 255 x 65535 = 128 x 257 = 32896.
    EXPECT_EQ(FakeGammaDevice::current[128], 32896);

    // A stopped manager drops its listeners; registering again after a restart works.
    manager->setRunMode(RunModeFrozen);
    manager->setRunMode(RunModeOperating);
    controller->setGammaValue(2.0f);
    controller->notifyPerfKnobListeners();
    // The restarted manager has no listeners yet, so gamma 2.0 is stored but no fourth ramp is
    // written until the next registration.
    EXPECT_EQ(FakeGammaDevice::writes.size(), 3u);
    ASSERT_TRUE(RenListenToGammaKnobs(env));
    ASSERT_EQ(FakeGammaDevice::writes.size(), 4u);
    EXPECT_EQ(FakeGammaDevice::current[128], 46431);  // (128 / 255)^0.5 x 65535

    // The ramp is put back while the fake is still installed; the opener is cleared last so that
    // later tests do not meet the fake.
    RenRestoreGamma();
    EXPECT_EQ(FakeGammaDevice::current, FakeGammaDevice::initial);
    RenSetGammaDeviceOpener(nullptr);
}

TEST_F(PerfFixture, SetPageChangesGammaAndViewScaleAndNotifiesOnce)
{
    CountingListener l;
    knobs->addPerfKnobListener(&l);
    // Only gamma and view scale really change. Eight lights is already the value, and terrain
    // resolution 3 lies outside 1 to 2, so it is dropped without spoiling the rest of the request.
    const Text page = ask(u"set", u"gammaValue=1.5&viewScale=0.8&numLightSources=8&terrainResolution=3");
    EXPECT_NE(page.find(u"<bold><font color=red>Changes accepted!</font></bold>\n"), Text::npos);
    EXPECT_EQ(l.calls, 2);
    EXPECT_FLOAT_EQ(l.lastGamma, 1.5f);
    EXPECT_FLOAT_EQ(knobs->viewScale(), 0.8f);
    EXPECT_EQ(knobs->terrainResolution(), 2);
    EXPECT_NE(page.find(u"<tr><td>Gamma Value<td><input name=gammaValue value=1.5000>\n"), Text::npos);
    EXPECT_NE(page.find(u"<tr><td>Terrain resolution (1=low, 2=high)<td><input name=terrainResolution value=2>\n"),
              Text::npos);
    EXPECT_NE(page.find(u"<tr><td>Shadows visible (0 or 1)<td><input name=shadowsViewable value=1>\n"), Text::npos);

    // 1.50001 differs from the stored 1.5 by less than the four decimals the page shows, and so
    // counts as no change. The unknown field is ignored and its text must not appear in the page.
    const Text again = ask(u"set", u"gammaValue=1.50001&viewScale=0.8&numLightSources=8&junk=<script>");
    EXPECT_NE(again.find(u"<bold><font color=red>No change of substance found.  Last request is ignored!</font></bold>\n"),
              Text::npos);
    EXPECT_EQ(l.calls, 2);
    EXPECT_EQ(again.find(u"<script>"), Text::npos);

    // Text that is not a number changes nothing.
    ask(u"set", u"numLightSources=abc&gammaValue=1.7x");
    EXPECT_EQ(knobs->numLightSources(), 8);
    EXPECT_FLOAT_EQ(knobs->gammaValue(), 1.5f);
}

TEST_F(PerfFixture, PagesExactly)
{
    EXPECT_EQ(ask(u"", u""), Text(u"<HTML>\n<ul>\n"
                                  u"<li><A HREF=/PerfKnobManager/show>Show all performance settings</A>\n"
                                  u"<li><A HREF=/PerfKnobManager/set>Set one or more performance settings</A>\n"
                                  u"</ul></HTML>\n"));
    WideAvManAnswers unknown;
    // Asked directly instead of through ask(), because the answer's type is checked as well as its
    // text.
    AskAvManSession(*manager->avManSessionFactory(), u"nope", u"", 1, unknown);
    EXPECT_EQ(unknown.type, AvManResultXml);
    EXPECT_EQ(unknown.page, Text(u"<Answer>\n<Result>0</Result>\n<Error>Unknown command</Error>\n</Answer>\n"));
    const Text show = ask(u"show", u"");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // page begins with this text.
    EXPECT_EQ(show.rfind(u"<HTML>\n<h3>Performance settings</h3>\n<table border=\"1\">\n<tr><td>Shadows visible<td>Yes\n"
                         u"<tr><td>Terrain resolution<td>High\n<tr><td>View Scale<td>1.0000\n"
                         u"<tr><td>Vis Bandwidth Cap (bytes/s)<td>3000\n",
                         0),
              0u);
    EXPECT_NE(show.find(u"<tr><td>DummyDira Billboard Scale<td>1.0000\n</table></HTML>\n"), Text::npos);
    const Text form = ask(u"set", u"");
    // Without a query nothing was requested, so the form carries neither the accepted nor the
    // ignored message.
    EXPECT_EQ(form.find(u"<bold>"), Text::npos);
    EXPECT_EQ(form.rfind(u"<HTML>\n<h3>Set Performance settings</h3><BR>\n<FORM METHOD=GET ACTION=/PerfKnobManager/set>\n"
                         u"<table border=\"1\">\n",
                         0),
              0u);
    EXPECT_NE(form.find(u"</table>\n<BR><INPUT TYPE=SUBMIT VALUE=Submit>\n</FORM>\n</HTML>\n"), Text::npos);
    EXPECT_EQ(Text(manager->avManSessionFactory()->description()), u"The Performance Knob Manager");
}

TEST_F(PerfFixture, HealthFieldsByTag)
{
    controller->setShadowsViewable(0);
    controller->setTerrainResolution(1);
    PoXmlElement* sample = NewXmlElement_(__FILE__, __LINE__);
    sample->setTag(u"knob");
    // The last tag names no knob and must come back without a value.
    const WChar* tags[] = {u"sv", u"tr", u"vs", u"vb", u"uur", u"ls", u"ssld", u"sldd", u"wd", u"ht", u"vsd",
                           u"vusd", u"vrp", u"vurp", u"ga", u"gv", u"dtb", u"other"};
    for (const WChar* t : tags) {
        PoXmlElement* child = NewXmlElement_(__FILE__, __LINE__);
        child->setTag(t);
        sample->appendChild(child);
    }
    manager->perfKnobHealthXmlProvider()->fillSample(sample);
    // Holds copies of the texts, so they can be compared after the sample is deleted.
    std::map<Text, Text> values;
    for (PoXmlElement* c = sample->firstChild(); c != nullptr; c = c->nextSibling())
        values[c->tag()] = c->value() != nullptr && c->value()->stringValue() != nullptr ? c->value()->stringValue() : u"";
    sample->deleteMe();
    // Floats carry four decimals and integers none. Terrain resolution is a word, but shadows are
    // 0 or 1 here, where the show page writes Yes.
    const std::map<Text, Text> expected = {
        {u"sv", u"0"}, {u"tr", u"Low"}, {u"vs", u"1.0000"}, {u"vb", u"3000"}, {u"uur", u"700.0000"},
        {u"ls", u"8"}, {u"ssld", u"0"}, {u"sldd", u"0.0000"}, {u"wd", u"800"}, {u"ht", u"600"},
        {u"vsd", u"15.0000"}, {u"vusd", u"200.0000"}, {u"vrp", u"50.0000"}, {u"vurp", u"93.0000"},
        {u"ga", u"1"}, {u"gv", u"1.2000"}, {u"dtb", u"1.0000"}, {u"other", u""}};
    EXPECT_EQ(values, expected);
}

TEST_F(PerfFixture, HealthFieldsInsideTheKnobChannelElement)
{
    // The monitor's "knob" sample carries the knob tags in its own "knob" element.
    PoXmlElement* sample = NewXmlElement_(__FILE__, __LINE__);
    sample->setTag(u"knob");
    PoXmlElement* knob = NewXmlElement_(__FILE__, __LINE__);
    knob->setTag(u"knob");
    sample->appendChild(knob);
    for (const WChar* t : {u"wd", u"ht", u"gv"}) {
        PoXmlElement* child = NewXmlElement_(__FILE__, __LINE__);
        child->setTag(t);
        knob->appendChild(child);
    }
    // The outer element has the tag "knob" too, so the fields must be found one level further down
    // than in the test above.
    manager->perfKnobHealthXmlProvider()->fillSample(sample);
    std::map<Text, Text> values;
    for (PoXmlElement* c = knob->firstChild(); c != nullptr; c = c->nextSibling())
        values[c->tag()] = c->value() != nullptr && c->value()->stringValue() != nullptr ? c->value()->stringValue() : u"";
    sample->deleteMe();
    EXPECT_EQ(values, (std::map<Text, Text>{{u"wd", u"800"}, {u"ht", u"600"}, {u"gv", u"1.2000"}}));
}

TEST_F(PerfFixture, FacesArePublishedUnderTheirNames)
{
    // A running manager does not publish itself; the names stay unset until the setters below are
    // called.
    EXPECT_EQ(GetPerfKnobManager(env), nullptr);
    SetPerfKnobManager(env, knobs);
    SetPerfKnobManagerController(env, controller);
    SetPerfKnobClientHealthXmlProvider(env, manager->perfKnobHealthXmlProvider());
    EXPECT_EQ(GetPerfKnobManager(env), knobs);
    // Reads the raw variable to pin both the name and the stored pointer, which must be that of
    // the interface.
    EXPECT_EQ(static_cast<PixPerfKnobManager*>(env->variable(GetStringId(u"PerfKnobManager"))), knobs);
    EXPECT_EQ(GetPerfKnobManagerController(env), controller);
    EXPECT_EQ(GetPerfKnobClientHealthXmlProvider(env), manager->perfKnobHealthXmlProvider());
}

} // namespace
