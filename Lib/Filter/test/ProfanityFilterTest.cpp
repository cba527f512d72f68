/*
 * Checks the dictionary and the filter end to end, with file systems, preferences, message sender
 * and clock replaced by in-memory fakes. FilterRig wires a filter to them; a typical case stores
 * an encoded dictionary, calls startReady and compares masked texts. The fake file systems answer
 * inside the call, so words are active as soon as startReady or reload returns, while retries wait
 * until the virtual queue is advanced. System dictionaries are written rotated by 13 ("no" stands
 * for ab), user dictionaries plain.
 */
#include "Filter/ProfanityDictionary.h"
#include "Filter/ProfanityFilter.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "FakeClientPreferences.h"
#include "MemFileSystem.h"
#include "NarrowText.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct RecordingSender final : TextSysMesgSender
{
    void sendSysMesg(u64, int, const WChar*) override {}
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter*, u64 target, u64,
                               int type) override
    {
        sent.push_back(NarrowText(handle->shortName.chars()));
        targets.push_back(target);
        types.push_back(type);
    }
    std::vector<std::string> sent;
    std::vector<u64> targets;
    std::vector<int> types;
};

// A filter over in-memory system and user file systems, its preferences and sender in the
// environment, retries on a virtual queue.
struct FilterRig
{
    // The members are already built when this body runs. Everything is set except start, so a case
    // can still change names, files or the replacement character before the first load.
    explicit FilterRig(bool withSender = true, bool withUserFs = true)
    {
        SetDefaultEventQueue(vq.queue());
        SetClientPreferencesManager(env->environment(), &preferences);
        if (withSender)
            SetSysMesgSender(env->environment(), &sender);
        control->setEnvironment(env->environment());
        control->setSystemFileSystem(&systemFs);
        if (withUserFs)
            control->setUserDataFileSystem(&userFs);
        control->setSystemDictionaryName(ProfanityFilterSystemDictionaryName);
        control->setUserDictionaryName(ProfanityFilterUserDictionaryName);
        face = control->filterInterface();
    }
    ~FilterRig()
    {
        // The filter goes before the environment, and while queue and preferences still exist: its
        // destructor takes its listener and any pending retry out of them. The default queue is
        // reset because vq dies with the rig.
        face->release();
        control->deleteMe();
        env->deleteMe();
        SetDefaultEventQueue(nullptr);
    }
    // Starts and tells the filter the preferences are ready (which loads the dictionaries).
    void startReady()
    {
        // start registers the filter in notifies; without it the loop would reach nobody and
        // nothing would load.
        control->start();
        for (PixClientPreferencesNotify* n : preferences.notifies)
            n->onPreferencesReady(true);
    }
    void system(const std::string& encoded) { systemFs.putFile(u"/resources/filter/system.txt", encoded); }
    // The masked text, or "(none)" when filterText answers false.
    std::string filter16(const std::u16string& text)
    {
        WChar* out = nullptr;
        if (!face->filterText(text.c_str(), &out))
            return "(none)";
        std::u16string masked(out);
        delete[] out;
        std::string narrow;
        // Units from 0x80 up print as '?', which keeps them apart from a masked '*'.
        for (char16_t c : masked)
            narrow += c < 0x80 ? static_cast<char>(c) : '?';
        return narrow;
    }
    // Widens char by char, so it fits ASCII only; other text goes through filter16.
    std::string filter(const std::string& text) { return filter16(std::u16string(text.begin(), text.end())); }
    void notifyPreference(const std::string& name, const std::string& value, int reason)
    {
        preferences.values[name] = value;
        for (PixClientPreferencesNotify* n : std::vector<PixClientPreferencesNotify*>(preferences.notifies))
            n->onPreferenceChanged(FakeClientPreferences::Id(name), FakeClientPreferences::Id(value), reason);
    }

    VirtualQueue vq;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    FakeClientPreferences preferences;
    RecordingSender sender;
    MemFileSystem systemFs;
    MemFileSystem userFs;
    PoxProfanityFilter* control = NewProfanityFilter();
    PixProfanityFilter* face = nullptr;
};

struct FilterCase
{
    const char* name;
    // The stored system dictionary (letters rotated by 13, rotated here by hand).
    const char* systemDictionary;
    const char* text;
    const char* expected;
};

class FilterTable : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(FilterTable, MasksDictionaryWordsInsideWords)
{
    const FilterCase& c = GetParam();
    FilterRig rig;
    rig.system(c.systemDictionary);
    rig.startReady();
    EXPECT_EQ(rig.filter(c.text), c.expected);
}

// The separators come from ProfanityIsWordChar: '-' (0x2D) and '_' (0x5F) cut a word in two, while
// '1' (0x31) belongs to it. So ab1 holds ab but a-b does not. In abcd the two entries ab and cd
// are masked one after the other, giving four stars.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterTable,
    ::testing::Values(
        // "no" is ab.
        FilterCase{"CaseIgnoredInsideAndAtEnd", "no\n", "xABy cab", "x**y c**"},
        FilterCase{"ShorterWordUntouched", "no\n", "a", "(none)"},
        FilterCase{"EmptyText", "no\n", "", "(none)"},
        FilterCase{"HyphenSplitsWords", "no\n", "a-b", "(none)"},
        FilterCase{"DigitsBelongToWords", "no\n", "ab1", "**1"},
        FilterCase{"CommentLineAddsNothing", "#pq\nno\n", "cd ab", "cd **"},
        FilterCase{"TwoWordsOnOneLine", "no pq\n", "abcd cd", "**** **"},
        // "nn" is aa: occurrences do not overlap.
        FilterCase{"OccurrencesDoNotOverlap", "nn\n", "aaa", "**a"},
        // ab and abc ("nop"): the longer entry is still found after the shorter one masked.
        FilterCase{"LongerEntryFoundAfterShorter", "no\nnop\n", "xabcx", "x***x"},
        FilterCase{"NoDictionaryWord", "no\n", "hello there", "(none)"},
        FilterCase{"CarriageReturnEndsWord", "no\r\n", "ab", "**"},
        // Underscore and the no-break space U+00A0 separate words; Latin-1 letters above do not.
        FilterCase{"UnderscoreSeparates", "no\n", "a_b", "(none)"}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(ProfanityFilter, NonAsciiLettersMatchIgnoringCase)
{
    FilterRig rig;
    // "äb" in UTF-8 with b rotated to o; ä is not an ASCII letter and is stored as it is.
    rig.system("\xC3\xA4o\n");
    rig.startReady();
    // Ä folds to ä, so the first pair matches the entry äb. The no-break space stays unmasked,
    // splits the words and prints as '?'.
    EXPECT_EQ(rig.filter16(u"X\u00C4B\u00A0\u00E4b"), "X**?**");
}

TEST(ProfanityFilter, LongTextsAreFilteredToo)
{
    FilterRig rig;
    rig.system("no\n");
    rig.startReady();
    // 303 units in all, past the 256-unit stack buffer, so this takes the heap path of filterText.
    std::string text(300, 'x');
    text += " ab";
    std::string expected(300, 'x');
    expected += " **";
    EXPECT_EQ(rig.filter(text), expected);
}

TEST(ProfanityFilter, ReplacementCharacterAsSet)
{
    FilterRig rig;
    rig.system("no\n");
    rig.control->setReplacementCharacter(u'#');
    rig.startReady();
    EXPECT_EQ(rig.filter("cab"), "c##");
}

TEST(ProfanityFilter, InactiveUntilTheSystemDictionaryLoads)
{
    FilterRig rig;
    rig.system("no\n");
    rig.control->start();
    EXPECT_EQ(rig.filter("ab"), "(none)");
    rig.control->reload();
    EXPECT_EQ(rig.filter("ab"), "**");
}

TEST(ProfanityFilter, UserDictionaryIsPlainAndAddsItsWords)
{
    FilterRig rig;
    rig.system("no\n");
    rig.userFs.putFile(u"filter/filter.txt", "cd\n# ef\n");
    rig.startReady();
    // pq stays: had the user file been rotated like the system one, its cd would have become pq.
    // ef stays because its line is a comment.
    EXPECT_EQ(rig.filter("ab cd ef pq"), "** ** ef pq");
    ASSERT_EQ(rig.userFs.reads().size(), 1u);
}

TEST(ProfanityFilter, WithoutUserFileSystemOnlySystemWords)
{
    TestLogCapture log(u"ProfanityFilter");
    FilterRig rig(true, false);
    rig.system("no\n");
    rig.startReady();
    EXPECT_EQ(rig.filter("ab"), "**");
    EXPECT_TRUE(log.has(u"::loadUserDictionary - I am not configured with a userdata filesystem, skipping\n"));
}

TEST(ProfanityFilter, MissingUserDictionaryLeavesSystemWords)
{
    FilterRig rig;
    rig.system("no\n");
    // userFs holds no file, so the user read fails after the system words are active; a user read
    // is not retried.
    rig.startReady();
    EXPECT_EQ(rig.filter("ab"), "**");
}

TEST(ProfanityFilter, PreferencesNotReadyEmptyTheDictionary)
{
    FilterRig rig;
    rig.system("no\n");
    rig.startReady();
    ASSERT_EQ(rig.filter("ab"), "**");
    for (PixClientPreferencesNotify* n : rig.preferences.notifies)
        n->onPreferencesReady(false);
    // Not ready drops the words and closes the filter; the second ready call reads the file again,
    // since nothing is loaded.
    EXPECT_EQ(rig.filter("ab"), "(none)");
    for (PixClientPreferencesNotify* n : rig.preferences.notifies)
        n->onPreferencesReady(true);
    EXPECT_EQ(rig.filter("ab"), "**");
}

TEST(ProfanityFilter, SoftErrorsRetriedThreeTimesFortyFiveSecondsApartThenGivenUp)
{
    TestLogCapture log(u"ProfanityFilter");
    FilterRig rig;
    rig.systemFs.failReads(u"/resources/filter/system.txt", TfsResultSoftError, u"busy");
    rig.startReady();
    auto reads = [&] { return rig.systemFs.reads().size(); };
    EXPECT_EQ(reads(), 1u);
    EXPECT_TRUE(log.has(u"onReadError: failed to read dictionary '/resources/filter/system.txt': result SoftError; "
                        u"details 'busy'\n"));
    const double due[] = {45.0, 90.0, 135.0};
    double at = 0.0;
    for (size_t i = 0; i < 3; ++i) {
        // Steps to half a second before the retry is due, then onto it. For the second retry that
        // is 90 - 45 - 0.5 = 44.5 seconds, then 0.5.
        rig.vq.advance(due[i] - at - 0.5);
        EXPECT_EQ(reads(), i + 1) << "before " << due[i];
        rig.vq.advance(0.5);
        EXPECT_EQ(reads(), i + 2) << "at " << due[i];
        at = due[i];
    }
    // Ten more minutes bring no fifth read: one first attempt and three retries are the limit.
    rig.vq.advance(600.0);
    EXPECT_EQ(reads(), 4u);
    EXPECT_EQ(rig.filter("ab"), "(none)");
    EXPECT_EQ(rig.systemFs.openFiles(), 0);
}

TEST(ProfanityFilter, HardErrorIsFinalAndARetryThatSucceedsLoads)
{
    {
        FilterRig rig;
        rig.startReady(); // no file: hard error
        rig.vq.advance(600.0);
        EXPECT_EQ(rig.systemFs.reads().size(), 1u);
    }
    {
        FilterRig rig;
        rig.systemFs.failReads(u"/resources/filter/system.txt", TfsResultSoftError, u"busy");
        rig.startReady();
        MemFileSystem healthy;
        healthy.putFile(u"/resources/filter/system.txt", "no\n");
        // The retry looks up the file system when it runs, so it reads the healthy one. healthy is
        // destroyed before rig, which works because the read has ended by then and the filter's
        // destructor does not use the file system itself.
        rig.control->setSystemFileSystem(&healthy);
        rig.vq.advance(45.0);
        EXPECT_EQ(rig.filter("ab"), "**");
    }
}

TEST(ProfanityFilter, DictionaryAboveOneMebibyteIsRefused)
{
    TestLogCapture log(u"ProfanityFilter");
    FilterRig rig;
    std::string big = "no\n";
    // Three bytes over the limit. The file is refused whole, not cut, so even the word at its
    // start is not loaded.
    big += std::string(ProfanityFilterMaxDictionaryBytes, 'x');
    rig.system(big);
    rig.startReady();
    EXPECT_EQ(rig.filter("ab"), "(none)");
    EXPECT_TRUE(log.contains(std::string("refused dictionary '/resources/filter/system.txt'")));

    FilterRig exact;
    std::string limit = "no\n";
    // Exactly the limit: 3 bytes of the first line plus 1,048,573 letters, which become one very
    // long entry that cannot match here.
    limit += std::string(ProfanityFilterMaxDictionaryBytes - limit.size(), 'x');
    exact.system(limit);
    exact.startReady();
    EXPECT_EQ(exact.filter("ab"), "**");
}

TEST(ProfanityFilter, InvalidUtf8InADictionaryStillLoadsTheRest)
{
    FilterRig rig;
    // FF and C0 cannot start a sequence, so each is replaced alone and the letters next to them
    // survive.
    rig.system("no\xFF\n\xC0pq\n");
    rig.startReady();
    // The bad bytes become U+FFFD, a word character: "ab\uFFFD" and "\uFFFDcd" are the entries.
    EXPECT_EQ(rig.filter16(u"ab\uFFFD"), "***");
    // Both entries have three units and this word two, so neither is compared.
    EXPECT_EQ(rig.filter("ab"), "(none)");
    EXPECT_EQ(rig.filter16(u"x\uFFFDcd"), "x***");
}

TEST(ProfanityFilter, ReminderOnceAndAgainAfterSwitchingOffAndOn)
{
    FilterRig rig;
    rig.system("no\n");
    rig.startReady();
    EXPECT_EQ(rig.filter("ab"), "**");
    EXPECT_EQ(rig.filter("ab"), "**");
    ASSERT_EQ(rig.sender.sent, std::vector<std::string>{"ProfanityFilterSysMesgFilterEnabledReminder"});
    EXPECT_EQ(rig.sender.targets[0], 0u);
    EXPECT_EQ(rig.sender.types[0], static_cast<int>(SysMesgMessageTypeInformation));
    EXPECT_EQ(rig.preferences.writes, std::vector<std::string>{"ProfanityFilterReminder=1"});
    rig.notifyPreference("ProfanityFilterReminder", "1", 2);

    rig.notifyPreference("AccProfanityFilter", "0", 2);
    // Switched off, the filter still masks; the preference only stops the reminder.
    EXPECT_EQ(rig.filter("ab"), "**");
    EXPECT_EQ(rig.sender.sent.size(), 1u);
    rig.notifyPreference("AccProfanityFilter", "1", 2);
    // Going from off to on with reason 2 clears the shown mark and stores 0, so the next hit
    // reminds again.
    EXPECT_EQ(rig.preferences.writes.back(), "ProfanityFilterReminder=0");
    EXPECT_EQ(rig.filter("ab"), "**");
    EXPECT_EQ(rig.filter("ab"), "**");
    EXPECT_EQ(rig.sender.sent.size(), 2u);
    EXPECT_EQ(rig.preferences.writes.back(), "ProfanityFilterReminder=1");
}

TEST(ProfanityFilter, RemindedEarlierPerPreferenceOrSwitchedOnElsewhereStaysQuiet)
{
    FilterRig rig;
    rig.system("no\n");
    rig.startReady();
    rig.notifyPreference("ProfanityFilterReminder", "1", 0);
    rig.notifyPreference("AccProfanityFilter", "0", 0);
    rig.notifyPreference("AccProfanityFilter", "1", 0); // loaded, not changed here
    EXPECT_EQ(rig.filter("ab"), "**");
    EXPECT_TRUE(rig.sender.sent.empty());
}

TEST(ProfanityFilter, WithoutSenderNothingIsRemembered)
{
    FilterRig rig(false);
    rig.system("no\n");
    rig.startReady();
    EXPECT_EQ(rig.filter("ab"), "**");
    // Without a sender remindIfDue returns before it writes the preference.
    EXPECT_TRUE(rig.preferences.writes.empty());
}

TEST(ProfanityFilter, DictionaryNamesAreCutTo127Units)
{
    FilterRig rig;
    // 200 units; the cut keeps the slash and 126 letters. No such file exists, but the fake still
    // records the name asked for.
    const std::u16string longName = u"/" + std::u16string(199, u'n');
    rig.control->setSystemDictionaryName(longName.c_str());
    rig.startReady();
    ASSERT_EQ(rig.systemFs.reads().size(), 1u);
    EXPECT_EQ(rig.systemFs.reads()[0], longName.substr(0, 127));
}

TEST(ProfanityDictionary, EntriesShortestFirstNewWordBeforeItsLengthDuplicatesKept)
{
    ProfanityDictionary d;
    std::vector<std::u16string> added;
    // The table grows as bbb; a bbb; a cc bbb; d a cc bbb; a d a cc bbb. Each word lands ahead of
    // those of its length, while added keeps the reading order.
    EXPECT_EQ(d.populate("bbb a cc\nd a\n", 13, false, &added), 5);
    EXPECT_EQ(added, (std::vector<std::u16string>{u"bbb", u"a", u"cc", u"d", u"a"}));
    std::vector<std::u16string> order;
    for (const auto& e : d.entries()) {
        order.push_back(e.word);
        EXPECT_EQ(e.length, e.word.size());
    }
    EXPECT_EQ(order, (std::vector<std::u16string>{u"a", u"d", u"a", u"cc", u"bbb"}));
}

TEST(ProfanityDictionary, RotationKeepsEverythingButAsciiLetters)
{
    std::u16string text = u"Hello, World! 123 \u00E9z";
    // z is letter 25: (25 + 13) % 26 = 12, which is m. Space, punctuation, digits and é pass
    // unchanged.
    ProfanityRotateLetters(text, 13);
    EXPECT_EQ(text, u"Uryyb, Jbeyq! 123 \u00E9m");
}

struct Utf8Case
{
    // Measured with strlen, so no case may hold a zero byte.
    const char* bytes;
    std::u16string expected;
};

// A byte that cannot continue a sequence is looked at again as a start. After ED the next byte may
// reach only 9F, so ED A0 80 gives three U+FFFD; E2 82 is a valid beginning cut short and gives
// one.
TEST(ProfanityDictionary, Utf8DecodingReplacesBadSequencesAsPythonDoes)
{
    // Expected values: Python 3's bytes.decode("utf-8", "replace"), in UTF-16 units.
    const Utf8Case cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xE2\x82", u"\uFFFD"},
        {"\xC0\x80", u"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"\xE2\x82x", u"\uFFFDx"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"\xC3\xA4", u"\u00E4"},
        {"\xF0\x9F", u"\uFFFD"},
    };
    for (const Utf8Case& c : cases)
        EXPECT_EQ(ProfanityDecodeUtf8(c.bytes, std::strlen(c.bytes)), c.expected) << c.bytes;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    // A file that cannot be opened gives an empty list, which the caller must check. Binary mode
    // keeps a carriage return in the line where there is one.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

TEST(ProfanityFilter, GeneratedSystemDictionaryDecodesToTheWordList)
{
    const std::string generated = std::string(ZAMTA_GENERATED_FILTER_DIR) + "/system.txt";
    std::ifstream in(generated, std::ios::binary);
    ASSERT_TRUE(in.good()) << generated;
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string stored = bytes.str();

    ProfanityDictionary d;
    std::vector<std::u16string> added;
    d.populate(stored.data(), stored.size(), true, &added);
    std::vector<std::string> words;
    for (const std::u16string& w : added)
        words.push_back(NarrowText(w.c_str()));
    const std::vector<std::string> list = ReadLines(std::string(ZamtaTestDataDir("Resources/censor")) + "/badwords.txt");
    ASSERT_FALSE(list.empty());
    // added is in file order, unlike entries(), so the comparison covers order and duplicates too.
    // It needs one word per line in the list, since populate splits at separators.
    EXPECT_EQ(words, list);
    // Stored encoded: no word of the list appears in the file as it is.
    for (const std::string& w : list)
        EXPECT_EQ(stored.find(w), std::string::npos) << w;

    // Through the filter and the file as installed.
    FilterRig rig;
    rig.system(stored);
    rig.startReady();
    // The seven letters between the space and '!' are masked; both separators and the first word
    // stay.
    EXPECT_EQ(rig.filter("you bastard!"), "you *******!");
}

} // namespace
